// Drawing a version-700 gauge on its canvas: each element's pose and box,
// and only the boxes whose poses changed drawn again. The rules are written
// in panel.h.
#include "panel/panel.h"

#include <algorithm>
#include <cmath>

#include "draw/raster.h"

namespace panel {
namespace {

// The top-left pixel of an image of `size` pixels centred on `centre`. A
// module's axis range may be unbounded, so the corner is kept far enough
// inside the int range for the blit's rectangle arithmetic.
int Corner(double centre, int size) {
    return int(std::lround(std::clamp(centre - size / 2.0, -1048576.0, 1048576.0)));
}

// A slider's place on one axis: its position moved by the offset, drawn at
// the nearest whole pixel (halves away from zero). The offset lives in the
// module's memory, so one that is not a number counts as 0; the sum is kept
// far inside the int range.
int32_t SliderPlace(int32_t position, double offset) {
    const double off = std::isfinite(offset) ? std::clamp(offset, -16384.0, 16384.0) : 0.0;
    return int32_t(std::clamp<int64_t>(int64_t(position) + std::lround(off), -(int64_t(1) << 30), int64_t(1) << 30));
}

// Canvas boxes to draw again in one update, merged so that none overlaps
// another: a pixel is cleared and drawn once. A fixed handful, so that an
// update allocates nothing; beyond it boxes merge into the last one.
class DirtyBoxes {
public:
    void Add(Rect r) {
        if (r.empty()) return;
        for (;;) {
            bool merged = false;
            for (int i = 0; i < count_; ++i) {
                if (boxes_[i].Intersect(r).empty()) continue;
                r = Around(boxes_[i], r);
                boxes_[i] = boxes_[--count_];
                merged = true;
                break;
            }
            if (merged) continue;
            if (count_ < kMax) break;
            r = Around(boxes_[--count_], r);
        }
        boxes_[count_++] = r;
    }
    const Rect* begin() const { return boxes_; }
    const Rect* end() const { return boxes_ + count_; }
    bool empty() const { return count_ == 0; }

private:
    static constexpr int kMax = 8;
    // Both boxes lie on one canvas: no sum overflows.
    static Rect Around(const Rect& a, const Rect& b) {
        const int x0 = std::min(a.x, b.x), y0 = std::min(a.y, b.y);
        const int x1 = std::max(a.x + a.width, b.x + b.width), y1 = std::max(a.y + a.height, b.y + b.height);
        return {x0, y0, x1 - x0, y1 - y0};
    }
    Rect boxes_[kMax];
    int count_ = 0;
};

// The box around two boxes; an empty one adds nothing.
Rect Around(const Rect& a, const Rect& b) {
    if (a.empty()) return b;
    if (b.empty()) return a;
    const int x0 = std::min(a.x, b.x), y0 = std::min(a.y, b.y);
    const int x1 = std::max(a.x + a.width, b.x + b.width), y1 = std::max(a.y + a.height, b.y + b.height);
    return {x0, y0, x1 - x0, y1 - y0};
}

}  // namespace

DrawPose Panel::PoseOf(const ElementState& s) const {
    // Every field here is read from the module's memory, where its own code
    // may have written since the update: each is kept to what can be drawn.
    const ELEMENT_HEADER* e = s.element;
    DrawPose p;
    p.failure = s.failure;
    p.x = e->position.x;
    p.y = e->position.y;
    switch (e->element_type) {
        case ELEMENT_TYPE_STATIC_IMAGE:
            p.visible = true;
            break;
        case ELEMENT_TYPE_NEEDLE: {
            auto* n = reinterpret_cast<const ELEMENT_NEEDLE*>(e);
            p.pivot_x = e->pivot_offset.x;
            p.pivot_y = e->pivot_offset.y;
            p.angle = n->direction - s.picture_direction;
            p.visible = !s.fresh && std::isfinite(p.angle);  // no direction before its first update
            if (!p.visible) p.angle = 0;
            break;
        }
        case ELEMENT_TYPE_SLIDER: {
            auto* sl = reinterpret_cast<const ELEMENT_SLIDER*>(e);
            p.visible = true;
            p.x = SliderPlace(e->position.x, sl->x.offset);
            p.y = SliderPlace(e->position.y, sl->y.offset);
            break;
        }
        case ELEMENT_TYPE_ICON: {
            auto* ic = reinterpret_cast<const ELEMENT_ICON*>(e);
            p.visible = true;
            p.image = uint32_t(std::min<size_t>(ic->image_index, s.bitmaps.size() - 1));
            break;
        }
        case ELEMENT_TYPE_MOVING_IMAGE: {
            auto* m = reinterpret_cast<const ELEMENT_MOVING_IMAGE*>(e);
            const Bitmap& b = *s.bitmaps[0];
            p.visible = !s.hidden && !std::isnan(m->x.position) && !std::isnan(m->y.position);
            p.x = p.visible ? Corner(m->x.position, b.width) : 0;
            p.y = p.visible ? Corner(m->y.position, b.height) : 0;
            break;
        }
        default:
            break;
    }
    return p;
}

Rect Panel::BoxOf(const ElementState& s, const DrawPose& pose, const Bitmap& canvas) const {
    if (!pose.visible) return {};
    switch (s.element->element_type) {
        case ELEMENT_TYPE_NEEDLE:
            return NeedleBox(s.needle, {pose.pivot_x, pose.pivot_y, pose.x, pose.y, pose.angle}, canvas.bounds());
        case ELEMENT_TYPE_MOVING_IMAGE: {
            const Bitmap &b = *s.bitmaps[0], &mask = *s.bitmaps[1];
            return Rect{pose.x, pose.y, b.width, b.height}.Intersect({0, 0, mask.width, mask.height}).Intersect(
                canvas.bounds());
        }
        default: {
            const Bitmap& b = *s.bitmaps[pose.image];
            return Rect{pose.x, pose.y, b.width, b.height}.Intersect(canvas.bounds());
        }
    }
}

void Panel::PlotElement(const ElementState& s, const DrawPose& pose, Bitmap& canvas, const Rect& clip, bool first) {
    const int type = s.element->element_type;
    const bool blit = type == ELEMENT_TYPE_STATIC_IMAGE || type == ELEMENT_TYPE_SLIDER || type == ELEMENT_TYPE_ICON;
    if (first && !(pose.visible && blit)) Clear(canvas, clip);
    if (!pose.visible) return;
    if (blit) {
        const Bitmap& b = *s.bitmaps[pose.image];
        static const ImageRuns none;
        const ImageRuns& runs = pose.image < s.runs.size() ? s.runs[pose.image] : none;
        if (first)
            ClearAndBlit(canvas, clip, b, runs, pose.x, pose.y);
        else
            BlitRuns(canvas, clip, b, runs, pose.x, pose.y);
    } else if (type == ELEMENT_TYPE_NEEDLE) {
        DrawNeedle(canvas, clip, s.needle, {pose.pivot_x, pose.pivot_y, pose.x, pose.y, pose.angle});
    } else if (type == ELEMENT_TYPE_MOVING_IMAGE) {
        BlitMasked(canvas, clip, *s.bitmaps[0], pose.x, pose.y, *s.bitmaps[1], 0, 0);
    }
}

void Panel::RedrawArea(PlacedGauge& g, const Rect& area) {
    // The first element clears the area as it draws; the rest draw over it
    // where they reach.
    bool first = true;
    for (const ElementState* s : g.elements) {
        if (!first && s->drawn_box.Intersect(area).empty()) continue;
        PlotElement(*s, s->drawn, g.canvas, area, first);
        first = false;
    }
    if (first) Clear(g.canvas, area);
}

void Panel::DrawGauge(PlacedGauge& g) {
    if (!g.drawn) {
        for (ElementState* s : g.elements) {
            s->drawn = PoseOf(*s);
            s->drawn_box = BoxOf(*s, s->drawn, g.canvas);
        }
        RedrawArea(g, g.canvas.bounds());
        g.changed = g.canvas.bounds();
        g.drawn = true;
        ++g.whole_draws;
        return;
    }
    DirtyBoxes dirty;
    for (ElementState* s : g.elements) {
        const DrawPose pose = PoseOf(*s);
        if (pose == s->drawn) continue;
        const Rect box = BoxOf(*s, pose, g.canvas);
        dirty.Add(s->drawn_box);
        dirty.Add(box);
        s->drawn = pose;
        s->drawn_box = box;
    }
    if (dirty.empty()) return;
    for (const Rect& r : dirty) {
        RedrawArea(g, r);
        g.changed = Around(g.changed, r);
    }
    ++g.partial_draws;
}

void Panel::Invalidate(PlacedGauge* gauge) {
    if (OnPanel(gauge)) gauge->drawn = false;
}

void Panel::Redraw(PlacedGauge* gauge) {
    if (!OnPanel(gauge) || gauge->header->gauge_header_version != GAUGE_HEADER_VERSION_700) return;
    gauge->drawn = false;
    DrawGauge(*gauge);
}

}  // namespace panel
