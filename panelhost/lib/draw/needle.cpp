// Turned needle pictures: preparation (frame and outline), the row set-up
// shared by both inner loops, and the plain and SSE2 inner loops. The
// sampling and rounding rules are written in raster.h.
#include "draw/needle.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <numbers>

#if defined(PANEL_NEEDLE_SSE2)
#include <emmintrin.h>
#endif

namespace panel {
namespace {

constexpr int kB = NeedleImage::kBorder;

// Sample coordinates are fixed point with 32 fraction bits: a row of the
// longest picture steps at most 2^15 times, so the step's rounding stays far
// below one weight step.
constexpr int kFracBits = 32;
constexpr double kFixedOne = 4294967296.0;
// Bilinear weights have 7 bits per axis, so that the four products (at most
// 128 x 128) fit the signed 16-bit lanes of SSE2's multiply-add.
constexpr int kWeightBits = 7;
constexpr int kWeightShift = kFracBits - kWeightBits;
// Added to every coordinate so that the weights round to nearest instead of
// truncating: half of one weight step.
constexpr int64_t kRoundBias = int64_t(1) << (kWeightShift - 1);
// How far, in pixels, a row's span is widened beyond the outline: more than
// the half weight step the rounding may move a sample, plus the outline's own
// floating-point rounding.
constexpr double kSlack = 1.0 / 64;

struct Geometry {
    double c = 1, s = 0;   // cosine and sine of the turn
    double ox = 0, oy = 0;  // canvas position of picture point (0, 0)
    NeedleImage::Point ToCanvas(const NeedleImage::Point& p) const {
        return {ox + p.x * c - p.y * s, oy + p.x * s + p.y * c};
    }
};

bool Within(int v) { return v >= -kMaxReach && v <= kMaxReach; }

bool MakeGeometry(const NeedleImage& n, const NeedlePose& pose, Geometry* g) {
    if (n.outline.empty() || !std::isfinite(pose.angle)) return false;
    if (!Within(pose.x) || !Within(pose.y) || !Within(pose.pivot_x) || !Within(pose.pivot_y)) return false;
    const double turn = std::fmod(pose.angle, 360.0);
    // Quarter turns exactly, so that they land texel for texel.
    if (turn == 0) {
        g->c = 1, g->s = 0;
    } else if (turn == 90 || turn == -270) {
        g->c = 0, g->s = 1;
    } else if (turn == 180 || turn == -180) {
        g->c = -1, g->s = 0;
    } else if (turn == 270 || turn == -90) {
        g->c = 0, g->s = -1;
    } else {
        const double a = turn * (std::numbers::pi / 180.0);
        g->c = std::cos(a), g->s = std::sin(a);
    }
    const double px = pose.pivot_x + 0.5, py = pose.pivot_y + 0.5;
    g->ox = pose.x + 0.5 - px * g->c + py * g->s;
    g->oy = pose.y + 0.5 - px * g->s - py * g->c;
    return true;
}

// The turned outline, walked down the canvas row by row: from its topmost
// vertex two chains run, one each way round, to its bottommost; at any height
// the outline spans between them.
class OutlineWalk {
public:
    OutlineWalk(const NeedleImage& n, const Geometry& g) : n_(n), g_(g) {
        const int count = int(n.outline.size());
        for (int i = 0; i < count; ++i) {
            const NeedleImage::Point p = g.ToCanvas(n.outline[size_t(i)]);
            if (p.y < ymin) ymin = p.y, top_ = i;
            if (p.y > ymax) ymax = p.y, bottom_ = i;
            xmin = std::min(xmin, p.x), xmax = std::max(xmax, p.x);
        }
        Start(&forward_, +1);
        Start(&backward_, -1);
    }

    // The outline's x range at canvas height y; heights asked in rising order.
    void SpanAt(double y, double* lo, double* hi) {
        *lo = 1e300, *hi = -1e300;
        for (Chain* ch : {&forward_, &backward_}) {
            while (ch->b != bottom_ && ch->pb.y < y) {
                ch->pa = ch->pb;
                ch->b = Next(ch->b, ch->step);
                ch->pb = At(ch->b);
            }
            const double dy = ch->pb.y - ch->pa.y;
            if (dy > 1e-9) {
                const double t = std::clamp((y - ch->pa.y) / dy, 0.0, 1.0);
                const double x = ch->pa.x + t * (ch->pb.x - ch->pa.x);
                *lo = std::min(*lo, x), *hi = std::max(*hi, x);
            } else {  // level, or rounding just off level: both ends count
                *lo = std::min({*lo, ch->pa.x, ch->pb.x});
                *hi = std::max({*hi, ch->pa.x, ch->pb.x});
            }
        }
    }

    double xmin = 1e300, xmax = -1e300, ymin = 1e300, ymax = -1e300;

private:
    struct Chain {
        int step = 1;
        int b = 0;  // the far end of the current edge
        NeedleImage::Point pa{}, pb{};
    };
    NeedleImage::Point At(int i) const { return g_.ToCanvas(n_.outline[size_t(i)]); }
    int Next(int i, int step) const {
        const int count = int(n_.outline.size());
        return (i + step + count) % count;
    }
    void Start(Chain* ch, int step) {
        ch->step = step;
        ch->pa = At(top_);
        ch->b = Next(top_, step);
        ch->pb = At(ch->b);
    }

    const NeedleImage& n_;
    const Geometry& g_;
    int top_ = 0, bottom_ = 0;
    Chain forward_, backward_;
};

// The pixel rows, and columns, whose centres lie within [lo, hi] widened by
// the slack.
int FirstCentre(double lo) { return int(std::ceil(lo - kSlack - 0.5)); }
int LastCentre(double hi) { return int(std::floor(hi + kSlack - 0.5)); }

Rect BoxOfWalk(const OutlineWalk& w) {
    // The turned outline lies within a few thousand pixels of the pivot, itself
    // within kMaxReach of the origin: every bound fits an int.
    const int x0 = FirstCentre(w.xmin), x1 = LastCentre(w.xmax);
    const int y0 = FirstCentre(w.ymin), y1 = LastCentre(w.ymax);
    return {x0, y0, std::max(0, x1 - x0 + 1), std::max(0, y1 - y0 + 1)};
}

// One row of pixels: n pixels from d, the first sampling the picture at
// fixed-point (u, v) in texel-centre coordinates, each next one (du, dv)
// further on. `origin` is the picture's texel (0, 0) in the framed copy.
using RowLoop = void (*)(uint8_t* d, int n, const uint8_t* origin, ptrdiff_t stride, int64_t u, int64_t v,
                         int64_t du, int64_t dv);

// Source over, rounded to nearest: d + d * (255 - a) / 255, the division
// exact as (t + (t >> 8)) >> 8 with t = d * (255 - a) + 128.
inline uint8_t OverChannel(unsigned s, unsigned d, unsigned sa) {
    unsigned t = d * (255 - sa) + 128;
    t = (t + (t >> 8)) >> 8;
    return uint8_t(std::min(255u, s + t));
}

void RowPlain(uint8_t* d, int n, const uint8_t* origin, ptrdiff_t stride, int64_t u, int64_t v, int64_t du,
              int64_t dv) {
    for (int i = 0; i < n; ++i, d += 4, u += du, v += dv) {
        const uint8_t* p = origin + (v >> kFracBits) * stride + (u >> kFracBits) * 4;
        const uint8_t* q = p + stride;
        const unsigned fx = unsigned(u >> kWeightShift) & 127, fy = unsigned(v >> kWeightShift) & 127;
        const unsigned w00 = (128 - fx) * (128 - fy), w10 = fx * (128 - fy), w01 = (128 - fx) * fy, w11 = fx * fy;
        unsigned s[4];
        for (int k = 0; k < 4; ++k) s[k] = (w00 * p[k] + w10 * p[4 + k] + w01 * q[k] + w11 * q[4 + k] + 8192) >> 14;
        // Nothing over the pixel leaves it, an opaque sample replaces it: what
        // OverChannel gives in both cases, without its arithmetic.
        if ((s[0] | s[1] | s[2] | s[3]) == 0) continue;
        if (s[3] == 255) {
            for (int k = 0; k < 4; ++k) d[k] = uint8_t(s[k]);
            continue;
        }
        for (int k = 0; k < 4; ++k) d[k] = OverChannel(s[k], d[k], s[3]);
    }
}

#if defined(PANEL_NEEDLE_SSE2)

// One filtered pixel: four 32-bit lanes R, G, B, A, each at most 255.
inline __m128i Sample(const uint8_t* origin, ptrdiff_t stride, int64_t u, int64_t v) {
    const uint8_t* p = origin + (v >> kFracBits) * stride + (u >> kFracBits) * 4;
    const int fx = int(u >> kWeightShift) & 127, fy = int(v >> kWeightShift) & 127;
    const __m128i zero = _mm_setzero_si128();
    // Each tap pair side by side in 16-bit lanes: r0 r1 g0 g1 b0 b1 a0 a1.
    __m128i top = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(p));
    __m128i bottom = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(p + stride));
    top = _mm_unpacklo_epi8(_mm_unpacklo_epi8(top, _mm_srli_si128(top, 4)), zero);
    bottom = _mm_unpacklo_epi8(_mm_unpacklo_epi8(bottom, _mm_srli_si128(bottom, 4)), zero);
    // The horizontal weight pair (128 - fx, fx) in one 32-bit lane, scaled by
    // each vertical weight: neither product carries into the other half.
    const int pair = (fx << 16) | (128 - fx);
    const __m128i wt = _mm_set1_epi32(pair * (128 - fy)), wb = _mm_set1_epi32(pair * fy);
    const __m128i sum = _mm_add_epi32(_mm_madd_epi16(top, wt), _mm_madd_epi16(bottom, wb));
    return _mm_srli_epi32(_mm_add_epi32(sum, _mm_set1_epi32(8192)), 14);
}

// Source over on two pixels in 16-bit lanes, as OverChannel.
inline __m128i Over16(__m128i s, __m128i d) {
    const __m128i a = _mm_shufflehi_epi16(_mm_shufflelo_epi16(s, 0xFF), 0xFF);
    __m128i t = _mm_mullo_epi16(d, _mm_sub_epi16(_mm_set1_epi16(255), a));
    t = _mm_add_epi16(t, _mm_set1_epi16(128));
    t = _mm_srli_epi16(_mm_add_epi16(t, _mm_srli_epi16(t, 8)), 8);
    return _mm_add_epi16(s, t);
}

void RowSse2(uint8_t* d, int n, const uint8_t* origin, ptrdiff_t stride, int64_t u, int64_t v, int64_t du,
             int64_t dv) {
    const __m128i zero = _mm_setzero_si128();
    for (; n >= 4; n -= 4, d += 16) {
        const __m128i s0 = Sample(origin, stride, u, v);
        const __m128i s1 = Sample(origin, stride, u + du, v + dv);
        const __m128i s2 = Sample(origin, stride, u + 2 * du, v + 2 * dv);
        const __m128i s3 = Sample(origin, stride, u + 3 * du, v + 3 * dv);
        u += 4 * du, v += 4 * dv;
        const __m128i lo = _mm_packs_epi32(s0, s1), hi = _mm_packs_epi32(s2, s3);
        // Four pixels the needle does not reach are left as they are.
        if (_mm_movemask_epi8(_mm_cmpeq_epi16(_mm_or_si128(lo, hi), zero)) == 0xFFFF) continue;
        const __m128i dst = _mm_loadu_si128(reinterpret_cast<const __m128i*>(d));
        const __m128i out = _mm_packus_epi16(Over16(lo, _mm_unpacklo_epi8(dst, zero)),
                                             Over16(hi, _mm_unpackhi_epi8(dst, zero)));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(d), out);
    }
    for (; n > 0; --n, d += 4, u += du, v += dv) {
        const __m128i s = _mm_packs_epi32(Sample(origin, stride, u, v), zero);
        int32_t px;
        std::memcpy(&px, d, 4);
        const __m128i out = _mm_packus_epi16(Over16(s, _mm_unpacklo_epi8(_mm_cvtsi32_si128(px), zero)), zero);
        px = _mm_cvtsi128_si32(out);
        std::memcpy(d, &px, 4);
    }
}

#endif

template <RowLoop Row>
void Draw(Bitmap& dst, const Rect& clip, const NeedleImage& n, const NeedlePose& pose) {
    Geometry g;
    if (!MakeGeometry(n, pose, &g)) return;
    OutlineWalk walk(n, g);
    const Rect box = BoxOfWalk(walk).Intersect(clip).Intersect(dst.bounds());
    if (box.empty()) return;

    // A pixel's sample depends only on its own column and row, never on where
    // its span starts: drawing clipped gives the very pixels of drawing whole.
    //   u(col, row) = U(row) + (col - x) * du,  v(col, row) = V(row) + (col - x) * dv
    const int64_t du = std::llround(g.c * kFixedOne), dv = -std::llround(g.s * kFixedOne);
    const uint8_t* origin = n.origin();
    const ptrdiff_t stride = n.framed.stride;
    // Rows and columns of the framed picture a span's taps may reach.
    auto inside = [&n](int64_t u, int64_t v) {
        const int64_t ix = u >> kFracBits, iy = v >> kFracBits;
        return ix >= -kB && ix <= n.width + kB - 2 && iy >= -kB && iy <= n.height + kB - 2;
    };
    for (int row = box.y; row < box.y + box.height; ++row) {
        double lo = 0, hi = 0;
        walk.SpanAt(row + 0.5, &lo, &hi);
        int c0 = std::max(box.x, FirstCentre(lo)), c1 = std::min(box.x + box.width - 1, LastCentre(hi));
        if (c0 > c1) continue;
        const double dy = double(row) - pose.y;
        const int64_t urow = std::llround((pose.pivot_x + dy * g.s) * kFixedOne) + kRoundBias;
        const int64_t vrow = std::llround((pose.pivot_y + dy * g.c) * kFixedOne) + kRoundBias;
        auto u_at = [&](int col) { return urow + int64_t(col - pose.x) * du; };
        auto v_at = [&](int col) { return vrow + int64_t(col - pose.x) * dv; };
        // The outline keeps every tap inside the frame; should rounding ever
        // put an end pixel's taps outside, that pixel samples only see-through
        // texels and is left out.
        for (int k = 0; k < 2 && c0 <= c1 && !inside(u_at(c0), v_at(c0)); ++k) ++c0;
        for (int k = 0; k < 2 && c0 <= c1 && !inside(u_at(c1), v_at(c1)); ++k) --c1;
        if (c0 > c1 || !inside(u_at(c0), v_at(c0)) || !inside(u_at(c1), v_at(c1))) continue;
        Row(dst.row(row) + size_t(c0) * 4, c1 - c0 + 1, origin, stride, u_at(c0), v_at(c0), du, dv);
    }
}

// Convex hull of points, in order round it, collinear points dropped.
std::vector<NeedleImage::Point> Hull(std::vector<std::pair<int64_t, int64_t>> pts) {
    std::sort(pts.begin(), pts.end());
    pts.erase(std::unique(pts.begin(), pts.end()), pts.end());
    if (pts.size() < 3) return {};
    auto cross = [](auto o, auto a, auto b) {
        return (a.first - o.first) * (b.second - o.second) - (a.second - o.second) * (b.first - o.first);
    };
    std::vector<std::pair<int64_t, int64_t>> h(2 * pts.size());
    size_t k = 0;
    for (size_t i = 0; i < pts.size(); ++i) {
        while (k >= 2 && cross(h[k - 2], h[k - 1], pts[i]) <= 0) --k;
        h[k++] = pts[i];
    }
    for (size_t i = pts.size() - 1, t = k + 1; i > 0; --i) {
        while (k >= t && cross(h[k - 2], h[k - 1], pts[i - 1]) <= 0) --k;
        h[k++] = pts[i - 1];
    }
    h.resize(k - 1);
    std::vector<NeedleImage::Point> out;
    out.reserve(h.size());
    for (const auto& [x, y] : h) out.push_back({x / 2.0, y / 2.0});
    return out;
}

}  // namespace

bool NeedleImage::Prepare(const Bitmap& picture, std::string* err) {
    if (picture.width > kMaxSide || picture.height > kMaxSide) {
        *err = "needle picture " + std::to_string(picture.width) + " x " + std::to_string(picture.height) +
               " is larger than " + std::to_string(kMaxSide) + " on a side";
        return false;
    }
    width = std::max(0, picture.width);
    height = std::max(0, picture.height);
    framed = Bitmap::Make(width + 2 * kB, height + 2 * kB);
    // Each texel that is not all zero reaches half a texel beyond its square:
    // the outline holds those grown squares' corners, in doubled coordinates
    // so that the hull works on integers.
    std::vector<std::pair<int64_t, int64_t>> corners;
    for (int y = 0; y < height; ++y) {
        const uint8_t* src = picture.row(y);
        if (width > 0) std::memcpy(framed.row(y + kB) + size_t(kB) * 4, src, size_t(width) * 4);
        int first = -1, last = -1;
        for (int x = 0; x < width; ++x) {
            uint32_t texel;
            std::memcpy(&texel, src + size_t(x) * 4, 4);
            if (texel == 0) continue;
            if (first < 0) first = x;
            last = x;
        }
        if (first < 0) continue;
        for (int64_t cy : {2 * int64_t(y) - 1, 2 * int64_t(y) + 3})
            for (int64_t cx : {2 * int64_t(first) - 1, 2 * int64_t(last) + 3}) corners.push_back({cx, cy});
    }
    outline = Hull(std::move(corners));
    return true;
}

Rect NeedleBox(const NeedleImage& needle, const NeedlePose& pose, const Rect& clip) {
    Geometry g;
    if (!MakeGeometry(needle, pose, &g)) return {};
    return BoxOfWalk(OutlineWalk(needle, g)).Intersect(clip);
}

void DrawNeedlePlain(Bitmap& dst, const Rect& clip, const NeedleImage& needle, const NeedlePose& pose) {
    Draw<RowPlain>(dst, clip, needle, pose);
}

#if defined(PANEL_NEEDLE_SSE2)
void DrawNeedleSse2(Bitmap& dst, const Rect& clip, const NeedleImage& needle, const NeedlePose& pose) {
    Draw<RowSse2>(dst, clip, needle, pose);
}
#endif

void DrawNeedle(Bitmap& dst, const Rect& clip, const NeedleImage& needle, const NeedlePose& pose) {
#if defined(PANEL_NEEDLE_SSE2)
    Draw<RowSse2>(dst, clip, needle, pose);
#else
    Draw<RowPlain>(dst, clip, needle, pose);
#endif
}

const char* NeedleLoopName() {
#if defined(PANEL_NEEDLE_SSE2)
    return "sse2";
#else
    return "plain";
#endif
}

}  // namespace panel
