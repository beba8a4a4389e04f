// The pictures of Vellard.gau: the whole suction instrument (1000), its
// dial face alone (2000) and its needle (3000). The needle's pivot, its
// axis and the calibration points come from the module's own header.
#include <cmath>
#include <vector>

#include "art.h"
#include "instrument.h"
#include "vellard/dials.h"

namespace artgen {
namespace {

constexpr int kSize = 208;
constexpr double kFaceRadius = 88;

Pt Pivot() { return Centre(vellard::needle_position.x, vellard::needle_position.y); }

// Where the printed numerals stand: 0, 2 and 4 on their calibration points;
// 6, 8 and 10 at the upper right, right and lower right, where the face is
// printed, whatever the table's unreachable last entry says.
struct Printed {
    int value;
    double direction;
};
std::vector<Printed> PrintedNumerals() {
    std::vector<Printed> out;
    for (const NONLINEARITY& e : vellard::suction_table)
        if (e.value <= vellard::suction_top)
            out.push_back({int(e.value), Towards(Pivot(), Centre(e.point.x, e.point.y))});
    const double zero = out.front().direction;
    out.push_back({6, 30});
    out.push_back({8, 90});
    out.push_back({10, 360 - zero});  // the mirror of 0 across the vertical
    return out;
}

// The face: matt black, a tick every 0.5 between printed numerals (long at
// each numeral), the numerals and SUCTION.
void DrawFace(Picture& p) {
    const Pt c = Pivot();
    RoundFace(p, c, kFaceRadius + 2);  // reaches under the bezel's lip
    const auto numerals = PrintedNumerals();
    for (size_t i = 0; i < numerals.size(); ++i) {
        const double a = numerals[i].direction;
        Tick(p, c, a, 60, 77, 2.6);
        TextAt(p, std::to_string(numerals[i].value), c, a, 50, 15);
        if (i + 1 == numerals.size()) break;
        const double step = std::fmod(numerals[i + 1].direction - a + 360, 360);
        for (int k = 1; k < 4; ++k) Tick(p, c, a + step * k / 4, k == 2 ? 66 : 70, 77, k == 2 ? 1.8 : 1.2);
    }
    Arc(p, c, 77.6, numerals.front().direction, numerals.back().direction, 1.2);
    Text(p, "SUCTION", {c.x, c.y + 28}, 11, ink::kCream);
}

bool DrawInstrument(const std::string& out_dir, std::string* err) {
    Picture p(kSize, kSize, 8);
    cairo_t* cr = p.cr();
    const Pt c = Pivot();
    // The bezel plate with the face's hole, drawn apart and laid over the
    // face, so that inside the hole the pixels are the face alone.
    cairo_push_group(cr);
    FullPlate(p, 14);
    cairo_set_operator(cr, CAIRO_OPERATOR_CLEAR);
    cairo_arc(cr, c.x, c.y, kFaceRadius, 0, 2 * kPi);
    cairo_fill(cr);
    cairo_set_operator(cr, CAIRO_OPERATOR_OVER);
    // The lip round the glass: a dark ring and a lit chamfer.
    SetColour(cr, {0.07, 0.07, 0.075});
    cairo_set_line_width(cr, 3);
    cairo_arc(cr, c.x, c.y, kFaceRadius + 1.5, 0, 2 * kPi);
    cairo_stroke(cr);
    cairo_set_source_rgba(cr, 1, 1, 1, 0.12);
    cairo_set_line_width(cr, 2);
    cairo_arc(cr, c.x, c.y, kFaceRadius + 6, kPi * 0.75, kPi * 1.75);
    cairo_stroke(cr);
    CornerScrews(p, 19, 7);
    cairo_pattern_t* bezel = cairo_pop_group(cr);
    DrawFace(p);
    cairo_set_source(cr, bezel);
    cairo_paint(cr);
    cairo_pattern_destroy(bezel);
    if (!p.Write(out_dir + "/suction_instrument.bmp", err)) return false;
    // The overlay: the same pixels where the face shows, no partly covered
    // pixel at the lip, see-through elsewhere.
    std::vector<bool> face(size_t(kSize) * kSize);
    for (int y = 0; y < kSize; ++y)
        for (int x = 0; x < kSize; ++x) face[size_t(y) * kSize + x] = Distance(c, Centre(x, y)) < kFaceRadius - 1;
    return p.WriteKeeping(out_dir + "/suction_face.bmp", face, err);
}

// 120 x 21: the pointer along row 10 ends in the pixel of the axis point,
// the hub on the pivot offset, a counterweight to its left.
bool DrawNeedle(const std::string& out_dir, std::string* err) {
    Picture p(120, 21, 8);
    const PIXPOINT hub = vellard::needle_pivot_offset, tip = vellard::needle_axis_point;
    // The point ends half a pixel beyond the tip pixel, where it is too thin
    // to show, and covers the tip pixel itself most of the way.
    Needle(p, {.pivot_x = hub.x, .pivot_y = hub.y, .tip = tip.x - hub.x + 1.0, .root_width = 5, .tip_width = 4,
               .tail = 30, .tail_width = 3.5, .counterweight = 7.5, .hub = 6,
               .pointer = {0.99, 0.99, 0.99}});  // a whiter white than the marks it passes over
    return p.Write(out_dir + "/suction_needle.bmp", err);
}

}  // namespace

bool DrawVellard(const std::string& out_dir, std::string* err) {
    return DrawInstrument(out_dir, err) && DrawNeedle(out_dir, err);
}

}  // namespace artgen
