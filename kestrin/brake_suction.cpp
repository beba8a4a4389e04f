// "brake", the triple brake-pressure gauge, and "suction", the suction dial:
// data plus value routines that scale the raw readings, unclamped.
#include "kestrin_ids.h"
#include "kestrin.h"

namespace kestrin {
namespace {

// Raw 32000 reads 12 on the side scales, raw 16000 reads 60 on the outer
// one; larger raw values read beyond the scales and the host holds the
// needles at their ends.
FLOAT64 brake_side_cb(ELEMENT_HEADER* element) { return as_needle(element)->source_var.value * 12.0 / 32000.0; }
FLOAT64 brake_outer_cb(ELEMENT_HEADER* element) { return as_needle(element)->source_var.value * 60.0 / 16000.0; }

FLOAT64 suction_cb(ELEMENT_HEADER* element) { return as_needle(element)->source_var.value; }

const FAILURE_RECORD brake_suction_fail[] = {
    {.key = 20, .action = 2, .reserved = 0},
    {.key = 0, .action = 0, .reserved = 0},
};

// ------------------------------------------------------------------ "brake"

// Points and pivots of both gauges are the data sheets of dials.h, which the
// faces are drawn from.

// Half a turn clockwise over the top, 0 at the left to 60 at the right.
constinit auto brake_outer_table = calibration_table(dials::kBrakeOuter);

// Clockwise up the left side.
constinit auto brake_port_table = calibration_table(dials::kBrakePort);

// Stored from the highest reading down: as the pressure rises the needle
// turns anticlockwise up the right side, mirroring the port needle.
constinit auto brake_stbd_table = calibration_table(dials::kBrakeStbd);

ELEMENT_NEEDLE brake_stbd_needle = {
    .header = {
        .element_type = ELEMENT_TYPE_NEEDLE,
        .resource_id = IDB_BRAKE_STBD_NEEDLE,
        .position = pixpoint(dials::kBrakeStbd.pivot),
        .pivot_offset = pixpoint(dials::kBrakeStbd.pivot_offset),
        .gauge_header = &brake_gauge,
        .next_element = nullptr,
        .failure_systems = brake_suction_fail,
        .image_flags = IMAGE_FLAG_DRAW | IMAGE_FLAG_DYNAMIC,
    },
    .source_var = {.id = 321},  // 0x141, starboard brake, raw
    .callback = {.of_element = brake_side_cb},
    .nonlinearity = brake_stbd_table.data(),
    .nonlinearity_count = brake_stbd_table.size(),
    .max_degrees_per_tick = 1,
};

ELEMENT_HEADER* brake_over_port[] = {&brake_stbd_needle.header, nullptr};

ELEMENT_NEEDLE brake_port_needle = {
    .header = {
        .element_type = ELEMENT_TYPE_NEEDLE,
        .resource_id = IDB_BRAKE_PORT_NEEDLE,
        .position = pixpoint(dials::kBrakePort.pivot),
        .pivot_offset = pixpoint(dials::kBrakePort.pivot_offset),
        .gauge_header = &brake_gauge,
        .next_element = brake_over_port,
        .failure_systems = brake_suction_fail,
        .image_flags = IMAGE_FLAG_DRAW | IMAGE_FLAG_DYNAMIC,
    },
    .source_var = {.id = 320},  // 0x140, port brake, raw
    .callback = {.of_element = brake_side_cb},
    .nonlinearity = brake_port_table.data(),
    .nonlinearity_count = brake_port_table.size(),
    .max_degrees_per_tick = 1,
};

ELEMENT_HEADER* brake_over_outer[] = {&brake_port_needle.header, nullptr};

ELEMENT_NEEDLE brake_outer_needle = {
    .header = {
        .element_type = ELEMENT_TYPE_NEEDLE,
        .resource_id = IDB_BRAKE_OUTER_NEEDLE,
        .position = pixpoint(dials::kBrakeOuter.pivot),
        .pivot_offset = pixpoint(dials::kBrakeOuter.pivot_offset),
        .gauge_header = &brake_gauge,
        .next_element = brake_over_outer,
        .failure_systems = brake_suction_fail,
        .image_flags = IMAGE_FLAG_DRAW | IMAGE_FLAG_DYNAMIC,
    },
    .source_var = {.id = 322},  // 0x142, the outer-scale quantity, raw
    .callback = {.of_element = brake_outer_cb},
    .nonlinearity = brake_outer_table.data(),
    .nonlinearity_count = brake_outer_table.size(),
    .max_degrees_per_tick = 1,
};

ELEMENT_HEADER* brake_over_face[] = {&brake_outer_needle.header, nullptr};

ELEMENT_STATIC_IMAGE brake_face = {
    .header = {
        .element_type = ELEMENT_TYPE_STATIC_IMAGE,
        .resource_id = IDB_BRAKE_FACE,
        .position = {0, 0},
        .pivot_offset = {0, 0},
        .gauge_header = &brake_gauge,
        .next_element = brake_over_face,
        .failure_systems = brake_suction_fail,
        .image_flags = IMAGE_FLAG_DRAW,
    },
};

ELEMENT_HEADER* brake_roots[] = {&brake_face.header, nullptr};

MOUSERECT brake_mouse[] = {MOUSE_PARENT(43593), MOUSE_PARENT_END, MOUSE_LIST_END};

// ---------------------------------------------------------------- "suction"

// An even 30 degrees per unit: 0 at the lower left, 5 straight up, 10 at the
// lower right; the step from 4 to 10 is exactly half a turn.
constinit auto suction_table = calibration_table(dials::kSuction);

ELEMENT_NEEDLE suction_needle = {
    .header = {
        .element_type = ELEMENT_TYPE_NEEDLE,
        .resource_id = IDB_SUCTION_NEEDLE,
        .position = pixpoint(dials::kSuction.pivot),
        .pivot_offset = pixpoint(dials::kSuction.pivot_offset),
        .gauge_header = &suction_gauge,
        .next_element = nullptr,
        .failure_systems = brake_suction_fail,
        .image_flags = IMAGE_FLAG_DRAW | IMAGE_FLAG_DYNAMIC,
    },
    .source_var = {.id = 353},  // 0x161, suction
    .callback = {.of_element = suction_cb},
    .nonlinearity = suction_table.data(),
    .nonlinearity_count = suction_table.size(),
    .max_degrees_per_tick = 36,
};

ELEMENT_HEADER* suction_over_face[] = {&suction_needle.header, nullptr};

ELEMENT_STATIC_IMAGE suction_face = {
    .header = {
        .element_type = ELEMENT_TYPE_STATIC_IMAGE,
        .resource_id = IDB_SUCTION_FACE,
        .position = {0, 0},
        .pivot_offset = {0, 0},
        .gauge_header = &suction_gauge,
        .next_element = suction_over_face,
        .failure_systems = brake_suction_fail,
        .image_flags = IMAGE_FLAG_DRAW,
    },
};

ELEMENT_HEADER* suction_roots[] = {&suction_face.header, nullptr};

MOUSERECT suction_mouse[] = {MOUSE_PARENT(43878), MOUSE_PARENT_END, MOUSE_LIST_END};

}  // namespace

GAUGEHDR brake_gauge = {
    .gauge_header_version = GAUGE_HEADER_VERSION_700,
    .gauge_name = "brake",
    .elements_list = brake_roots,
    KESTRIN_GENERIC_ROUTINES,
    .size_x_mm = 100,
    .mouse_rect = brake_mouse,
    .gauge_callback = nullptr,
};

GAUGEHDR suction_gauge = {
    .gauge_header_version = GAUGE_HEADER_VERSION_700,
    .gauge_name = "suction",
    .elements_list = suction_roots,
    KESTRIN_GENERIC_ROUTINES,
    .size_x_mm = 100,
    .mouse_rect = suction_mouse,
    .gauge_callback = nullptr,
};

}  // namespace kestrin
