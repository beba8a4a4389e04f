// The twelve pictures of Brennox.gau, one file per distinct picture under
// the names its resource script lists: six faces, the twin-scale dials'
// front bezel, four numbered centre needles and the plain side needle.
//
// The faces' tables hold raw values, so each face puts a dot at every point
// of its needles' tables (taken from the module's own calibration header)
// and spreads the numerals of its printed range evenly along the sweep from
// the first point to the last.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <span>
#include <vector>

#include "art.h"
#include "brennox/calibration.h"
#include "instrument.h"

namespace artgen {
namespace {

using namespace brennox;


// A face's scale: a curve through its table's points, in the order of
// rising value, along which ticks and numerals are spread evenly by angle.
// The points' distances from the pivot differ, so the curve's radius runs
// linearly in angle from one point to the next.
struct ScalePoint {
    double direction, radius;
};
class Scale {
public:
    Scale(Pt pivot, std::vector<ScalePoint> points, bool clockwise)
        : pivot_(pivot), points_(std::move(points)), clockwise_(clockwise) {
        offsets_.push_back(0);
        for (size_t i = 1; i < points_.size(); ++i) {
            const double step = (points_[i].direction - points_[i - 1].direction) * (clockwise_ ? 1 : -1);
            offsets_.push_back(offsets_.back() + std::fmod(step + 720, 360));
        }
    }
    Pt pivot() const { return pivot_; }
    // Direction and radius at fraction f (0 to 1) of the sweep.
    double DirectionAt(double f) const {
        return std::fmod(points_.front().direction + (clockwise_ ? 1 : -1) * f * offsets_.back() + 720, 360);
    }
    double RadiusAt(double f) const {
        const double t = f * offsets_.back();
        size_t i = 1;
        while (i + 1 < points_.size() && t > offsets_[i]) ++i;
        const double span = offsets_[i] - offsets_[i - 1];
        const double k = span > 0 ? std::clamp((t - offsets_[i - 1]) / span, 0.0, 1.0) : 1;
        return points_[i - 1].radius + k * (points_[i].radius - points_[i - 1].radius);
    }

private:
    Pt pivot_;
    std::vector<ScalePoint> points_;
    std::vector<double> offsets_;  // each point's turn from the first
    bool clockwise_;
};

constexpr int kFaceSize = 251;
constexpr double kFaceRadius = 111;

// A scale through a table's points, in the order of rising value; the
// points of a stop pair are one point.
Scale ScaleThrough(PIXPOINT pivot, std::span<const NONLINEARITY> table, bool clockwise) {
    std::vector<const NONLINEARITY*> rising;
    for (const NONLINEARITY& e : table) rising.push_back(&e);
    std::stable_sort(rising.begin(), rising.end(), [](auto* a, auto* b) { return a->value < b->value; });
    const Pt c = Centre(pivot.x, pivot.y);
    std::vector<ScalePoint> points;
    for (size_t i = 0; i < rising.size(); ++i) {
        if (i > 0 && rising[i]->point.x == rising[i - 1]->point.x && rising[i]->point.y == rising[i - 1]->point.y)
            continue;
        const Pt p = Centre(rising[i]->point.x, rising[i]->point.y);
        points.push_back({Towards(c, p), Distance(c, p)});
    }
    return Scale(c, std::move(points), clockwise);
}

// What a face prints along one scale.
struct Printing {
    double low, high;      // printed range, spread over the whole sweep
    double numeral_step;   // a numeral and a long tick
    double tick_step;      // a short tick
    double numeral_inset;  // numerals this far inside the scale line
    double numeral_size;
};

std::string Numeral(double v) {
    char text[16];
    std::snprintf(text, sizeof text, "%g", v);
    return text[0] == '-' ? "\u2212" + std::string(text + 1) : text;
}

// The scale line through the points, ticks standing outwards from it,
// numerals inside it, and a dot on every table point.
void DrawScale(Picture& p, const Scale& s, const Printing& pr, std::span<const NONLINEARITY> table) {
    cairo_t* cr = p.cr();
    SetColour(cr, ink::kWhite);
    cairo_set_line_width(cr, 1.1);
    cairo_new_path(cr);
    for (int i = 0; i <= 240; ++i) {
        const double f = i / 240.0;
        const Pt at = Polar(s.pivot(), s.DirectionAt(f), s.RadiusAt(f));
        cairo_line_to(cr, at.x, at.y);
    }
    cairo_stroke(cr);
    const int ticks = int(std::lround((pr.high - pr.low) / pr.tick_step));
    const int per_numeral = int(std::lround(pr.numeral_step / pr.tick_step));
    for (int k = 0; k <= ticks; ++k) {
        const double f = k / double(ticks);
        const double a = s.DirectionAt(f), r = s.RadiusAt(f);
        const bool major = k % per_numeral == 0;
        const bool half = !major && per_numeral % 2 == 0 && k % (per_numeral / 2) == 0;
        Tick(p, s.pivot(), a, r - 0.5, r + (major ? 9 : half ? 6.5 : 4.5), major ? 2.4 : 1.2);
        if (major)
            TextAt(p, Numeral(pr.low + k * pr.tick_step), s.pivot(), a, r - pr.numeral_inset, pr.numeral_size);
    }
    for (const NONLINEARITY& e : table) Dot(p, Centre(e.point.x, e.point.y), 2.7);
}

using Legend = std::initializer_list<std::pair<const char*, double>>;  // text, centre row

void Letter(Picture& p, Legend legend, double x, double size) {
    for (const auto& [text, y] : legend) Text(p, text, {x, y}, size, ink::kCream);
}

// A circular dial: the face in a round bezel with four screw heads, both
// needles' scale about the centre; outside the bezel is see-through.
template <size_t N>
void CircularFace(Picture& p, const Table<N>& table, const Printing& pr, Legend legend) {
    const Pt c = Centre(circular_dial.odd_pivot.x, circular_dial.odd_pivot.y);
    RoundBezel(p, c, 125.2, kFaceRadius);
    RoundFace(p, c, kFaceRadius);
    DrawScale(p, ScaleThrough(circular_dial.odd_pivot, table, true), pr, table);
    Letter(p, legend, c.x, 11);
    for (const double a : {45.0, 135.0, 225.0, 315.0}) Screw(p, Polar(c, a, 118.2), 4.2, a + 60);
}

// A twin-scale dial: a square matt face; the left scale about the left
// pivot, rising anticlockwise, the right one about the right pivot, rising
// clockwise. The front bezel covers the edges and the pivots.
template <size_t L, size_t R>
void TwinFace(Picture& p, const Table<L>& left, const Table<R>& right, const Printing& pr, Legend legend) {
    SetColour(p.cr(), ink::kFace);
    cairo_paint(p.cr());
    DrawScale(p, ScaleThrough(twin_scale_dial.odd_pivot, left, false), pr, left);
    DrawScale(p, ScaleThrough(twin_scale_dial.even_pivot, right, true), pr, right);
    Letter(p, legend, kFaceSize / 2.0, 10);
}

// The twin-scale dials' front bezel: a square plate with four screws, a
// see-through window over both scales, and a hub over each side pivot that
// hides the needles' tails.
void FrontBezel(Picture& p) {
    cairo_t* cr = p.cr();
    FullPlate(p, 16);
    constexpr double x = 46, y = 30, w = 159, h = 192, corner = 14;
    auto window = [cr](double inset, double r) {
        cairo_new_path(cr);
        cairo_new_sub_path(cr);
        cairo_arc(cr, x + w - corner + inset, y + corner - inset, r, -kPi / 2, 0);
        cairo_arc(cr, x + w - corner + inset, y + h - corner + inset, r, 0, kPi / 2);
        cairo_arc(cr, x + corner - inset, y + h - corner + inset, r, kPi / 2, kPi);
        cairo_arc(cr, x + corner - inset, y + corner - inset, r, kPi, 3 * kPi / 2);
        cairo_close_path(cr);
    };
    // A dark lip round the glass, then the glass itself see-through.
    SetColour(cr, {0.07, 0.07, 0.075});
    cairo_set_line_width(cr, 3);
    window(0, corner + 1.5);
    cairo_stroke(cr);
    cairo_set_operator(cr, CAIRO_OPERATOR_CLEAR);
    window(0, corner);
    cairo_fill(cr);
    cairo_set_operator(cr, CAIRO_OPERATOR_OVER);
    CornerScrews(p, 18, 7);
    for (const PIXPOINT pivot : {twin_scale_dial.odd_pivot, twin_scale_dial.even_pivot})
        Screw(p, Centre(pivot.x, pivot.y), 12, 90);
}

// 126 x 13, hub on (32, 6): a white pointer with the engine's number in an
// oval, a counterweight on the tail.
void CentreNeedle(Picture& p, int engine) {
    const PIXPOINT hub = circular_dial.pivot_offset;
    Needle(p, {.pivot_x = hub.x, .pivot_y = hub.y, .tip = 126 - (hub.x + 0.5), .root_width = 4.4,
               .tip_width = 2.0, .tail = 28, .tail_width = 3.0, .counterweight = 5.5, .hub = 5});
    cairo_t* cr = p.cr();
    const Pt oval = {84, hub.y + 0.5};
    cairo_save(cr);
    cairo_translate(cr, oval.x, oval.y);
    cairo_scale(cr, 9.5, 6);
    cairo_arc(cr, 0, 0, 1, 0, 2 * kPi);
    cairo_restore(cr);
    SetColour(cr, ink::kWhite);
    cairo_fill_preserve(cr);
    SetColour(cr, {0.25, 0.25, 0.26});
    cairo_set_line_width(cr, 0.8);
    cairo_stroke(cr);
    Text(p, std::to_string(engine), oval, 9.5, {0.1, 0.1, 0.11});
}

// 78 x 7, pivot (3, 3): a plain bar, its end squared off.
void SideNeedle(Picture& p) {
    cairo_t* cr = p.cr();
    const PIXPOINT hub = twin_scale_dial.pivot_offset;
    SetColour(cr, ink::kWhite);
    cairo_move_to(cr, 0, hub.y - 1);
    cairo_line_to(cr, 78, hub.y + 0.1);
    cairo_line_to(cr, 78, hub.y + 0.9);
    cairo_line_to(cr, 0, hub.y + 2);
    cairo_close_path(cr);
    cairo_fill(cr);
}

struct PictureFile {
    const char* file;  // as named in the resource script
    int width, height;
    void (*draw)(Picture&);
};

const PictureFile kPictures[] = {
    {"manifold_face", kFaceSize, kFaceSize,
     [](Picture& p) {
         CircularFace(p, manifold_table, {10, 75, 5, 1, 17, 12}, {{"MANIFOLD", 84}, {"PRESSURE", 97}, {"INS. HG", 170}});
     }},
    {"tacho_face", kFaceSize, kFaceSize,
     [](Picture& p) { CircularFace(p, tacho_table, {0, 45, 5, 1, 17, 13}, {{"R.P.M.", 90}, {"x 100", 168}}); }},
    {"oilpres_face", kFaceSize, kFaceSize,
     [](Picture& p) {
         CircularFace(p, oilpres_table, {0, 200, 20, 5, 18, 12}, {{"OIL PRESS", 90}, {"LB/SQ.IN", 168}});
     }},
    {"oiltemp_face", kFaceSize, kFaceSize,
     [](Picture& p) {
         TwinFace(p, oiltemp_left_table, oiltemp_right_table, {-50, 150, 50, 10, 14, 10},
                  {{"OIL TEMP", 44}, {"\u00b0C", 208}});
     }},
    {"cht_face", kFaceSize, kFaceSize,
     [](Picture& p) {
         TwinFace(p, cht_left_table, cht_right_table, {0, 300, 100, 20, 14, 10},
                  {{"CYL HEAD", 44}, {"\u00b0C", 208}});
     }},
    {"coolant_face", kFaceSize, kFaceSize,
     [](Picture& p) {
         CircularFace(p, coolant_table, {50, 150, 10, 5, 18, 12}, {{"COOLANT", 90}, {"\u00b0C", 168}});
     }},
    {"front_bezel", kFaceSize, kFaceSize, FrontBezel},
    {"centre_needle_1", 126, 13, [](Picture& p) { CentreNeedle(p, 1); }},
    {"centre_needle_2", 126, 13, [](Picture& p) { CentreNeedle(p, 2); }},
    {"centre_needle_3", 126, 13, [](Picture& p) { CentreNeedle(p, 3); }},
    {"centre_needle_4", 126, 13, [](Picture& p) { CentreNeedle(p, 4); }},
    {"side_needle", 78, 7, SideNeedle},
};

}  // namespace

bool DrawBrennox(const std::string& out_dir, std::string* err) {
    for (const PictureFile& s : kPictures) {
        Picture p(s.width, s.height, 8);
        s.draw(p);
        if (!p.Write(out_dir + "/" + s.file + ".bmp", err)) return false;
    }
    return true;
}

}  // namespace artgen
