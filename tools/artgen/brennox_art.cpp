// The twelve pictures of Brennox.gau, one file per distinct picture under
// the names its resource script lists: six faces, the twin-scale dials'
// front bezel, four numbered centre needles and the plain side needle.
//
// The faces' tables hold raw values; each face prints its numerals and ticks
// where its needles' tables (taken from the module's own data sheet, brennox/dials.h)
// put the raw values that stand for them, and a dot at every table point.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <span>
#include <vector>

#include "art.h"
#include "brennox/dials.h"
#include "instrument.h"

namespace artgen {
namespace {

using namespace brennox;


// How a family's raw values encode what its face prints, as the variable
// dictionary (data/variables.json) gives them: raw = value x scale + offset.
struct Encoding {
    double scale, offset;
    double Raw(double value) const { return value * scale + offset; }
};
constexpr Encoding kInchesOfMercury{1024.0 / 15, 0};  // the stops at 683 and 5120: 10 and 75
constexpr Encoding kRpm{1, 0};
constexpr Encoding kPoundsPerSquareInch{163.84, 0};     // 32768: 200
constexpr Encoding kOilCelsius{16384.0 / 140, 0};       // 5851: 50 degrees
constexpr Encoding kRankineCelsius{1.8, 491.67};        // degrees Rankine

// A needle's scale on its face, as the host turns the needle: each table
// entry's direction from the pivot towards its point lies clockwise of the
// one before by less than a turn, the turn linear in the raw value between
// entries. The scale line runs through the points, its distance from the
// pivot linear in the value between them too. Beyond the table's ends
// (where the needle stops) the last moving step goes on, so that a value
// printed past a stop stands where the scale would put it.
class FaceScale {
public:
    FaceScale(PIXPOINT pivot, std::span<const NONLINEARITY> table) : pivot_(Centre(pivot.x, pivot.y)) {
        double turn = 0, previous = 0;
        for (size_t i = 0; i < table.size(); ++i) {
            const Pt at = Centre(table[i].point.x, table[i].point.y);
            const double d = Towards(pivot_, at);
            if (i > 0) turn += std::fmod(d - previous + 360.0, 360.0);
            previous = d;
            entries_.push_back({table[i].value, turn, Distance(pivot_, at)});
        }
        first_ = Towards(pivot_, Centre(table[0].point.x, table[0].point.y));
    }
    Pt pivot() const { return pivot_; }
    double Direction(double raw) const { return std::fmod(first_ + Place(raw).turn + 720.0, 360.0); }
    double Radius(double raw) const { return Place(raw).radius; }

private:
    struct Entry {
        double value, turn, radius;
    };
    Entry Place(double raw) const {
        for (size_t i = 0; i + 1 < entries_.size(); ++i) {
            const Entry &a = entries_[i], &b = entries_[i + 1];
            if (a.value != b.value && (raw - a.value) * (raw - b.value) <= 0) return Between(a, b, raw);
        }
        // Beyond an end: along the moving step nearest that end.
        const bool past_last = std::abs(raw - entries_.back().value) < std::abs(raw - entries_.front().value);
        const size_t n = entries_.size();
        for (size_t k = 0; k + 1 < n; ++k) {
            const size_t i = past_last ? n - 2 - k : k;
            const Entry &a = entries_[i], &b = entries_[i + 1];
            if (a.value != b.value && a.turn != b.turn) {
                Entry e = Between(a, b, raw);
                e.radius = past_last ? entries_.back().radius : entries_.front().radius;
                return e;
            }
        }
        return entries_.front();
    }
    static Entry Between(const Entry& a, const Entry& b, double raw) {
        const double f = (raw - a.value) / (b.value - a.value);
        return {raw, a.turn + f * (b.turn - a.turn), a.radius + std::clamp(f, 0.0, 1.0) * (b.radius - a.radius)};
    }

    Pt pivot_;
    double first_ = 0;
    std::vector<Entry> entries_;
};

constexpr int kFaceSize = 251;
constexpr double kFaceRadius = 111;

// What a face prints along one scale, in its own unit.
struct Printing {
    Encoding encoding;
    double low, high;      // printed range
    double numeral_step;   // a numeral and a long tick
    double tick_step;      // a short tick
    double numeral_inset;  // numerals' ink this far inside the scale line; < 0: outside it, ticks inside
    double numeral_size;
    double ticks_to = NAN;  // short ticks on to here past the last numeral; NaN: none
};

std::string Numeral(double v) {
    char text[16];
    std::snprintf(text, sizeof text, "%g", v);
    return text[0] == '-' ? "\u2212" + std::string(text + 1) : text;
}

// The scale line, ticks standing outwards from it and numerals inside it
// (or the other way round), each at the direction the needle shows for its
// value, and a dot on every table point.
void DrawScale(Picture& p, const FaceScale& s, const Printing& pr, std::span<const NONLINEARITY> table) {
    cairo_t* cr = p.cr();
    auto at = [&](double value) {
        const double raw = pr.encoding.Raw(value);
        return Polar(s.pivot(), s.Direction(raw), s.Radius(raw));
    };
    SetColour(cr, ink::kWhite);
    cairo_set_line_width(cr, 1.1);
    // The line runs on to the needle's stop where that lies past the last
    // numeral.
    double line_end = pr.high;
    for (const NONLINEARITY& e : table) {
        const double v = (e.value - pr.encoding.offset) / pr.encoding.scale;
        if (v > line_end) line_end = v;
    }
    cairo_new_path(cr);
    for (int i = 0; i <= 400; ++i) {
        const Pt q = at(pr.low + (line_end - pr.low) * i / 400.0);
        cairo_line_to(cr, q.x, q.y);
    }
    cairo_stroke(cr);
    const double high = std::isnan(pr.ticks_to) ? pr.high : pr.ticks_to;
    const int ticks = int(std::lround((high - pr.low) / pr.tick_step));
    const int per_numeral = int(std::lround(pr.numeral_step / pr.tick_step));
    for (int k = 0; k <= ticks; ++k) {
        const double value = pr.low + k * pr.tick_step, raw = pr.encoding.Raw(value);
        const double a = s.Direction(raw), r = s.Radius(raw);
        const bool major = k % per_numeral == 0;
        const bool half = !major && per_numeral % 2 == 0 && k % (per_numeral / 2) == 0;
        const double length = major ? 9 : half ? 6.5 : 4.5;
        if (pr.numeral_inset > 0)
            Tick(p, s.pivot(), a, r - 0.5, r + length, major ? 2.4 : 1.2);
        else
            Tick(p, s.pivot(), a, r - length, r + 0.5, major ? 2.4 : 1.2);
        if (major && value <= pr.high) {
            // Kept the gap clear of the line whatever the numeral's width:
            // its ink box's half extent along the direction.
            const std::string text = Numeral(value);
            p.UseFont(kBold, pr.numeral_size);
            cairo_text_extents_t e;
            cairo_text_extents(cr, text.c_str(), &e);
            const double rad = a * kPi / 180;
            const double half = std::abs(std::sin(rad)) * e.width / 2 + std::abs(std::cos(rad)) * e.height / 2;
            const double gap = std::abs(pr.numeral_inset) + half;
            TextAt(p, text, s.pivot(), a, pr.numeral_inset > 0 ? r - gap : r + gap, pr.numeral_size);
        }
    }
    for (const NONLINEARITY& e : table) Dot(p, Centre(e.point.x, e.point.y), 2.7);
}

using Legend = std::initializer_list<std::pair<const char*, Pt>>;  // text, centre

void Letter(Picture& p, Legend legend, double size) {
    for (const auto& [text, at] : legend) Text(p, text, at, size, ink::kCream);
}

// A circular dial: the face in a round bezel with four screw heads, both
// needles' scale about the centre; outside the bezel is see-through. The
// legends stand below the hub, where the needles' numbered ovals pass only
// at readings an engine seldom shows (the manifold pressure's below 15 and
// above 65 inches, so its legends lean to the lower left), and the tails,
// when the needles stand up, end short of them.
template <size_t N>
void CircularFace(Picture& p, const Table<N>& table, const Printing& pr, Legend legend) {
    const Pt c = Centre(circular_dial.odd_pivot.x, circular_dial.odd_pivot.y);
    RoundBezel(p, c, 125.2, kFaceRadius);
    RoundFace(p, c, kFaceRadius);
    DrawScale(p, FaceScale(circular_dial.odd_pivot, table), pr, table);
    Letter(p, legend, 10.5);
    for (const double a : {45.0, 135.0, 225.0, 315.0}) Screw(p, Polar(c, a, 118.2), 4.2, a + 60);
}

// The rounded square that the front bezel's plate covers: the twin-scale
// faces fill it and leave its corners see-through, as the bezel does.
constexpr double kPlateCorner = 16;

// A twin-scale dial: a square matt face; the left scale about the left
// pivot, rising anticlockwise, the right one about the right pivot, rising
// clockwise, each with its numerals on its pivot's side (between the two
// scales there is no room for both sides' numerals). The front bezel
// covers the edges and the pivots.
template <size_t L, size_t R>
void TwinFace(Picture& p, const Table<L>& left, const Table<R>& right, const Printing& pr, Legend legend) {
    cairo_t* cr = p.cr();
    cairo_new_sub_path(cr);
    const double w = kFaceSize, r = kPlateCorner;
    cairo_arc(cr, w - r, r, r, -kPi / 2, 0);
    cairo_arc(cr, w - r, w - r, r, 0, kPi / 2);
    cairo_arc(cr, r, w - r, r, kPi / 2, kPi);
    cairo_arc(cr, r, r, r, kPi, 3 * kPi / 2);
    cairo_close_path(cr);
    SetColour(cr, ink::kFace);
    cairo_fill(cr);
    DrawScale(p, FaceScale(twin_scale_dial.odd_pivot, left), pr, left);
    DrawScale(p, FaceScale(twin_scale_dial.even_pivot, right), pr, right);
    Letter(p, legend, 10);
}

// The twin-scale dials' front bezel: a square plate with four screws, a
// see-through window over both scales, and a hub over each side pivot that
// hides the needles' tails.
void FrontBezel(Picture& p) {
    cairo_t* cr = p.cr();
    FullPlate(p, kPlateCorner);
    // Wide enough for the numerals the scales' upper ends carry on their
    // pivots' side.
    constexpr double x = 34, y = 30, w = 183, h = 192, corner = 14;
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

// The centre of the face, from which the legends are set.
constexpr Pt kMid = Centre(126, 126);
constexpr Pt Below(double dx, double dy) { return {kMid.x + dx, kMid.y + dy}; }

const PictureFile kPictures[] = {
    {"manifold_face", kFaceSize, kFaceSize,
     [](Picture& p) {
         CircularFace(p, manifold_table, {kInchesOfMercury, 10, 75, 5, 1, 5, 12},
                      {{"MANIFOLD", Below(-20, 30)}, {"INS. HG", Below(-17, 42)}});
     }},
    {"tacho_face", kFaceSize, kFaceSize,
     [](Picture& p) {
         // Printed in hundreds of rpm.
         CircularFace(p, tacho_table, {{kRpm.scale * 100, 0}, 0, 45, 5, 1, 5, 13},
                      {{"R.P.M.", Below(12, 37)}, {"x 100", Below(12, 50)}});
     }},
    {"oilpres_face", kFaceSize, kFaceSize,
     [](Picture& p) {
         CircularFace(p, oilpres_table, {kPoundsPerSquareInch, 0, 200, 20, 5, 5, 12},
                      {{"OIL PRESS", Below(5, 35)}, {"LB/SQ.IN", Below(5, 47)}});
     }},
    {"oiltemp_face", kFaceSize, kFaceSize,
     [](Picture& p) {
         TwinFace(p, oiltemp_left_table, oiltemp_right_table, {kOilCelsius, -50, 150, 50, 10, 5.5, 10},
                  {{"OIL TEMP", {125.5, 44}}, {"\u00b0C", {125.5, 208}}});
     }},
    {"cht_face", kFaceSize, kFaceSize,
     [](Picture& p) {
         TwinFace(p, cht_left_table, cht_right_table, {kRankineCelsius, 0, 300, 100, 20, 5.5, 10, 340},
                  {{"CYL HEAD", {125.5, 44}}, {"\u00b0C", {125.5, 208}}});
     }},
    {"coolant_face", kFaceSize, kFaceSize,
     [](Picture& p) {
         CircularFace(p, coolant_table, {kRankineCelsius, 50, 150, 10, 5, 5, 12},
                      {{"COOLANT", Below(8, 37)}, {"\u00b0C", Below(8, 50)}});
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
