// RGBA panel images to YUV 4:2:0, a changed box at a time.
#include "output/yuv.h"

#include <algorithm>
#include <cstring>

#if defined(PANEL_YUV_SSE2)
#include <emmintrin.h>
#endif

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

// Pixel pairs [p, p1) of a row: Y of both pixels, U and V of the pair.
void PairsPlain(const uint8_t* in, int p, int p1, uint8_t* luma, int16_t* u, int16_t* v) {
    for (; p < p1; ++p) {
        const uint8_t* px = in + size_t(p) * 8;
        const int32_t r0 = px[0], g0 = px[1], b0 = px[2], r1 = px[4], g1 = px[5], b1 = px[6];
        // 16 levels of offset and half a 1/64 step, then rounded to a level.
        const int32_t y0 = (kRY * r0 + kGY * g0 + kBY * b0 + (16 << 15) + (1 << 8)) >> 9;
        const int32_t y1 = (kRY * r1 + kGY * g1 + kBY * b1 + (16 << 15) + (1 << 8)) >> 9;
        luma[2 * p] = Clamp255((y0 + 32) >> 6);
        luma[2 * p + 1] = Clamp255((y1 + 32) >> 6);
        // The pair's sums, so one more bit of shift: their mean.
        const int32_t r = r0 + r1, g = g0 + g1, b = b0 + b1;
        u[p] = int16_t((kRU * r + kGU * g + kBU * b + (128 << 16) + (1 << 9)) >> 10);
        v[p] = int16_t((kRV * r + kGV * g + kBV * b + (128 << 16) + (1 << 9)) >> 10);
    }
}

// Chroma samples [p, p1) of a row, from the eight rows of pair values the
// filter weighs.
void DownPlain(const int16_t* const* rows, int p, int p1, uint8_t* out) {
    for (; p < p1; ++p) {
        int32_t sum = 1 << 17;  // half a level: 1/64 times 1/4096 is 2^-18
        for (int t = 0; t < 8; ++t) sum += kDown[t] * rows[t][p];
        out[p] = Clamp255(sum >> 18);
    }
}

#if defined(PANEL_YUV_SSE2)

// Two 32-bit lanes of a, then two of b, as the shuffle's immediate picks them.
#define PANEL_LANES(a, b, imm) _mm_castps_si128(_mm_shuffle_ps(_mm_castsi128_ps(a), _mm_castsi128_ps(b), imm))

// Two pairs (four pixels) at a time: widened to 16 bits, each pixel's
// (r, g) and (b, a) multiplied-added with Y's weights and the two halves
// summed; the pairs' channel sums multiplied-added with U's and V's.
void PairsSse2(const uint8_t* in, int p, int p1, uint8_t* luma, int16_t* u, int16_t* v) {
    const __m128i zero = _mm_setzero_si128();
    const __m128i ky = _mm_setr_epi16(kRY, kGY, kBY, 0, kRY, kGY, kBY, 0);
    const __m128i ku = _mm_setr_epi16(kRU, kGU, kBU, 0, kRU, kGU, kBU, 0);
    const __m128i kv = _mm_setr_epi16(kRV, kGV, kBV, 0, kRV, kGV, kBV, 0);
    const __m128i y_bias = _mm_set1_epi32((16 << 15) + (1 << 8)), y_round = _mm_set1_epi32(32);
    const __m128i uv_bias = _mm_set1_epi32((128 << 16) + (1 << 9));
    for (; p + 2 <= p1; p += 2) {
        const __m128i four = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in + size_t(p) * 8));
        const __m128i lo = _mm_unpacklo_epi8(four, zero), hi = _mm_unpackhi_epi8(four, zero);
        const __m128i ml = _mm_madd_epi16(lo, ky), mh = _mm_madd_epi16(hi, ky);
        __m128i y = _mm_add_epi32(PANEL_LANES(ml, mh, _MM_SHUFFLE(2, 0, 2, 0)), PANEL_LANES(ml, mh, _MM_SHUFFLE(3, 1, 3, 1)));
        y = _mm_srai_epi32(_mm_add_epi32(_mm_srai_epi32(_mm_add_epi32(y, y_bias), 9), y_round), 6);
        const __m128i y8 = _mm_packus_epi16(_mm_packs_epi32(y, y), zero);
        const int32_t y4 = _mm_cvtsi128_si32(y8);
        std::memcpy(luma + size_t(p) * 2, &y4, 4);
        // r g b a of each pair summed: [R0 G0 B0 A0 R1 G1 B1 A1].
        const __m128i pairs = _mm_unpacklo_epi64(_mm_add_epi16(lo, _mm_srli_si128(lo, 8)), _mm_add_epi16(hi, _mm_srli_si128(hi, 8)));
        const __m128i mu = _mm_madd_epi16(pairs, ku), mv = _mm_madd_epi16(pairs, kv);
        __m128i uv = _mm_add_epi32(PANEL_LANES(mu, mv, _MM_SHUFFLE(2, 0, 2, 0)), PANEL_LANES(mu, mv, _MM_SHUFFLE(3, 1, 3, 1)));
        uv = _mm_packs_epi32(_mm_srai_epi32(_mm_add_epi32(uv, uv_bias), 10), zero);  // U0 U1 V0 V1
        const int32_t u2 = _mm_cvtsi128_si32(uv), v2 = _mm_cvtsi128_si32(_mm_srli_si128(uv, 4));
        std::memcpy(u + p, &u2, 4);
        std::memcpy(v + p, &v2, 4);
    }
    PairsPlain(in, p, p1, luma, u, v);
}
#undef PANEL_LANES

// Eight chroma samples at a time: rows t and t+1 interleaved and
// multiplied-added with the pair of their weights.
void DownSse2(const int16_t* const* rows, int p, int p1, uint8_t* out) {
    const __m128i half = _mm_set1_epi32(1 << 17);
    for (; p + 8 <= p1; p += 8) {
        __m128i lo = half, hi = half;
        for (int t = 0; t < 8; t += 2) {
            const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(rows[t] + p));
            const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(rows[t + 1] + p));
            const __m128i w = _mm_set1_epi32(int32_t(uint32_t(uint16_t(kDown[t])) | uint32_t(kDown[t + 1]) << 16));
            lo = _mm_add_epi32(lo, _mm_madd_epi16(_mm_unpacklo_epi16(a, b), w));
            hi = _mm_add_epi32(hi, _mm_madd_epi16(_mm_unpackhi_epi16(a, b), w));
        }
        const __m128i bytes = _mm_packus_epi16(_mm_packs_epi32(_mm_srai_epi32(lo, 18), _mm_srai_epi32(hi, 18)), lo);
        _mm_storel_epi64(reinterpret_cast<__m128i*>(out + p), bytes);
    }
    DownPlain(rows, p, p1, out);
}

#endif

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
#if defined(PANEL_YUV_SSE2)
    ConvertWith(image, changed, true);
#else
    ConvertWith(image, changed, false);
#endif
}

void YuvFrame::ConvertWith(const Bitmap& image, const Rect& changed, bool sse2) {
#if !defined(PANEL_YUV_SSE2)
    (void)sse2;  // the plain loops are all this build has
#endif
    // Whole pairs of the image only: a narrower image's odd column has no pair.
    const Rect box = changed.Intersect({0, 0, std::min(width_, image.width) & ~1, std::min(height_, image.height)});
    if (box.empty()) return;
    // Whole pairs of columns: a pair's chroma takes both of its pixels.
    const int p0 = box.x / 2, p1 = (box.x + box.width + 1) / 2;
    const size_t half = size_t(width_ / 2);
    for (int y = box.y; y < box.y + box.height; ++y) {
        uint8_t* luma = y_plane() + size_t(y) * size_t(width_);
        int16_t* u = pair_u_.data() + size_t(y) * half;
        int16_t* v = pair_v_.data() + size_t(y) * half;
#if defined(PANEL_YUV_SSE2)
        if (sse2) {
            PairsSse2(image.row(y), p0, p1, luma, u, v);
            continue;
        }
#endif
        PairsPlain(image.row(y), p0, p1, luma, u, v);
    }
    // The chroma rows whose taps reach the changed rows.
    const int last = height_ / 2 - 1;
    const int j0 = std::max(0, (box.y - kDownBelow) / 2);
    const int j1 = std::min(last, (box.y + box.height - 1 + kDownAbove) / 2);
    for (int j = j0; j <= j1; ++j) {
        const int16_t* u_rows[8];
        const int16_t* v_rows[8];
        for (int t = 0; t < 8; ++t) {
            const int y = std::clamp(2 * j - kDownAbove + t, 0, height_ - 1);
            u_rows[t] = pair_u_.data() + size_t(y) * half;
            v_rows[t] = pair_v_.data() + size_t(y) * half;
        }
        uint8_t* u_out = u_plane() + size_t(j) * half;
        uint8_t* v_out = v_plane() + size_t(j) * half;
#if defined(PANEL_YUV_SSE2)
        if (sse2) {
            DownSse2(u_rows, p0, p1, u_out);
            DownSse2(v_rows, p0, p1, v_out);
            continue;
        }
#endif
        DownPlain(u_rows, p0, p1, u_out);
        DownPlain(v_rows, p0, p1, v_out);
    }
}

}  // namespace panel
