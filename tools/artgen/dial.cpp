// Drawing helpers for the dials of Brennox.gau and Vellard.gau.
#include "dial.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace artgen::dial {
namespace {

constexpr double kPi = std::numbers::pi;
double Rad(double degrees) { return degrees * kPi / 180; }

}  // namespace

void Use(cairo_t* cr, Colour c) { cairo_set_source_rgb(cr, c.r, c.g, c.b); }

// Steps r from c towards `degrees`, measured clockwise from straight up. The y term is subtracted
// because screen y grows downwards. For example, 90 degrees with r = 10 from (0, 0) gives (10, 0),
// and 0 degrees gives (0, -10).
Point Along(Point c, double degrees, double r) {
    return {c.x + r * std::sin(Rad(degrees)), c.y - r * std::cos(Rad(degrees))};
}

double DirectionOf(Point c, Point p) {
    // atan2 takes (dx, -dy), so it yields the clockwise angle from straight up in (-180, 180]. A
    // point straight left of c gives atan2(-1, 0) = -90, which the next line turns into 270.
    const double d = std::atan2(p.x - c.x, c.y - p.y) * 180 / kPi;
    return d < 0 ? d + 360 : d;
}

double DistanceOf(Point c, Point p) { return std::hypot(p.x - c.x, p.y - c.y); }

void RoundFace(cairo_t* cr, Point c, double r) {
    // The gradient's small inner circle sits up and to the left of the centre, so the brighter
    // stop falls there.
    cairo_pattern_t* g = cairo_pattern_create_radial(c.x - r * 0.3, c.y - r * 0.35, r * 0.1, c.x, c.y, r);
    cairo_pattern_add_color_stop_rgb(g, 0, kFace.r + 0.035, kFace.g + 0.035, kFace.b + 0.04);
    cairo_pattern_add_color_stop_rgb(g, 1, kFace.r - 0.02, kFace.g - 0.02, kFace.b - 0.02);
    cairo_set_source(cr, g);
    cairo_arc(cr, c.x, c.y, r, 0, 2 * kPi);
    cairo_fill(cr);
    // cairo_set_source holds its own reference to the pattern, so it can be destroyed once the
    // fill is done.
    cairo_pattern_destroy(g);
}

namespace {

// Metal lit from the upper left: a diagonal gradient.
cairo_pattern_t* Metal(double x0, double y0, double x1, double y1, bool reversed) {
    // The midpoint stop is 0.04 darker than the average of the two ends, which gives a faint
    // crease across the diagonal. The caller owns the returned pattern and must destroy it.
    cairo_pattern_t* g = cairo_pattern_create_linear(x0, y0, x1, y1);
    const Colour a = reversed ? kMetalDark : kMetalLight, b = reversed ? kMetalLight : kMetalDark;
    cairo_pattern_add_color_stop_rgb(g, 0, a.r, a.g, a.b);
    cairo_pattern_add_color_stop_rgb(g, 0.5, (a.r + b.r) / 2 - 0.04, (a.g + b.g) / 2 - 0.04, (a.b + b.b) / 2 - 0.04);
    cairo_pattern_add_color_stop_rgb(g, 1, b.r, b.g, b.b);
    return g;
}

}  // namespace

void RingBezel(cairo_t* cr, Point c, double inner, double outer) {
    cairo_save(cr);
    // With the even-odd rule, the outer and inner circles together fill only the ring between
    // them. save/restore gives the caller back its fill rule and source.
    cairo_set_fill_rule(cr, CAIRO_FILL_RULE_EVEN_ODD);
    cairo_pattern_t* g = Metal(c.x - outer, c.y - outer, c.x + outer, c.y + outer, false);
    cairo_set_source(cr, g);
    cairo_arc(cr, c.x, c.y, outer, 0, 2 * kPi);
    cairo_new_sub_path(cr);
    cairo_arc(cr, c.x, c.y, inner, 0, 2 * kPi);
    cairo_fill(cr);
    cairo_pattern_destroy(g);
    // The inner slope, lit the other way, and a dark lip at the glass.
    const double slope = (outer - inner) * 0.45;
    g = Metal(c.x - outer, c.y - outer, c.x + outer, c.y + outer, true);
    cairo_set_source(cr, g);
    cairo_arc(cr, c.x, c.y, inner + slope, 0, 2 * kPi);
    cairo_new_sub_path(cr);
    cairo_arc(cr, c.x, c.y, inner, 0, 2 * kPi);
    cairo_fill(cr);
    cairo_pattern_destroy(g);
    cairo_set_source_rgb(cr, 0.06, 0.06, 0.065);
    cairo_set_line_width(cr, 1.2);
    // The 1.2-wide stroke is centred 0.6 out from the inner edge, so it covers radii inner to
    // inner + 1.2 and stays off the glass.
    cairo_arc(cr, c.x, c.y, inner + 0.6, 0, 2 * kPi);
    cairo_stroke(cr);
    cairo_restore(cr);
}

void RoundedRect(cairo_t* cr, double x, double y, double w, double h, double corner) {
    // Starting a new sub-path keeps the first arc from being joined by a line to any current
    // point. The four arcs then run clockwise from the top-right corner.
    cairo_new_sub_path(cr);
    cairo_arc(cr, x + w - corner, y + corner, corner, -kPi / 2, 0);
    cairo_arc(cr, x + w - corner, y + h - corner, corner, 0, kPi / 2);
    cairo_arc(cr, x + corner, y + h - corner, corner, kPi / 2, kPi);
    cairo_arc(cr, x + corner, y + corner, corner, kPi, 3 * kPi / 2);
    cairo_close_path(cr);
}

void PlateBezel(cairo_t* cr, double x, double y, double w, double h, double corner) {
    cairo_pattern_t* g = Metal(x, y, x + w, y + h, false);
    cairo_set_source(cr, g);
    RoundedRect(cr, x, y, w, h, corner);
    cairo_fill(cr);
    cairo_pattern_destroy(g);
    // A bevel: light along the top and left edges, dark along the others.
    cairo_set_line_width(cr, 1.5);
    // No save/restore is used, so the translucent white and the 1.5 line width stay set for the
    // caller afterwards.
    cairo_set_source_rgba(cr, 1, 1, 1, 0.18);
    RoundedRect(cr, x + 1, y + 1, w - 2, h - 2, corner);
    cairo_stroke(cr);
}

void Screw(cairo_t* cr, Point c, double r, double slot_degrees) {
    cairo_pattern_t* g = cairo_pattern_create_radial(c.x - r * 0.4, c.y - r * 0.4, r * 0.1, c.x, c.y, r);
    cairo_pattern_add_color_stop_rgb(g, 0, 0.62, 0.62, 0.64);
    cairo_pattern_add_color_stop_rgb(g, 1, 0.22, 0.22, 0.24);
    cairo_set_source(cr, g);
    cairo_arc(cr, c.x, c.y, r, 0, 2 * kPi);
    cairo_fill(cr);
    cairo_pattern_destroy(g);
    cairo_set_source_rgb(cr, 0.1, 0.1, 0.11);
    cairo_set_line_width(cr, 0.8);
    cairo_arc(cr, c.x, c.y, r, 0, 2 * kPi);
    cairo_stroke(cr);
    // The slot is at least 1 unit wide: r = 4.2 gives 1.26, while r = 3 gives 0.9 and is raised to
    // 1. The slot is stroked in the outline colour still set above.
    cairo_set_line_width(cr, std::max(1.0, r * 0.3));
    const Point a = Along(c, slot_degrees, r * 0.8), b = Along(c, slot_degrees + 180, r * 0.8);
    cairo_move_to(cr, a.x, a.y);
    cairo_line_to(cr, b.x, b.y);
    cairo_stroke(cr);
}

void Tick(cairo_t* cr, Point c, double a, double r0, double r1, double w) {
    const Point p0 = Along(c, a, r0), p1 = Along(c, a, r1);
    cairo_set_line_width(cr, w);
    // Butt caps end the tick exactly at r0 and r1 rather than half a width beyond. The cap setting
    // stays in force for the caller.
    cairo_set_line_cap(cr, CAIRO_LINE_CAP_BUTT);
    cairo_move_to(cr, p0.x, p0.y);
    cairo_line_to(cr, p1.x, p1.y);
    cairo_stroke(cr);
}

void Label(Picture& p, const std::string& text, Point at, double size, bool bold) {
    p.UseFont(bold ? "DejaVuSans-Bold.ttf" : "DejaVuSans.ttf", size);
    p.CentredText(text, at.x, at.y);
}

// At least one point is needed, since DirectionAt and RadiusAt read the first one.
Scale::Scale(Point pivot, std::vector<ScalePoint> points, bool clockwise)
    : pivot_(pivot), points_(std::move(points)), clockwise_(clockwise) {
    double turn = 0;
    offsets_.push_back(0);
    for (size_t i = 1; i < points_.size(); ++i) {
        double step = points_[i].direction - points_[i - 1].direction;
        if (!clockwise_) step = -step;
        // Each step is folded into [0, 360), so it must be less than a full turn, and a step of 0
        // or 360 adds nothing. Clockwise from 300 to 30: -270 + 720 = 450, which folds to 90.
        // Anticlockwise from 30 to 300: the step 270 is negated to -270, which also folds to 90.
        step = std::fmod(step + 720, 360);
        turn += step;
        offsets_.push_back(turn);
    }
    sweep_ = turn;
}

double Scale::DirectionAt(double f) const {
    // Direction moves linearly in f and the sign follows the sweep. Anticlockwise from 30 with a
    // sweep of 90, f = 1 gives -60, and the next line brings that to 300.
    const double d = points_.front().direction + (clockwise_ ? 1 : -1) * f * sweep_;
    return std::fmod(d + 720, 360);
}

double Scale::RadiusAt(double f) const {
    const double t = f * sweep_;
    for (size_t i = 1; i < points_.size(); ++i) {
        // This finds the first point whose turn reaches t. Past the end of the sweep, the last
        // segment is used and its fraction is clamped to 1. With offsets 0, 60, 120 and radii 100,
        // 110, 120, f = 0.25 gives t = 30, so k = 0.5 and the radius is 105.
        if (t <= offsets_[i] || i + 1 == points_.size()) {
            const double span = offsets_[i] - offsets_[i - 1];
            // Two points with the same direction give a span of 0, and the later point's radius is
            // used.
            const double k = span > 0 ? std::clamp((t - offsets_[i - 1]) / span, 0.0, 1.0) : 1;
            return points_[i - 1].radius + k * (points_[i].radius - points_[i - 1].radius);
        }
    }
    // This is reached only when there is a single point, since the loop never runs.
    return points_.front().radius;
}

void PointMark(cairo_t* cr, int x, int y, double r) {
    const Point c = Centre(x, y);
    // This fills with whatever source the caller has set.
    cairo_arc(cr, c.x, c.y, r, 0, 2 * kPi);
    cairo_fill(cr);
}

void Needle(cairo_t* cr, const NeedleShape& s) {
    const Point h = Centre(s.hx, s.hy);
    // A thin shadow-free pointer: tapered from the hub to the tip.
    Use(cr, kNeedle);
    // The pointer tapers from root_half_width at the hub to tip_half_width at tip_x -
    // tip_half_width. It then closes on a blunt end 0.8 × tip_half_width across at tip_x.
    cairo_move_to(cr, h.x, h.y - s.root_half_width);
    cairo_line_to(cr, s.tip_x - s.tip_half_width, h.y - s.tip_half_width);
    cairo_line_to(cr, s.tip_x, h.y - s.tip_half_width * 0.4);
    cairo_line_to(cr, s.tip_x, h.y + s.tip_half_width * 0.4);
    cairo_line_to(cr, s.tip_x - s.tip_half_width, h.y + s.tip_half_width);
    cairo_line_to(cr, h.x, h.y + s.root_half_width);
    cairo_close_path(cr);
    cairo_fill(cr);
    // The tail to the counterweight, in dark metal so that the pointer reads.
    if (s.tail_x < h.x) {
        cairo_set_source_rgb(cr, 0.55, 0.55, 0.57);
        cairo_rectangle(cr, s.tail_x, h.y - s.root_half_width * 0.8, h.x - s.tail_x, s.root_half_width * 1.6);
        cairo_fill(cr);
    }
    if (s.weight_radius > 0) {
        cairo_pattern_t* g = cairo_pattern_create_radial(s.weight_x - 1, h.y - 1, 0.5, s.weight_x, h.y, s.weight_radius);
        cairo_pattern_add_color_stop_rgb(g, 0, 0.7, 0.7, 0.72);
        cairo_pattern_add_color_stop_rgb(g, 1, 0.35, 0.35, 0.37);
        cairo_set_source(cr, g);
        cairo_arc(cr, s.weight_x, h.y, s.weight_radius, 0, 2 * kPi);
        cairo_fill(cr);
        cairo_pattern_destroy(g);
    }
    // The hub: a domed cap over the pivot.
    cairo_pattern_t* g = cairo_pattern_create_radial(h.x - s.hub_radius * 0.3, h.y - s.hub_radius * 0.3, 0.3, h.x, h.y,
                                                     s.hub_radius);
    cairo_pattern_add_color_stop_rgb(g, 0, 0.78, 0.78, 0.8);
    cairo_pattern_add_color_stop_rgb(g, 1, 0.3, 0.3, 0.32);
    cairo_set_source(cr, g);
    cairo_arc(cr, h.x, h.y, s.hub_radius, 0, 2 * kPi);
    cairo_fill(cr);
    cairo_pattern_destroy(g);
}

}  // namespace artgen::dial
