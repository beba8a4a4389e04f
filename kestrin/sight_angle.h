// The two values the angle selector ("Switchbb") hands to the bomb sight
// ("Sight"), and the earth they both measure on. The values live in
// switches.cpp; the selector is their only writer.
#pragma once

#include <cstdint>

#include "conventions.h"

namespace kestrin {

// Both gauges take the earth for a sphere of this radius, in metres.
inline constexpr FLOAT64 earth_radius = 6400000.0;

// Degrees below the horizontal of the centre line of the sight's view: 20,
// 30, 40, 50, 60 or 70 (the dial's mark "90"); 20 when the module loads.
extern uint32_t angle_setting;

// Metres along the ground to where the lower edge of the sight's view meets
// it; 0.0 until the selector's gauge callback first runs.
extern FLOAT64 edge_distance;

}  // namespace kestrin
