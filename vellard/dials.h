// Vellard.gau's data sheet: the suction needle's calibration table and
// geometry, one source for the gauge records and for the art generator,
// which draws the needle picture along its axis and a scale mark under
// every point the needle can reach.
#pragma once

#include <array>

#include "gauge_interface.h"

namespace vellard {

// The needle's pivot on the face, its hub in the needle picture, and the
// tip it points along.
constexpr PIXPOINT needle_position = {103, 104};
constexpr PIXPOINT needle_pivot_offset = {40, 10};
constexpr PIXPOINT needle_axis_point = {112, 10};

// The value routine clamps to 0..4.2, so the last entry only sets the slope
// beyond 4: the face prints its 10 elsewhere, at the lower right.
constexpr std::array<NONLINEARITY, 4> suction_table = {{
    {.point = {71, 165}, .value = 0, .degrees = 0},
    {.point = {34, 105}, .value = 2, .degrees = 0},
    {.point = {63, 48}, .value = 4, .degrees = 0},
    {.point = {137, 64}, .value = 10, .degrees = 0},
}};

// The highest reading the value routine passes.
constexpr double suction_top = 4.2;

}  // namespace vellard
