// Separable triangle-filter scaling with taps made once.
#include "layout/scale.h"

#include <algorithm>
#include <cmath>

namespace panel {

Scaler::Taps Scaler::Make(int src, int dst) {
    Taps t;
    const double scale = double(src) / dst;
    const double support = std::max(1.0, scale);
    for (int d = 0; d < dst; ++d) {
        const double centre = (d + 0.5) * scale - 0.5;
        const int lo = int(std::ceil(centre - support)), hi = int(std::floor(centre + support));
        std::vector<double> w;
        int first = std::clamp(lo, 0, src - 1), last = std::clamp(hi, 0, src - 1);
        w.assign(size_t(last - first + 1), 0.0);
        double sum = 0;
        for (int s = lo; s <= hi; ++s) {
            const double v = std::max(0.0, 1.0 - std::abs(s - centre) / support);
            w[size_t(std::clamp(s, 0, src - 1) - first)] += v;
            sum += v;
        }
        t.first.push_back(first);
        t.count.push_back(int32_t(w.size()));
        int32_t given = 0;
        size_t biggest = 0;
        for (size_t k = 0; k < w.size(); ++k) {
            const int32_t q = int32_t(std::lround(w[k] / sum * 16384));
            t.weights.push_back(q);
            given += q;
            if (w[k] > w[biggest]) biggest = k;
        }
        t.weights[t.weights.size() - w.size() + biggest] += 16384 - given;  // exact sum: flat areas stay flat
    }
    return t;
}

Scaler::Scaler(int sw, int sh, int dw, int dh) : sw_(sw), sh_(sh), dw_(dw), dh_(dh), identity_(sw == dw && sh == dh) {
    if (identity_) return;
    x_ = Make(sw, dw);
    y_ = Make(sh, dh);
    down_ = Bitmap::Make(sw, dh);
}

void Scaler::Apply(const Bitmap& src, Bitmap* dst) {
    if (dst->width != dw_ || dst->height != dh_) *dst = Bitmap::Make(dw_, dh_);
    if (identity_) {
        *dst = src;
        return;
    }
    // Down the columns first, a row of taps at a time, which the compiler
    // vectorises; then along the fewer rows left.
    const size_t n = size_t(sw_) * 4;
    sums_.resize(n);
    size_t w = 0;
    for (int y = 0; y < dh_; ++y) {
        std::fill(sums_.begin(), sums_.end(), 8192);
        const int first = y_.first[size_t(y)], count = y_.count[size_t(y)];
        for (int k = 0; k < count; ++k) {
            const uint8_t* in = src.row(first + k);
            const int32_t q = y_.weights[w + size_t(k)];
            int32_t* acc = sums_.data();
            for (size_t i = 0; i < n; ++i) acc[i] += in[i] * q;
        }
        w += size_t(count);
        uint8_t* down = down_.row(y);
        for (size_t i = 0; i < n; ++i) down[i] = uint8_t(sums_[i] >> 14);
    }
    for (int y = 0; y < dh_; ++y) {
        const uint8_t* in = down_.row(y);
        uint8_t* out = dst->row(y);
        const int32_t* q = x_.weights.data();
        for (int x = 0; x < dw_; ++x) {
            int32_t r = 8192, g = 8192, b = 8192, a = 8192;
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

}  // namespace panel
