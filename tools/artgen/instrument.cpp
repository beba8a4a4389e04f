// Instrument drawing primitives: plates, bezels, faces, marks, text, needles
// and lamps, in the house style.
#include "instrument.h"

#include <algorithm>
#include <cmath>
#include <utility>

namespace artgen {

// The arguments to atan2 are swapped and y is negated, so 0 points straight up and angles grow
// clockwise on a y-down screen. For example, b one pixel right of a gives atan2(1, 0) = 90, and b
// below a gives atan2(0, -1) = 180. Negative results on the left half are lifted by 360, so b one
// pixel left of a gives -90 + 360 = 270.
double Towards(Pt a, Pt b) {
    const double d = std::atan2(b.x - a.x, -(b.y - a.y)) * 180.0 / kPi;
    return d < 0 ? d + 360.0 : d;
}

double Distance(Pt a, Pt b) { return std::hypot(b.x - a.x, b.y - a.y); }

// Polar undoes Towards: sin moves x and minus cos moves y. So dir 0 steps up, dir 90 steps right,
// and Towards(c, Polar(c, d, r)) gives d back for any r > 0.
Pt Polar(Pt c, double dir, double r) {
    const double a = dir * kPi / 180.0;
    return {c.x + r * std::sin(a), c.y - r * std::cos(a)};
}

// turns_[i] is the clockwise angle swept from entry 0 to entry i. Each step is taken mod 360 into
// [0, 360), so turns_ never decreases across the 0/360 seam: directions 350, 10, 80 give turns 0,
// 20, 90. A step back to the same direction adds 0, not 360. At least one entry is needed, since
// PointOf(0) is read unconditionally.
DialScale::DialScale(Pt pivot, std::vector<ScaleEntry> entries)
    : pivot_(pivot), entries_(std::move(entries)), turns_(entries_.size(), 0.0) {
    first_ = Towards(pivot, PointOf(0));
    double prev = first_;
    for (size_t i = 1; i < entries_.size(); ++i) {
        const double d = Towards(pivot, PointOf(i));
        turns_[i] = turns_[i - 1] + std::fmod(d - prev + 360.0, 360.0);
        prev = d;
    }
}

double DialScale::Direction(double value) const {
    // This default holds only when no pair of entries brackets the value. The needle is then held
    // at the first entry (turn 0) or the last (turns_.back()).
    double turn = value_is_below(value) ? 0 : turns_.back();
    for (size_t i = 0; i + 1 < entries_.size(); ++i) {
        const double a = entries_[i].value, b = entries_[i + 1].value;
        // A product of differences that is at most zero means the value lies between a and b or
        // equals one of them, whichever way the table runs. Pairs with equal values are skipped to
        // avoid dividing by zero.
        if ((value - a) * (value - b) <= 0 && a != b) {
            // This is linear in the value within the pair. For example, with values 0 and 8 at
            // turns 0 and 90, value 2 gives 22.5.
            turn = turns_[i] + (value - a) / (b - a) * (turns_[i + 1] - turns_[i]);
            break;
        }
    }
    // first_ lies in [0, 360) and turn is never negative, so the fmod result stays in [0, 360).
    return std::fmod(first_ + turn, 360.0);
}

bool DialScale::value_is_below(double value) const {
    // Only the first and last entries set the table's sense. In a rising table, "below" means at
    // or under the first value; in a falling table, at or over it.
    const bool rising = entries_.back().value >= entries_[0].value;
    return rising ? value <= entries_[0].value : value >= entries_[0].value;
}

void SetColour(cairo_t* cr, Colour c) { cairo_set_source_rgb(cr, c.r, c.g, c.b); }

namespace {

Colour Scale(Colour c, double f) {
    // Each channel is capped at 1, so a bright highlight saturates rather than leaving cairo's
    // range.
    return {std::min(1.0, c.r * f), std::min(1.0, c.g * f), std::min(1.0, c.b * f)};
}

void RoundedRect(cairo_t* cr, double x, double y, double w, double h, double r) {
    // A zero or negative radius gives a sharp rectangle.
    if (r <= 0) {
        cairo_rectangle(cr, x, y, w, h);
        return;
    }
    // Starting a new sub-path stops cairo from joining the first arc to any earlier current point.
    // The four quarter arcs go clockwise from the top right, and cairo's lines between them form
    // the straight edges.
    cairo_new_sub_path(cr);
    cairo_arc(cr, x + w - r, y + r, r, -kPi / 2, 0);
    cairo_arc(cr, x + w - r, y + h - r, r, 0, kPi / 2);
    cairo_arc(cr, x + r, y + h - r, r, kPi / 2, kPi);
    cairo_arc(cr, x + r, y + r, r, kPi, 3 * kPi / 2);
    cairo_close_path(cr);
}

// A linear light from the top left (bright) to the bottom right (dark).
cairo_pattern_t* Sheen(double x0, double y0, double x1, double y1, Colour base, double hi, double lo) {
    // The gradient runs along the box diagonal, from base*hi at its start to base*lo at its end.
    cairo_pattern_t* g = cairo_pattern_create_linear(x0, y0, x1, y1);
    const Colour a = Scale(base, hi), b = Scale(base, lo);
    cairo_pattern_add_color_stop_rgb(g, 0, a.r, a.g, a.b);
    cairo_pattern_add_color_stop_rgb(g, 1, b.r, b.g, b.b);
    return g;
}

}  // namespace

void Plate(Picture& p, double x, double y, double w, double h, double corner, Colour base) {
    cairo_t* cr = p.cr();
    cairo_save(cr);
    RoundedRect(cr, x, y, w, h, corner);
    cairo_pattern_t* g = Sheen(x, y, x + w, y + h, base, 1.35, 0.8);
    cairo_set_source(cr, g);
    cairo_fill(cr);
    cairo_pattern_destroy(g);
    // A bevelled edge: light along the top and left, dark along the others.
    cairo_set_line_width(cr, 1.5);
    // The outline is inset by half the 1.5 line width, so the stroke lies wholly inside the fill.
    // Its radius shrinks by the same amount to stay concentric, and the max keeps a zero corner at
    // zero.
    RoundedRect(cr, x + 0.75, y + 0.75, w - 1.5, h - 1.5, std::max(0.0, corner - 0.75));
    // Stronger contrast than the fill (2.6 against 0.55) makes the top and left edges read as lit.
    g = Sheen(x, y, x + w, y + h, base, 2.6, 0.55);
    cairo_set_source(cr, g);
    cairo_stroke(cr);
    cairo_pattern_destroy(g);
    cairo_restore(cr);
}

void FullPlate(Picture& p, double corner, Colour base) {
    Plate(p, 0, 0, p.width(), p.height(), corner, base);
}

void Screw(Picture& p, Pt c, double r, double slot_dir) {
    cairo_t* cr = p.cr();
    cairo_save(cr);
    // A shadow ring, then the domed head lit from the top left.
    cairo_arc(cr, c.x + 0.4, c.y + 0.6, r + 0.6, 0, 2 * kPi);
    SetColour(cr, {0.06, 0.06, 0.07});
    cairo_fill(cr);
    // The bright focus sits 0.35 r up and left of centre, and the gradient fades to dark grey at
    // the rim.
    cairo_pattern_t* g = cairo_pattern_create_radial(c.x - r * 0.35, c.y - r * 0.35, r * 0.1, c.x, c.y, r);
    cairo_pattern_add_color_stop_rgb(g, 0, 0.78, 0.78, 0.76);
    cairo_pattern_add_color_stop_rgb(g, 1, 0.32, 0.32, 0.33);
    cairo_arc(cr, c.x, c.y, r, 0, 2 * kPi);
    cairo_set_source(cr, g);
    cairo_fill(cr);
    cairo_pattern_destroy(g);
    // The slot spans the head through its centre, 0.85 r each way. Its width follows r but is
    // never under one pixel.
    const Pt a = Polar(c, slot_dir, r * 0.85), b = Polar(c, slot_dir + 180, r * 0.85);
    cairo_move_to(cr, a.x, a.y);
    cairo_line_to(cr, b.x, b.y);
    cairo_set_line_width(cr, std::max(1.0, r * 0.28));
    SetColour(cr, {0.12, 0.12, 0.13});
    cairo_stroke(cr);
    cairo_restore(cr);
}

void CornerScrews(Picture& p, double inset, double r) {
    const double w = p.width(), h = p.height();
    Screw(p, {inset, inset}, r, 50);
    Screw(p, {w - inset, inset}, r, 115);
    Screw(p, {inset, h - inset}, r, 160);
    Screw(p, {w - inset, h - inset}, r, 25);
}

void RoundBezel(Picture& p, Pt c, double r_outer, double r_inner) {
    cairo_t* cr = p.cr();
    cairo_save(cr);
    cairo_arc(cr, c.x, c.y, r_outer, 0, 2 * kPi);
    cairo_pattern_t* g = cairo_pattern_create_linear(c.x - r_outer, c.y - r_outer, c.x + r_outer, c.y + r_outer);
    cairo_pattern_add_color_stop_rgb(g, 0, 0.52, 0.52, 0.54);
    cairo_pattern_add_color_stop_rgb(g, 0.5, 0.24, 0.24, 0.26);
    cairo_pattern_add_color_stop_rgb(g, 1, 0.10, 0.10, 0.11);
    cairo_set_source(cr, g);
    cairo_fill(cr);
    cairo_pattern_destroy(g);
    // The inner lip is lit the other way round: it is a step down.
    const double lip = std::min(1.5, (r_outer - r_inner) / 3);
    cairo_arc(cr, c.x, c.y, r_inner + lip, 0, 2 * kPi);
    g = cairo_pattern_create_linear(c.x - r_inner, c.y - r_inner, c.x + r_inner, c.y + r_inner);
    cairo_pattern_add_color_stop_rgb(g, 0, 0.08, 0.08, 0.09);
    cairo_pattern_add_color_stop_rgb(g, 1, 0.40, 0.40, 0.42);
    cairo_set_source(cr, g);
    cairo_fill(cr);
    cairo_pattern_destroy(g);
    cairo_restore(cr);
}

void RoundFace(Picture& p, Pt c, double r) {
    cairo_t* cr = p.cr();
    cairo_save(cr);
    cairo_arc(cr, c.x, c.y, r, 0, 2 * kPi);
    // The start circle sits 0.6 r above centre in a colour slightly above kFace, and kFace is
    // reached just beyond the rim, at 1.05 r.
    cairo_pattern_t* g = cairo_pattern_create_radial(c.x, c.y - r * 0.6, r * 0.1, c.x, c.y, r * 1.05);
    cairo_pattern_add_color_stop_rgb(g, 0, 0.085, 0.085, 0.09);
    cairo_pattern_add_color_stop_rgb(g, 1, ink::kFace.r, ink::kFace.g, ink::kFace.b);
    cairo_set_source(cr, g);
    cairo_fill(cr);
    cairo_pattern_destroy(g);
    cairo_restore(cr);
}

void ClearOutsideCircle(Picture& p, Pt c, double r) {
    cairo_t* cr = p.cr();
    cairo_save(cr);
    // CLEAR with even-odd filling makes the rectangle-minus-circle transparent. The circle lies
    // inside both shapes, so it is left untouched.
    cairo_set_operator(cr, CAIRO_OPERATOR_CLEAR);
    cairo_set_fill_rule(cr, CAIRO_FILL_RULE_EVEN_ODD);
    cairo_rectangle(cr, 0, 0, p.width(), p.height());
    cairo_arc(cr, c.x, c.y, r, 0, 2 * kPi);
    cairo_fill(cr);
    cairo_restore(cr);
}

void ClearRect(Picture& p, double x, double y, double w, double h) {
    cairo_t* cr = p.cr();
    cairo_save(cr);
    cairo_set_operator(cr, CAIRO_OPERATOR_CLEAR);
    cairo_rectangle(cr, x, y, w, h);
    cairo_fill(cr);
    cairo_restore(cr);
}

void Tick(Picture& p, Pt c, double dir, double r_in, double r_out, double width, Colour colour) {
    cairo_t* cr = p.cr();
    const Pt a = Polar(c, dir, r_in), b = Polar(c, dir, r_out);
    cairo_save(cr);
    // Butt caps end the stroke exactly at r_in and r_out.
    cairo_set_line_cap(cr, CAIRO_LINE_CAP_BUTT);
    cairo_move_to(cr, a.x, a.y);
    cairo_line_to(cr, b.x, b.y);
    cairo_set_line_width(cr, width);
    SetColour(cr, colour);
    cairo_stroke(cr);
    cairo_restore(cr);
}

void TickThrough(Picture& p, Pt c, Pt at, double in, double out, double width, Colour colour) {
    const double r = Distance(c, at);
    // The tick runs from r - in to r + out along the line to `at`, so `at` itself lies on it.
    Tick(p, c, Towards(c, at), r - in, r + out, width, colour);
}

void Dot(Picture& p, Pt at, double r, Colour colour) {
    cairo_t* cr = p.cr();
    // Unlike its neighbours, this does not save and restore, so the source stays set to `colour`
    // afterwards.
    cairo_arc(cr, at.x, at.y, r, 0, 2 * kPi);
    SetColour(cr, colour);
    cairo_fill(cr);
}

void Arc(Picture& p, Pt c, double r, double a0, double a1, double width, Colour colour) {
    cairo_t* cr = p.cr();
    cairo_save(cr);
    // Screen direction d is cairo angle d - 90, both clockwise.
    cairo_new_path(cr);
    cairo_arc(cr, c.x, c.y, r, (a0 - 90) * kPi / 180, (a1 - 90) * kPi / 180);
    cairo_set_line_width(cr, width);
    SetColour(cr, colour);
    cairo_stroke(cr);
    cairo_restore(cr);
}

void Text(Picture& p, const std::string& text, Pt at, double size, Colour colour, const char* font) {
    p.UseFont(font, size);
    SetColour(p.cr(), colour);
    p.CentredText(text, at.x, at.y);
}

void TextAt(Picture& p, const std::string& text, Pt c, double dir, double r, double size, Colour colour,
            const char* font) {
    Text(p, text, Polar(c, dir, r), size, colour, font);
}

void Needle(Picture& p, const NeedleStyle& s) {
    cairo_t* cr = p.cr();
    // The hub sits on the pixel's centre, and the needle is drawn pointing right along that row.
    const double px = s.pivot_x + 0.5, py = s.pivot_y + 0.5;
    cairo_save(cr);
    if (s.tail > 0) {
        SetColour(cr, s.tail_colour);
        // The tail bar reaches `tail` pixels left of the pivot. The counterweight is centred
        // `counterweight` inside the tail's end, so its far edge meets it. No counterweight is
        // drawn without a tail.
        cairo_rectangle(cr, px - s.tail, py - s.tail_width / 2, s.tail, s.tail_width);
        cairo_fill(cr);
        if (s.counterweight > 0) {
            cairo_arc(cr, px - s.tail + s.counterweight, py, s.counterweight, 0, 2 * kPi);
            cairo_fill(cr);
        }
    }
    // The pointer tapers to a short point.
    const double point = std::min(s.tip * 0.1, 5.0);
    SetColour(cr, s.pointer);
    // The outline traces the upper edge, from the root through the optional belly to the point,
    // then mirrors it back along the lower edge.
    cairo_move_to(cr, px, py - s.root_width / 2);
    if (s.belly_width > 0) cairo_line_to(cr, px + s.tip * s.belly_at, py - s.belly_width / 2);
    cairo_line_to(cr, px + s.tip - point, py - s.tip_width / 2);
    cairo_line_to(cr, px + s.tip, py);
    cairo_line_to(cr, px + s.tip - point, py + s.tip_width / 2);
    if (s.belly_width > 0) cairo_line_to(cr, px + s.tip * s.belly_at, py + s.belly_width / 2);
    cairo_line_to(cr, px, py + s.root_width / 2);
    cairo_close_path(cr);
    cairo_fill(cr);
    if (s.hub > 0) {
        // The hub is drawn last, over the roots of both pointer and tail. It is lit from the top
        // left, from 1.5 to 0.6 of hub_colour.
        cairo_pattern_t* g = cairo_pattern_create_radial(px - s.hub * 0.3, py - s.hub * 0.3, 0.2, px, py, s.hub);
        const Colour hi = Scale(s.hub_colour, 1.5), lo = Scale(s.hub_colour, 0.6);
        cairo_pattern_add_color_stop_rgb(g, 0, hi.r, hi.g, hi.b);
        cairo_pattern_add_color_stop_rgb(g, 1, lo.r, lo.g, lo.b);
        cairo_arc(cr, px, py, s.hub, 0, 2 * kPi);
        cairo_set_source(cr, g);
        cairo_fill(cr);
        cairo_pattern_destroy(g);
    }
    cairo_restore(cr);
}

void Lamp(Picture& p, Pt c, double r, Colour lit_colour, bool lit) {
    cairo_t* cr = p.cr();
    cairo_save(cr);
    cairo_arc(cr, c.x, c.y, r, 0, 2 * kPi);
    cairo_pattern_t* g = cairo_pattern_create_linear(c.x - r, c.y - r, c.x + r, c.y + r);
    cairo_pattern_add_color_stop_rgb(g, 0, 0.55, 0.55, 0.57);
    cairo_pattern_add_color_stop_rgb(g, 1, 0.12, 0.12, 0.13);
    cairo_set_source(cr, g);
    cairo_fill(cr);
    cairo_pattern_destroy(g);
    // The lens takes three quarters of r, so the rim shows as the outer quarter.
    const double lens = r * 0.75;
    // When lit, fixed amounts are added per channel and capped at 1: (1.0, 0.28, 0.10) gives a
    // centre of (1.0, 0.63, 0.30) and the full colour at the edge. When unlit, both centre and
    // edge are scaled down.
    const Colour centre = lit ? Colour{std::min(1.0, lit_colour.r * 1.0 + 0.15), std::min(1.0, lit_colour.g + 0.35),
                                       std::min(1.0, lit_colour.b + 0.2)}
                              : Scale(lit_colour, 0.42);
    const Colour edge = lit ? lit_colour : Scale(lit_colour, 0.22);
    g = cairo_pattern_create_radial(c.x, c.y, 0, c.x, c.y, lens);
    cairo_pattern_add_color_stop_rgb(g, 0, centre.r, centre.g, centre.b);
    cairo_pattern_add_color_stop_rgb(g, 1, edge.r, edge.g, edge.b);
    cairo_arc(cr, c.x, c.y, lens, 0, 2 * kPi);
    cairo_set_source(cr, g);
    cairo_fill(cr);
    cairo_pattern_destroy(g);
    // A glint on the glass, fainter when unlit.
    cairo_arc(cr, c.x - lens * 0.35, c.y - lens * 0.35, lens * 0.25, 0, 2 * kPi);
    cairo_set_source_rgba(cr, 1, 1, 1, lit ? 0.7 : 0.3);
    cairo_fill(cr);
    cairo_restore(cr);
}

}  // namespace artgen
