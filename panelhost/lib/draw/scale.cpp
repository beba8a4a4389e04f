// Separable triangle-filter scaling with 16-bit taps made once, applied to
// a changed box by a plain loop or an SSE2 one giving the same pixels.
#include "draw/scale.h"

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
    std::vector<std::vector<int16_t>> each(static_cast<size_t>(dst));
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
        t.first.push_back(first);
        t.count.push_back(int32_t(w.size()));
        std::vector<int16_t>& q = each[size_t(d)];
        int32_t given = 0;
        size_t biggest = 0;
        for (size_t k = 0; k < w.size(); ++k) {
            q.push_back(int16_t(std::lround(w[k] / sum * 16384)));
            given += q.back();
            if (w[k] > w[biggest]) biggest = k;
        }
        // Exact sum: flat areas stay flat. No weight passes 16384, so each
        // fits the signed 16-bit lanes of SSE2's multiply-add.
        q[biggest] = int16_t(q[biggest] + 16384 - given);
        t.span = std::max(t.span, int(w.size() + 1) / 2 * 2);
    }
    t.weights.assign(size_t(dst) * size_t(t.span), 0);
    for (int d = 0; d < dst; ++d)
        std::copy(each[size_t(d)].begin(), each[size_t(d)].end(), t.weights.begin() + ptrdiff_t(d) * t.span);
    for (size_t k = 0; k < t.weights.size(); k += 2)
        for (int i = 0; i < 4; ++i) t.pairs.insert(t.pairs.end(), {t.weights[k], t.weights[k + 1]});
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
    down_.assign(size_t(sw + x_.span) * 4, 0);
    sums_.resize(size_t(sw) * 4);
    rows_.resize(size_t(y_.span));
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
    // A target row at a time: down the columns into one row, a row of taps
    // at a time, which the compiler vectorises; then along that row.
    const size_t n = size_t(s1 - s0) * 4;
    for (int y = box.y; y < box.y + box.height; ++y) {
        std::fill_n(sums_.begin(), n, 8192);
        const int first = y_.first[size_t(y)], count = y_.count[size_t(y)];
        const int16_t* q = y_.weights.data() + size_t(y) * size_t(y_.span);
        for (int k = 0; k < count; ++k) {
            const uint8_t* in = src.row(first + k) + size_t(s0) * 4;
            int32_t* acc = sums_.data();
            for (size_t i = 0; i < n; ++i) acc[i] += in[i] * q[k];
        }
        uint8_t* down = down_.data() + size_t(s0) * 4;
        for (size_t i = 0; i < n; ++i) down[i] = uint8_t(sums_[i] >> 14);
        uint8_t* out = dst->row(y) + size_t(box.x) * 4;
        for (int x = box.x; x < box.x + box.width; ++x) {
            int32_t r = 8192, g = 8192, b = 8192, a = 8192;
            const int16_t* w = x_.weights.data() + size_t(x) * size_t(x_.span);
            const uint8_t* p = down_.data() + size_t(x_.first[size_t(x)]) * 4;
            for (int k = x_.count[size_t(x)]; k > 0; --k, p += 4, ++w) {
                r += p[0] * *w;
                g += p[1] * *w;
                b += p[2] * *w;
                a += p[3] * *w;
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

// Two neighbouring 16-bit weights as the pair a multiply-add takes, the
// first in the low half.
inline __m128i WeightPair(const int16_t* q) {
    int32_t both;
    std::memcpy(&both, q, 4);
    return _mm_set1_epi32(both);
}

// Four 32-bit sums shifted down by 14 and packed with four more to 16 bits.
inline __m128i Narrow(__m128i lo, __m128i hi) { return _mm_packs_epi32(_mm_srai_epi32(lo, 14), _mm_srai_epi32(hi, 14)); }

// Down the columns, for one target row, 16 bytes (four pixels) at a time,
// every tap pair summed in registers: the two rows of a pair are
// interleaved byte by byte, widened to 16 bits and multiplied-added with
// the pair of weights. The last block is moved back to end at the row's
// end, doing again a few bytes the block before did, with the same result.
// PAIRS is the tap pairs per target row, 0 for as many as `pairs` says.
template <int PAIRS>
void DownRow(const uint8_t* const* row_list, const int16_t* q, int pairs, size_t bytes, uint8_t* down) {
    if (PAIRS) pairs = PAIRS;
    const __m128i zero = _mm_setzero_si128(), half = _mm_set1_epi32(8192);
    // A few rows and pairs of weights stay in registers through the row
    // (the stores, bytes, could alias a list in memory).
    __m128i kept[PAIRS ? PAIRS : 1];
    const uint8_t* near[PAIRS ? 2 * PAIRS : 1];
    for (int k = 0; k < PAIRS; ++k) {
        kept[k] = WeightPair(q + 2 * k);
        near[2 * k] = row_list[2 * k];
        near[2 * k + 1] = row_list[2 * k + 1];
    }
    const uint8_t* const* rows = PAIRS ? near : row_list;
    for (size_t i = 0;; i += 16) {
        if (i + 16 > bytes) i = bytes - 16;
        __m128i a0 = half, a1 = half, a2 = half, a3 = half;
        for (int k = 0; k < pairs; ++k) {
            const __m128i top = _mm_loadu_si128(reinterpret_cast<const __m128i*>(rows[2 * k] + i));
            const __m128i bottom = _mm_loadu_si128(reinterpret_cast<const __m128i*>(rows[2 * k + 1] + i));
            const __m128i w = PAIRS ? kept[k] : WeightPair(q + 2 * k);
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

// One target pixel along a row, its taps from p on with the weight pairs
// w. Four pixels at a time are put in the order 0 2 1 3 and interleaved
// channel by channel with their upper half (r0 r1 g0 g1 b0 b1 a0 a1 r2 r3
// ...), so that widened to 16 bits and multiplied-added with the pairs of
// weights they give the four channels' sums for four taps; a pair left over
// is done alike from two pixels.
template <int PAIRS>
inline __m128i Along(const uint8_t* p, const int16_t* w, int pairs) {
    if (PAIRS) pairs = PAIRS;
    const __m128i zero = _mm_setzero_si128();
    __m128i acc = _mm_set1_epi32(8192);
    int k = 0;
    for (; k + 2 <= pairs; k += 2, p += 16, w += 16) {
        const __m128i four = _mm_shuffle_epi32(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p)), _MM_SHUFFLE(3, 1, 2, 0));
        const __m128i mixed = _mm_unpacklo_epi8(four, _mm_srli_si128(four, 8));
        const __m128i w01 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(w));
        const __m128i w23 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(w + 8));
        acc = _mm_add_epi32(acc, _mm_add_epi32(_mm_madd_epi16(_mm_unpacklo_epi8(mixed, zero), w01),
                                               _mm_madd_epi16(_mm_unpackhi_epi8(mixed, zero), w23)));
    }
    if (k < pairs) {
        const __m128i two = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(p));
        const __m128i mixed = _mm_unpacklo_epi8(_mm_unpacklo_epi8(two, _mm_srli_si128(two, 4)), zero);
        acc = _mm_add_epi32(acc, _mm_madd_epi16(mixed, _mm_loadu_si128(reinterpret_cast<const __m128i*>(w))));
    }
    return acc;
}

// Along a target row, two target pixels at a time, their sums independent.
template <int PAIRS>
void AlongRow(const uint8_t* in, const int32_t* first, const int16_t* w, int span, int x0, int x1, uint8_t* out) {
    const int pairs = span / 2;
    const size_t stride = size_t(pairs) * 8;  // weights per target pixel
    int x = x0;
    for (; x + 2 <= x1; x += 2, out += 8) {
        const __m128i a = Along<PAIRS>(in + size_t(first[x]) * 4, w + size_t(x) * stride, pairs);
        const __m128i b = Along<PAIRS>(in + size_t(first[x + 1]) * 4, w + size_t(x + 1) * stride, pairs);
        _mm_storel_epi64(reinterpret_cast<__m128i*>(out), _mm_packus_epi16(Narrow(a, b), b));
    }
    if (x < x1) {
        const __m128i a = Along<PAIRS>(in + size_t(first[x]) * 4, w + size_t(x) * stride, pairs);
        const int32_t pixel = _mm_cvtsi128_si32(_mm_packus_epi16(Narrow(a, a), a));
        std::memcpy(out, &pixel, 4);
    }
}

}  // namespace

Rect Scaler::ApplySse2(const Bitmap& src, const Rect& changed, Bitmap* dst) {
    Rect box;
    int s0 = 0, s1 = 0;
    if (!Span(src, changed, dst, &box, &s0, &s1)) return {};
    const size_t bytes = size_t(s1 - s0) * 4;
    const int pairs_down = y_.span / 2;
    // A target row at a time, down the columns into one row that stays in
    // the cache, then along it. Taps past a pixel's count read on into the
    // row's spare pixels, times 0.
    for (int y = box.y; y < box.y + box.height; ++y) {
        const int first = y_.first[size_t(y)];
        const int16_t* q = y_.weights.data() + size_t(y) * size_t(y_.span);
        uint8_t* down = down_.data() + size_t(s0) * 4;
        // Taps past the count weigh 0; any row inside the picture will do.
        for (int k = 0; k < y_.span; ++k) rows_[size_t(k)] = src.row(std::min(first + k, sh_ - 1)) + size_t(s0) * 4;
        if (bytes < 16) {
            for (size_t i = 0; i < bytes; ++i) {
                int32_t sum = 8192;
                for (int k = 0; k < y_.span; ++k) sum += rows_[size_t(k)][i] * q[k];
                down[i] = uint8_t(sum >> 14);
            }
        } else {
            switch (pairs_down) {
                case 1: DownRow<1>(rows_.data(), q, 1, bytes, down); break;
                case 2: DownRow<2>(rows_.data(), q, 2, bytes, down); break;
                case 3: DownRow<3>(rows_.data(), q, 3, bytes, down); break;
                default: DownRow<0>(rows_.data(), q, pairs_down, bytes, down); break;
            }
        }
        uint8_t* out = dst->row(y) + size_t(box.x) * 4;
        const int x0 = box.x, x1 = box.x + box.width;
        switch (x_.span / 2) {
            case 1: AlongRow<1>(down_.data(), x_.first.data(), x_.pairs.data(), x_.span, x0, x1, out); break;
            case 2: AlongRow<2>(down_.data(), x_.first.data(), x_.pairs.data(), x_.span, x0, x1, out); break;
            case 3: AlongRow<3>(down_.data(), x_.first.data(), x_.pairs.data(), x_.span, x0, x1, out); break;
            default: AlongRow<0>(down_.data(), x_.first.data(), x_.pairs.data(), x_.span, x0, x1, out); break;
        }
    }
    return box;
}

#endif

}  // namespace panel
