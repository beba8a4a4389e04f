// Drawing helpers for the dials of Brennox.gau and Vellard.gau: the period
// palette, faces, bezels, screw heads, scales laid through calibration
// points, and needles. Angles are screen degrees clockwise from straight
// up; a pixel (x, y) is the cairo square from (x, y) to (x + 1, y + 1), so
// a point given in pixels is drawn at its centre.
#pragma once

#include <cairo.h>

#include <string>
#include <vector>

#include "picture.h"

namespace artgen::dial {

struct Colour {
    double r, g, b;
};

// Matt black face, cream markings, dark metal.
inline constexpr Colour kFace = {0.075, 0.075, 0.08};
inline constexpr Colour kMarking = {0.93, 0.91, 0.84};
inline constexpr Colour kNeedle = {0.96, 0.96, 0.93};
inline constexpr Colour kRed = {0.78, 0.16, 0.12};
inline constexpr Colour kMetalLight = {0.42, 0.42, 0.44};
inline constexpr Colour kMetalDark = {0.13, 0.13, 0.14};

void Use(cairo_t* cr, Colour c);

// The centre of pixel (x, y).
struct Point {
    double x, y;
};
inline Point Centre(int x, int y) { return {x + 0.5, y + 0.5}; }

// The point at distance r from c in direction `degrees`.
Point Along(Point c, double degrees, double r);

// Direction and distance of pixel (x, y)'s centre seen from c.
double DirectionOf(Point c, Point p);
double DistanceOf(Point c, Point p);

// A round face of radius r about c, lit faintly from the upper left.
void RoundFace(cairo_t* cr, Point c, double r);

// A metal ring from radius inner to outer about c, shaded as if lit from the
// upper left, with a dark lip on the inside.
void RingBezel(cairo_t* cr, Point c, double inner, double outer);

// A square metal plate over the box (x, y, w, h) with rounded corners,
// shaded as if lit from the upper left; windows are cut out afterwards.
void PlateBezel(cairo_t* cr, double x, double y, double w, double h, double corner);

// Adds a rounded rectangle to the path.
void RoundedRect(cairo_t* cr, double x, double y, double w, double h, double corner);

// A slotted screw head of radius r at c, its slot at `slot_degrees`.
void Screw(cairo_t* cr, Point c, double r, double slot_degrees);

// A radial tick about c in direction a from radius r0 to r1, width w.
void Tick(cairo_t* cr, Point c, double a, double r0, double r1, double w);

// Text centred on p, in DejaVu Sans (Bold when bold).
void Label(Picture& p, const std::string& text, Point at, double size, bool bold = false);

// A scale laid through calibration points: the points' directions and
// distances from the pivot, in the order of the sweep (clockwise or not),
// give a curve along which ticks and numerals are spread.
struct ScalePoint {
    double direction, radius;
};
class Scale {
public:
    // `points` in sweep order; `clockwise` whether the sweep runs clockwise.
    Scale(Point pivot, std::vector<ScalePoint> points, bool clockwise);
    // The sweep in degrees from the first point to the last.
    double sweep() const { return sweep_; }
    // Direction and curve radius at fraction f (0 to 1) of the sweep.
    double DirectionAt(double f) const;
    double RadiusAt(double f) const;
    Point pivot() const { return pivot_; }

private:
    Point pivot_;
    std::vector<ScalePoint> points_;
    std::vector<double> offsets_;  // each point's turn from the first
    bool clockwise_;
    double sweep_ = 0;
};

// A dot marking a calibration point, centred on the pixel.
void PointMark(cairo_t* cr, int x, int y, double r);

// A needle picture pointing right with its hub centred on pixel (hx, hy):
// a tapered pointer reaching `tip_x` (the last pixel it covers), a hub
// circle, and a counterweight disc on a short tail to the left.
struct NeedleShape {
    int hx, hy;
    double tip_x;            // right edge of the pointer, in cairo units
    double root_half_width;  // at the hub
    double tip_half_width;
    double hub_radius;
    double tail_x;           // left end of the tail
    double weight_x, weight_radius;  // counterweight centre and size; 0 radius: none
};
void Needle(cairo_t* cr, const NeedleShape& s);

}  // namespace artgen::dial
