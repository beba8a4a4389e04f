// Panel images as YUV 4:2:0 for the video encoder, kept from frame to frame
// so that only the boxes of the panel that changed are converted again.
//
// Layout (yuv420p): a width x height plane of Y, then planes of U and V of
// width/2 x height/2, each row packed, no padding; width and height even.
//
// Conversion (BT.601, limited range), the one ffmpeg's scaler makes by
// default from RGBA, so that the encoder gets within a level of what it got
// when it converted RGBA itself. The image is opaque; alpha is not read.
// - Each pixel's Y = 16 + 219/255 (0.299 R + 0.587 G + 0.114 B), in 1/64
//   steps (coefficients in 1/32768), then rounded to nearest.
// - Chroma sample (i, j) sits between columns 2i and 2i+1 and between rows
//   2j and 2j+1. Across, the two pixels are averaged: U and V of row y are
//   worked out once per pair, to 1/64 level. Down, rows 2j-3 .. 2j+4 are
//   weighed by the bicubic kernel (Keys, a = -0.6) stretched over the 2:1
//   step, in 1/4096: -58 -172 492 1786 1786 492 -172 -58; rows beyond the
//   picture are its edge rows. The sum is rounded to nearest and clamped
//   to 0..255. Its negative lobes let an edge overshoot, as ffmpeg's does.
// - A box that changed reaches the chroma rows whose taps reach it: three
//   chroma rows above and below its own, besides.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "draw/bitmap.h"

#if defined(__SSE2__) && !defined(PANEL_SCALE_PLAIN)
#define PANEL_YUV_SSE2 1
#endif

namespace panel {

class YuvFrame {
public:
    // Sets the size; false for a side that is odd or not positive.
    bool Make(int width, int height, std::string* err);
    // Converts the image's pixels within the box (clipped to the image),
    // and every chroma sample they reach; the image is width x height.
    void Convert(const Bitmap& image, const Rect& box);
    void Convert(const Bitmap& image) { Convert(image, image.bounds()); }
    // The same with the plain C++ loops, or with the SSE2 ones (x86 with
    // SSE2, unless the build sets PANEL_SCALE_PLAIN), so that tests can hold
    // them to the same bytes; without SSE2 both run the plain loops.
    void ConvertWith(const Bitmap& image, const Rect& box, bool sse2);

    int width() const { return width_; }
    int height() const { return height_; }
    // Y, U and V, one after the other.
    const std::vector<uint8_t>& planes() const { return planes_; }
    uint8_t* y_plane() { return planes_.data(); }
    uint8_t* u_plane() { return planes_.data() + size_t(width_) * size_t(height_); }
    uint8_t* v_plane() { return u_plane() + size_t(width_ / 2) * size_t(height_ / 2); }

private:
    int width_ = 0, height_ = 0;
    std::vector<uint8_t> planes_;
    // U and V of every pixel pair of every row, in 1/64 level, for the
    // filter down the rows: kept so that a changed row is worked out once.
    std::vector<int16_t> pair_u_, pair_v_;
};

}  // namespace panel
