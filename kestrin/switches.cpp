// The strips and buttons around the bomb sight: "Switch" (bomb button),
// "Switchb" (left strip with push button and AP toggle switch) and
// "Switchbb" (angle selector), with the sight angle and edge distance that
// the selector owns for the whole module.
#include <cmath>

#include "kestrin_ids.h"
#include "kestrin.h"
#include "sight_angle.h"

namespace kestrin {

// One copy for the module, kept while it stays loaded: closing a panel and
// opening it again must not move the sight off the angle the crew chose.
uint32_t angle_setting = 20;
FLOAT64 edge_distance = 0.0;

namespace {

// The key event of each dial position, from 20 up to 70 (the mark "90"):
// sent when the pointer reaches the position and with every bomb released.
constexpr uint32_t angle_events[] = {
    66187,  // 0x1028b: 20
    66186,  // 0x1028a: 30
    66185,  // 0x10289: 40
    66184,  // 0x10288: 50
    66183,  // 0x10287: 60
    66182,  // 0x10286: 70
};

// angle_setting never leaves 20..70 in steps of 10, so the index stays in
// the table.
uint32_t angle_event(uint32_t angle) { return angle_events[(angle - 20) / 10]; }

// ---- "Switch": the bomb button ----

int32_t bomb_button(const PIXPOINT*, uint32_t) {
    trigger_key_event(angle_event(angle_setting), 0);
    trigger_key_event(65908, 0);  // 0x10174
    trigger_key_event(65550, 0);  // 0x1000e
    return 1;
}

FAILURE_RECORD switch_fail[] = {
    {.key = 21, .action = 2, .reserved = 0},
    {.key = 0, .action = 0, .reserved = 0},
};

ELEMENT_STATIC_IMAGE switch_face = {
    .header = {
        .element_type = ELEMENT_TYPE_STATIC_IMAGE,
        .resource_id = IDB_SWITCH_FACE,
        .position = {0, 0},
        .pivot_offset = {0, 0},
        .gauge_header = &switch_gauge,
        .next_element = nullptr,
        .failure_systems = switch_fail,
        .image_flags = IMAGE_FLAG_DRAW,
    },
};

ELEMENT_HEADER* switch_roots[] = {&switch_face.header, nullptr};

MOUSERECT switch_mouse[] = {
    MOUSE_PARENT(43163),  // 0xa89b
    MOUSE_CHILD(2, 2, 86, 86, MOUSE_CURSOR_HAND, bomb_button),
    MOUSE_PARENT_END,
    MOUSE_LIST_END,
};

// ---- "Switchb": push button and AP toggle switch ----

// Lever up (1) or down (0). The switch has no simulator variable behind it,
// so the module's own flag is the only record of its position.
int32_t ap_switch_state = 0;

FLOAT64 ap_switch_cb(ELEMENT_HEADER*) { return FLOAT64(ap_switch_state); }

int32_t push_button(const PIXPOINT*, uint32_t) {
    trigger_key_event(65908, 0);  // 0x10174
    trigger_key_event(65906, 0);  // 0x10172
    return 0;
}

// 65580 goes out once per change of position; switching on first sends
// 65809 and 65808 ahead of it.
int32_t switch_on(const PIXPOINT*, uint32_t) {
    if (ap_switch_state == 0) {
        trigger_key_event(65809, 0);  // 0x10111
        trigger_key_event(65808, 0);  // 0x10110
        trigger_key_event(65580, 0);  // 0x1002c
        ap_switch_state = 1;
    }
    return 0;
}

int32_t switch_off(const PIXPOINT*, uint32_t) {
    if (ap_switch_state == 1) {
        trigger_key_event(65580, 0);  // 0x1002c
        ap_switch_state = 0;
    }
    return 0;
}

FAILURE_RECORD switchb_fail[] = {
    {.key = 21, .action = 2, .reserved = 0},
    {.key = 0, .action = 0, .reserved = 0},
};

ELEMENT_ICON switchb_ap_switch = {
    .header = {
        .element_type = ELEMENT_TYPE_ICON,
        .resource_id = IDB_SWITCHB_AP_DOWN,  // then IDB_SWITCHB_AP_UP
        .position = {3, 90},
        .pivot_offset = {0, 0},
        .gauge_header = &switchb_gauge,
        .next_element = nullptr,
        .failure_systems = nullptr,
        .image_flags = IMAGE_FLAG_DRAW | IMAGE_FLAG_DYNAMIC | IMAGE_FLAG_LUMINOUS,
    },
    .source_var = {.id = MODULE_VAR_NONE},
    .callback = {.of_element = ap_switch_cb},
    .switch_mode = 3,
    .scale = 0,
    .offset = 0,
    .image_count = 2,
};

ELEMENT_HEADER* switchb_face_children[] = {&switchb_ap_switch.header, nullptr};

ELEMENT_STATIC_IMAGE switchb_face = {
    .header = {
        .element_type = ELEMENT_TYPE_STATIC_IMAGE,
        .resource_id = IDB_SWITCHB_FACE,
        .position = {0, 0},
        .pivot_offset = {0, 0},
        .gauge_header = &switchb_gauge,
        .next_element = switchb_face_children,
        .failure_systems = switchb_fail,
        .image_flags = IMAGE_FLAG_DRAW,
    },
};

ELEMENT_HEADER* switchb_roots[] = {&switchb_face.header, nullptr};

// The two switch areas cover the upper and the lower half of the lever's
// picture.
MOUSERECT switchb_mouse[] = {
    MOUSE_PARENT(43163),  // 0xa89b
    MOUSE_CHILD(2, 2, 75, 75, MOUSE_CURSOR_HAND, push_button),
    MOUSE_CHILD(3, 90, 80, 25, MOUSE_CURSOR_HAND, switch_on),
    MOUSE_CHILD(3, 150, 80, 25, MOUSE_CURSOR_HAND, switch_off),
    MOUSE_PARENT_END,
    MOUSE_LIST_END,
};

// ---- "Switchbb": the angle selector ----

FLOAT64 angle_cb(ELEMENT_HEADER*) { return FLOAT64(angle_setting); }

// A step sends the new position's event between two 65908s. A click beyond
// either end of the dial sends nothing, so the simulator never hears of a
// position the dial does not have.
int32_t angle_down(const PIXPOINT*, uint32_t) {
    if (angle_setting <= 20) return 1;
    trigger_key_event(65908, 0);  // 0x10174
    angle_setting -= 10;
    trigger_key_event(angle_event(angle_setting), 0);
    trigger_key_event(65908, 0);
    return 1;
}

int32_t angle_up(const PIXPOINT*, uint32_t) {
    if (angle_setting >= 70) return 1;
    trigger_key_event(65908, 0);  // 0x10174
    angle_setting += 10;
    trigger_key_event(angle_event(angle_setting), 0);
    trigger_key_event(65908, 0);
    return 1;
}

// The lower edge of the sight's view lies 18.3 degrees below its centre
// line. Seen from h metres above the sphere, that line leaves the aircraft
// at theta from the downward vertical and meets the ground where its
// horizontal offset x solves a2 x^2 + a1 x + a0 = 0; the smaller root is
// the nearer meeting point, and R asin(x / R) its distance along the ground.
// Between 38.3 and 88.3 degrees below the horizontal the line meets the
// earth from any height an aircraft reaches. At height 0 the distance is 0;
// inputs that are not numbers give a distance that is not a number, and the
// sight's clamp then parks its mark at the lower limit.
void switchbb_gauge_cb(GAUGEHDR*, int32_t service_id, uintptr_t) {
    if (service_id != PANEL_SERVICE_PRE_UPDATE) return;
    static MODULE_VAR altitude = {.id = 73};         // 0x49, metres
    static MODULE_VAR ground_elevation = {.id = 2};  // 0x02, 1/256 metre
    lookup_var(&altitude);
    lookup_var(&ground_elevation);
    const FLOAT64 h = altitude.value - ground_elevation.value / 256.0;

    const int32_t centre_from_vertical = 90 - int32_t(angle_setting);
    const FLOAT64 theta = (FLOAT64(centre_from_vertical) - 18.3) * 6.283185307179586 / 360.0;
    const FLOAT64 t = std::tan(theta);
    const FLOAT64 a2 = 1.0 / (t * t) + 1.0;
    const FLOAT64 a1 = -((h + earth_radius) * 2.0 / t);
    const FLOAT64 a0 = (h + 2.0 * earth_radius) * h;
    const FLOAT64 d = a1 * a1 - a0 * a2 * 4.0;
    const FLOAT64 x = (-a1 - std::sqrt(d)) / 2.0 / a2;
    edge_distance = std::asin(x / earth_radius) * earth_radius;
}

// The pointer's six marks, top to bottom: 20 to 60, then 70 on the mark
// labelled "90". The data sheet is in dials.h, which the dial is drawn from.
constinit auto angle_table = calibration_table(dials::kAngle);

ELEMENT_NEEDLE switchbb_knob = {
    .header = {
        .element_type = ELEMENT_TYPE_NEEDLE,
        .resource_id = IDB_SWITCHBB_KNOB,
        .position = pixpoint(dials::kAngle.pivot),
        .pivot_offset = pixpoint(dials::kAngle.pivot_offset),
        .gauge_header = &switchbb_gauge,
        .next_element = nullptr,
        .failure_systems = nullptr,
        .image_flags = IMAGE_FLAG_DRAW | IMAGE_FLAG_DYNAMIC,
    },
    .source_var = {.id = MODULE_VAR_NONE},
    .callback = {.of_element = angle_cb},
    .nonlinearity = angle_table.data(),
    .nonlinearity_count = angle_table.size(),
    .max_degrees_per_tick = 27,
};

ELEMENT_HEADER* switchbb_face_children[] = {&switchbb_knob.header, nullptr};

ELEMENT_STATIC_IMAGE switchbb_face = {
    .header = {
        .element_type = ELEMENT_TYPE_STATIC_IMAGE,
        .resource_id = IDB_SWITCHBB_FACE,
        .position = {0, 0},
        .pivot_offset = {0, 0},
        .gauge_header = &switchbb_gauge,
        .next_element = switchbb_face_children,
        .failure_systems = nullptr,
        .image_flags = IMAGE_FLAG_DRAW,
    },
};

ELEMENT_HEADER* switchbb_roots[] = {&switchbb_face.header, nullptr};

// The upper area turns the pointer towards 20, the lower towards "90".
MOUSERECT switchbb_mouse[] = {
    MOUSE_PARENT(0),  // no help text
    MOUSE_CHILD(151, 23, 40, 40, MOUSE_CURSOR_UPARROW, angle_down),
    MOUSE_CHILD(151, 84, 40, 40, MOUSE_CURSOR_DOWNARROW, angle_up),
    MOUSE_PARENT_END,
    MOUSE_LIST_END,
};

}  // namespace

GAUGEHDR switch_gauge = {
    .gauge_header_version = GAUGE_HEADER_VERSION_700,
    .gauge_name = "Switch",
    .elements_list = switch_roots,
    KESTRIN_GENERIC_ROUTINES,
    .size_x_mm = 100,
    .mouse_rect = switch_mouse,
    .gauge_callback = nullptr,
};

GAUGEHDR switchb_gauge = {
    .gauge_header_version = GAUGE_HEADER_VERSION_700,
    .gauge_name = "Switchb",
    .elements_list = switchb_roots,
    KESTRIN_GENERIC_ROUTINES,
    .size_x_mm = 100,
    .mouse_rect = switchb_mouse,
    .gauge_callback = nullptr,
};

GAUGEHDR switchbb_gauge = {
    .gauge_header_version = GAUGE_HEADER_VERSION_700,
    .gauge_name = "Switchbb",
    .elements_list = switchbb_roots,
    KESTRIN_GENERIC_ROUTINES,
    .size_x_mm = 100,
    .mouse_rect = switchbb_mouse,
    .gauge_callback = switchbb_gauge_cb,
};

}  // namespace kestrin
