// The clickable areas of a running panel in panel pixels, for front ends that
// show them (an overlay in the window or the page) and that forgive a touch
// that lands a little beside one.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "draw/bitmap.h"

namespace panel {

class Dictionary;
class PanelRun;

// One child mouse area of a placed gauge: the areas a click acts on. A
// gauge's parent area is left out, since it only sets the cursor and help
// over the rest of the gauge.
struct MouseSpot {
    size_t gauge = 0;     // index in PanelRun::gauges()
    int area = 0;         // index in the gauge's mouse list, from 1
    Rect box;             // panel pixels: exactly those whose click reaches the area
    int32_t cursor = -1;  // MOUSERECT.cursor; see panel/cursors.h
    std::string gauge_name;
    std::string help;     // the area's help text, or its parent's; empty: none
};

// The spots of every placed gauge, in drawing order (a later one lies on
// top), each box clipped to the panel; spots wholly off it are left out.
// Rebuilt after the run is placed anew (a layout reload); areas do not move
// between updates.
std::vector<MouseSpot> MouseMap(const PanelRun& run, const Dictionary& dict);

// Where a touch at panel point (x, y) should click: a spot holding the point
// first (the topmost), else the spot whose box comes nearest, when within
// radius pixels. *at is then the point inside that box nearest to (x, y).
// -1 when no spot is near enough.
int SpotNear(const std::vector<MouseSpot>& spots, double x, double y, double radius, int* at_x, int* at_y);

}  // namespace panel
