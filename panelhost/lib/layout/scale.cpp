// Separable triangle-filter scaling with 16-bit taps made once, applied to
// a changed box by a plain loop or an SSE2 one giving the same pixels.
#include "layout/scale.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#if defined(PANEL_SCALE_SSE2)
#include <emmintrin.h>
#endif

namespace panel {

Scaler::Taps Scaler::Make(int src, int dst) {
    Taps t;
    const double scale = double(src) / dst;
    const double support = std::max(1.0, scale);
    std::vector<double> w;
    for (int d = 0; d < dst; ++d) {
        const double centre = (d + 0.5) * scale - 0.5;
        const int lo = int(std::ceil(centre - support)), hi = int(std::floor(centre + support));
        int first = std::clamp(lo, 0, src - 1), last = std::clamp(hi, 0, src - 1);
        w.assign(size_t(last - first + 1), 0.0);
        double sum = 0;
        for (int s = lo; s <= hi; ++s) {
            const double v = std::max(0.0, 1.0 - std::abs(s - centre) / support);
            w[size_t(std::clamp(s, 0, src - 1) - first)] += v;
            sum += v;
        }
        t.offset.push_back(t.weights.size());
        t.first.push_back(first);
        t.count.push_back(int32_t(w.size()));
        int32_t given = 0;
        size_t biggest = 0;
        for (size_t k = 0; k < w.size(); ++k) {
            const int32_t q = int32_t(std::lround(w[k] / sum * 16384));
            t.weights.push_back(int16_t(q));
            given += q;
            if (w[k] > w[biggest]) biggest = k;
        }
        // Exact sum: flat areas stay flat. No weight passes 16384, so each
        // fits the signed 16-bit lanes of SSE2's multiply-add.
        t.weights[t.weights.size() - w.size() + biggest] = int16_t(t.weights[t.weights.size() - w.size() + biggest] + 16384 - given);
        if (w.size() % 2) t.weights.push_back(0);
    }
    // The first and last source pixels grow with the target pixel, so the
    // target pixels that take a source pixel are a run.
    t.reach_from.assign(size_t(src), dst);
    t.reach_to.assign(size_t(src), 0);
    for (int d = 0; d < dst; ++d)
        for (int s = t.first[size_t(d)]; s < t.first[size_t(d)] + t.count[size_t(d)]; ++s) {
            t.reach_from[size_t(s)] = std::min(t.reach_from[size_t(s)], d);
            t.reach_to[size_t(s)] = std::max(t.reach_to[size_t(s)], d + 1);
        }
    return t;
}

Scaler::Scaler(int sw, int sh, int dw, int dh) : sw_(sw), sh_(sh), dw_(dw), dh_(dh), identity_(sw == dw && sh == dh) {
    if (identity_) return;
    x_ = Make(sw, dw);
    y_ = Make(sh, dh);
    down_stride_ = size_t(sw + 1) * 4;
    down_.assign(down_stride_ * size_t(dh), 0);
    sums_.resize(size_t(sw) * 4);
}

void Scaler::Taps::Reaching(int lo, int hi, int* from, int* to) const {
    // Every source pixel is some target pixel's tap, the filter reaching
    // as far as the target pixels lie apart; one that none took would only
    // be passed over.
    int a = lo, b = hi - 1;
    while (a <= b && reach_from[size_t(a)] >= reach_to[size_t(a)]) ++a;
    while (b >= a && reach_from[size_t(b)] >= reach_to[size_t(b)]) --b;
    *from = a <= b ? reach_from[size_t(a)] : 0;
    *to = a <= b ? reach_to[size_t(b)] : 0;
}

Rect Scaler::Reach(const Rect& changed) const {
    if (identity_) return changed.Intersect({0, 0, dw_, dh_});
    const Rect box = changed.Intersect({0, 0, sw_, sh_});
    if (box.empty()) return {};
    int x0 = 0, x1 = 0, y0 = 0, y1 = 0;
    x_.Reaching(box.x, box.x + box.width, &x0, &x1);
    y_.Reaching(box.y, box.y + box.height, &y0, &y1);
    return x0 < x1 && y0 < y1 ? Rect{x0, y0, x1 - x0, y1 - y0} : Rect{};
}

void Scaler::Apply(const Bitmap& src, Bitmap* dst) { Apply(src, src.bounds(), dst); }

Rect Scaler::Apply(const Bitmap& src, const Rect& changed, Bitmap* dst) {
#if defined(PANEL_SCALE_SSE2)
    return ApplySse2(src, changed, dst);
#else
    return ApplyPlain(src, changed, dst);
#endif
}

const char* Scaler::LoopName() {
#if defined(PANEL_SCALE_SSE2)
    return "sse2";
#else
    return "plain";
#endif
}

bool Scaler::Span(const Bitmap& src, const Rect& changed, Bitmap* dst, Rect* out, int* s0, int* s1) {
    if (dst->width != dw_ || dst->height != dh_) *dst = Bitmap::Make(dw_, dh_);
    if (identity_) {
        *dst = src;
        return false;
    }
    *out = Reach(changed.Intersect(src.bounds()));
    if (out->empty()) return false;
    // The source columns the target columns read.
    const int last = out->x + out->width - 1;
    *s0 = x_.first[size_t(out->x)];
    *s1 = x_.first[size_t(last)] + x_.count[size_t(last)];
    return true;
}

Rect Scaler::ApplyPlain(const Bitmap& src, const Rect& changed, Bitmap* dst) {
    Rect box;
    int s0 = 0, s1 = 0;
    if (!Span(src, changed, dst, &box, &s0, &s1)) return {};
    // Down the columns, a row of taps at a time, which the compiler
    // vectorises; then along the fewer rows left.
    const size_t n = size_t(s1 - s0) * 4;
    for (int y = box.y; y < box.y + box.height; ++y) {
        std::fill_n(sums_.begin(), n, 8192);
        const int first = y_.first[size_t(y)], count = y_.count[size_t(y)];
        const int16_t* q = y_.weights.data() + y_.offset[size_t(y)];
        for (int k = 0; k < count; ++k) {
            const uint8_t* in = src.row(first + k) + size_t(s0) * 4;
            int32_t* acc = sums_.data();
            for (size_t i = 0; i < n; ++i) acc[i] += in[i] * q[k];
        }
        uint8_t* down = down_.data() + size_t(y) * down_stride_ + size_t(s0) * 4;
        for (size_t i = 0; i < n; ++i) down[i] = uint8_t(sums_[i] >> 14);
    }
    for (int y = box.y; y < box.y + box.height; ++y) {
        const uint8_t* in = down_.data() + size_t(y) * down_stride_;
        uint8_t* out = dst->row(y) + size_t(box.x) * 4;
        for (int x = box.x; x < box.x + box.width; ++x) {
            int32_t r = 8192, g = 8192, b = 8192, a = 8192;
            const int16_t* q = x_.weights.data() + x_.offset[size_t(x)];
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
    return box;
}

#if defined(PANEL_SCALE_SSE2)

namespace {

// Two 16-bit weights as the pair a multiply-add takes: w0 in the low half.
inline __m128i WeightPair(const int16_t* q) {
    return _mm_set1_epi32(int32_t(uint16_t(q[0])) | int32_t(uint32_t(uint16_t(q[1])) << 16));
}

// Four 32-bit sums shifted down by 14 and packed with four more to 16 bits.
inline __m128i Narrow(__m128i lo, __m128i hi) { return _mm_packs_epi32(_mm_srai_epi32(lo, 14), _mm_srai_epi32(hi, 14)); }

}  // namespace

Rect Scaler::ApplySse2(const Bitmap& src, const Rect& changed, Bitmap* dst) {
    Rect box;
    int s0 = 0, s1 = 0;
    if (!Span(src, changed, dst, &box, &s0, &s1)) return {};
    const __m128i zero = _mm_setzero_si128(), half = _mm_set1_epi32(8192);
    const size_t bytes = size_t(s1 - s0) * 4;
    // Down the columns, 16 bytes (four pixels) at a time, every tap pair
    // summed in registers: the rows of a pair are interleaved byte by byte,
    // widened to 16 bits and multiplied-added with the pair of weights. The
    // last block is moved back to end at the row's end, doing again a few
    // bytes the block before did, with the same result.
    for (int y = box.y; y < box.y + box.height; ++y) {
        const int first = y_.first[size_t(y)], count = y_.count[size_t(y)];
        const int16_t* q = y_.weights.data() + y_.offset[size_t(y)];
        uint8_t* down = down_.data() + size_t(y) * down_stride_ + size_t(s0) * 4;
        if (bytes < 16) {
            for (size_t i = 0; i < bytes; ++i) {
                int32_t sum = 8192;
                for (int k = 0; k < count; ++k) sum += src.row(first + k)[size_t(s0) * 4 + i] * q[k];
                down[i] = uint8_t(sum >> 14);
            }
            continue;
        }
        for (size_t i = 0;; i += 16) {
            if (i + 16 > bytes) i = bytes - 16;
            __m128i a0 = half, a1 = half, a2 = half, a3 = half;
            for (int k = 0; k < count; k += 2) {
                const uint8_t* r0 = src.row(first + k) + size_t(s0) * 4 + i;
                const uint8_t* r1 = k + 1 < count ? src.row(first + k + 1) + size_t(s0) * 4 + i : r0;
                const __m128i top = _mm_loadu_si128(reinterpret_cast<const __m128i*>(r0));
                const __m128i bottom = _mm_loadu_si128(reinterpret_cast<const __m128i*>(r1));
                const __m128i w = WeightPair(q + k);
                const __m128i lo = _mm_unpacklo_epi8(top, bottom), hi = _mm_unpackhi_epi8(top, bottom);
                a0 = _mm_add_epi32(a0, _mm_madd_epi16(_mm_unpacklo_epi8(lo, zero), w));
                a1 = _mm_add_epi32(a1, _mm_madd_epi16(_mm_unpackhi_epi8(lo, zero), w));
                a2 = _mm_add_epi32(a2, _mm_madd_epi16(_mm_unpacklo_epi8(hi, zero), w));
                a3 = _mm_add_epi32(a3, _mm_madd_epi16(_mm_unpackhi_epi8(hi, zero), w));
            }
            _mm_storeu_si128(reinterpret_cast<__m128i*>(down + i), _mm_packus_epi16(Narrow(a0, a1), Narrow(a2, a3)));
            if (i + 16 == bytes) break;
        }
    }
    // Along the rows, a target pixel at a time: two neighbouring pixels'
    // channels interleaved (r0 r1 g0 g1 b0 b1 a0 a1), widened and
    // multiplied-added with the pair of weights give the four channels'
    // sums for two taps. An odd count's padding reads the next pixel, the
    // row's spare one at its end, times 0.
    for (int y = box.y; y < box.y + box.height; ++y) {
        const uint8_t* in = down_.data() + size_t(y) * down_stride_;
        uint8_t* out = dst->row(y) + size_t(box.x) * 4;
        for (int x = box.x; x < box.x + box.width; ++x, out += 4) {
            const int16_t* q = x_.weights.data() + x_.offset[size_t(x)];
            const uint8_t* p = in + size_t(x_.first[size_t(x)]) * 4;
            __m128i acc = half;
            for (int k = x_.count[size_t(x)]; k > 0; k -= 2, p += 8, q += 2) {
                const __m128i two = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(p));
                const __m128i paired = _mm_unpacklo_epi8(_mm_unpacklo_epi8(two, _mm_srli_si128(two, 4)), zero);
                acc = _mm_add_epi32(acc, _mm_madd_epi16(paired, WeightPair(q)));
            }
            const __m128i packed = _mm_packus_epi16(Narrow(acc, zero), zero);
            const int32_t pixel = _mm_cvtsi128_si32(packed);
            std::memcpy(out, &pixel, 4);
        }
    }
    return box;
}

#endif

}  // namespace panel
