// Scaling a gauge's picture to the size it is placed at: a separable
// triangle filter (bilinear when enlarging, averaging over the source pixels
// a target pixel covers when shrinking) whose taps are worked out once, when
// the gauge is placed; a frame only applies them.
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
    // Only the part of dst that the src box reaches is made again.
    void Apply(const Bitmap& src, const Rect& changed, Bitmap* dst);
    // The part of dst that a src box reaches.
    Rect Reach(const Rect& changed) const;

private:
    struct Taps {
        std::vector<int32_t> first, count;  // per target pixel
        std::vector<int32_t> weights;       // count of them per target pixel, summing to 1 << 14
        std::vector<size_t> offset;         // where each target pixel's weights begin
        // The target pixels [*from, *to) whose taps reach into [lo, hi).
        void Reaching(int lo, int hi, int* from, int* to) const;
    };
    static Taps Make(int src, int dst);
    int sw_ = 0, sh_ = 0, dw_ = 0, dh_ = 0;
    bool identity_ = true;
    Taps x_, y_;
    Bitmap down_;  // the vertical pass, src_width x dst_height
    std::vector<int32_t> sums_;
};

}  // namespace panel
