// The engine instruments of both engines: oil temperature, oil pressure,
// radiator temperature, boost and rpm.
//
// The two engines' gauges of a kind differ only in their names, variables and
// bitmaps, and, where a routine reads its variables itself, in the routine.
// So each kind's records are written once, as a template, and each engine's
// gauge is that template given the parts that are its own.
#include "kestrin_ids.h"
#include "kestrin.h"

namespace kestrin {
namespace {

// ----------------------------------------------------------------- routines

// The temperatures arrive in degrees Rankine and the dials read Celsius. Not
// clamped: beyond its table the host holds a needle at the table's end.
FLOAT64 rankine_to_celsius_cb(ELEMENT_HEADER* element) {
    const FLOAT64 rankine = as_needle(element)->source_var.value;
    return ((rankine - 459.67) - 32.0) / 1.8;
}

// Oil pressure from its raw value (16386 stands for 55), on a strip marked
// 0 to 150.
FLOAT64 oil_pressure(MODULE_VAR& raw) {
    lookup_var(&raw);
    const FLOAT64 p = raw.value * 55.0 / 16386.0;
    return clamp_to_range(p, 0.0, 150.0);
}

MODULE_VAR oilpres1_raw = {.id = 148};  // 0x94
MODULE_VAR oilpres2_raw = {.id = 183};  // 0xB7

// The strips' marks carry no variable of their own: each routine reads its
// engine's.
FLOAT64 oilpres1_cb(ELEMENT_HEADER*) { return oil_pressure(oilpres1_raw); }
FLOAT64 oilpres2_cb(ELEMENT_HEADER*) { return oil_pressure(oilpres2_raw); }

// Boost from its raw value, on a dial from -6 to 24.
FLOAT64 boost_cb(ELEMENT_HEADER* element) {
    const FLOAT64 raw = as_needle(element)->source_var.value;
    const FLOAT64 b = raw / 1024.0 * 0.8265 - 6.565;
    return clamp_to_range(b, -6.0, 24.0);
}

// Engine speed in rpm: the raw speed divided by 65535 / scale factor. A scale
// factor of 0 makes the divisor infinite and the reading 0; nothing traps.
FLOAT64 engine_speed(MODULE_VAR& speed, MODULE_VAR& scale) {
    lookup_var(&speed);
    lookup_var(&scale);
    const FLOAT64 q = 65535.0 / scale.value;
    const FLOAT64 r = speed.value / q;
    return clamp_above_zero(r, 5000.0);
}

MODULE_VAR rpm1_speed = {.id = 135};  // 0x87
MODULE_VAR rpm1_scale = {.id = 154};  // 0x9A, 65535 stands for 1
MODULE_VAR rpm2_speed = {.id = 170};  // 0xAA
MODULE_VAR rpm2_scale = {.id = 189};  // 0xBD, 65535 stands for 1

// Both hands of a tachometer call their routine on every update and each
// call reads both variables afresh, so the hands always agree.
FLOAT64 rpm1_cb(ELEMENT_HEADER*) { return engine_speed(rpm1_speed, rpm1_scale); }
FLOAT64 rpm2_cb(ELEMENT_HEADER*) { return engine_speed(rpm2_speed, rpm2_scale); }

// ------------------------------------------------- what the gauges share

const FAILURE_RECORD engine_fail[] = {
    {.key = 20, .action = 2, .reserved = 0},
    {.key = 0, .action = 0, .reserved = 0},
};

const FAILURE_RECORD rpm_fail[] = {
    {.key = 20, .action = 2, .reserved = 0},
    {.key = 2, .action = 2, .reserved = 0},
    {.key = 0, .action = 0, .reserved = 0},
};

// A click on an engine gauge does nothing; its list only carries the help id.
MOUSERECT oiltemp_mouse[] = {MOUSE_PARENT(40994), MOUSE_PARENT_END, MOUSE_LIST_END};
MOUSERECT oilpres_mouse[] = {MOUSE_PARENT(40995), MOUSE_PARENT_END, MOUSE_LIST_END};
MOUSERECT radtemp_mouse[] = {MOUSE_PARENT(43811), MOUSE_PARENT_END, MOUSE_LIST_END};
MOUSERECT boost_mouse[] = {MOUSE_PARENT(43024), MOUSE_PARENT_END, MOUSE_LIST_END};
MOUSERECT rpm_mouse[] = {MOUSE_PARENT(40992), MOUSE_PARENT_END, MOUSE_LIST_END};

// Calibration tables, each shared by both engines' needles: they turn about
// the same pivot, so the turns the host writes in are the same for both.
// Points and pivots are the data sheets of dials.h, which the faces are
// drawn from.
constinit auto oiltemp_table = calibration_table(dials::kOilTemp);
constinit auto radtemp_table = calibration_table(dials::kRadTemp);
constinit auto boost_table = calibration_table(dials::kBoost);
constinit auto rpm_thousands_table = calibration_table(dials::kRpmThousands);
constinit auto rpm_hundreds_table = calibration_table(dials::kRpmHundreds);

// Every engine gauge's background: at the gauge's corner, under its moving
// parts.
constexpr ELEMENT_STATIC_IMAGE engine_face(uint32_t bitmap, GAUGEHDR* gauge, ELEMENT_HEADER** above,
                                           const FAILURE_RECORD* failures) {
    return {
        .header = {
            .element_type = ELEMENT_TYPE_STATIC_IMAGE,
            .resource_id = bitmap,
            .position = {0, 0},
            .pivot_offset = {0, 0},
            .gauge_header = gauge,
            .next_element = above,
            .failure_systems = failures,
            .image_flags = IMAGE_FLAG_DRAW,
        },
    };
}

// ------------------------------------------------------------------- dials

// What the two engines' dials of a kind share.
struct DialShape {
    PIXPOINT pivot;         // on the face
    PIXPOINT pivot_offset;  // in the needle picture
    FLOAT64 (*value_routine)(ELEMENT_HEADER*);
    NONLINEARITY* table;
    uint32_t table_count;
    uint32_t max_degrees_per_tick;
};

// What one engine's dial has of its own.
struct DialParts {
    uint32_t face;    // background bitmap
    uint32_t needle;  // needle bitmap
    uint32_t token;   // the needle's source variable
};

// A face with one needle over it.
template <const DialShape& shape, const DialParts& parts, GAUGEHDR& gauge>
struct Dial {
    static ELEMENT_NEEDLE needle;
    static ELEMENT_HEADER* over_face[2];
    static ELEMENT_STATIC_IMAGE face;
    static ELEMENT_HEADER* roots[2];
};

template <const DialShape& shape, const DialParts& parts, GAUGEHDR& gauge>
constinit ELEMENT_NEEDLE Dial<shape, parts, gauge>::needle = {
    .header = {
        .element_type = ELEMENT_TYPE_NEEDLE,
        .resource_id = parts.needle,
        .position = shape.pivot,
        .pivot_offset = shape.pivot_offset,
        .gauge_header = &gauge,
        .next_element = nullptr,
        .failure_systems = engine_fail,
        .image_flags = IMAGE_FLAG_DRAW | IMAGE_FLAG_DYNAMIC,
    },
    .source_var = {.id = parts.token},
    .callback = {.of_element = shape.value_routine},
    .nonlinearity = shape.table,
    .nonlinearity_count = shape.table_count,
    .max_degrees_per_tick = shape.max_degrees_per_tick,
};

template <const DialShape& shape, const DialParts& parts, GAUGEHDR& gauge>
constinit ELEMENT_HEADER* Dial<shape, parts, gauge>::over_face[2] = {&needle.header, nullptr};

template <const DialShape& shape, const DialParts& parts, GAUGEHDR& gauge>
constinit ELEMENT_STATIC_IMAGE Dial<shape, parts, gauge>::face =
    engine_face(parts.face, &gauge, over_face, engine_fail);

template <const DialShape& shape, const DialParts& parts, GAUGEHDR& gauge>
constinit ELEMENT_HEADER* Dial<shape, parts, gauge>::roots[2] = {&face.header, nullptr};

constexpr DialShape oiltemp_shape = {
    .pivot = pixpoint(dials::kOilTemp.pivot),
    .pivot_offset = pixpoint(dials::kOilTemp.pivot_offset),
    .value_routine = rankine_to_celsius_cb,
    .table = oiltemp_table.data(),
    .table_count = oiltemp_table.size(),
    .max_degrees_per_tick = 36,
};

constexpr DialShape radtemp_shape = {
    .pivot = pixpoint(dials::kRadTemp.pivot),
    .pivot_offset = pixpoint(dials::kRadTemp.pivot_offset),
    .value_routine = rankine_to_celsius_cb,
    .table = radtemp_table.data(),
    .table_count = radtemp_table.size(),
    .max_degrees_per_tick = 36,
};

constexpr DialShape boost_shape = {
    .pivot = pixpoint(dials::kBoost.pivot),
    .pivot_offset = pixpoint(dials::kBoost.pivot_offset),
    .value_routine = boost_cb,
    .table = boost_table.data(),
    .table_count = boost_table.size(),
    .max_degrees_per_tick = 36,
};

// Oil temperature, degrees Rankine.
constexpr DialParts oiltemp1_parts = {.face = IDB_OILTEMP1_FACE, .needle = IDB_OILTEMP1_NEEDLE, .token = 416};  // 0x1A0
constexpr DialParts oiltemp2_parts = {.face = IDB_OILTEMP2_FACE, .needle = IDB_OILTEMP2_NEEDLE, .token = 455};  // 0x1C7
// Radiator coolant temperature, degrees Rankine.
constexpr DialParts radtemp1_parts = {.face = IDB_RADTEMP1_FACE, .needle = IDB_RADTEMP1_NEEDLE, .token = 417};  // 0x1A1
constexpr DialParts radtemp2_parts = {.face = IDB_RADTEMP2_FACE, .needle = IDB_RADTEMP2_NEEDLE, .token = 456};  // 0x1C8
// Boost, raw.
constexpr DialParts boost1_parts = {.face = IDB_BOOST1_FACE, .needle = IDB_BOOST1_NEEDLE, .token = 152};  // 0x98
constexpr DialParts boost2_parts = {.face = IDB_BOOST2_FACE, .needle = IDB_BOOST2_NEEDLE, .token = 187};  // 0xBB

using OilTemp1 = Dial<oiltemp_shape, oiltemp1_parts, oiltemp1_gauge>;
using OilTemp2 = Dial<oiltemp_shape, oiltemp2_parts, oiltemp2_gauge>;
using RadTemp1 = Dial<radtemp_shape, radtemp1_parts, radtemp1_gauge>;
using RadTemp2 = Dial<radtemp_shape, radtemp2_parts, radtemp2_gauge>;
using Boost1 = Dial<boost_shape, boost1_parts, boost1_gauge>;
using Boost2 = Dial<boost_shape, boost2_parts, boost2_gauge>;

// ------------------------------------------------------ oil pressure strips

// What one engine's strip has of its own.
struct StripParts {
    uint32_t face;  // background bitmap
    uint32_t mark;  // the sliding mark's bitmap
    FLOAT64 (*value_routine)(ELEMENT_HEADER*);
};

// A narrow strip with a mark sliding up it, a quarter pixel per unit from
// y 52 at 0.
template <const StripParts& parts, GAUGEHDR& gauge>
struct Strip {
    static ELEMENT_SLIDER mark;
    static ELEMENT_HEADER* over_face[2];
    static ELEMENT_STATIC_IMAGE face;
    static ELEMENT_HEADER* roots[2];
};

template <const StripParts& parts, GAUGEHDR& gauge>
constinit ELEMENT_SLIDER Strip<parts, gauge>::mark = {
    .header = {
        .element_type = ELEMENT_TYPE_SLIDER,
        .resource_id = parts.mark,
        .position = {9, 52},
        .pivot_offset = {0, 0},
        .gauge_header = &gauge,
        .next_element = nullptr,
        .failure_systems = nullptr,
        .image_flags = IMAGE_FLAG_DRAW | IMAGE_FLAG_DYNAMIC | IMAGE_FLAG_LUMINOUS,
    },
    .x = {.source_var = {.id = MODULE_VAR_NONE}, .scale = 0, .callback = {.of_element = nullptr}},
    .y = {.source_var = {.id = MODULE_VAR_NONE}, .scale = -0.25, .callback = {.of_element = parts.value_routine}},
};

template <const StripParts& parts, GAUGEHDR& gauge>
constinit ELEMENT_HEADER* Strip<parts, gauge>::over_face[2] = {&mark.header, nullptr};

template <const StripParts& parts, GAUGEHDR& gauge>
constinit ELEMENT_STATIC_IMAGE Strip<parts, gauge>::face = engine_face(parts.face, &gauge, over_face, engine_fail);

template <const StripParts& parts, GAUGEHDR& gauge>
constinit ELEMENT_HEADER* Strip<parts, gauge>::roots[2] = {&face.header, nullptr};

constexpr StripParts oilpres1_parts = {.face = IDB_OILPRES1_FACE, .mark = IDB_OILPRES1_MARK, .value_routine = oilpres1_cb};
constexpr StripParts oilpres2_parts = {.face = IDB_OILPRES2_FACE, .mark = IDB_OILPRES2_MARK, .value_routine = oilpres2_cb};

using OilPres1 = Strip<oilpres1_parts, oilpres1_gauge>;
using OilPres2 = Strip<oilpres2_parts, oilpres2_gauge>;

// ------------------------------------------------------------- tachometers

// What one engine's tachometer has of its own.
struct TachometerParts {
    uint32_t face;       // background bitmap
    uint32_t thousands;  // the short hand's bitmap
    uint32_t hundreds;   // the long hand's bitmap
    FLOAT64 (*value_routine)(ELEMENT_HEADER*);
};

// Two hands on one pivot, both showing the engine speed: the thousands hand
// drawn first, the hundreds hand over it.
template <const TachometerParts& parts, GAUGEHDR& gauge>
struct Tachometer {
    static ELEMENT_NEEDLE hundreds;
    static ELEMENT_HEADER* over_thousands[2];
    static ELEMENT_NEEDLE thousands;
    static ELEMENT_HEADER* over_face[2];
    static ELEMENT_STATIC_IMAGE face;
    static ELEMENT_HEADER* roots[2];
};

template <const TachometerParts& parts, GAUGEHDR& gauge>
constinit ELEMENT_NEEDLE Tachometer<parts, gauge>::hundreds = {
    .header = {
        .element_type = ELEMENT_TYPE_NEEDLE,
        .resource_id = parts.hundreds,
        .position = pixpoint(dials::kRpmHundreds.pivot),
        .pivot_offset = pixpoint(dials::kRpmHundreds.pivot_offset),
        .gauge_header = &gauge,
        .next_element = nullptr,
        .failure_systems = rpm_fail,
        .image_flags = IMAGE_FLAG_DRAW | IMAGE_FLAG_DYNAMIC,
    },
    .source_var = {.id = MODULE_VAR_NONE},
    .callback = {.of_element = parts.value_routine},
    .nonlinearity = rpm_hundreds_table.data(),
    .nonlinearity_count = rpm_hundreds_table.size(),
    .max_degrees_per_tick = 6,
};

template <const TachometerParts& parts, GAUGEHDR& gauge>
constinit ELEMENT_HEADER* Tachometer<parts, gauge>::over_thousands[2] = {&hundreds.header, nullptr};

template <const TachometerParts& parts, GAUGEHDR& gauge>
constinit ELEMENT_NEEDLE Tachometer<parts, gauge>::thousands = {
    .header = {
        .element_type = ELEMENT_TYPE_NEEDLE,
        .resource_id = parts.thousands,
        .position = pixpoint(dials::kRpmThousands.pivot),
        .pivot_offset = pixpoint(dials::kRpmThousands.pivot_offset),
        .gauge_header = &gauge,
        .next_element = over_thousands,
        .failure_systems = rpm_fail,
        .image_flags = IMAGE_FLAG_DRAW | IMAGE_FLAG_DYNAMIC,
    },
    .source_var = {.id = MODULE_VAR_NONE},
    .callback = {.of_element = parts.value_routine},
    .nonlinearity = rpm_thousands_table.data(),
    .nonlinearity_count = rpm_thousands_table.size(),
    .max_degrees_per_tick = 6,
};

template <const TachometerParts& parts, GAUGEHDR& gauge>
constinit ELEMENT_HEADER* Tachometer<parts, gauge>::over_face[2] = {&thousands.header, nullptr};

template <const TachometerParts& parts, GAUGEHDR& gauge>
constinit ELEMENT_STATIC_IMAGE Tachometer<parts, gauge>::face = engine_face(parts.face, &gauge, over_face, rpm_fail);

template <const TachometerParts& parts, GAUGEHDR& gauge>
constinit ELEMENT_HEADER* Tachometer<parts, gauge>::roots[2] = {&face.header, nullptr};

constexpr TachometerParts rpm1_parts = {
    .face = IDB_RPM1_FACE,
    .thousands = IDB_RPM1_THOUSANDS_NEEDLE,
    .hundreds = IDB_RPM1_HUNDREDS_NEEDLE,
    .value_routine = rpm1_cb,
};
constexpr TachometerParts rpm2_parts = {
    .face = IDB_RPM2_FACE,
    .thousands = IDB_RPM2_THOUSANDS_NEEDLE,
    .hundreds = IDB_RPM2_HUNDREDS_NEEDLE,
    .value_routine = rpm2_cb,
};

using Rpm1 = Tachometer<rpm1_parts, rpm1_gauge>;
using Rpm2 = Tachometer<rpm2_parts, rpm2_gauge>;

}  // namespace

// ----------------------------------------------------------------- headers

GAUGEHDR oiltemp1_gauge = {
    .gauge_header_version = GAUGE_HEADER_VERSION_700,
    .gauge_name = "oiltemp1",
    .elements_list = OilTemp1::roots,
    KESTRIN_GENERIC_ROUTINES,
    .size_x_mm = 100,
    .mouse_rect = oiltemp_mouse,
    .gauge_callback = nullptr,
};

GAUGEHDR oiltemp2_gauge = {
    .gauge_header_version = GAUGE_HEADER_VERSION_700,
    .gauge_name = "oiltemp2",
    .elements_list = OilTemp2::roots,
    KESTRIN_GENERIC_ROUTINES,
    .size_x_mm = 100,
    .mouse_rect = oiltemp_mouse,
    .gauge_callback = nullptr,
};

GAUGEHDR oilpres1_gauge = {
    .gauge_header_version = GAUGE_HEADER_VERSION_700,
    .gauge_name = "oilpres1",
    .elements_list = OilPres1::roots,
    KESTRIN_GENERIC_ROUTINES,
    .size_x_mm = 100,
    .mouse_rect = oilpres_mouse,
    .gauge_callback = nullptr,
};

GAUGEHDR oilpres2_gauge = {
    .gauge_header_version = GAUGE_HEADER_VERSION_700,
    .gauge_name = "oilpres2",
    .elements_list = OilPres2::roots,
    KESTRIN_GENERIC_ROUTINES,
    .size_x_mm = 100,
    .mouse_rect = oilpres_mouse,
    .gauge_callback = nullptr,
};

GAUGEHDR radtemp1_gauge = {
    .gauge_header_version = GAUGE_HEADER_VERSION_700,
    .gauge_name = "Radtemp1",
    .elements_list = RadTemp1::roots,
    KESTRIN_GENERIC_ROUTINES,
    .size_x_mm = 100,
    .mouse_rect = radtemp_mouse,
    .gauge_callback = nullptr,
};

GAUGEHDR radtemp2_gauge = {
    .gauge_header_version = GAUGE_HEADER_VERSION_700,
    .gauge_name = "Radtemp2",
    .elements_list = RadTemp2::roots,
    KESTRIN_GENERIC_ROUTINES,
    .size_x_mm = 100,
    .mouse_rect = radtemp_mouse,
    .gauge_callback = nullptr,
};

GAUGEHDR boost1_gauge = {
    .gauge_header_version = GAUGE_HEADER_VERSION_700,
    .gauge_name = "boost1",
    .elements_list = Boost1::roots,
    KESTRIN_GENERIC_ROUTINES,
    .size_x_mm = 100,
    .mouse_rect = boost_mouse,
    .gauge_callback = nullptr,
};

GAUGEHDR boost2_gauge = {
    .gauge_header_version = GAUGE_HEADER_VERSION_700,
    .gauge_name = "boost2",
    .elements_list = Boost2::roots,
    KESTRIN_GENERIC_ROUTINES,
    .size_x_mm = 100,
    .mouse_rect = boost_mouse,
    .gauge_callback = nullptr,
};

GAUGEHDR rpm2_gauge = {
    .gauge_header_version = GAUGE_HEADER_VERSION_700,
    .gauge_name = "rpm2",
    .elements_list = Rpm2::roots,
    KESTRIN_GENERIC_ROUTINES,
    .size_x_mm = 100,
    .mouse_rect = rpm_mouse,
    .gauge_callback = nullptr,
};

GAUGEHDR rpm1_gauge = {
    .gauge_header_version = GAUGE_HEADER_VERSION_700,
    .gauge_name = "rpm1",
    .elements_list = Rpm1::roots,
    KESTRIN_GENERIC_ROUTINES,
    .size_x_mm = 100,
    .mouse_rect = rpm_mouse,
    .gauge_callback = nullptr,
};

}  // namespace kestrin
