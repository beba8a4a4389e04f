// The panel's scaler as it was before its SSE2 loops, kept verbatim as the
// reference the fixed-point loops are held to: 14-bit taps in 32-bit lanes,
// the vertical pass summed into an array of 32-bit sums, the horizontal
// pass one channel at a time.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

#include "draw/bitmap.h"

namespace panel::reference {

// Scales in two separable passes. The vertical one writes down_ (source width, destination
// height), and the horizontal one reads it into dst. Each output's taps are 14-bit weights summing
// to 16384.
class Scaler {
public:
    // The taps and the intermediate bitmap are built once, and each Apply reuses them. The src
    // given to Apply must be sw x sh.
    Scaler(int sw, int sh, int dw, int dh) : sw_(sw), sh_(sh), dw_(dw), dh_(dh) {
        x_ = Make(sw, dw);
        y_ = Make(sh, dh);
        down_ = Bitmap::Make(sw, dh);
    }

    // Scales src whole into dst, made dw x dh.
    void Apply(const Bitmap& src, Bitmap* dst) {
        *dst = Bitmap::Make(dw_, dh_);
        const int x0 = 0, x1 = dw_, y0 = 0, y1 = dh_;
        // s0 and s1 bound the source columns that any output column reads, so the vertical pass
        // fills only those.
        const int s0 = x_.first[size_t(x0)], s1 = x_.first[size_t(x1 - 1)] + x_.count[size_t(x1 - 1)];
        const size_t n = size_t(s1 - s0) * 4;
        sums_.resize(n);
        for (int y = y0; y < y1; ++y) {
            // Each sum starts at 8192, half of 16384, so the shift by 14 rounds to nearest.
            std::fill(sums_.begin(), sums_.end(), 8192);
            const int first = y_.first[size_t(y)], count = y_.count[size_t(y)];
            const int32_t* q = y_.weights.data() + y_.offset[size_t(y)];
            for (int k = 0; k < count; ++k) {
                const uint8_t* in = src.row(first + k) + size_t(s0) * 4;
                int32_t* acc = sums_.data();
                // The four interleaved channels are weighted alike, byte by byte across the span.
                for (size_t i = 0; i < n; ++i) acc[i] += in[i] * q[k];
            }
            uint8_t* down = down_.row(y) + size_t(s0) * 4;
            // With taps of 8192 each on bytes 100 and 101, the sum is 8192 + 819200 + 827392 =
            // 1654784, which shifted gives 101 (100.5 rounded up).
            for (size_t i = 0; i < n; ++i) down[i] = uint8_t(sums_[i] >> 14);
        }
        for (int y = y0; y < y1; ++y) {
            const uint8_t* in = down_.row(y);
            uint8_t* out = dst->row(y) + size_t(x0) * 4;
            for (int x = x0; x < x1; ++x) {
                // Same rounding bias as the vertical pass, with one sum per channel.
                int32_t r = 8192, g = 8192, b = 8192, a = 8192;
                const int32_t* q = x_.weights.data() + x_.offset[size_t(x)];
                const uint8_t* p = in + size_t(x_.first[size_t(x)]) * 4;
                for (int k = x_.count[size_t(x)]; k > 0; --k, p += 4, ++q) {
                    r += p[0] * *q;
                    g += p[1] * *q;
                    b += p[2] * *q;
                    a += p[3] * *q;
                }
                out[0] = uint8_t(r >> 14);
                out[1] = uint8_t(g >> 14);
                out[2] = uint8_t(b >> 14);
                out[3] = uint8_t(a >> 14);
                out += 4;
            }
        }
    }

private:
    struct Taps {
        std::vector<int32_t> first, count;
        std::vector<int32_t> weights;
        std::vector<size_t> offset;
    };
    // Builds tent-filter taps for one axis. When shrinking, support widens to the scale so every
    // source pixel counts; when enlarging, it is 1, which is linear interpolation.
    static Taps Make(int src, int dst) {
        Taps t;
        const double scale = double(src) / dst;
        const double support = std::max(1.0, scale);
        for (int d = 0; d < dst; ++d) {
            // The centre maps the middle of the destination pixel to source coordinates. For src 4
            // and dst 2, the scale is 2 and the centres are 0.5 and 2.5; with support 2, d = 0
            // spans s from -1 to 2, weighted 0.25, 0.75, 0.75, 0.25.
            const double centre = (d + 0.5) * scale - 0.5;
            const int lo = int(std::ceil(centre - support)), hi = int(std::floor(centre + support));
            std::vector<double> w;
            int first = std::clamp(lo, 0, src - 1), last = std::clamp(hi, 0, src - 1);
            w.assign(size_t(last - first + 1), 0.0);
            double sum = 0;
            for (int s = lo; s <= hi; ++s) {
                const double v = std::max(0.0, 1.0 - std::abs(s - centre) / support);
                // Taps past an edge are clamped onto the border pixel and their weight added to
                // it. In the example, pixels 0..2 get 1.0, 0.75 and 0.25.
                w[size_t(std::clamp(s, 0, src - 1) - first)] += v;
                sum += v;
            }
            // Where this output's weights begin in the shared weights array.
            t.offset.push_back(t.weights.size());
            t.first.push_back(first);
            t.count.push_back(int32_t(w.size()));
            int32_t given = 0;
            size_t biggest = 0;
            for (size_t k = 0; k < w.size(); ++k) {
                // Normalised to 16384; in the example 8192, 6144 and 2048.
                const int32_t q = int32_t(std::lround(w[k] / sum * 16384));
                t.weights.push_back(q);
                given += q;
                if (w[k] > w[biggest]) biggest = k;
            }
            // Rounding can leave the sum a little off 16384. The difference goes to the largest
            // tap, so every output's weights sum exactly to 16384 and a flat colour passes
            // unchanged.
            t.weights[t.weights.size() - w.size() + biggest] += 16384 - given;
        }
        return t;
    }
    int sw_, sh_, dw_, dh_;
    Taps x_, y_;
    // The vertical pass's result, kept between calls.
    Bitmap down_;
    // One 32-bit sum per byte of the source span, resized on each Apply.
    std::vector<int32_t> sums_;
};

}  // namespace panel::reference
