// Brennox.gau's needles as data sheets, their calibration tables and
// pivots: one source for the gauge records and for the art generator, which
// puts a scale mark at every table point, so that the faces and the needles
// cannot part company.
#pragma once

#include <array>
#include <cstddef>

#include "gauge_interface.h"

namespace brennox {

// ------------------------------------------------------------------ layouts

// Where a dial's two needles turn. The needle of engine 1 or 3 is the odd
// needle, that of engine 2 or 4 the even one.
struct Layout {
    PIXPOINT odd_pivot;     // on the face
    PIXPOINT even_pivot;    // on the face
    PIXPOINT pivot_offset;  // in either needle picture
};

// Both needles turn about the dial's centre and sweep one scale.
constexpr Layout circular_dial = {
    .odd_pivot = {126, 126},
    .even_pivot = {126, 126},
    .pivot_offset = {32, 6},  // the hub of a 126 x 13 numbered needle
};

// The odd needle turns at the left edge over the left scale, the even one at
// the right edge over the right scale; a front bezel covers both pivots.
constexpr Layout twin_scale_dial = {
    .odd_pivot = {40, 126},
    .even_pivot = {211, 126},
    .pivot_offset = {3, 3},  // in a 78 x 7 plain needle
};

// ------------------------------------------------------------------- tables

template <size_t Entries>
using Table = std::array<NONLINEARITY, Entries>;

// Raw manifold pressure. The needle rests at a stop below 683 and another
// from 5120 up; between them it turns clockwise through straight up.
constexpr Table<6> manifold_table = {{
    {.point = {42, 151}, .value = 0, .degrees = 0},
    {.point = {42, 151}, .value = 683, .degrees = 0},
    {.point = {120, 37}, .value = 2048, .degrees = 0},
    {.point = {168, 201}, .value = 4096, .degrees = 0},
    {.point = {60, 183}, .value = 5120, .degrees = 0},
    {.point = {60, 183}, .value = 5121, .degrees = 0},
}};

// Engine speed in rpm, no stops.
constexpr Table<3> tacho_table = {{
    {.point = {100, 210}, .value = 0, .degrees = 0},
    {.point = {122, 30}, .value = 2250, .degrees = 0},
    {.point = {157, 206}, .value = 4500, .degrees = 0},
}};

// Raw oil pressure, with a stop at the top.
constexpr Table<6> oilpres_table = {{
    {.point = {69, 193}, .value = 0, .degrees = 0},
    {.point = {34, 93}, .value = 8192, .degrees = 0},
    {.point = {122, 38}, .value = 16384, .degrees = 0},
    {.point = {212, 88}, .value = 24576, .degrees = 0},
    {.point = {187, 187}, .value = 32768, .degrees = 0},
    {.point = {187, 187}, .value = 32769, .degrees = 0},
}};

// Raw coolant temperature, with a stop at each end.
constexpr Table<5> coolant_table = {{
    {.point = {68, 191}, .value = 581, .degrees = 0},
    {.point = {68, 191}, .value = 582, .degrees = 0},
    {.point = {123, 37}, .value = 672, .degrees = 0},
    {.point = {187, 187}, .value = 762, .degrees = 0},
    {.point = {187, 187}, .value = 763, .degrees = 0},
}};

// Raw oil temperature on the two side scales. The left needle turns
// anticlockwise as the reading rises, so its table runs from the highest
// value down.
constexpr Table<7> oiltemp_left_table = {{
    {.point = {71, 57}, .value = 16349, .degrees = 0},
    {.point = {71, 57}, .value = 16348, .degrees = 0},
    {.point = {97, 86}, .value = 11702, .degrees = 0},
    {.point = {107, 123}, .value = 5851, .degrees = 0},
    {.point = {98, 156}, .value = 0, .degrees = 0},
    {.point = {81, 184}, .value = -5851, .degrees = 0},
    {.point = {81, 184}, .value = -5852, .degrees = 0},
}};
constexpr Table<7> oiltemp_right_table = {{
    {.point = {173, 175}, .value = -5852, .degrees = 0},
    {.point = {173, 175}, .value = -5851, .degrees = 0},
    {.point = {152, 152}, .value = 0, .degrees = 0},
    {.point = {147, 119}, .value = 5851, .degrees = 0},
    {.point = {162, 84}, .value = 11702, .degrees = 0},
    {.point = {189, 62}, .value = 16348, .degrees = 0},
    {.point = {189, 62}, .value = 16349, .degrees = 0},
}};

// Cylinder-head temperature on the two side scales, in the same two orders.
constexpr Table<7> cht_left_table = {{
    {.point = {92, 75}, .value = 1123, .degrees = 0},
    {.point = {92, 75}, .value = 1122, .degrees = 0},
    {.point = {104, 90}, .value = 1002, .degrees = 0},
    {.point = {112, 128}, .value = 852, .degrees = 0},
    {.point = {102, 163}, .value = 642, .degrees = 0},
    {.point = {75, 192}, .value = 492, .degrees = 0},
    {.point = {75, 192}, .value = 491, .degrees = 0},
}};
constexpr Table<7> cht_right_table = {{
    {.point = {188, 188}, .value = 491, .degrees = 0},
    {.point = {188, 188}, .value = 492, .degrees = 0},
    {.point = {159, 161}, .value = 642, .degrees = 0},
    {.point = {149, 124}, .value = 852, .degrees = 0},
    {.point = {160, 87}, .value = 1002, .degrees = 0},
    {.point = {173, 71}, .value = 1122, .degrees = 0},
    {.point = {173, 71}, .value = 1123, .degrees = 0},
}};

}  // namespace brennox
