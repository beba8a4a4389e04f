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
    across_ = Bitmap::Make(dw, sh);
}

void Scaler::Apply(const Bitmap& src, Bitmap* dst) {
    if (dst->width != dw_ || dst->height != dh_) *dst = Bitmap::Make(dw_, dh_);
    if (identity_) {
        *dst = src;
        return;
    }
    for (int y = 0; y < sh_; ++y) {
        const uint8_t* in = src.row(y);
        uint8_t* out = across_.row(y);
        size_t w = 0;
        for (int x = 0; x < dw_; ++x) {
            int32_t acc[4] = {8192, 8192, 8192, 8192};
            const uint8_t* p = in + size_t(x_.first[size_t(x)]) * 4;
            for (int k = 0; k < x_.count[size_t(x)]; ++k, p += 4) {
                const int32_t q = x_.weights[w++];
                for (int c = 0; c < 4; ++c) acc[c] += p[c] * q;
            }
            for (int c = 0; c < 4; ++c) out[size_t(x) * 4 + size_t(c)] = uint8_t(std::clamp(acc[c] >> 14, 0, 255));
        }
    }
    size_t w = 0;
    for (int y = 0; y < dh_; ++y) {
        uint8_t* out = dst->row(y);
        const int first = y_.first[size_t(y)], count = y_.count[size_t(y)];
        for (int x = 0; x < dw_ * 4; ++x) {
            int32_t acc = 8192;
            for (int k = 0; k < count; ++k) acc += across_.row(first + k)[x] * y_.weights[w + size_t(k)];
            out[x] = uint8_t(std::clamp(acc >> 14, 0, 255));
        }
        w += size_t(count);
    }
}

}  // namespace panel
