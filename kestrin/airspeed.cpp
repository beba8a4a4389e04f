// "Airspeed": a dial in knots whose needle makes almost two turns from 0 to
// 400, the outer ring up to 240 and the inner ring from 260 on.
#include "kestrin_ids.h"
#include "kestrin.h"

namespace kestrin {
namespace {

// Clamps the airspeed in knots, as the host delivers it, to the dial.
FLOAT64 airspeed_cb(ELEMENT_HEADER* element) {
    return clamp_to_range(as_needle(element)->source_var.value, 0.0, 400.0);
}

FAILURE_RECORD airspeed_fail[] = {
    {.key = 21, .action = 2, .reserved = 0},
    {.key = 0, .action = 0, .reserved = 0},
};

// The points and pivot are the data sheet of dials.h, which the face is
// drawn from.
constinit auto airspeed_table = calibration_table(dials::kAirspeed);

ELEMENT_NEEDLE airspeed_needle = {
    .header = {
        .element_type = ELEMENT_TYPE_NEEDLE,
        .resource_id = IDB_AIRSPEED_NEEDLE,
        .position = pixpoint(dials::kAirspeed.pivot),
        .pivot_offset = pixpoint(dials::kAirspeed.pivot_offset),
        .gauge_header = &airspeed_gauge,
        .next_element = nullptr,
        .failure_systems = airspeed_fail,
        .image_flags = IMAGE_FLAG_DRAW | IMAGE_FLAG_DYNAMIC,
    },
    .source_var = {.id = 61},  // airspeed, knots
    .callback = {.of_element = airspeed_cb},
    .nonlinearity = airspeed_table.data(),
    .nonlinearity_count = airspeed_table.size(),
    .max_degrees_per_tick = 6,
};

ELEMENT_HEADER* airspeed_face_children[] = {&airspeed_needle.header, nullptr};

ELEMENT_STATIC_IMAGE airspeed_face = {
    .header = {
        .element_type = ELEMENT_TYPE_STATIC_IMAGE,
        .resource_id = IDB_AIRSPEED_FACE,
        .position = {0, 0},
        .pivot_offset = {0, 0},
        .gauge_header = &airspeed_gauge,
        .next_element = airspeed_face_children,
        .failure_systems = airspeed_fail,
        .image_flags = IMAGE_FLAG_DRAW,
    },
};

ELEMENT_HEADER* airspeed_roots[] = {&airspeed_face.header, nullptr};

MOUSERECT airspeed_mouse[] = {
    MOUSE_PARENT(43778),  // 0xab02
    MOUSE_PARENT_END,
    MOUSE_LIST_END,
};

}  // namespace

GAUGEHDR airspeed_gauge = {
    .gauge_header_version = GAUGE_HEADER_VERSION_700,
    .gauge_name = "Airspeed",
    .elements_list = airspeed_roots,
    KESTRIN_GENERIC_ROUTINES,
    .size_x_mm = 100,
    .mouse_rect = airspeed_mouse,
    .gauge_callback = nullptr,
};

}  // namespace kestrin
