// Turned needle pictures: a picture made ready once (framed in a see-through
// border, the outline of its visible texels worked out) and then drawn
// turned by any angle, bilinear-filtered and composited over the canvas. The
// sampling and rounding rules are written in raster.h.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "draw/bitmap.h"

namespace panel {

// A needle picture ready to be drawn turned.
struct NeedleImage {
    // Transparent texels framing the picture on every side: every filter tap
    // of a pixel the outline lets through lies inside the framed picture, so
    // the inner loop tests no bounds.
    static constexpr int kBorder = 3;
    // Longest side taken: coordinates stay well inside the fixed-point range.
    static constexpr int kMaxSide = 16384;

    struct Point {
        double x, y;  // picture coordinates: texel (i, j) covers [i, i+1) x [j, j+1)
    };

    int width = 0, height = 0;  // of the picture
    Bitmap framed;              // the picture, kBorder see-through texels around it
    // Convex outline, in order, of every point whose bilinear sample can touch
    // a texel that is not see-through: each such texel's square grown by half
    // a texel on every side. Empty when the picture has no such texel.
    std::vector<Point> outline;

    // Frames the picture and finds its outline; false, with the reason, for a
    // picture larger than kMaxSide on a side.
    bool Prepare(const Bitmap& picture, std::string* err);
    // The picture's texel (0, 0) within the framed copy.
    const uint8_t* origin() const { return framed.at(kBorder, kBorder); }
};

// Where and how far a needle is turned: its picture's pixel (pivot_x,
// pivot_y) lands on canvas pixel (x, y), turned clockwise by angle degrees
// about those pixels' centres.
struct NeedlePose {
    int pivot_x = 0, pivot_y = 0;
    int x = 0, y = 0;
    double angle = 0;
};

// Canvas pixels the needle may change within the clip: the bounding box of
// its turned outline. Empty when nothing would be drawn.
Rect NeedleBox(const NeedleImage& needle, const NeedlePose& pose, const Rect& clip);

// Draws the needle turned, source over, within the clip. Draws nothing for an
// angle that is not finite, or a pivot or position more than kMaxReach pixels
// from the origin.
void DrawNeedle(Bitmap& dst, const Rect& clip, const NeedleImage& needle, const NeedlePose& pose);

// The two inner loops DrawNeedle may be built with, both compiled where the
// target has them so that tests can hold them to the same pixels: plain C++,
// and (x86-64, unless the build sets PANEL_NEEDLE_PLAIN) SSE2 filtering four
// pixels per step.
void DrawNeedlePlain(Bitmap& dst, const Rect& clip, const NeedleImage& needle, const NeedlePose& pose);
#if defined(__x86_64__) && !defined(PANEL_NEEDLE_PLAIN)
#define PANEL_NEEDLE_SSE2 1
void DrawNeedleSse2(Bitmap& dst, const Rect& clip, const NeedleImage& needle, const NeedlePose& pose);
#endif

// Which inner loop DrawNeedle uses in this build: "sse2" or "plain".
const char* NeedleLoopName();

// Positions and pivots farther than this from the origin draw nothing, so
// that the 64-bit fixed-point coordinates of any pixel stay far from
// overflow; gauges span at most kMaxCanvasSide pixels (host_limits.h).
constexpr int kMaxReach = 1 << 24;

}  // namespace panel
