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

private:
    struct Taps {
        std::vector<int32_t> first, count;  // per target pixel
        std::vector<int32_t> weights;       // count of them per target pixel, summing to 1 << 14
    };
    static Taps Make(int src, int dst);
    int sw_ = 0, sh_ = 0, dw_ = 0, dh_ = 0;
    bool identity_ = true;
    Taps x_, y_;
    Bitmap down_;  // the vertical pass, src_width x dst_height
    std::vector<int32_t> sums_;
};

}  // namespace panel
