// The bitmaps of Kestrin.gau: file names, sizes and depths as its resource
// script and gauges expect them, and the pictures drawn so far.
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <vector>

#include "art.h"
#include "dials.h"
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

struct BitmapSpec {
    int id;
    const char* file;  // as named in kestrin.rc
    int width, height, bpp;
    void (*draw)(Picture&);  // null: a card of the picture it stands for
    // The picture's name on its card. Ids that show one picture share it,
    // so their cards come out byte for byte the same.
    const char* picture;
};

const BitmapSpec kKestrin[] = {
    {4096, "airspeed_face", 156, 156, 8, DrawAirspeedFace, nullptr},
    {4352, "airspeed_needle", 86, 15, 8, DrawAirspeedNeedle, nullptr},
    {5120, "fuel1_face", 156, 196, 8, nullptr, "FUEL INNER"},
    {5376, "fuel1_stbd_needle", 22, 5, 24, nullptr, "fuel needle"},
    {5456, "fuel1_port_needle", 22, 5, 24, nullptr, "fuel needle"},
    {5472, "fuel2_face", 156, 196, 8, nullptr, "FUEL OUTER"},
    {5488, "fuel2_stbd_needle", 22, 5, 24, nullptr, "fuel needle"},
    {5504, "fuel2_port_needle", 22, 5, 24, nullptr, "fuel needle"},
    {5632, "fuel3_face", 156, 196, 8, nullptr, "FUEL CENTRE"},
    {5648, "fuel3_stbd_needle", 22, 5, 24, nullptr, "fuel needle"},
    {5664, "fuel3_port_needle", 22, 5, 24, nullptr, "fuel needle"},
    {6144, "oiltemp1_face", 156, 156, 8, nullptr, "OIL TEMP"},
    {6400, "oiltemp1_needle", 59, 9, 8, nullptr, "temp needle"},
    {6480, "oiltemp2_face", 156, 156, 8, nullptr, "OIL TEMP"},
    {6496, "oiltemp2_needle", 59, 9, 8, nullptr, "temp needle"},
    {6512, "oilpres1_face", 35, 67, 8, nullptr, "OIL"},
    {6517, "oilpres1_mark", 5, 1, 8, nullptr, "oil mark"},
    {6528, "oilpres2_face", 35, 67, 8, nullptr, "OIL"},
    {6533, "oilpres2_mark", 5, 1, 8, nullptr, "oil mark"},
    {8192, "radtemp1_face", 156, 156, 8, nullptr, "RAD TEMP"},
    {8448, "radtemp1_needle", 59, 9, 8, nullptr, "temp needle"},
    {8528, "radtemp2_face", 156, 156, 8, nullptr, "RAD TEMP"},
    {8544, "radtemp2_needle", 59, 9, 8, nullptr, "temp needle"},
    {8560, "boost1_face", 151, 151, 8, nullptr, "BOOST"},
    {8565, "boost1_needle", 59, 9, 8, nullptr, "boost needle"},
    {8576, "boost2_face", 151, 151, 8, nullptr, "BOOST"},
    {8581, "boost2_needle", 59, 9, 8, nullptr, "boost needle"},
    {8704, "brake_face", 154, 154, 8, nullptr, "BRAKES"},
    {8960, "brake_stbd_needle", 66, 20, 8, nullptr, "brake needle"},
    {9216, "brake_port_needle", 66, 20, 8, nullptr, "brake needle"},
    {9472, "brake_outer_needle", 66, 20, 8, nullptr, "outer needle"},
    {10240, "rpm2_face", 302, 302, 8, nullptr, "RPM"},
    {10496, "rpm2_hundreds_needle", 132, 21, 8, nullptr, "hundreds hand"},
    {12288, "rpm2_thousands_needle", 90, 20, 8, nullptr, "thousands hand"},
    {12544, "rpm1_face", 302, 302, 8, nullptr, "RPM"},
    {12800, "rpm1_hundreds_needle", 132, 21, 8, nullptr, "hundreds hand"},
    {13056, "rpm1_thousands_needle", 90, 20, 8, nullptr, "thousands hand"},
    {9728, "suction_face", 151, 151, 8, nullptr, "suction dial"},
    {9984, "suction_needle", 45, 10, 8, nullptr, "suction needle"},
    {16384, "switch_face", 92, 94, 8, nullptr, "bomb button"},
    {16448, "switchb_face", 267, 1023, 8, nullptr, "left strip"},
    {16453, "switchb_ap_down", 78, 78, 8, nullptr, "AP down"},
    {16454, "switchb_ap_up", 78, 78, 8, nullptr, "AP up"},
    {16512, "switchbb_face", 267, 1023, 8, nullptr, "right strip"},
    {16517, "switchbb_knob", 78, 78, 24, nullptr, "ANGLE knob"},
    {16640, "sight_frame", 384, 512, 8, DrawSightFrame, nullptr},
    {16896, "sight_second_mark", 48, 45, 8, nullptr, "second mark"},
    {16897, "sight_second_mark_field", 384, 512, 8, DrawSightField, nullptr},
    {17152, "sight_impact_mark", 48, 45, 8, nullptr, "impact mark"},
    {17153, "sight_impact_mark_field", 384, 512, 8, DrawSightField, nullptr},
    {17664, "feather1_face", 100, 100, 8, nullptr, "feather plate"},
    {17665, "feather1_lamp_off", 18, 18, 8, nullptr, "lamp unlit"},
    {17666, "feather1_lamp_on", 18, 18, 8, nullptr, "lamp lit"},
    {17920, "feather2_face", 100, 100, 8, nullptr, "feather plate"},
    {17921, "feather2_lamp_off", 18, 18, 8, nullptr, "lamp unlit"},
    {17922, "feather2_lamp_on", 18, 18, 8, nullptr, "lamp lit"},
};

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

void ClearBox(Picture& p, int x, int y, int w, int h) {
    cairo_t* cr = p.cr();
    cairo_save(cr);
    cairo_set_operator(cr, CAIRO_OPERATOR_CLEAR);
    cairo_rectangle(cr, x, y, w, h);
    cairo_fill(cr);
    cairo_restore(cr);
}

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

void DrawSightFrame(Picture& p) {
    cairo_t* cr = p.cr();
    FillPixels(cr, 169, 0, 206, 25, 2, 2, 2);
    FillPixels(cr, 169, 483, 206, 511, 2, 2, 2);
}

void DrawSightField(Picture& p) {
    cairo_t* cr = p.cr();
    FillPixels(cr, 0, 0, 383, 511, 1, 1, 1);
    FillPixels(cr, 143, 0, 232, 39, 2, 2, 2);
    FillPixels(cr, 143, 472, 232, 511, 2, 2, 2);
    FillPixels(cr, 187, 40, 188, 471, 255, 221, 0);
}

bool DrawKestrin(const std::string& out_dir, std::string* err) {
    for (const BitmapSpec& b : kKestrin) {
        Picture p(b.width, b.height, b.bpp);
        if (b.draw)
            b.draw(p);
        else
            DrawCard(p, b.picture);
        if (!p.Write(out_dir + "/" + b.file + ".bmp", err)) return false;
    }
    return true;
}

}  // namespace artgen
