// The needles of Kestrin.gau as data sheets: where each turns on its gauge,
// which pixel of its picture sits on that pivot, and its calibration table.
// The gauge sources build their records from these blocks and the art
// generator draws each face's marks under these very points and each needle
// picture round this very pivot offset, so art and calibration cannot drift
// apart. Plain C++ only: no host header is needed to read it.
#pragma once

namespace kestrin::dials {

struct Point {
    int x, y;  // pixels, y downwards
};

struct Entry {
    Point point;  // gauge pixels
    double value;  // reading, in the instrument's unit
};

// One needle. `picture_origin` is where the face picture lies on the gauge
// (the fuel faces are placed at (9, 0)), so that face pixels are gauge
// pixels less that origin.
template <int N>
struct Needle {
    Point pivot;         // on the gauge
    Point pivot_offset;  // in the needle picture
    Point picture_size;  // of the needle picture
    Point picture_origin;
    Entry table[N];
    static constexpr int count = N;
};

// ------------------------------------------------------------ "Airspeed"
// Knots. 0 and 40 share the foot of the dial; the outer-ring points lie at
// the rim, 260 to 400 on the inner ring.
inline constexpr Needle<12> kAirspeed = {
    .pivot = {79, 77},
    .pivot_offset = {28, 7},
    .picture_size = {86, 15},
    .picture_origin = {0, 0},
    .table = {
        {.point = {79, 141}, .value = 0},
        {.point = {79, 141}, .value = 40},
        {.point = {37, 126}, .value = 60},
        {.point = {6, 73}, .value = 100},
        {.point = {38, 19}, .value = 140},
        {.point = {100, 12}, .value = 180},
        {.point = {143, 53}, .value = 200},
        {.point = {133, 112}, .value = 240},
        {.point = {81, 115}, .value = 260},
        {.point = {42, 68}, .value = 300},
        {.point = {98, 42}, .value = 340},
        {.point = {117, 88}, .value = 400},
    },
};

// ------------------------------------------- "oiltemp1", "oiltemp2"
// Degrees Celsius, on a dial marked 0 to 10 (tens of degrees).
inline constexpr Needle<6> kOilTemp = {
    .pivot = {78, 78},
    .pivot_offset = {19, 4},
    .picture_size = {59, 9},
    .picture_origin = {0, 0},
    .table = {
        {.point = {57, 128}, .value = 0},
        {.point = {40, 115}, .value = 20},
        {.point = {24, 78}, .value = 40},
        {.point = {57, 28}, .value = 60},
        {.point = {127, 58}, .value = 80},
        {.point = {98, 126}, .value = 100},
    },
};

// ------------------------------------------- "Radtemp1", "Radtemp2"
// Degrees Celsius, on a dial marked 2 to 14 (tens of degrees).
inline constexpr Needle<7> kRadTemp = {
    .pivot = {78, 78},
    .pivot_offset = {19, 4},
    .picture_size = {59, 9},
    .picture_origin = {0, 0},
    .table = {
        {.point = {57, 128}, .value = 20},
        {.point = {40, 115}, .value = 40},
        {.point = {28, 99}, .value = 60},
        {.point = {27, 56}, .value = 80},
        {.point = {57, 26}, .value = 100},
        {.point = {130, 57}, .value = 120},
        {.point = {98, 126}, .value = 140},
    },
};

// --------------------------------------------------- "boost1", "boost2"
// 0 at the top; the marks from -6 to 0 lie left of it, beyond the table.
inline constexpr Needle<6> kBoost = {
    .pivot = {75, 75},
    .pivot_offset = {39, 4},
    .picture_size = {59, 9},
    .picture_origin = {0, 0},
    .table = {
        {.point = {74, 13}, .value = 0},
        {.point = {137, 75}, .value = 8},
        {.point = {117, 108}, .value = 12},
        {.point = {97, 127}, .value = 16},
        {.point = {51, 126}, .value = 20},
        {.point = {30, 114}, .value = 24},
    },
};

// ------------------------------------------------------ "rpm1", "rpm2"
// Thousands hand: half a turn for 5000 rpm, pointing at digit n for n
// thousand.
inline constexpr Needle<11> kRpmThousands = {
    .pivot = {150, 150},
    .pivot_offset = {10, 10},
    .picture_size = {90, 20},
    .picture_origin = {0, 0},
    .table = {
        {.point = {150, 36}, .value = 0},
        {.point = {184, 46}, .value = 500},
        {.point = {212, 66}, .value = 1000},
        {.point = {237, 88}, .value = 1500},
        {.point = {253, 117}, .value = 2000},
        {.point = {257, 150}, .value = 2500},
        {.point = {253, 186}, .value = 3000},
        {.point = {235, 214}, .value = 3500},
        {.point = {210, 237}, .value = 4000},
        {.point = {182, 254}, .value = 4500},
        {.point = {150, 249}, .value = 5000},
    },
};

// Hundreds hand: a turn for every 1000 rpm, 0.9 of a turn to 900, then half
// a turn for each further 500 between two opposite points. Every step turns
// clockwise, so the hand turns on through more than four turns.
inline constexpr Needle<9> kRpmHundreds = {
    .pivot = {150, 150},
    .pivot_offset = {13, 10},
    .picture_size = {132, 21},
    .picture_origin = {0, 0},
    .table = {
        {.point = {150, 36}, .value = 0},
        {.point = {88, 62}, .value = 900},
        {.point = {211, 238}, .value = 1400},
        {.point = {88, 62}, .value = 1900},
        {.point = {211, 238}, .value = 2400},
        {.point = {88, 62}, .value = 2900},
        {.point = {211, 238}, .value = 3400},
        {.point = {88, 62}, .value = 3900},
        {.point = {211, 239}, .value = 4400},
    },
};

// ------------------------------------------------------------- "brake"
// Outer scale: half a turn clockwise over the top, 0 to 60.
inline constexpr Needle<2> kBrakeOuter = {
    .pivot = {76, 76},
    .pivot_offset = {6, 10},
    .picture_size = {66, 20},
    .picture_origin = {0, 0},
    .table = {
        {.point = {21, 76}, .value = 0},
        {.point = {128, 76}, .value = 60},
    },
};

// Port brake: rises clockwise up the left side, 0 to 12.
inline constexpr Needle<2> kBrakePort = {
    .pivot = {68, 90},
    .pivot_offset = {6, 9},
    .picture_size = {66, 20},
    .picture_origin = {0, 0},
    .table = {
        {.point = {59, 130}, .value = 0},
        {.point = {46, 57}, .value = 12},
    },
};

// Starboard brake: listed from 12 down, so it turns anticlockwise up the
// right side as the pressure rises, mirroring the port needle.
inline constexpr Needle<2> kBrakeStbd = {
    .pivot = {86, 90},
    .pivot_offset = {6, 9},
    .picture_size = {66, 20},
    .picture_origin = {0, 0},
    .table = {
        {.point = {104, 57}, .value = 12},
        {.point = {92, 130}, .value = 0},
    },
};

// ----------------------------------------------------------- "suction"
// Even at 30 degrees a unit: 0 lower left, 4 upper left, 10 lower right.
inline constexpr Needle<3> kSuction = {
    .pivot = {75, 75},
    .pivot_offset = {5, 4},
    .picture_size = {45, 10},
    .picture_origin = {0, 0},
    .table = {
        {.point = {46, 125}, .value = 0},
        {.point = {46, 25}, .value = 4},
        {.point = {104, 125}, .value = 10},
    },
};

// ------------------------------------------- "fuel1", "fuel2", "fuel3"
// Each needle sweeps from the lower left, clockwise over the top, to the
// lower right; the step from the third point to the fourth passes the
// dial's unlisted middle mark. "fuel2" and "fuel3" share their tables.
inline constexpr Needle<5> kFuelInnerPort = {
    .pivot = {58, 116},
    .pivot_offset = {2, 2},
    .picture_size = {22, 5},
    .picture_origin = {9, 0},
    .table = {
        {.point = {43, 142}, .value = 0},
        {.point = {17, 116}, .value = 20},
        {.point = {32, 91}, .value = 60},
        {.point = {76, 116}, .value = 100},
        {.point = {73, 142}, .value = 160},
    },
};

inline constexpr Needle<5> kFuelInnerStbd = {
    .pivot = {121, 116},
    .pivot_offset = {2, 2},
    .picture_size = {22, 5},
    .picture_origin = {9, 0},
    .table = {
        {.point = {106, 142}, .value = 0},
        {.point = {81, 116}, .value = 20},
        {.point = {94, 91}, .value = 60},
        {.point = {139, 116}, .value = 100},
        {.point = {136, 142}, .value = 160},
    },
};

inline constexpr Needle<5> kFuelOuterPort = {
    .pivot = {58, 116},
    .pivot_offset = {2, 2},
    .picture_size = {22, 5},
    .picture_origin = {9, 0},
    .table = {
        {.point = {43, 142}, .value = 0},
        {.point = {17, 116}, .value = 10},
        {.point = {32, 91}, .value = 20},
        {.point = {76, 116}, .value = 60},
        {.point = {73, 142}, .value = 80},
    },
};

inline constexpr Needle<5> kFuelOuterStbd = {
    .pivot = {121, 116},
    .pivot_offset = {2, 2},
    .picture_size = {22, 5},
    .picture_origin = {9, 0},
    .table = {
        {.point = {106, 142}, .value = 0},
        {.point = {81, 116}, .value = 10},
        {.point = {94, 91}, .value = 20},
        {.point = {139, 116}, .value = 60},
        {.point = {136, 142}, .value = 80},
    },
};

// ---------------------------------------------------------- "Switchbb"
// The angle knob's pointer, on the six tick marks labelled 20, 30, 40, 50,
// 60 and 90 (the last stored as 70).
inline constexpr Needle<6> kAngle = {
    .pivot = {170, 65},
    .pivot_offset = {39, 39},
    .picture_size = {78, 78},
    .picture_origin = {0, 0},
    .table = {
        {.point = {199, 15}, .value = 20},
        {.point = {214, 34}, .value = 30},
        {.point = {226, 53}, .value = 40},
        {.point = {226, 77}, .value = 50},
        {.point = {217, 98}, .value = 60},
        {.point = {199, 114}, .value = 70},
    },
};

}  // namespace kestrin::dials
