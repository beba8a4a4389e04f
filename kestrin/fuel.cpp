// "fuel1", "fuel2" and "fuel3": the dual fuel-contents gauges of the inner,
// outer and centre tank pairs.
//
// Once per frame, before the host updates the gauge, its callback reads each
// tank's level and capacity and stores the tank's contents; the needles'
// value routines then show 0.83 of the stored contents on the dial. The
// three gauges share one shape of records, given each gauge's own parts.
#include "kestrin_ids.h"
#include "kestrin.h"

namespace kestrin {
namespace {

// ----------------------------------------------------------------- routines

// A tank's level is a fraction of 8388606 (not 2 to the 23rd, 8388608), so a
// full tank holds its capacity exactly.
constexpr FLOAT64 kFullLevel = 8388606.0;

// The four variables a gauge's callback reads, in the order it reads them.
struct TankVariables {
    MODULE_VAR port_level;
    MODULE_VAR port_capacity;
    MODULE_VAR stbd_level;
    MODULE_VAR stbd_capacity;
};

// Each tank's contents in the simulator's capacity unit, as the callback
// stored them this frame; 0 until its first pre-update.
struct TankContents {
    FLOAT64 port;
    FLOAT64 stbd;
};

// Each variable is refreshed right before it is read, in this order.
void store_contents(int32_t service_id, TankVariables& vars, TankContents& contents) {
    if (service_id != PANEL_SERVICE_PRE_UPDATE) return;
    lookup_var(&vars.port_level);
    contents.port = vars.port_level.value / kFullLevel;
    lookup_var(&vars.port_capacity);
    contents.port = vars.port_capacity.value * contents.port;
    lookup_var(&vars.stbd_level);
    contents.stbd = vars.stbd_level.value / kFullLevel;
    lookup_var(&vars.stbd_capacity);
    contents.stbd = vars.stbd_capacity.value * contents.stbd;
}

// The dials read 0.83 of the contents, from 0 to the dial's limit.
FLOAT64 dial_reading(FLOAT64 contents, FLOAT64 limit) { return clamp_above_zero(contents * 0.83, limit); }

TankVariables fuel1_vars = {
    .port_level = {.id = 291},     // 0x123, inner port tank
    .port_capacity = {.id = 292},  // 0x124
    .stbd_level = {.id = 297},     // 0x129, inner starboard tank
    .stbd_capacity = {.id = 298},  // 0x12A
};
TankVariables fuel2_vars = {
    .port_level = {.id = 293},     // 0x125, outer port tank
    .port_capacity = {.id = 294},  // 0x126
    .stbd_level = {.id = 299},     // 0x12B, outer starboard tank
    .stbd_capacity = {.id = 300},  // 0x12C
};
TankVariables fuel3_vars = {
    .port_level = {.id = 289},     // 0x121, centre port tank
    .port_capacity = {.id = 290},  // 0x122
    .stbd_level = {.id = 383},     // 0x17F, centre starboard tank
    .stbd_capacity = {.id = 384},  // 0x180
};

TankContents fuel1_contents = {.port = 0.0, .stbd = 0.0};
TankContents fuel2_contents = {.port = 0.0, .stbd = 0.0};
TankContents fuel3_contents = {.port = 0.0, .stbd = 0.0};

void fuel1_gauge_cb(GAUGEHDR*, int32_t service_id, uintptr_t) { store_contents(service_id, fuel1_vars, fuel1_contents); }
void fuel2_gauge_cb(GAUGEHDR*, int32_t service_id, uintptr_t) { store_contents(service_id, fuel2_vars, fuel2_contents); }
void fuel3_gauge_cb(GAUGEHDR*, int32_t service_id, uintptr_t) { store_contents(service_id, fuel3_vars, fuel3_contents); }

// The needles ignore their own source variables and show the stored contents.
FLOAT64 fuel1_port_cb(ELEMENT_HEADER*) { return dial_reading(fuel1_contents.port, 160.0); }
FLOAT64 fuel1_stbd_cb(ELEMENT_HEADER*) { return dial_reading(fuel1_contents.stbd, 160.0); }
FLOAT64 fuel2_port_cb(ELEMENT_HEADER*) { return dial_reading(fuel2_contents.port, 80.0); }
FLOAT64 fuel2_stbd_cb(ELEMENT_HEADER*) { return dial_reading(fuel2_contents.stbd, 80.0); }
FLOAT64 fuel3_port_cb(ELEMENT_HEADER*) { return dial_reading(fuel3_contents.port, 80.0); }
FLOAT64 fuel3_stbd_cb(ELEMENT_HEADER*) { return dial_reading(fuel3_contents.stbd, 80.0); }

// ------------------------------------------------- what the gauges share

const FAILURE_RECORD fuel_fail[] = {
    {.key = 20, .action = 2, .reserved = 0},
    {.key = 10, .action = 1, .reserved = 0},
    {.key = 0, .action = 0, .reserved = 0},
};

// A click does nothing; the list only carries the help id.
MOUSERECT fuel_mouse[] = {MOUSE_PARENT(43814), MOUSE_PARENT_END, MOUSE_LIST_END};

// Each needle sweeps clockwise from the lower left over the top to the lower
// right; the step from the third point to the fourth passes the dial's
// unlisted middle mark. "fuel2" and "fuel3" share their tables: same dial,
// same pivots, so the turns the host writes in are the same. The data sheets
// are in dials.h, which the faces are drawn from.
constinit auto fuel1_port_table = calibration_table(dials::kFuelInnerPort);
constinit auto fuel1_stbd_table = calibration_table(dials::kFuelInnerStbd);
constinit auto outer_port_table = calibration_table(dials::kFuelOuterPort);
constinit auto outer_stbd_table = calibration_table(dials::kFuelOuterStbd);

// ---------------------------------------------------------------- records

// One needle of a fuel gauge.
struct FuelNeedleParts {
    uint32_t bitmap;
    uint32_t token;  // its tank's level: refreshed by the host, shown by no one
    FLOAT64 (*value_routine)(ELEMENT_HEADER*);
    NONLINEARITY* table;
};

// What one fuel gauge has of its own.
struct FuelGaugeParts {
    uint32_t face;  // background bitmap
    FuelNeedleParts stbd;
    FuelNeedleParts port;
};

constexpr uint32_t kFuelTableCount = dials::kFuelInnerPort.count;

constexpr ELEMENT_NEEDLE fuel_needle(const FuelNeedleParts& parts, PIXPOINT pivot, GAUGEHDR* gauge,
                                     ELEMENT_HEADER** above) {
    return {
        .header = {
            .element_type = ELEMENT_TYPE_NEEDLE,
            .resource_id = parts.bitmap,
            .position = pivot,
            .pivot_offset = pixpoint(dials::kFuelInnerPort.pivot_offset),
            .gauge_header = gauge,
            .next_element = above,
            .failure_systems = fuel_fail,
            .image_flags = IMAGE_FLAG_DRAW | IMAGE_FLAG_DYNAMIC,
        },
        .source_var = {.id = parts.token},
        .callback = {.of_element = parts.value_routine},
        .nonlinearity = parts.table,
        .nonlinearity_count = kFuelTableCount,
        .max_degrees_per_tick = 36,
    };
}

// Two dials side by side on a face set 9 pixels in from the gauge's left
// edge: the starboard needle drawn first, then the port needle.
template <const FuelGaugeParts& parts, GAUGEHDR& gauge>
struct FuelGauge {
    static ELEMENT_NEEDLE port;
    static ELEMENT_HEADER* over_stbd[2];
    static ELEMENT_NEEDLE stbd;
    static ELEMENT_HEADER* over_face[2];
    static ELEMENT_STATIC_IMAGE face;
    static ELEMENT_HEADER* roots[2];
};

template <const FuelGaugeParts& parts, GAUGEHDR& gauge>
constinit ELEMENT_NEEDLE FuelGauge<parts, gauge>::port = fuel_needle(parts.port, pixpoint(dials::kFuelInnerPort.pivot), &gauge, nullptr);

template <const FuelGaugeParts& parts, GAUGEHDR& gauge>
constinit ELEMENT_HEADER* FuelGauge<parts, gauge>::over_stbd[2] = {&port.header, nullptr};

template <const FuelGaugeParts& parts, GAUGEHDR& gauge>
constinit ELEMENT_NEEDLE FuelGauge<parts, gauge>::stbd = fuel_needle(parts.stbd, pixpoint(dials::kFuelInnerStbd.pivot), &gauge, over_stbd);

template <const FuelGaugeParts& parts, GAUGEHDR& gauge>
constinit ELEMENT_HEADER* FuelGauge<parts, gauge>::over_face[2] = {&stbd.header, nullptr};

template <const FuelGaugeParts& parts, GAUGEHDR& gauge>
constinit ELEMENT_STATIC_IMAGE FuelGauge<parts, gauge>::face = {
    .header = {
        .element_type = ELEMENT_TYPE_STATIC_IMAGE,
        .resource_id = parts.face,
        .position = {9, 0},
        .pivot_offset = {0, 0},
        .gauge_header = &gauge,
        .next_element = over_face,
        .failure_systems = fuel_fail,
        .image_flags = IMAGE_FLAG_DRAW,
    },
};

template <const FuelGaugeParts& parts, GAUGEHDR& gauge>
constinit ELEMENT_HEADER* FuelGauge<parts, gauge>::roots[2] = {&face.header, nullptr};

constexpr FuelGaugeParts fuel1_parts = {
    .face = IDB_FUEL1_FACE,
    .stbd = {.bitmap = IDB_FUEL1_STBD_NEEDLE, .token = 297, .value_routine = fuel1_stbd_cb, .table = fuel1_stbd_table.data()},
    .port = {.bitmap = IDB_FUEL1_PORT_NEEDLE, .token = 291, .value_routine = fuel1_port_cb, .table = fuel1_port_table.data()},
};
constexpr FuelGaugeParts fuel2_parts = {
    .face = IDB_FUEL2_FACE,
    .stbd = {.bitmap = IDB_FUEL2_STBD_NEEDLE, .token = 299, .value_routine = fuel2_stbd_cb, .table = outer_stbd_table.data()},
    .port = {.bitmap = IDB_FUEL2_PORT_NEEDLE, .token = 293, .value_routine = fuel2_port_cb, .table = outer_port_table.data()},
};
constexpr FuelGaugeParts fuel3_parts = {
    .face = IDB_FUEL3_FACE,
    .stbd = {.bitmap = IDB_FUEL3_STBD_NEEDLE, .token = 383, .value_routine = fuel3_stbd_cb, .table = outer_stbd_table.data()},
    .port = {.bitmap = IDB_FUEL3_PORT_NEEDLE, .token = 289, .value_routine = fuel3_port_cb, .table = outer_port_table.data()},
};

using Fuel1 = FuelGauge<fuel1_parts, fuel1_gauge>;
using Fuel2 = FuelGauge<fuel2_parts, fuel2_gauge>;
using Fuel3 = FuelGauge<fuel3_parts, fuel3_gauge>;

}  // namespace

GAUGEHDR fuel1_gauge = {
    .gauge_header_version = GAUGE_HEADER_VERSION_700,
    .gauge_name = "fuel1",
    .elements_list = Fuel1::roots,
    KESTRIN_GENERIC_ROUTINES,
    .size_x_mm = 100,
    .mouse_rect = fuel_mouse,
    .gauge_callback = fuel1_gauge_cb,
};

GAUGEHDR fuel2_gauge = {
    .gauge_header_version = GAUGE_HEADER_VERSION_700,
    .gauge_name = "fuel2",
    .elements_list = Fuel2::roots,
    KESTRIN_GENERIC_ROUTINES,
    .size_x_mm = 100,
    .mouse_rect = fuel_mouse,
    .gauge_callback = fuel2_gauge_cb,
};

GAUGEHDR fuel3_gauge = {
    .gauge_header_version = GAUGE_HEADER_VERSION_700,
    .gauge_name = "fuel3",
    .elements_list = Fuel3::roots,
    KESTRIN_GENERIC_ROUTINES,
    .size_x_mm = 100,
    .mouse_rect = fuel_mouse,
    .gauge_callback = fuel3_gauge_cb,
};

}  // namespace kestrin
