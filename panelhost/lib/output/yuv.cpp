// RGBA panel images to YUV 4:2:0, a changed box at a time.
#include "output/yuv.h"

#include <algorithm>

namespace panel {
namespace {

// BT.601 limited range in 1/32768: Y's weights carry 219/255, U's and V's
// 224/255; U's and V's each sum to 0, so grey has no colour.
constexpr int32_t kRY = 8414, kGY = 16519, kBY = 3208;
constexpr int32_t kRU = -4857, kGU = -9535, kBU = 14392;
constexpr int32_t kRV = 14392, kGV = -12052, kBV = -2340;

// The 2:1 bicubic down the rows, in 1/4096, for rows 2j-3 .. 2j+4.
constexpr int32_t kDown[8] = {-58, -172, 492, 1786, 1786, 492, -172, -58};
constexpr int kDownAbove = 3, kDownBelow = 4;

uint8_t Clamp255(int32_t v) { return uint8_t(std::clamp(v, 0, 255)); }

}  // namespace

bool YuvFrame::Make(int width, int height, std::string* err) {
    if (width <= 0 || height <= 0 || width % 2 || height % 2)
        return (*err = "YUV 4:2:0 needs an even width and height; the picture is " + std::to_string(width) + "x" +
                       std::to_string(height),
                false);
    width_ = width;
    height_ = height;
    const size_t luma = size_t(width) * size_t(height);
    planes_.assign(luma + luma / 2, 0);
    pair_u_.assign(luma / 2, 0);
    pair_v_.assign(luma / 2, 0);
    return true;
}

void YuvFrame::Convert(const Bitmap& image, const Rect& changed) {
    const Rect box = changed.Intersect({0, 0, std::min(width_, image.width), std::min(height_, image.height)});
    if (box.empty()) return;
    // Whole pairs of columns: a pair's chroma takes both of its pixels.
    const int p0 = box.x / 2, p1 = (box.x + box.width + 1) / 2;
    const int half = width_ / 2;
    for (int y = box.y; y < box.y + box.height; ++y) {
        const uint8_t* in = image.row(y) + size_t(p0) * 8;
        uint8_t* luma = y_plane() + size_t(y) * size_t(width_) + size_t(p0) * 2;
        int16_t* u = pair_u_.data() + size_t(y) * size_t(half);
        int16_t* v = pair_v_.data() + size_t(y) * size_t(half);
        for (int p = p0; p < p1; ++p, in += 8, luma += 2) {
            const int32_t r0 = in[0], g0 = in[1], b0 = in[2], r1 = in[4], g1 = in[5], b1 = in[6];
            // 16 levels of offset and half a 1/64 step, then rounded to a level.
            const int32_t y0 = (kRY * r0 + kGY * g0 + kBY * b0 + (16 << 15) + (1 << 8)) >> 9;
            const int32_t y1 = (kRY * r1 + kGY * g1 + kBY * b1 + (16 << 15) + (1 << 8)) >> 9;
            luma[0] = Clamp255((y0 + 32) >> 6);
            luma[1] = Clamp255((y1 + 32) >> 6);
            // The pair's sums, so one more bit of shift: their mean.
            const int32_t r = r0 + r1, g = g0 + g1, b = b0 + b1;
            u[p] = int16_t((kRU * r + kGU * g + kBU * b + (128 << 16) + (1 << 9)) >> 10);
            v[p] = int16_t((kRV * r + kGV * g + kBV * b + (128 << 16) + (1 << 9)) >> 10);
        }
    }
    // The chroma rows whose taps reach the changed rows.
    const int last = height_ / 2 - 1;
    const int j0 = std::max(0, (box.y - kDownBelow) / 2);
    const int j1 = std::min(last, (box.y + box.height - 1 + kDownAbove) / 2);
    const size_t chroma_row = size_t(half);
    for (int j = j0; j <= j1; ++j) {
        const int16_t* u_rows[8];
        const int16_t* v_rows[8];
        for (int t = 0; t < 8; ++t) {
            const int y = std::clamp(2 * j - kDownAbove + t, 0, height_ - 1);
            u_rows[t] = pair_u_.data() + size_t(y) * chroma_row;
            v_rows[t] = pair_v_.data() + size_t(y) * chroma_row;
        }
        uint8_t* u_out = u_plane() + size_t(j) * chroma_row;
        uint8_t* v_out = v_plane() + size_t(j) * chroma_row;
        for (int p = p0; p < p1; ++p) {
            int32_t su = 1 << 17, sv = 1 << 17;  // half a level: 1/64 times 1/4096 is 2^-18
            for (int t = 0; t < 8; ++t) {
                su += kDown[t] * u_rows[t][p];
                sv += kDown[t] * v_rows[t][p];
            }
            u_out[p] = Clamp255(su >> 18);
            v_out[p] = Clamp255(sv >> 18);
        }
    }
}

}  // namespace panel
