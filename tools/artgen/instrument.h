// Instrument drawing primitives shared by every dial of the three modules:
// mounting plates and bezels with screw heads, matt black faces, tick marks,
// numerals and legends placed by direction from a pivot, needles that point
// right with their hub on a given pixel, and lamps.
//
// Geometry: pictures are in pixels, y downwards. A pixel (x, y) has its
// centre at (x + 0.5, y + 0.5); Centre(x, y) gives it. A direction is in
// screen degrees clockwise from straight up, as the host turns needles, so
// Towards(pivot, point) is the direction a needle must show to point at a
// calibration point, and a mark drawn along that direction through the
// point sits under it.
//
// A dial in a few lines (see kestrin_art.cpp for every Kestrin picture):
//
//   const DialScale s(Centre(75, 75), {{74, 13, 0}, {137, 75, 8}, ...});
//   FullPlate(p, 6);                        // shaded square plate
//   CornerScrews(p, 9.5, 5);
//   RoundBezel(p, s.pivot(), 75, 70.5);
//   RoundFace(p, s.pivot(), 70.5);
//   for (double v = 0; v <= 24; v += 2) Tick(p, s.pivot(), s.Direction(v), 57, 65, 1.6);
//   TextAt(p, "8", s.pivot(), s.Direction(8), 42, 12);
//   ...
//   NeedleStyle n{.pivot_x = 39, .pivot_y = 4, .tip = 19.5};
//   Needle(p, n);                            // in the needle's own picture
//
// Colours never reach pure black: the darkest ink here is a near-black, and
// the writer lifts anything that still comes out (0, 0, 0). Pure black is
// left only where nothing is drawn (see-through).
#pragma once

#include <string>
#include <vector>

#include "picture.h"

namespace artgen {

struct Colour {
    double r, g, b;
};

// The house palette: matt black faces, cream and white markings, dark metal.
namespace ink {
constexpr Colour kFace{0.045, 0.045, 0.05};      // matt black dial face
constexpr Colour kWhite{0.95, 0.95, 0.92};       // main markings
constexpr Colour kCream{0.93, 0.88, 0.74};       // legends
constexpr Colour kMetalDark{0.13, 0.13, 0.145};  // bezel, plates
constexpr Colour kMetal{0.30, 0.30, 0.32};
constexpr Colour kMetalLight{0.58, 0.58, 0.60};
constexpr Colour kRed{0.80, 0.10, 0.08};
constexpr Colour kOrange{1.0, 0.55, 0.08};
constexpr Colour kYellow{1.0, 0.87, 0.0};
}  // namespace ink

struct Pt {
    double x, y;
};

constexpr double kPi = 3.14159265358979323846;

// Centre of pixel (x, y): where a pivot or calibration point lies.
constexpr Pt Centre(int x, int y) { return {x + 0.5, y + 0.5}; }
// Screen direction from a to b, 0 to 360.
double Towards(Pt a, Pt b);
double Distance(Pt a, Pt b);
// The point r pixels from c in screen direction dir.
Pt Polar(Pt c, double dir, double r);

void SetColour(cairo_t* cr, Colour c);

// A needle's scale as the host maps it: entries in table order, each one's
// direction from the pivot towards its point lying clockwise of the one
// before by less than a turn, the turn linear in the value between entries
// and held at the ends. Lets a face put minor marks between table points
// exactly where the needle will stand.
struct ScaleEntry {
    int x, y;  // point, in the picture's pixels
    double value;
};
class DialScale {
public:
    DialScale(Pt pivot, std::vector<ScaleEntry> entries);
    Pt pivot() const { return pivot_; }
    const std::vector<ScaleEntry>& entries() const { return entries_; }
    // Centre of entry i's point.
    Pt PointOf(size_t i) const { return Centre(entries_[i].x, entries_[i].y); }
    // Screen direction of the needle at a value.
    double Direction(double value) const;

private:
    bool value_is_below(double value) const;
    Pt pivot_;
    std::vector<ScaleEntry> entries_;
    std::vector<double> turns_;
    double first_ = 0;
};

// --- plates and bezels -------------------------------------------------

// A dark metal mounting plate over the box (x, y, w, h) with rounded
// corners of radius `corner` (what lies outside stays see-through), lit
// from the top left.
void Plate(Picture& p, double x, double y, double w, double h, double corner,
           Colour base = ink::kMetalDark);
// The whole picture as a plate.
void FullPlate(Picture& p, double corner = 0, Colour base = ink::kMetalDark);
// A slotted screw head of radius r; the slot at `slot_dir` degrees.
void Screw(Picture& p, Pt c, double r = 5.0, double slot_dir = 60);
// A screw head in each corner, `inset` pixels from both edges.
void CornerScrews(Picture& p, double inset, double r = 5.0);
// A round bezel: a metal ring from radius r_inner to r_outer, light at the
// top left and dark at the bottom right, with a thin dark lip inside.
void RoundBezel(Picture& p, Pt c, double r_outer, double r_inner);
// A matt black round face of radius r with a faint sheen towards the top.
void RoundFace(Picture& p, Pt c, double r);
// Leaves everything outside the circle see-through.
void ClearOutsideCircle(Picture& p, Pt c, double r);
// Leaves the box see-through.
void ClearRect(Picture& p, double x, double y, double w, double h);

// --- marks -------------------------------------------------------------

// A tick along direction `dir` from centre c, from radius r_in to r_out.
void Tick(Picture& p, Pt c, double dir, double r_in, double r_out, double width,
          Colour colour = ink::kWhite);
// A tick through the point `at` along the line from c: it reaches `in`
// pixels towards c and `out` pixels beyond, so a calibration point lies on
// the mark whatever its distance from the pivot.
void TickThrough(Picture& p, Pt c, Pt at, double in, double out, double width,
                 Colour colour = ink::kWhite);
// A dot of radius r.
void Dot(Picture& p, Pt at, double r, Colour colour = ink::kWhite);
// An arc of radius r from direction a0 clockwise to a1.
void Arc(Picture& p, Pt c, double r, double a0, double a1, double width,
         Colour colour = ink::kWhite);

// Fonts: the numerals' and legends' faces.
constexpr const char* kBold = "DejaVuSans-Bold.ttf";
constexpr const char* kCondensedBold = "DejaVuSansCondensed-Bold.ttf";
constexpr const char* kCondensed = "DejaVuSansCondensed.ttf";

// Upright text centred on `at` (by its ink box).
void Text(Picture& p, const std::string& text, Pt at, double size,
          Colour colour = ink::kWhite, const char* font = kBold);
// Upright text centred r pixels from c in direction dir.
void TextAt(Picture& p, const std::string& text, Pt c, double dir, double r, double size,
            Colour colour = ink::kWhite, const char* font = kBold);

// --- needles -----------------------------------------------------------

// A needle pointing right, its hub centred on pixel (pivot_x, pivot_y) of
// the needle picture: a tapered pointer from the hub to `tip` pixels right
// of the pivot centre, a tail `tail` pixels to the left ending in a
// counterweight, and a hub cap over the pivot. Widths are full widths.
struct NeedleStyle {
    int pivot_x = 0, pivot_y = 0;
    double tip = 10;              // pointer length, pixels right of the pivot centre
    double root_width = 4.0;      // pointer width at the hub
    double tip_width = 1.6;       // width just before the point
    double belly_width = 0;       // a sword blade: widest here; 0: straight taper
    double belly_at = 0.6;        // where the blade is widest, fraction of `tip`
    double tail = 0;              // tail length left of the pivot centre; 0: none
    double tail_width = 3.0;
    double counterweight = 0;     // radius of a counterweight whose far edge is the tail's end; 0: none
    double hub = 3.0;             // hub cap radius; 0: none
    Colour pointer = ink::kWhite;
    Colour tail_colour = {0.22, 0.22, 0.24};
    Colour hub_colour = {0.55, 0.55, 0.57};
};
void Needle(Picture& p, const NeedleStyle& s);

// --- lamps -------------------------------------------------------------

// A round lamp lens of radius r in a dark metal rim: a dull glass when
// unlit, a glowing one with a highlight when lit.
void Lamp(Picture& p, Pt c, double r, Colour lit_colour, bool lit);

}  // namespace artgen
