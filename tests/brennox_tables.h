// Brennox.gau as its gauges are published: the families' faces, layouts,
// help ids, failures and calibration tables, and each gauge's engine pair.
// Tests compare the built module against these.
#pragma once

#include <span>

#include "kestrin_panel.h"  // CalEntry and the direction helpers

namespace brennox_tables {

// Each entry pairs the face point the needle aims at with a raw value. Where neighbouring entries
// share a point, the needle holds still between their values, so 0 to 683 and 5120 to 5121 are
// stops: 341.5 still aims at 42, 151.
constexpr CalEntry kManifold[] = {{42, 151, 0},    {42, 151, 683},  {120, 37, 2048},
                                  {168, 201, 4096}, {60, 183, 5120}, {60, 183, 5121}};
// No point repeats, so there are no stops: the needle moves over the whole range, and 2250 aims at
// 122, 30.
constexpr CalEntry kTacho[] = {{100, 210, 0}, {122, 30, 2250}, {157, 206, 4500}};
// Only the top point repeats, so there is a single stop from 32768 on.
constexpr CalEntry kOilPressure[] = {{69, 193, 0},      {34, 93, 8192},     {122, 38, 16384},
                                     {212, 88, 24576}, {187, 187, 32768}, {187, 187, 32769}};
// The points repeat at both ends, so there are stops at 581 to 582 and at 762 to 763.
constexpr CalEntry kCoolant[] = {{68, 191, 581}, {68, 191, 582}, {123, 37, 672}, {187, 187, 762}, {187, 187, 763}};
// This is the twin dial's right scale, its values rising. It shares its raw values with the left
// table, so one reading such as 5851 lands on both sides.
constexpr CalEntry kOilTempRight[] = {{173, 175, -5852}, {173, 175, -5851}, {152, 152, 0},     {147, 119, 5851},
                                      {162, 84, 11702},  {189, 62, 16348},  {189, 62, 16349}};
// This mirrors the right scale, listed from the highest value down, with its ends held by repeated
// points in the same way.
constexpr CalEntry kOilTempLeft[] = {{71, 57, 16349},   {71, 57, 16348}, {97, 86, 11702},  {107, 123, 5851},
                                     {98, 156, 0},      {81, 184, -5851}, {81, 184, -5852}};
constexpr CalEntry kChtRight[] = {{188, 188, 491}, {188, 188, 492}, {159, 161, 642}, {149, 124, 852},
                                  {160, 87, 1002}, {173, 71, 1122}, {173, 71, 1123}};
// For a raw 852, the needle aims at 112, 128 on this left scale and at 149, 124 on the right.
constexpr CalEntry kChtLeft[] = {{92, 75, 1123},  {92, 75, 1122},  {104, 90, 1002}, {112, 128, 852},
                                 {102, 163, 642}, {75, 192, 492}, {75, 192, 491}};

struct Point {
    int x, y;
};

struct Family {
    int face, face_flags;
    // A nonzero bezel gives the placed gauge a fourth element; otherwise it has three.
    int bezel;  // 0: none
    int help_id;
    int key20_action;
    // The odd-engine needle turns about odd_pivot along odd_table, and the even one about
    // even_pivot along even_table. Round faces use the centre and one table for both.
    Point odd_pivot, even_pivot, pivot_offset;
    std::span<const CalEntry> odd_table, even_table;
};

// The pivots sit at the centre of the round faces, and on the twin-scale faces at the left for the
// odd scale and the right for the even one.
constexpr Point kCentre = {126, 126}, kLeft = {40, 126}, kRight = {211, 126};
constexpr Family kManifoldFamily = {4096, 0x1, 0, 43846, 0, kCentre, kCentre, {32, 6}, kManifold, kManifold};
constexpr Family kTachoFamily = {4864, 0x1, 0, 43880, 0, kCentre, kCentre, {32, 6}, kTacho, kTacho};
constexpr Family kOilPressureFamily = {4352, 0x1, 0, 43854, 0, kCentre, kCentre, {32, 6}, kOilPressure, kOilPressure};
constexpr Family kOilTempFamily = {4608, 0x1, 4611, 43855, 0, kLeft, kRight, {3, 3}, kOilTempLeft, kOilTempRight};
constexpr Family kChtFamily = {5120, 0x5, 5123, 43797, 2, kLeft, kRight, {3, 3}, kChtLeft, kChtRight};
constexpr Family kCoolantFamily = {5376, 0x1, 0, 0, 0, kCentre, kCentre, {32, 6}, kCoolant, kCoolant};

// The tokens are the ids of the variables the needles read. On a shared pivot, the odd needle,
// drawn second, covers the even one.
struct Gauge {
    const char* name;
    const Family* family;
    int even_needle, even_token;  // drawn first
    int odd_needle, odd_token;    // drawn second
};

// In Linkage order.
constexpr Gauge kGauges[] = {
    {"Manifold Pressure 1&2", &kManifoldFamily, 4102, 430, 4099, 391},
    {"Manifold Pressure 3&4", &kManifoldFamily, 4108, 508, 4105, 469},
    {"Tachometer 1&2", &kTachoFamily, 4870, 429, 4867, 390},
    {"Tachometer 3&4", &kTachoFamily, 4876, 507, 4873, 468},
    {"Oil Pressure 1&2", &kOilPressureFamily, 4358, 457, 4355, 418},
    {"Oil Pressure 3&4", &kOilPressureFamily, 4364, 535, 4361, 496},
    {"Oil Temperature 1&2", &kOilTempFamily, 4617, 182, 4614, 147},
    {"Oil Temperature 3&4", &kOilTempFamily, 4623, 252, 4620, 217},
    {"Cyl Head Temperature 1&2", &kChtFamily, 5129, 454, 5126, 415},
    {"Cyl Head Temperature 3&4", &kChtFamily, 5135, 532, 5132, 493},
    {"Radiator Coolant Temperature 1&2", &kCoolantFamily, 5382, 456, 5379, 417},
    {"Radiator Coolant Temperature 3&4", &kCoolantFamily, 5388, 534, 5385, 495},
};

}  // namespace brennox_tables
