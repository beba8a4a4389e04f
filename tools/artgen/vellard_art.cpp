// The pictures of Vellard.gau: the whole suction instrument (1000), its
// dial face alone (2000) and its needle (3000). The needle's pivot, its
// axis and the calibration points come from the module's own header.
#include <cmath>
#include <vector>

#include "art.h"
#include "dial.h"
#include "vellard/calibration.h"

namespace artgen {
namespace {

using namespace dial;

constexpr int kSize = 208;
constexpr double kFaceRadius = 88;

Point Pivot() { return Centre(vellard::needle_position.x, vellard::needle_position.y); }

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
            out.push_back({int(e.value), DirectionOf(Pivot(), Centre(e.point.x, e.point.y))});
    const double zero = out.front().direction;
    out.push_back({6, 30});
    out.push_back({8, 90});
    out.push_back({10, 360 - zero});  // the mirror of 0 across the vertical
    return out;
}

// The face: matt black, a tick every 0.5 between printed numerals (long at
// each numeral), the numerals and SUCTION.
void DrawFace(Picture& p) {
    cairo_t* cr = p.cr();
    const Point c = Pivot();
    RoundFace(cr, c, kFaceRadius + 2);  // reaches under the bezel's lip
    const auto numerals = PrintedNumerals();
    Use(cr, kMarking);
    for (size_t i = 0; i < numerals.size(); ++i) {
        const double a = numerals[i].direction;
        Tick(cr, c, a, 60, 77, 2.6);
        const Point at = Along(c, a, 50);
        Label(p, std::to_string(numerals[i].value), at, 15, true);
        Use(cr, kMarking);
        if (i + 1 == numerals.size()) break;
        const double step = std::fmod(numerals[i + 1].direction - a + 360, 360);
        for (int k = 1; k < 4; ++k) Tick(cr, c, a + step * k / 4, k == 2 ? 66 : 70, 77, k == 2 ? 1.8 : 1.2);
    }
    // The scale's outer line.
    cairo_set_line_width(cr, 1.2);
    cairo_new_path(cr);  // text leaves a current point behind
    cairo_arc(cr, c.x, c.y, 77.6, (numerals.front().direction - 90) * M_PI / 180,
              (numerals.back().direction - 90 + 360) * M_PI / 180);
    cairo_stroke(cr);
    Label(p, "SUCTION", {c.x, c.y + 28}, 11, true);
}

bool DrawInstrument(const std::string& out_dir, std::string* err) {
    Picture p(kSize, kSize, 8);
    cairo_t* cr = p.cr();
    const Point c = Pivot();
    // The bezel plate with the face's hole, then the face inside it, so
    // that the face's pixels are the face alone.
    cairo_push_group(cr);
    PlateBezel(cr, 0, 0, kSize, kSize, 14);
    cairo_set_operator(cr, CAIRO_OPERATOR_CLEAR);
    cairo_arc(cr, c.x, c.y, kFaceRadius, 0, 2 * M_PI);
    cairo_fill(cr);
    cairo_set_operator(cr, CAIRO_OPERATOR_OVER);
    // The lip round the glass: a dark ring and a lit chamfer.
    cairo_set_source_rgb(cr, 0.08, 0.08, 0.085);
    cairo_set_line_width(cr, 3);
    cairo_arc(cr, c.x, c.y, kFaceRadius + 1.5, 0, 2 * M_PI);
    cairo_stroke(cr);
    cairo_set_source_rgba(cr, 1, 1, 1, 0.12);
    cairo_set_line_width(cr, 2);
    cairo_arc(cr, c.x, c.y, kFaceRadius + 6, M_PI * 0.75, M_PI * 1.75);
    cairo_stroke(cr);
    for (const Point s : {Point{19, 19}, Point{189, 19}, Point{19, 189}, Point{189, 189}})
        Screw(cr, s, 7, 30);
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
        for (int x = 0; x < kSize; ++x)
            face[size_t(y) * kSize + x] = DistanceOf(c, Centre(x, y)) < kFaceRadius - 1;
    return p.WriteKeeping(out_dir + "/suction_face.bmp", face, err);
}

// 120 x 21: the pointer along row 10 ends in the pixel of the axis point,
// the hub on the pivot offset, a counterweight to its left.
bool DrawNeedle(const std::string& out_dir, std::string* err) {
    Picture p(120, 21, 8);
    const auto hub = vellard::needle_pivot_offset;
    Needle(p.cr(), {.hx = hub.x, .hy = hub.y, .tip_x = vellard::needle_axis_point.x + 1.0,
                    .root_half_width = 2.6, .tip_half_width = 1.0, .hub_radius = 6,
                    .tail_x = 12, .weight_x = 15.5, .weight_radius = 8});
    return p.Write(out_dir + "/suction_needle.bmp", err);
}

}  // namespace

bool DrawVellard(const std::string& out_dir, std::string* err) {
    return DrawInstrument(out_dir, err) && DrawNeedle(out_dir, err);
}

}  // namespace artgen
