// "Sight": the bomb-sight frame drawn over the view. Once per frame it
// predicts where a store released now would strike the ground and puts the
// impact mark on that row of the aiming column; a second mark stands off
// the impact mark by an angle and by a further simulator quantity.
#include <cmath>

#include "kestrin_ids.h"
#include "kestrin.h"
#include "sight_angle.h"

namespace kestrin {
namespace {

// Kept between frames: the marks stand still while the callback does not
// run, and the coefficients carry over through the angle 70, which sets
// none.
FLOAT64 impact_row = 0.0;    // pixel row of the predicted impact, 0 to 512
FLOAT64 range_factor = 0.0;  // correction of the free-fall travel
FLOAT64 range_offset = 0.0;  // metres

// Radians between the view's centre line, beta from the downward vertical,
// and the line from the aircraft, h metres up, to the ground point s metres
// ahead along the sphere; positive where the point lies above the centre
// line, nearer the horizon.
FLOAT64 angle_from_centre(FLOAT64 s, FLOAT64 h, FLOAT64 beta) {
    const FLOAT64 arc = s / earth_radius;
    return std::atan(std::sin(arc) * earth_radius / ((1.0 - std::cos(arc)) * earth_radius + h)) - beta;
}

// The point of impact in four stages: true airspeed from Mach number and
// outside air temperature; free-fall travel over the ground from the
// height; the empirical correction of that travel for the selected angle;
// and its place in a view whose centre line falls on row 256 and whose
// lower edge, edge_distance ahead, falls on row 512. At height 0 the edge
// angle is 0 / 0 and below the ground the fall is the root of a negative
// number: those rows are not numbers and end at 0.
void sight_gauge_cb(GAUGEHDR*, int32_t service_id, uintptr_t) {
    if (service_id != PANEL_SERVICE_PRE_UPDATE) return;
    static MODULE_VAR air_temperature = {.id = 341};  // 0x155, degrees Celsius
    static MODULE_VAR mach = {.id = 64};              // 0x40, Mach x 65532 / 3.2
    static MODULE_VAR ground_elevation = {.id = 2};   // 0x02, 1/256 metre
    static MODULE_VAR altitude = {.id = 73};          // 0x49, metres

    lookup_var(&air_temperature);
    const FLOAT64 celsius = air_temperature.value;
    lookup_var(&mach);
    const FLOAT64 mach_number = mach.value * 3.2 / 65532.0;
    // 39 knots times the root of the absolute temperature is the speed of
    // sound; 0.51444444 turns knots into metres per second.
    const FLOAT64 v = std::sqrt(celsius + 273.15) * mach_number * 39.0 * 0.51444444;
    lookup_var(&ground_elevation);
    const FLOAT64 ground = ground_elevation.value / 256.0;
    lookup_var(&altitude);
    const FLOAT64 h = altitude.value - ground;

    const FLOAT64 x0 = std::sqrt(h * v * v * 2.0 / 9.81);  // no drag
    switch (angle_setting) {
        case 20:
            range_factor = h * 0.00002 + 1.2033;
            range_offset = h * 0.2457 + 155.95;
            break;
        case 30:
            range_factor = h * (-0.00001) + 1.2051;
            range_offset = h * 0.1328 + 214.33;
            break;
        case 40:
            range_factor = h * 0.000009 + 1.1498;
            range_offset = h * 0.1456 + 197.86;
            break;
        case 50:
            range_factor = h * 0.00002 + 1.1117;
            range_offset = h * 0.2138;  // the fit at 50 has no constant term
            break;
        case 60:
            range_factor = h * 0.000001 + 1.249;
            range_offset = h * 0.2106 + 240.44;
            break;
        default:  // 70 parks the mark below, whatever the coefficients
            break;
    }
    const FLOAT64 x = x0 * range_factor - range_offset;

    const int32_t centre_from_vertical = 90 - int32_t(angle_setting);
    const FLOAT64 beta = FLOAT64(centre_from_vertical) * 6.283185307179586 / 360.0;
    const FLOAT64 alpha = angle_from_centre(x, h, beta);
    const FLOAT64 alpha_edge = angle_from_centre(edge_distance, h, beta);
    FLOAT64 row = std::sin(alpha) * 256.0 / std::sin(alpha_edge) + 256.0;
    if (angle_setting == 70) row = 0.0;
    impact_row = clamp_to_range(row, 0.0, 512.0);
}

FLOAT64 impact_mark_x_cb(ELEMENT_HEADER*) { return 187.0; }  // the aiming column
FLOAT64 impact_mark_y_cb(ELEMENT_HEADER*) { return impact_row; }

// 5 pixels times the square of the angle off the aiming column: left for
// positive angles, right for negative ones, which the simulator gives as
// values above 180.
FLOAT64 second_mark_x_cb(ELEMENT_HEADER*) {
    static MODULE_VAR mark_angle = {.id = 79};  // 0x4f, degrees 0 to 360
    lookup_var(&mark_angle);
    FLOAT64 b = mark_angle.value;
    if (b > 180.0) b = b - 360.0;
    if (b > 0) {
        b = b * b * (-5.0);
    } else if (b < 0) {
        b = b * b * 5.0;
    }
    return clamp_to_range(b + 187.0, 0.0, 384.0);
}

// Taken afresh from this frame's impact row on every call, so nothing
// accumulates between frames.
FLOAT64 second_mark_y_cb(ELEMENT_HEADER*) {
    FLOAT64 r = impact_row;
    static MODULE_VAR mark_offset = {.id = 65};  // 0x41
    lookup_var(&mark_offset);
    const FLOAT64 q = mark_offset.value / 300.0;
    r = q * q * q + r;
    return clamp_to_range(r, 0.0, 512.0);
}

FAILURE_RECORD sight_mark_fail[] = {
    {.key = 21, .action = 2, .reserved = 0},
    {.key = 0, .action = 0, .reserved = 0},
};

ELEMENT_MOVING_IMAGE sight_second_mark = {
    .header = {
        .element_type = ELEMENT_TYPE_MOVING_IMAGE,
        .resource_id = IDB_SIGHT_SECOND_MARK,  // and its field, the next id
        .position = {0, 0},
        .pivot_offset = {0, 0},
        .gauge_header = &sight_gauge,
        .next_element = nullptr,
        .failure_systems = sight_mark_fail,
        .image_flags = IMAGE_FLAG_DRAW | IMAGE_FLAG_DYNAMIC,
    },
    .x = {.source_var = {.id = MODULE_VAR_NONE}, .min = 0, .max = 384, .callback = {.of_element = second_mark_x_cb}},
    .y = {.source_var = {.id = MODULE_VAR_NONE}, .min = 22, .max = 490, .callback = {.of_element = second_mark_y_cb}},
};

ELEMENT_HEADER* sight_impact_mark_children[] = {&sight_second_mark.header, nullptr};

ELEMENT_MOVING_IMAGE sight_impact_mark = {
    .header = {
        .element_type = ELEMENT_TYPE_MOVING_IMAGE,
        .resource_id = IDB_SIGHT_IMPACT_MARK,  // and its field, the next id
        .position = {0, 0},
        .pivot_offset = {0, 0},
        .gauge_header = &sight_gauge,
        .next_element = sight_impact_mark_children,
        .failure_systems = sight_mark_fail,
        .image_flags = IMAGE_FLAG_DRAW | IMAGE_FLAG_DYNAMIC,
    },
    .x = {.source_var = {.id = MODULE_VAR_NONE}, .min = 0, .max = 384, .callback = {.of_element = impact_mark_x_cb}},
    .y = {.source_var = {.id = MODULE_VAR_NONE}, .min = 22, .max = 490, .callback = {.of_element = impact_mark_y_cb}},
};

ELEMENT_HEADER* sight_face_children[] = {&sight_impact_mark.header, nullptr};

ELEMENT_STATIC_IMAGE sight_face = {
    .header = {
        .element_type = ELEMENT_TYPE_STATIC_IMAGE,
        .resource_id = IDB_SIGHT_FRAME,
        .position = {0, 0},
        .pivot_offset = {0, 0},
        .gauge_header = &sight_gauge,
        .next_element = sight_face_children,
        .failure_systems = nullptr,
        .image_flags = IMAGE_FLAG_DRAW,
    },
};

ELEMENT_HEADER* sight_roots[] = {&sight_face.header, nullptr};

// An overlay on the view: it takes no clicks.
MOUSERECT sight_mouse[] = {
    MOUSE_PARENT(43163),  // 0xa89b
    MOUSE_PARENT_END,
    MOUSE_LIST_END,
};

}  // namespace

GAUGEHDR sight_gauge = {
    .gauge_header_version = GAUGE_HEADER_VERSION_700,
    .gauge_name = "Sight",
    .elements_list = sight_roots,
    KESTRIN_GENERIC_ROUTINES,
    .size_x_mm = 100,
    .mouse_rect = sight_mouse,
    .gauge_callback = sight_gauge_cb,
};

}  // namespace kestrin
