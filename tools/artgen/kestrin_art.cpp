// The bitmaps of Kestrin.gau: file names, sizes and depths as its resource
// script and gauges expect them, and every picture, drawn with the
// instrument primitives. Marks that calibration points refer to are placed
// from the needles' data sheets (kestrin/dials.h), the same the gauges are
// built from.
#include <algorithm>
#include <array>
#include <iterator>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "art.h"
#include "kestrin/dials.h"
#include "instrument.h"

namespace artgen {
namespace {

// A needle's scale in the pixels of its face picture.
template <int N>
DialScale ScaleOf(const kestrin::dials::Needle<N>& n) {
    std::vector<ScaleEntry> entries;
    for (const auto& e : n.table)
        entries.push_back({e.point.x - n.picture_origin.x, e.point.y - n.picture_origin.y, e.value});
    return DialScale(Centre(n.pivot.x - n.picture_origin.x, n.pivot.y - n.picture_origin.y), std::move(entries));
}

// A needle picture for a data sheet: pointing right, hub on its pivot
// offset, pointer to the picture's right-hand end.
template <int N>
NeedleStyle StyleOf(const kestrin::dials::Needle<N>& n) {
    NeedleStyle s;
    s.pivot_x = n.pivot_offset.x;
    s.pivot_y = n.pivot_offset.y;
    s.tip = n.picture_size.x - (n.pivot_offset.x + 0.5);
    return s;
}

// A mark for every table point of a scale: along the needle's direction to
// the point, from `in` pixels inside the point (or r_in, whichever is
// nearer the pivot) out to r_out (or just past the point), so that the
// point lies on the mark.
void TableMarks(Picture& p, const DialScale& s, double r_in, double r_out, double width,
                Colour colour = ink::kWhite, double in = 2.5) {
    for (size_t i = 0; i < s.entries().size(); ++i) {
        const double r = Distance(s.pivot(), s.PointOf(i));
        Tick(p, s.pivot(), Towards(s.pivot(), s.PointOf(i)), std::min(r - in, r_in), std::max(r + 1.5, r_out),
             width, colour);
    }
}

std::string Num(double v) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "%g", v);
    return buf;
}

}  // namespace

void DrawCard(Picture& p, const std::string& label) {
    cairo_t* cr = p.cr();
    // Each label gets its own muted fill, so that cards tell apart even
    // where they are too small to carry their label.
    uint32_t h = 2166136261u;
    for (unsigned char c : label) h = (h ^ c) * 16777619u;
    cairo_set_source_rgb(cr, 0.18 + (h & 0xff) / 255.0 * 0.3, 0.18 + ((h >> 8) & 0xff) / 255.0 * 0.3,
                         0.18 + ((h >> 16) & 0xff) / 255.0 * 0.3);
    cairo_paint(cr);
    cairo_rectangle(cr, 0.5, 0.5, p.width() - 1, p.height() - 1);
    cairo_set_source_rgb(cr, 0.55, 0.6, 0.7);
    cairo_set_line_width(cr, 1);
    cairo_stroke(cr);
    double size = p.height() * 0.4;
    p.UseFont("DejaVuSans-Bold.ttf", size);
    cairo_text_extents_t e;
    cairo_text_extents(cr, label.c_str(), &e);
    if (e.width > p.width() * 0.85) size *= p.width() * 0.85 / e.width;
    if (size >= 4) {
        p.UseFont("DejaVuSans-Bold.ttf", size);
        cairo_set_source_rgb(cr, 0.9, 0.9, 0.92);
        p.CentredText(label, p.width() / 2.0, p.height() / 2.0);
    }
}

void ClearBox(Picture& p, int x, int y, int w, int h) { ClearRect(p, x, y, w, h); }

void DrawAirspeedFace(Picture& p) {
    const DialScale scale = ScaleOf(kestrin::dials::kAirspeed);
    const Pt c = scale.pivot();
    FullPlate(p, 6);
    CornerScrews(p, 10, 5.5);
    RoundBezel(p, c, 78, 74.5);
    RoundFace(p, c, 74.5);

    // Outer ring: a mark every 10 knots from 40 to 240, long every 20; each
    // table point lies on its long mark at the rim.
    for (int v = 50; v <= 230; v += 20) Tick(p, c, scale.Direction(v), 68, 73.5, 1.2);
    for (size_t i = 0; i < scale.entries().size(); ++i) {
        const double v = scale.entries()[i].value, r = Distance(c, scale.PointOf(i));
        if (v <= 240)
            Tick(p, c, scale.Direction(v), std::min(r - 1.5, 64.5), 73.5, 2.2);
        else
            TickThrough(p, c, scale.PointOf(i), 4.5, 2.5, 1.8);
    }
    for (int v = 80; v <= 220; v += 40) Tick(p, c, scale.Direction(v), 64.5, 73.5, 2.2);
    for (int v = 60; v <= 240; v += 20) TextAt(p, std::to_string(v / 10), c, scale.Direction(v), 55, 11);
    // Inner ring, from 260 to 400, a mark every 20 knots.
    Arc(p, c, 39, 0, 360, 0.9, ink::kCream);
    for (int v = 280; v <= 380; v += 20)
        if (v != 300 && v != 340) Tick(p, c, scale.Direction(v), 35.5, 40.5, 1.2);
    for (int v : {260, 300, 340, 400}) TextAt(p, std::to_string(v / 10), c, scale.Direction(v), 28, 8);
    Text(p, "KNOTS", {c.x, c.y + 15}, 7, ink::kCream);
}

void DrawAirspeedNeedle(Picture& p) {
    const auto& n = kestrin::dials::kAirspeed;
    NeedleStyle s{.pivot_x = n.pivot_offset.x, .pivot_y = n.pivot_offset.y};
    s.tip = n.picture_size.x - (n.pivot_offset.x + 0.5);
    s.root_width = 4.5;
    s.tip_width = 2.0;
    s.tail = n.pivot_offset.x + 0.5 - 3;
    s.tail_width = 3;
    s.counterweight = 5.5;
    s.hub = 4;
    Needle(p, s);
}

namespace {

// Fills whole pixels: rows y0 to y1 and columns x0 to x1, inclusive, in one
// exact colour (0 to 255 per channel), with no edge blending.
void FillPixels(cairo_t* cr, int x0, int y0, int x1, int y1, int r, int g, int b) {
    cairo_save(cr);
    cairo_set_antialias(cr, CAIRO_ANTIALIAS_NONE);
    cairo_rectangle(cr, x0, y0, x1 - x0 + 1, y1 - y0 + 1);
    cairo_set_source_rgb(cr, r / 255.0, g / 255.0, b / 255.0);
    cairo_fill(cr);
    cairo_restore(cr);
}

}  // namespace

// The index marks: a wedge in each of the two boxes the marks may fill
// (columns 169 to 206, rows 0 to 25 and 483 to 511), as wide as the box at
// the frame's edge and narrowing to the two columns of the aiming line,
// 187 and 188, at its inner end. Whole pixels of exactly (2, 2, 2).
void DrawSightFrame(Picture& p) {
    cairo_t* cr = p.cr();
    cairo_save(cr);
    cairo_set_antialias(cr, CAIRO_ANTIALIAS_NONE);
    cairo_set_source_rgb(cr, 2 / 255.0, 2 / 255.0, 2 / 255.0);
    // Pixel centres inside the triangle are filled: 19 pixels either side
    // of the line's middle (x 188.0) along the edge row, one at the tip row.
    cairo_move_to(cr, 169, 0);
    cairo_line_to(cr, 207, 0);
    cairo_line_to(cr, 188, 27);
    cairo_close_path(cr);
    cairo_move_to(cr, 169, 512);
    cairo_line_to(cr, 207, 512);
    cairo_line_to(cr, 188, 482);
    cairo_close_path(cr);
    cairo_fill(cr);
    cairo_restore(cr);
}

void DrawSightField(Picture& p) {
    cairo_t* cr = p.cr();
    FillPixels(cr, 0, 0, 383, 511, 1, 1, 1);
    FillPixels(cr, 143, 0, 232, 39, 2, 2, 2);
    FillPixels(cr, 143, 472, 232, 511, 2, 2, 2);
    FillPixels(cr, 187, 40, 188, 471, 255, 221, 0);
}

namespace {

// ------------------------------------------------------------ round dials

// A square instrument: a shaded plate with a screw in each corner, a round
// bezel and a matt black face.
void SquareInstrument(Picture& p, Pt c, double face_r, double bezel_r) {
    FullPlate(p, 6);
    CornerScrews(p, 9.5, 5.0);
    RoundBezel(p, c, bezel_r, face_r);
    RoundFace(p, c, face_r);
}

// Temperature dials: numerals in tens of degrees at the table points, a
// mark every 5 degrees, the points on the long marks.
void TemperatureFace(Picture& p, const DialScale& s, double lo, double hi, const char* legend) {
    const Pt c = s.pivot();
    SquareInstrument(p, c, 73, 77.5);
    Arc(p, c, 60.5, s.Direction(lo), s.Direction(lo) + std::fmod(s.Direction(hi) - s.Direction(lo) + 360, 360),
        1.0, ink::kCream);
    for (double v = lo + 5; v < hi; v += 5) Tick(p, c, s.Direction(v), 55, 61, 1.1);
    for (double v = lo + 10; v < hi; v += 20) Tick(p, c, s.Direction(v), 52, 61, 1.6);
    TableMarks(p, s, 49, 61, 2.4);
    for (const ScaleEntry& e : s.entries())
        TextAt(p, Num(e.value / 10), c, s.Direction(e.value), 39, 13);
    Text(p, legend, {c.x, c.y + 19}, 8, ink::kCream);
}

void DrawOilTempFace(Picture& p) { TemperatureFace(p, ScaleOf(kestrin::dials::kOilTemp), 0, 100, "OIL TEMP"); }
void DrawRadTempFace(Picture& p) { TemperatureFace(p, ScaleOf(kestrin::dials::kRadTemp), 20, 140, "RAD TEMP"); }

// The oil and radiator temperature needles share this picture.
void DrawTempNeedle(Picture& p) {
    NeedleStyle s = StyleOf(kestrin::dials::kOilTemp);
    s.root_width = 3.6;
    s.tip_width = 1.6;
    s.tail = 17;
    s.tail_width = 2.4;
    s.counterweight = 3.6;
    s.hub = 3.6;
    Needle(p, s);
}

// Boost: 0 at the top, 4, 8 and 12 down the right, 16 to 24 along the
// bottom, -4 left of the top, beyond the table.
void DrawBoostFace(Picture& p) {
    const DialScale s = ScaleOf(kestrin::dials::kBoost);
    const Pt c = s.pivot();
    SquareInstrument(p, c, 70.5, 75);
    // The scale goes on below 0 at the rate of its first step.
    const double per_unit = std::fmod(s.Direction(8) - s.Direction(0) + 360, 360) / 8;
    auto dir = [&](double v) { return v >= 0 ? s.Direction(v) : s.Direction(0) + v * per_unit; };
    Arc(p, c, 64.5, dir(-6), dir(-6) + 360 * 0 + std::fmod(s.Direction(24) - dir(-6) + 360, 360), 1.0, ink::kCream);
    for (double v = -6; v <= 24; v += 1) Tick(p, c, dir(v), 60, 65, 1.0);
    for (double v = -6; v <= 24; v += 2) Tick(p, c, dir(v), 57, 65, 1.6);
    for (double v = -4; v <= 24; v += 4) Tick(p, c, dir(v), 54, 65, 2.4);
    TableMarks(p, s, 54, 65, 2.4);
    for (double v = 0; v <= 24; v += 4) TextAt(p, Num(v), c, dir(v), 42, 12);
    TextAt(p, "\xE2\x88\x92" "4", c, dir(-4), 42, 12);
    Text(p, "BOOST", {c.x, c.y - 21}, 10, ink::kCream);
}

void DrawBoostNeedle(Picture& p) {
    NeedleStyle s = StyleOf(kestrin::dials::kBoost);
    s.root_width = 3.2;
    s.tip_width = 1.5;
    // The picture's long side is the tail: kept dark and slim so that the
    // short white pointer reads.
    s.tail = 30;
    s.tail_width = 1.8;
    s.counterweight = 3.0;
    s.tail_colour = {0.15, 0.15, 0.16};
    s.hub = 3.6;
    Needle(p, s);
}

// Tachometer: digits 0 to 9 36 degrees apart, clockwise from 0 at the top;
// the hundreds hand reads them in hundreds, the thousands hand in thousands.
// Both hands rest straight up, so the legends stand below the hub, where
// the thousands hand comes only at 5000 rpm.
void DrawRpmFace(Picture& p) {
    const DialScale h = ScaleOf(kestrin::dials::kRpmHundreds);
    const DialScale t = ScaleOf(kestrin::dials::kRpmThousands);
    const Pt c = h.pivot();
    SquareInstrument(p, c, 140, 148);
    Arc(p, c, 121.5, 0, 360, 1.2, ink::kCream);
    // A mark every 20 rpm on the hundreds scale, long at each 100.
    for (int v = 0; v < 1000; v += 20) {
        const double d = v <= 900 ? h.Direction(v) : 36.0 * v / 100;
        if (v % 100 == 0)
            Tick(p, c, d, 100, 122, 3.0);
        else
            Tick(p, c, d, v % 100 == 50 ? 110 : 115, 122, v % 100 == 50 ? 2.0 : 1.2);
    }
    TableMarks(p, h, 100, 122, 3.0);
    TableMarks(p, t, 100, 122, 3.0);
    for (int n = 0; n <= 9; ++n) TextAt(p, std::to_string(n), c, h.Direction(n * 100), 82, 26);
    Text(p, "RPM", {c.x, c.y + 34}, 15, ink::kCream);
    Text(p, "RPM x 1000", {c.x, c.y + 55}, 11, ink::kCream);
}

// The thousands hand: a broad leaf, short of the digits, so that it reads
// apart from the hundreds hand at a glance.
void DrawRpmThousandsHand(Picture& p) {
    NeedleStyle s = StyleOf(kestrin::dials::kRpmThousands);
    s.tip = 64;
    s.root_width = 8;
    s.belly_width = 16;
    s.belly_at = 0.55;
    s.tip_width = 5;
    s.tail = 9;
    s.tail_width = 8;
    s.hub = 7.5;
    s.pointer = {0.93, 0.91, 0.84};
    Needle(p, s);
}

// The hundreds hand: slim, long to the ticks, with a counterweight, drawn
// over the thousands hand.
void DrawRpmHundredsHand(Picture& p) {
    NeedleStyle s = StyleOf(kestrin::dials::kRpmHundreds);
    s.root_width = 4.2;
    s.tip_width = 1.8;
    s.tail = 12.5;
    s.tail_width = 3;
    s.counterweight = 5.5;
    s.hub = 5;
    Needle(p, s);
}

// How far the side scales' ticks reach from their pivots.
constexpr double kBrakeSideScaleOuter = 43;

// Brake pressure: an outer scale 0 to 60 over the top, and the port and
// starboard scales 0 to 12 rising up the left and right.
void DrawBrakeFace(Picture& p) {
    const DialScale o = ScaleOf(kestrin::dials::kBrakeOuter);
    const DialScale port = ScaleOf(kestrin::dials::kBrakePort);
    const DialScale stbd = ScaleOf(kestrin::dials::kBrakeStbd);
    const Pt c = o.pivot();
    SquareInstrument(p, c, 72, 76.5);
    Arc(p, c, 57.5, o.Direction(0), o.Direction(0) + 180, 1.0, ink::kCream);
    for (int v = 0; v <= 60; v += 2) Tick(p, c, o.Direction(v), v % 10 == 0 ? 50 : 54, 58, v % 10 == 0 ? 2.2 : 1.0);
    TableMarks(p, o, 50, 58, 2.2);
    for (int v = 0; v <= 60; v += 10) TextAt(p, std::to_string(v), c, o.Direction(v), 65, 9, ink::kWhite, kCondensedBold);
    for (const DialScale* s : {&port, &stbd}) {
        const Pt q = s->pivot();
        for (int v = 0; v <= 12; ++v)
            Tick(p, q, s->Direction(v), v % 4 == 0 ? 36 : 39, kBrakeSideScaleOuter, v % 4 == 0 ? 2.0 : 1.0);
        TableMarks(p, *s, 36, kBrakeSideScaleOuter, 2.0);
        for (int v = 0; v <= 12; v += 4) TextAt(p, std::to_string(v), q, s->Direction(v), 29, 8, ink::kWhite, kCondensedBold);
    }
    Text(p, "BRAKES", {c.x, c.y - 22}, 9, ink::kCream);
    Text(p, "PORT", {port.pivot().x - 22, port.pivot().y + 30}, 7, ink::kCream);
    Text(p, "STARB", {stbd.pivot().x + 24, stbd.pivot().y + 30}, 7, ink::kCream);
}

// One picture for the three brake needles: the outer needle's hub sits on
// (6, 10), the side needles' on (6, 9), so the outer one is drawn a row
// lower. The port and starboard needles share theirs.
void BrakeNeedle(Picture& p, const kestrin::dials::Needle<2>& n, Colour pointer) {
    NeedleStyle s = StyleOf(n);
    s.root_width = 3.4;
    s.tip_width = 1.5;
    s.tail = 6;
    s.tail_width = 2.6;
    s.counterweight = 3.2;
    s.hub = 3.6;
    s.pointer = pointer;
    Needle(p, s);
}
void DrawBrakeOuterNeedle(Picture& p) { BrakeNeedle(p, kestrin::dials::kBrakeOuter, ink::kWhite); }
// The side needles end at their own scales' outer edge (radius 43); the
// rest of the picture is see-through, so they never reach over the outer
// scale or the other side.
void DrawBrakeSideNeedle(Picture& p) {
    NeedleStyle s = StyleOf(kestrin::dials::kBrakePort);
    s.tip = kBrakeSideScaleOuter;
    s.root_width = 3.4;
    s.tip_width = 1.5;
    s.tail = 6;
    s.tail_width = 2.6;
    s.counterweight = 3.2;
    s.hub = 3.6;
    s.pointer = ink::kCream;
    Needle(p, s);
}

// Suction: 0 lower left to 10 lower right, 30 degrees a unit; no legend.
void DrawSuctionFace(Picture& p) {
    const DialScale s = ScaleOf(kestrin::dials::kSuction);
    const Pt c = s.pivot();
    SquareInstrument(p, c, 70.5, 75);
    Arc(p, c, 63.5, s.Direction(0), s.Direction(0) + 300, 1.0, ink::kCream);
    for (double v = 0; v <= 10; v += 0.5) Tick(p, c, s.Direction(v), std::fmod(v, 2) == 0 ? 52 : 57, 64,
                                               std::fmod(v, 2) == 0 ? 2.4 : 1.2);
    TableMarks(p, s, 52, 64, 2.4);
    for (int v = 0; v <= 10; v += 2) TextAt(p, std::to_string(v), c, s.Direction(v), 41, 14);
}

void DrawSuctionNeedle(Picture& p) {
    NeedleStyle s = StyleOf(kestrin::dials::kSuction);
    s.root_width = 3.2;
    s.tip_width = 1.5;
    s.tail = 5;
    s.tail_width = 2.4;
    s.counterweight = 2.8;
    s.hub = 3.4;
    Needle(p, s);
}

// ------------------------------------------------------------------ fuel

// A fuel face: label plate, FUEL GALLONS, one black window holding the port
// and starboard dials, PORT and STBD, and the bottom legend. Each dial's
// ticks ring its pivot at the needle's tip, a long tick at each numeral and
// a short one between; its table points lie further out at odd distances,
// so a needle points over its tick towards them. The numerals stand outside
// the ring; the two where the dials meet, on the line between the pivots,
// stand off it (the port one above, the starboard one below) so that they
// and their ticks stay apart.
void FuelFace(Picture& p, const char* top, const char* tanks, const char* bottom,
              const kestrin::dials::Needle<5>& port_n, const kestrin::dials::Needle<5>& stbd_n,
              std::vector<double> numerals, double minor_step) {
    const DialScale port = ScaleOf(port_n), stbd = ScaleOf(stbd_n);
    const double ring = port_n.picture_size.x - (port_n.pivot_offset.x + 0.5);  // the needle's reach
    FullPlate(p, 6);
    CornerScrews(p, 9, 4.5);
    // Label plate.
    Plate(p, 22, 6, 112, 34, 3, {0.20, 0.20, 0.19});
    Text(p, top, {78, 16}, 10, ink::kCream);
    Text(p, tanks, {78, 31}, 9, ink::kCream);
    Text(p, "FUEL GALLONS", {78, 56}, 9, ink::kWhite);
    // The window both dials are printed on.
    cairo_t* cr = p.cr();
    const Pt pc = port.pivot(), sc = stbd.pivot();
    cairo_save(cr);
    cairo_new_sub_path(cr);
    cairo_arc(cr, pc.x, pc.y, 38.5, kPi / 2, 3 * kPi / 2);
    cairo_arc(cr, sc.x, sc.y, 38.5, -kPi / 2, kPi / 2);
    cairo_close_path(cr);
    cairo_set_line_width(cr, 3);
    SetColour(cr, ink::kMetal);
    cairo_stroke_preserve(cr);
    SetColour(cr, ink::kFace);
    cairo_fill(cr);
    cairo_restore(cr);
    for (const DialScale* s : {&port, &stbd}) {
        const Pt q = s->pivot();
        const double lo = s->entries().front().value, hi = s->entries().back().value;
        Arc(p, q, ring, s->Direction(lo), s->Direction(lo) + std::fmod(s->Direction(hi) - s->Direction(lo) + 360, 360),
            0.8, ink::kCream);
        for (double v = lo; v <= hi; v += minor_step) Tick(p, q, s->Direction(v), ring - 3, ring + 0.4, 0.9);
        for (double v : numerals) {
            const double d = s->Direction(v);
            Tick(p, q, d, ring - 6, ring + 0.4, 1.6);
            // Towards the other dial: turned off the line between them.
            const double towards_other = s == &port ? 90 : 270;
            const double at = std::abs(d - towards_other) < 20 ? towards_other + (s == &port ? -30 : -30) : d;
            const std::string text = Num(v);
            p.UseFont(kCondensedBold, 7);
            cairo_text_extents_t e;
            cairo_text_extents(cr, text.c_str(), &e);
            const double rad = at * kPi / 180;
            const double half = std::abs(std::sin(rad)) * e.width / 2 + std::abs(std::cos(rad)) * e.height / 2;
            TextAt(p, text, q, at, ring + 2.5 + half, 7, ink::kWhite, kCondensedBold);
        }
    }
    Text(p, "PORT", {pc.x, 167}, 8, ink::kCream);
    Text(p, "STBD", {sc.x, 167}, 8, ink::kCream);
    Text(p, bottom, {78, 183}, 8.5, ink::kWhite);
}

void DrawFuel1Face(Picture& p) {
    FuelFace(p, "FUEL CONT", "INNER TANKS", "INB WING TANKS", kestrin::dials::kFuelInnerPort,
             kestrin::dials::kFuelInnerStbd, {0, 20, 60, 80, 100, 160}, 10);
}
void DrawFuel2Face(Picture& p) {
    FuelFace(p, "FUEL CONTENT", "OUTER TANKS", "OUTB WING TANKS", kestrin::dials::kFuelOuterPort,
             kestrin::dials::kFuelOuterStbd, {0, 10, 20, 40, 60, 80}, 5);
}
void DrawFuel3Face(Picture& p) {
    FuelFace(p, "FUEL CONTENT", "CENTRE TANKS", "CENTRE TANKS", kestrin::dials::kFuelOuterPort,
             kestrin::dials::kFuelOuterStbd, {0, 10, 20, 40, 60, 80}, 5);
}

// The six fuel needles' one picture (24 bits).
void DrawFuelNeedle(Picture& p) {
    NeedleStyle s = StyleOf(kestrin::dials::kFuelInnerPort);
    s.root_width = 4.4;
    s.tip_width = 3.0;
    s.tail = 2.5;
    s.tail_width = 4.4;
    s.counterweight = 0;
    s.hub = 2.5;
    s.pointer = {0.96, 0.86, 0.52};
    Needle(p, s);
}

// ------------------------------------------------------------ oil pressure

// The strip: OIL at the top, a slot for the mark, a mark every 30 from 0 to
// 150 and numerals at 0, 60 and 120, large enough to read on the panel,
// each centred on its mark; the mark stands a quarter pixel higher per unit
// from row 52.
void DrawOilPressureFace(Picture& p) {
    FullPlate(p, 3);
    Text(p, "OIL", {17.5, 6.5}, 8, ink::kCream);
    cairo_t* cr = p.cr();
    cairo_rectangle(cr, 3, 11, 29, 50);
    SetColour(cr, ink::kFace);
    cairo_fill(cr);
    // The slot the mark runs in, a shade lighter than the face so that the
    // mark's dark tail still shows against it.
    cairo_rectangle(cr, 8, 12, 7, 44);
    SetColour(cr, {0.16, 0.16, 0.17});
    cairo_fill(cr);
    for (int v = 0; v <= 150; v += 30) {
        // On the row the host draws the mark in for v: the offset rounded
        // to the nearest pixel, halves away from zero.
        const double y = 52 - std::round(v * 0.25) + 0.5;
        Tick(p, {0, y}, 90, 14.5, v % 60 == 0 ? 19 : 17, 1.0);
        if (v % 60 == 0) Text(p, std::to_string(v), {25.5, y}, 7.5, ink::kWhite, kCondensedBold);
    }
    Screw(p, {17.5, 63.5}, 2.5, 0);
}

// The mark, one row of five pixels: a pointer that brightens from a dark
// tail to a white-hot tip at its right end, against the scale.
void DrawOilPressureMark(Picture& p) {
    cairo_t* cr = p.cr();
    const Colour shades[] = {{0.45, 0.16, 0.02}, {0.85, 0.33, 0.03}, {1.0, 0.55, 0.08}, {1.0, 0.78, 0.30},
                             {1.0, 0.97, 0.80}};
    for (int x = 0; x < 5; ++x) {
        cairo_rectangle(cr, x, 0, 1, 1);
        SetColour(cr, shades[x]);
        cairo_fill(cr);
    }
}

// --------------------------------------------------------- switch panels

// A white bomb, nose to the left and fins to the right, on a dark square.
void DrawBombButton(Picture& p) {
    FullPlate(p, 8);
    Plate(p, 8, 8, 76, 78, 5, {0.09, 0.09, 0.10});
    cairo_t* cr = p.cr();
    cairo_save(cr);
    cairo_translate(cr, 45, 47);
    cairo_scale(cr, 1.15, 1.15);
    cairo_translate(cr, -48.5, -47);
    SetColour(cr, ink::kWhite);
    // Body: a rounded nose, a straight middle, a cone to the tail.
    cairo_move_to(cr, 30, 37);
    cairo_line_to(cr, 54, 37);
    cairo_line_to(cr, 68, 44);
    cairo_line_to(cr, 68, 50);
    cairo_line_to(cr, 54, 57);
    cairo_line_to(cr, 30, 57);
    cairo_arc(cr, 30, 47, 10, kPi / 2, 3 * kPi / 2);
    cairo_close_path(cr);
    cairo_fill(cr);
    // Box fins.
    cairo_rectangle(cr, 64, 38, 12, 18);
    cairo_set_line_width(cr, 2.4);
    cairo_stroke(cr);
    cairo_move_to(cr, 64, 47);
    cairo_line_to(cr, 77, 47);
    cairo_stroke(cr);
    // A band round the body.
    cairo_rectangle(cr, 40, 37, 2, 20);
    SetColour(cr, {0.3, 0.3, 0.32});
    cairo_fill(cr);
    cairo_restore(cr);
}

// A dark textured edge: fine diagonal grain, deterministic.
void Texture(Picture& p) {
    cairo_t* cr = p.cr();
    SetColour(cr, {0.11, 0.105, 0.10});
    cairo_paint(cr);
    uint32_t seed = 12345;
    for (int i = 0; i < p.width() * p.height() / 40; ++i) {
        seed = seed * 1664525u + 1013904223u;
        const double x = (seed >> 8) % uint32_t(p.width());
        seed = seed * 1664525u + 1013904223u;
        const double y = (seed >> 8) % uint32_t(p.height());
        const double shade = 0.07 + ((seed >> 4) & 15) / 15.0 * 0.1;
        cairo_rectangle(cr, x, y, 2, 1);
        cairo_set_source_rgb(cr, shade, shade * 0.97, shade * 0.93);
        cairo_fill(cr);
    }
}

// The sight window's border strip: textured but for a narrow crescent
// along its inner edge, the rest of a tall oval, outlined, see-through
// within. The crescent is kSightOverlap pixels wide at the middle row and
// narrows to nothing at the top and bottom rows; the panel lays it over the
// sight's canvas, so the window the strips leave ends at the canvas's edge
// in the middle rows and inside the canvas above and below. `mirror` draws
// the right-hand strip.
constexpr double kSightOverlap = 32;
void BorderStrip(Picture& p, bool mirror) {
    Texture(p);
    const double w = p.width(), cy = (p.height() - 1) / 2.0, b = 560;
    // The oval meets the inner edge at rows 0 and height - 1 and lies
    // kSightOverlap inside it at the middle row.
    const double meet = std::sqrt(1 - (cy / b) * (cy / b));
    const double a = kSightOverlap / (1 - meet);
    const double cx = mirror ? -(a - kSightOverlap) : w + a - kSightOverlap;
    cairo_t* cr = p.cr();
    auto oval = [&](double grow) {
        cairo_save(cr);
        cairo_translate(cr, cx, cy);
        cairo_scale(cr, (a + grow) / (b + grow), 1);
        cairo_new_path(cr);
        cairo_arc(cr, 0, 0, b + grow, 0, 2 * kPi);
        cairo_restore(cr);
    };
    // The outline: a light line with a dark shadow on the window's side.
    oval(3.5);
    cairo_set_line_width(cr, 4);
    SetColour(cr, {0.42, 0.42, 0.40});
    cairo_stroke(cr);
    oval(1);
    cairo_set_line_width(cr, 2);
    SetColour(cr, {0.06, 0.06, 0.06});
    cairo_stroke(cr);
    cairo_save(cr);
    cairo_set_operator(cr, CAIRO_OPERATOR_CLEAR);
    oval(0);
    cairo_fill(cr);
    cairo_restore(cr);
}

// The left strip, with the push button at the top left: a white arch with
// two struts on a square.
void DrawLeftStrip(Picture& p) {
    BorderStrip(p, false);
    Plate(p, 2, 2, 75, 75, 5, {0.18, 0.18, 0.19});
    Screw(p, {8, 8}, 3, 40);
    Screw(p, {71, 8}, 3, 120);
    Screw(p, {8, 71}, 3, 150);
    Screw(p, {71, 71}, 3, 20);
    cairo_t* cr = p.cr();
    cairo_arc(cr, 39.5, 39.5, 24, 0, 2 * kPi);
    SetColour(cr, {0.08, 0.08, 0.09});
    cairo_fill(cr);
    SetColour(cr, ink::kWhite);
    cairo_set_line_width(cr, 4);
    cairo_arc(cr, 39.5, 44, 14, kPi, 2 * kPi);
    cairo_stroke(cr);
    cairo_move_to(cr, 25.5, 44);
    cairo_line_to(cr, 25.5, 58);
    cairo_move_to(cr, 53.5, 44);
    cairo_line_to(cr, 53.5, 58);
    cairo_stroke(cr);
    cairo_move_to(cr, 39.5, 30);
    cairo_line_to(cr, 39.5, 58);
    cairo_set_line_width(cr, 2.5);
    cairo_stroke(cr);
}

// The toggle switch under its label AP, lever up or down.
void ApSwitch(Picture& p, bool up) {
    FullPlate(p, 6, {0.16, 0.16, 0.17});
    CornerScrews(p, 6, 3);
    Text(p, "AP", {39, 11}, 11, ink::kWhite);
    const Pt c{39, 50};
    // Hexagon nut and boss.
    cairo_t* cr = p.cr();
    for (int k = 0; k < 6; ++k) {
        const Pt v = Polar(c, 30 + 60 * k, 15);
        if (k == 0)
            cairo_move_to(cr, v.x, v.y);
        else
            cairo_line_to(cr, v.x, v.y);
    }
    cairo_close_path(cr);
    cairo_pattern_t* g = cairo_pattern_create_linear(c.x - 15, c.y - 15, c.x + 15, c.y + 15);
    cairo_pattern_add_color_stop_rgb(g, 0, 0.75, 0.75, 0.74);
    cairo_pattern_add_color_stop_rgb(g, 1, 0.28, 0.28, 0.29);
    cairo_set_source(cr, g);
    cairo_fill(cr);
    cairo_pattern_destroy(g);
    cairo_arc(cr, c.x, c.y, 8, 0, 2 * kPi);
    SetColour(cr, {0.2, 0.2, 0.21});
    cairo_fill(cr);
    // The lever, a bat handle seen in perspective.
    const double end = up ? 28 : 71;
    g = cairo_pattern_create_linear(c.x - 6, 0, c.x + 6, 0);
    cairo_pattern_add_color_stop_rgb(g, 0, 0.45, 0.45, 0.46);
    cairo_pattern_add_color_stop_rgb(g, 0.4, 0.92, 0.92, 0.9);
    cairo_pattern_add_color_stop_rgb(g, 1, 0.40, 0.40, 0.41);
    cairo_move_to(cr, c.x - 3, c.y);
    cairo_line_to(cr, c.x - 5.5, end);
    cairo_line_to(cr, c.x + 5.5, end);
    cairo_line_to(cr, c.x + 3, c.y);
    cairo_close_path(cr);
    cairo_set_source(cr, g);
    cairo_fill(cr);
    cairo_arc(cr, c.x, end, 5.5, 0, 2 * kPi);
    cairo_set_source(cr, g);
    cairo_fill(cr);
    cairo_pattern_destroy(g);
}
void DrawApDown(Picture& p) { ApSwitch(p, false); }
void DrawApUp(Picture& p) { ApSwitch(p, true); }

// The right strip, the mirror of the left, with the angle dial at the top
// right: a white tick through each of the knob's six table points.
void DrawRightStrip(Picture& p) {
    BorderStrip(p, true);
    const DialScale s = ScaleOf(kestrin::dials::kAngle);
    const Pt c = s.pivot();
    cairo_t* cr = p.cr();
    // The dial plate, a black half disc on the strip's edge.
    cairo_arc(cr, c.x, c.y, 64, -kPi / 2 - 0.35, kPi / 2 + 0.35);
    cairo_close_path(cr);
    SetColour(cr, ink::kFace);
    cairo_fill_preserve(cr);
    SetColour(cr, ink::kMetal);
    cairo_set_line_width(cr, 2);
    cairo_stroke(cr);
    TableMarks(p, s, 47, 61, 3.0);
    const char* labels[] = {"20", "30", "40", "50", "60", "90"};
    for (size_t i = 0; i < s.entries().size(); ++i) {
        const double d = Towards(c, s.PointOf(i));
        const Pt at = Polar(c, d, 62);
        Text(p, labels[i], {std::min(at.x + 12, 258.0), std::clamp(at.y, 8.0, 1015.0)}, 12, ink::kWhite);
    }
}

// The angle knob (24 bits): grey, knurled, ANGLE in red across it and a
// short pointer at its right edge; its centre on the pivot offset.
void DrawAngleKnob(Picture& p) {
    const auto& n = kestrin::dials::kAngle;
    const Pt c = Centre(n.pivot_offset.x, n.pivot_offset.y);
    cairo_t* cr = p.cr();
    // Knurled rim.
    for (int k = 0; k < 48; ++k) {
        const Pt a = Polar(c, k * 7.5, 30), b = Polar(c, k * 7.5 + 3.75, 32.5), d = Polar(c, k * 7.5 + 7.5, 30);
        if (k == 0) cairo_move_to(cr, a.x, a.y);
        cairo_line_to(cr, b.x, b.y);
        cairo_line_to(cr, d.x, d.y);
    }
    cairo_close_path(cr);
    SetColour(cr, {0.36, 0.36, 0.37});
    cairo_fill(cr);
    cairo_arc(cr, c.x, c.y, 29, 0, 2 * kPi);
    cairo_pattern_t* g = cairo_pattern_create_radial(c.x - 10, c.y - 10, 2, c.x, c.y, 30);
    cairo_pattern_add_color_stop_rgb(g, 0, 0.80, 0.80, 0.79);
    cairo_pattern_add_color_stop_rgb(g, 1, 0.45, 0.45, 0.46);
    cairo_set_source(cr, g);
    cairo_fill(cr);
    cairo_pattern_destroy(g);
    // The pointer, from the rim to the picture's right-hand end.
    cairo_move_to(cr, c.x + 27, c.y - 3.5);
    cairo_line_to(cr, 77.5, c.y - 1);
    cairo_line_to(cr, 77.5, c.y + 1);
    cairo_line_to(cr, c.x + 27, c.y + 3.5);
    cairo_close_path(cr);
    SetColour(cr, ink::kWhite);
    cairo_fill(cr);
    Text(p, "ANGLE", {c.x, c.y}, 11, ink::kRed);
}

// --------------------------------------------------------------- sight

// A reticle in its 48 x 45 picture: a ring, a cross through it and a small
// centre circle. The host centres the picture on the mark's reading, which
// for the impact mark is column 187: picture x 24.0 falls on the left edge
// of that column. The aiming line takes columns 187 and 188, so the
// reticle's centre is x 25.0 and its vertical stroke fills pixels 24 and
// 25 exactly; its horizontal stroke lies on pixel row 22, the reading's row.
void Reticle(Picture& p, Colour colour) {
    cairo_t* cr = p.cr();
    const Pt c{25, 22.5};
    SetColour(cr, colour);
    cairo_set_line_width(cr, 2);
    cairo_arc(cr, c.x, c.y, 15, 0, 2 * kPi);
    cairo_stroke(cr);
    cairo_arc(cr, c.x, c.y, 3.5, 0, 2 * kPi);
    cairo_stroke(cr);
    cairo_set_line_width(cr, 1.6);
    for (const auto& [x0, y0, x1, y1] : {std::array<double, 4>{3, c.y, c.x - 6, c.y},
                                         std::array<double, 4>{c.x + 6, c.y, 47, c.y}}) {
        cairo_move_to(cr, x0, y0);
        cairo_line_to(cr, x1, y1);
    }
    cairo_stroke(cr);
    cairo_set_line_width(cr, 2);
    for (const auto& [y0, y1] : {std::array<double, 2>{1, c.y - 6}, std::array<double, 2>{c.y + 6, 44}}) {
        cairo_move_to(cr, c.x, y0);
        cairo_line_to(cr, c.x, y1);
    }
    cairo_stroke(cr);
}
void DrawImpactMark(Picture& p) { Reticle(p, ink::kOrange); }
void DrawSecondMark(Picture& p) { Reticle(p, ink::kYellow); }

// ------------------------------------------------------------- feathering

// A red square plate with a screw in each corner and a black push button in
// a red ring; the lamp sits in the button's middle.
void DrawFeatherPlate(Picture& p) {
    FullPlate(p, 4, {0.50, 0.07, 0.06});
    CornerScrews(p, 9, 4.5);
    const Pt c{49, 42};
    cairo_t* cr = p.cr();
    cairo_arc(cr, c.x, c.y, 31, 0, 2 * kPi);
    cairo_pattern_t* g = cairo_pattern_create_linear(c.x - 31, c.y - 31, c.x + 31, c.y + 31);
    cairo_pattern_add_color_stop_rgb(g, 0, 0.95, 0.25, 0.20);
    cairo_pattern_add_color_stop_rgb(g, 1, 0.40, 0.05, 0.04);
    cairo_set_source(cr, g);
    cairo_fill(cr);
    cairo_pattern_destroy(g);
    cairo_arc(cr, c.x, c.y, 24, 0, 2 * kPi);
    g = cairo_pattern_create_radial(c.x - 7, c.y - 8, 2, c.x, c.y, 24);
    cairo_pattern_add_color_stop_rgb(g, 0, 0.20, 0.20, 0.21);
    cairo_pattern_add_color_stop_rgb(g, 1, 0.04, 0.04, 0.045);
    cairo_set_source(cr, g);
    cairo_fill(cr);
    cairo_pattern_destroy(g);
}
// The lamps sit in a square holder, opaque to the corners.
void FeatherLamp(Picture& p, bool lit) {
    cairo_t* cr = p.cr();
    SetColour(cr, {0.13, 0.13, 0.135});
    cairo_paint(cr);
    Lamp(p, {9, 9}, 8.8, {1.0, 0.28, 0.10}, lit);
}
void DrawLampUnlit(Picture& p) { FeatherLamp(p, false); }
void DrawLampLit(Picture& p) { FeatherLamp(p, true); }

struct BitmapSpec {
    int id;
    const char* file;  // as named in kestrin.rc
    int width, height, bpp;
    // Ids that show one picture name the same routine: it is drawn once and
    // written under each of them, byte for byte the same.
    void (*draw)(Picture&);
};

const BitmapSpec kKestrin[] = {
    {4096, "airspeed_face", 156, 156, 8, DrawAirspeedFace},
    {4352, "airspeed_needle", 86, 15, 8, DrawAirspeedNeedle},
    {5120, "fuel1_face", 156, 196, 8, DrawFuel1Face},
    {5376, "fuel1_stbd_needle", 22, 5, 24, DrawFuelNeedle},
    {5456, "fuel1_port_needle", 22, 5, 24, DrawFuelNeedle},
    {5472, "fuel2_face", 156, 196, 8, DrawFuel2Face},
    {5488, "fuel2_stbd_needle", 22, 5, 24, DrawFuelNeedle},
    {5504, "fuel2_port_needle", 22, 5, 24, DrawFuelNeedle},
    {5632, "fuel3_face", 156, 196, 8, DrawFuel3Face},
    {5648, "fuel3_stbd_needle", 22, 5, 24, DrawFuelNeedle},
    {5664, "fuel3_port_needle", 22, 5, 24, DrawFuelNeedle},
    {6144, "oiltemp1_face", 156, 156, 8, DrawOilTempFace},
    {6400, "oiltemp1_needle", 59, 9, 8, DrawTempNeedle},
    {6480, "oiltemp2_face", 156, 156, 8, DrawOilTempFace},
    {6496, "oiltemp2_needle", 59, 9, 8, DrawTempNeedle},
    {6512, "oilpres1_face", 35, 67, 8, DrawOilPressureFace},
    {6517, "oilpres1_mark", 5, 1, 8, DrawOilPressureMark},
    {6528, "oilpres2_face", 35, 67, 8, DrawOilPressureFace},
    {6533, "oilpres2_mark", 5, 1, 8, DrawOilPressureMark},
    {8192, "radtemp1_face", 156, 156, 8, DrawRadTempFace},
    {8448, "radtemp1_needle", 59, 9, 8, DrawTempNeedle},
    {8528, "radtemp2_face", 156, 156, 8, DrawRadTempFace},
    {8544, "radtemp2_needle", 59, 9, 8, DrawTempNeedle},
    {8560, "boost1_face", 151, 151, 8, DrawBoostFace},
    {8565, "boost1_needle", 59, 9, 8, DrawBoostNeedle},
    {8576, "boost2_face", 151, 151, 8, DrawBoostFace},
    {8581, "boost2_needle", 59, 9, 8, DrawBoostNeedle},
    {8704, "brake_face", 154, 154, 8, DrawBrakeFace},
    {8960, "brake_stbd_needle", 66, 20, 8, DrawBrakeSideNeedle},
    {9216, "brake_port_needle", 66, 20, 8, DrawBrakeSideNeedle},
    {9472, "brake_outer_needle", 66, 20, 8, DrawBrakeOuterNeedle},
    {10240, "rpm2_face", 302, 302, 8, DrawRpmFace},
    {10496, "rpm2_hundreds_needle", 132, 21, 8, DrawRpmHundredsHand},
    {12288, "rpm2_thousands_needle", 90, 20, 8, DrawRpmThousandsHand},
    {12544, "rpm1_face", 302, 302, 8, DrawRpmFace},
    {12800, "rpm1_hundreds_needle", 132, 21, 8, DrawRpmHundredsHand},
    {13056, "rpm1_thousands_needle", 90, 20, 8, DrawRpmThousandsHand},
    {9728, "suction_face", 151, 151, 8, DrawSuctionFace},
    {9984, "suction_needle", 45, 10, 8, DrawSuctionNeedle},
    {16384, "switch_face", 92, 94, 8, DrawBombButton},
    {16448, "switchb_face", 267, 1023, 8, DrawLeftStrip},
    {16453, "switchb_ap_down", 78, 78, 8, DrawApDown},
    {16454, "switchb_ap_up", 78, 78, 8, DrawApUp},
    {16512, "switchbb_face", 267, 1023, 8, DrawRightStrip},
    {16517, "switchbb_knob", 78, 78, 24, DrawAngleKnob},
    {16640, "sight_frame", 384, 512, 8, DrawSightFrame},
    {16896, "sight_second_mark", 48, 45, 8, DrawSecondMark},
    {16897, "sight_second_mark_field", 384, 512, 8, DrawSightField},
    {17152, "sight_impact_mark", 48, 45, 8, DrawImpactMark},
    {17153, "sight_impact_mark_field", 384, 512, 8, DrawSightField},
    {17664, "feather1_face", 100, 100, 8, DrawFeatherPlate},
    {17665, "feather1_lamp_off", 18, 18, 8, DrawLampUnlit},
    {17666, "feather1_lamp_on", 18, 18, 8, DrawLampLit},
    {17920, "feather2_face", 100, 100, 8, DrawFeatherPlate},
    {17921, "feather2_lamp_off", 18, 18, 8, DrawLampUnlit},
    {17922, "feather2_lamp_on", 18, 18, 8, DrawLampLit},
};

}  // namespace

bool DrawKestrin(const std::string& out_dir, std::string* err) {
    std::vector<bool> done(std::size(kKestrin), false);
    for (size_t i = 0; i < std::size(kKestrin); ++i) {
        if (done[i]) continue;
        const BitmapSpec& b = kKestrin[i];
        Picture p(b.width, b.height, b.bpp);
        b.draw(p);
        for (size_t j = i; j < std::size(kKestrin); ++j) {
            const BitmapSpec& o = kKestrin[j];
            if (o.draw != b.draw) continue;
            if (o.width != b.width || o.height != b.height || o.bpp != b.bpp) {
                *err = std::string("bitmap ") + o.file + " shares its picture with " + b.file + " but not its size";
                return false;
            }
            if (!p.Write(out_dir + "/" + o.file + ".bmp", err)) return false;
            done[j] = true;
        }
    }
    return true;
}

}  // namespace artgen
