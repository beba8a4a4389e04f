// Blits, fills and runs; the conventions are written in raster.h, the turned
// needles live in needle.cpp.
#include "draw/raster.h"

#include <algorithm>
#include <climits>
#include <cstring>
#include <string>

#include "draw/needle.h"

namespace panel {

Rect Rect::Intersect(const Rect& o) const {
    // In 64 bits: a module may place a picture at the edge of the int range.
    const int64_t x0 = std::max(x, o.x), y0 = std::max(y, o.y);
    const int64_t x1 = std::min(int64_t(x) + width, int64_t(o.x) + o.width);
    const int64_t y1 = std::min(int64_t(y) + height, int64_t(o.y) + o.height);
    return {int(x0), int(y0), int(std::clamp<int64_t>(x1 - x0, 0, INT_MAX)),
            int(std::clamp<int64_t>(y1 - y0, 0, INT_MAX))};
}

Bitmap Bitmap::Make(int width, int height) {
    Bitmap b;
    b.width = std::max(0, width);
    b.height = std::max(0, height);
    b.stride = b.width * 4;
    b.pixels.assign(size_t(b.stride) * size_t(b.height), 0);
    return b;
}

void Clear(Bitmap& dst) {
    if (!dst.pixels.empty()) std::memset(dst.pixels.data(), 0, dst.pixels.size());
}

void Clear(Bitmap& dst, const Rect& clip) {
    const Rect area = clip.Intersect(dst.bounds());
    if (area.empty()) return;
    if (area.x == 0 && area.width == dst.width && dst.stride == dst.width * 4) {
        std::memset(dst.row(area.y), 0, size_t(area.height) * size_t(dst.stride));
        return;
    }
    for (int row = area.y; row < area.y + area.height; ++row)
        std::memset(dst.row(row) + size_t(area.x) * 4, 0, size_t(area.width) * 4);
}

namespace {

inline void Over(uint8_t* d, const uint8_t* s) {
    const unsigned sa = s[3];
    if (sa == 255) {
        std::memcpy(d, s, 4);
    } else if (sa != 0) {
        const unsigned inv = 255 - sa;
        for (int k = 0; k < 4; ++k) d[k] = uint8_t(s[k] + (d[k] * inv + 127) / 255);
    }
}

}  // namespace

void BlitOver(Bitmap& dst, const Rect& clip, const Bitmap& src, int x, int y) {
    const Rect area = Rect{x, y, src.width, src.height}.Intersect(clip).Intersect(dst.bounds());
    if (area.empty()) return;
    for (int row = area.y; row < area.y + area.height; ++row) {
        uint8_t* d = dst.row(row) + size_t(area.x) * 4;
        const uint8_t* s = src.at(area.x - x, row - y);
        for (int col = 0; col < area.width;) {
            // Runs of opaque texels are copied whole.
            int run = 0;
            while (col + run < area.width && s[run * 4 + 3] == 255) ++run;
            if (run > 0) {
                std::memcpy(d, s, size_t(run) * 4);
                d += run * 4, s += run * 4, col += run;
                continue;
            }
            Over(d, s);
            d += 4, s += 4, ++col;
        }
    }
}

void BlitMasked(Bitmap& dst, const Rect& clip, const Bitmap& src, int x, int y, const Bitmap& mask, int mask_x,
                int mask_y) {
    const Rect area = Rect{x, y, src.width, src.height}
                          .Intersect({mask_x, mask_y, mask.width, mask.height})
                          .Intersect(clip)
                          .Intersect(dst.bounds());
    if (area.empty()) return;
    for (int row = area.y; row < area.y + area.height; ++row) {
        uint8_t* d = dst.row(row) + size_t(area.x) * 4;
        const uint8_t* s = src.at(area.x - x, row - y);
        const uint8_t* m = mask.at(area.x - mask_x, row - mask_y);
        for (int col = 0; col < area.width;) {
            // Runs of opaque texels over visible mask texels are copied whole.
            int run = 0;
            while (col + run < area.width && s[run * 4 + 3] == 255 && m[run * 4 + 3] != 0) ++run;
            if (run > 0) {
                std::memcpy(d, s, size_t(run) * 4);
                d += run * 4, s += run * 4, m += run * 4, col += run;
                continue;
            }
            if (m[3] != 0) Over(d, s);
            d += 4, s += 4, m += 4, ++col;
        }
    }
}

void Fill(Bitmap& dst, const Rect& clip, const uint8_t rgba[4]) {
    const Rect area = clip.Intersect(dst.bounds());
    if (area.empty()) return;
    for (int row = area.y; row < area.y + area.height; ++row) {
        uint8_t* d = dst.row(row) + size_t(area.x) * 4;
        for (int col = 0; col < area.width; ++col, d += 4) std::memcpy(d, rgba, 4);
    }
}

ImageRuns ImageRuns::Of(const Bitmap& src) {
    ImageRuns r;
    r.width = src.width;
    r.height = src.height;
    r.row_begin.reserve(size_t(src.height) + 1);
    for (int y = 0; y < src.height; ++y) {
        r.row_begin.push_back(uint32_t(r.runs.size()));
        const uint8_t* s = src.row(y);
        auto alpha = [s](int x) { return s[size_t(x) * 4 + 3]; };
        for (int x = 0; x < src.width;) {
            if (alpha(x) == 0) {
                if (std::memcmp(s + size_t(x) * 4, "\0\0\0\0", 4) != 0) r.clean = false;
                ++x;
                continue;
            }
            const bool opaque = alpha(x) == 255;
            int end = x + 1;
            while (end < src.width && alpha(end) != 0 && (alpha(end) == 255) == opaque) ++end;
            r.runs.push_back({x, end - x, opaque});
            x = end;
        }
    }
    r.row_begin.push_back(uint32_t(r.runs.size()));
    return r;
}

namespace {

// Draws the runs of source row sy that fall within source columns [from, to)
// onto the canvas row d, where source column 0 lands on canvas column x.
void RowRuns(uint8_t* d, const uint8_t* s, const ImageRuns& runs, int sy, int from, int to, int x) {
    const ImageRuns::Run* r = runs.runs.data() + runs.row_begin[size_t(sy)];
    const ImageRuns::Run* end = runs.runs.data() + runs.row_begin[size_t(sy) + 1];
    for (; r != end && r->x < to; ++r) {
        const int a = std::max(r->x, from), b = std::min(r->x + r->length, to);
        if (a >= b) continue;
        uint8_t* dp = d + size_t(x + a) * 4;  // within the canvas row: a >= from
        const uint8_t* sp = s + size_t(a) * 4;
        if (r->opaque) {
            std::memcpy(dp, sp, size_t(b - a) * 4);
        } else {
            for (int i = a; i < b; ++i, dp += 4, sp += 4) Over(dp, sp);
        }
    }
}

// Whether the runs were made for this bitmap: a stale or foreign list is
// never walked.
bool Matches(const ImageRuns& runs, const Bitmap& src) {
    return runs.width == src.width && runs.height == src.height && runs.row_begin.size() == size_t(src.height) + 1;
}

}  // namespace

void BlitRuns(Bitmap& dst, const Rect& clip, const Bitmap& src, const ImageRuns& runs, int x, int y) {
    if (!Matches(runs, src)) return BlitOver(dst, clip, src, x, y);
    const Rect area = Rect{x, y, src.width, src.height}.Intersect(clip).Intersect(dst.bounds());
    if (area.empty()) return;
    // Source columns [from, to) show; area lies within the source's place, so
    // neither difference overflows.
    const int from = area.x - x, to = from + area.width;
    for (int row = area.y; row < area.y + area.height; ++row)
        RowRuns(dst.row(row), src.row(row - y), runs, row - y, from, to, x);
}

void ClearAndBlit(Bitmap& dst, const Rect& clip, const Bitmap& src, const ImageRuns& runs, int x, int y) {
    const Rect area = clip.Intersect(dst.bounds());
    if (area.empty()) return;
    if (!runs.clean || !Matches(runs, src)) {
        Clear(dst, area);
        return BlitRuns(dst, area, src, runs, x, y);
    }
    // Onto a cleared canvas every texel lands as it is: see-through texels
    // are the cleared bytes. So each row is the bitmap's bytes where it
    // covers the clip, and zero on either side.
    const Rect cover = Rect{x, y, src.width, src.height}.Intersect(area);
    const int left = cover.empty() ? area.width : cover.x - area.x;
    const int right = cover.empty() ? 0 : area.x + area.width - (cover.x + cover.width);
    // Whole rows of both, back to back in memory: the covered rows are one
    // block, copied at once.
    const size_t row_bytes = size_t(area.width) * 4;
    if (!cover.empty() && left == 0 && right == 0 && size_t(dst.stride) == row_bytes &&
        size_t(src.stride) == row_bytes) {
        Clear(dst, {area.x, area.y, area.width, cover.y - area.y});
        std::memcpy(dst.row(cover.y), src.row(cover.y - y), row_bytes * size_t(cover.height));
        Clear(dst, {area.x, cover.y + cover.height, area.width, area.y + area.height - (cover.y + cover.height)});
        return;
    }
    for (int row = area.y; row < area.y + area.height; ++row) {
        uint8_t* d = dst.row(row) + size_t(area.x) * 4;
        if (cover.empty() || row < cover.y || row >= cover.y + cover.height) {
            std::memset(d, 0, size_t(area.width) * 4);
            continue;
        }
        if (left > 0) std::memset(d, 0, size_t(left) * 4);
        std::memcpy(d + size_t(left) * 4, src.at(cover.x - x, row - y), size_t(cover.width) * 4);
        if (right > 0) std::memset(d + size_t(left + cover.width) * 4, 0, size_t(right) * 4);
    }
}

void DrawRotated(Bitmap& dst, const Rect& clip, const Bitmap& src, int src_px, int src_py, int dst_px, int dst_py,
                 double angle_deg) {
    NeedleImage needle;
    std::string err;
    if (!needle.Prepare(src, &err)) return;
    DrawNeedle(dst, clip, needle, {src_px, src_py, dst_px, dst_py, angle_deg});
}

}  // namespace panel
