// Scaling a gauge's picture to the size it is placed at: a separable
// triangle filter (bilinear when enlarging, averaging over the source pixels
// a target pixel covers when shrinking) whose taps are worked out once, when
// the gauge is placed; a frame only applies them, to the box that changed.
//
// Sampling and rounding:
// - Target pixel d's centre, (d + 0.5) * src / dst - 0.5 in source pixel
//   centres, weighs the source pixels within max(1, src / dst) of it by
//   the triangle's height there; taps beyond the picture fold onto its edge
//   pixel. The weights are 16-bit fixed point summing to exactly 1 << 14,
//   the biggest taking the rounding's rest, so that flat areas stay flat.
// - Down the columns first: each channel of a target row is its source
//   rows' weighted sum plus 8192, shifted right by 14 (rounded to nearest),
//   kept as 8 bits; then along that row the same way. A row is done down
//   and then along before the next, so the row between stays in the cache.
// - The picture is premultiplied RGBA8888; the four channels are filtered
//   alike, so a premultiplied colour stays one.
#pragma once

#include <cstdint>
#include <vector>

#include "draw/bitmap.h"

namespace panel {

class Scaler {
public:
    Scaler() = default;
    Scaler(int src_width, int src_height, int dst_width, int dst_height);
    bool identity() const { return identity_; }
    // dst is made dst_width x dst_height; src must be src_width x src_height.
    void Apply(const Bitmap& src, Bitmap* dst);
    // Only the part of dst that the src box reaches is made again; returns
    // that part (what Reach gives), empty for an identity.
    Rect Apply(const Bitmap& src, const Rect& changed, Bitmap* dst);
    // The part of dst that a src box reaches.
    Rect Reach(const Rect& changed) const;

    // The two loops Apply may run, both built where the target has them so
    // that tests can hold them to the same pixels: plain C++, and SSE2 (x86
    // with SSE2, unless the build sets PANEL_SCALE_PLAIN) taking four
    // channels and two taps per multiply-add.
    Rect ApplyPlain(const Bitmap& src, const Rect& changed, Bitmap* dst);
#if defined(__SSE2__) && !defined(PANEL_SCALE_PLAIN)
#define PANEL_SCALE_SSE2 1
    Rect ApplySse2(const Bitmap& src, const Rect& changed, Bitmap* dst);
#endif
    // Which loop Apply runs in this build: "sse2" or "plain".
    static const char* LoopName();

private:
    struct Taps {
        // Per target pixel: its first source pixel and how many it weighs.
        std::vector<int32_t> first, count;
        // Every target pixel takes `span` taps, the most any takes rounded
        // up to even, so that SSE2 takes two at a time with no count to
        // test: the weights past a pixel's count are 0. Target pixel d's
        // weights are [d * span, (d + 1) * span).
        int span = 2;
        std::vector<int16_t> weights;
        // The same weights a pair to 16 bytes, (w0 w1) four times over, as
        // SSE2's multiply-add takes them: span / 2 of 8 per target pixel.
        std::vector<int16_t> pairs;
        // Per source pixel: the target pixels [reach_from, reach_to) whose
        // taps take it; made once so that a frame's box maps at once.
        std::vector<int32_t> reach_from, reach_to;
        // The target pixels whose taps reach into [lo, hi), a source range
        // within the picture.
        void Reaching(int lo, int hi, int* from, int* to) const;
    };
    static Taps Make(int src, int dst);
    // The target box a source box reaches, and the source columns it reads;
    // false when it reaches nothing.
    bool Span(const Bitmap& src, const Rect& changed, Bitmap* dst, Rect* out, int* s0, int* s1);
    int sw_ = 0, sh_ = 0, dw_ = 0, dh_ = 0;
    bool identity_ = true;
    Taps x_, y_;
    // One target row after the pass down the columns: src_width pixels,
    // RGBA8888, and spare ones after them that taps past a count read
    // (times 0).
    std::vector<uint8_t> down_;
    std::vector<int32_t> sums_;
    std::vector<const uint8_t*> rows_;  // a target row's source rows, one per tap
};

}  // namespace panel
