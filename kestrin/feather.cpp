// "feather1" and "feather2": the propeller-feathering buttons with their
// lamps.
//
// A click arms a button. From the next frame on, its gauge callback sends the
// engine's feathering key event once per frame while the engine's watched
// variable stays above zero, and disarms the button in the first frame that
// finds it at zero or below; the lamp is lit while the variable is zero or
// below. A mouse routine is given no gauge, so each engine's button is its
// own instance of one definition: its own state, variable and routines.
#include "kestrin_ids.h"
#include "kestrin.h"

namespace kestrin {
namespace {

// What one engine's button has of its own.
struct FeatherEngine {
    uint32_t token;      // the watched variable; only its sign matters
    uint32_t key_event;  // sent while armed and the variable is above zero
    uint32_t face;       // background bitmap
    uint32_t lamp;       // the unlit lamp's bitmap; the lit one is the next id
};

const FAILURE_RECORD feather_fail[] = {
    {.key = 21, .action = 2, .reserved = 0},
    {.key = 0, .action = 0, .reserved = 0},
};

template <const FeatherEngine& engine, GAUGEHDR& gauge>
struct FeatherButton {
    // State, 0 at load and never reset while the module stays loaded.
    static int32_t feather_latch;  // 1 while the button is armed
    static int32_t feather_lamp;   // 1 while the lamp is lit
    static MODULE_VAR watched;

    // Arms the button; further clicks while armed change nothing. Sends
    // nothing itself: the first key event goes out in the next pre-update.
    static int32_t feather_click(const PIXPOINT*, uint32_t) {
        feather_latch = 1;
        return 1;
    }

    static FLOAT64 feather_lamp_cb(ELEMENT_HEADER*) { return FLOAT64(feather_lamp); }

    // Not-a-number counts as not above zero: it disarms and lights the lamp.
    static void feather_gauge_cb(GAUGEHDR*, int32_t service_id, uintptr_t) {
        if (service_id != PANEL_SERVICE_PRE_UPDATE) return;
        lookup_var(&watched);
        const FLOAT64 v = watched.value;
        if (feather_latch == 1 && v > 0.0) trigger_key_event(engine.key_event, 0);
        if (feather_latch == 1 && !(v > 0.0)) feather_latch = 0;
        feather_lamp = v > 0.0 ? 0 : 1;
    }

    static ELEMENT_ICON lamp;
    static ELEMENT_HEADER* over_face[2];
    static ELEMENT_STATIC_IMAGE face;
    static ELEMENT_HEADER* roots[2];
    static MOUSERECT mouse[4];
};

template <const FeatherEngine& engine, GAUGEHDR& gauge>
constinit int32_t FeatherButton<engine, gauge>::feather_latch = 0;

template <const FeatherEngine& engine, GAUGEHDR& gauge>
constinit int32_t FeatherButton<engine, gauge>::feather_lamp = 0;

template <const FeatherEngine& engine, GAUGEHDR& gauge>
constinit MODULE_VAR FeatherButton<engine, gauge>::watched = {.id = engine.token};

// Image 0 unlit, image 1 lit.
template <const FeatherEngine& engine, GAUGEHDR& gauge>
constinit ELEMENT_ICON FeatherButton<engine, gauge>::lamp = {
    .header = {
        .element_type = ELEMENT_TYPE_ICON,
        .resource_id = engine.lamp,
        .position = {40, 33},
        .pivot_offset = {0, 0},
        .gauge_header = &gauge,
        .next_element = nullptr,
        .failure_systems = nullptr,
        .image_flags = IMAGE_FLAG_DRAW | IMAGE_FLAG_DYNAMIC | IMAGE_FLAG_LUMINOUS,
    },
    .source_var = {.id = MODULE_VAR_NONE},
    .callback = {.of_element = feather_lamp_cb},
    .switch_mode = 3,
    .scale = 0,
    .offset = 0,
    .image_count = 2,
};

template <const FeatherEngine& engine, GAUGEHDR& gauge>
constinit ELEMENT_HEADER* FeatherButton<engine, gauge>::over_face[2] = {&lamp.header, nullptr};

template <const FeatherEngine& engine, GAUGEHDR& gauge>
constinit ELEMENT_STATIC_IMAGE FeatherButton<engine, gauge>::face = {
    .header = {
        .element_type = ELEMENT_TYPE_STATIC_IMAGE,
        .resource_id = engine.face,
        .position = {0, 0},
        .pivot_offset = {0, 0},
        .gauge_header = &gauge,
        .next_element = over_face,
        .failure_systems = feather_fail,
        .image_flags = IMAGE_FLAG_DRAW,
    },
};

template <const FeatherEngine& engine, GAUGEHDR& gauge>
constinit ELEMENT_HEADER* FeatherButton<engine, gauge>::roots[2] = {&face.header, nullptr};

// The push area covers the plate but for a two-pixel margin at its top and
// left.
template <const FeatherEngine& engine, GAUGEHDR& gauge>
constinit MOUSERECT FeatherButton<engine, gauge>::mouse[4] = {
    MOUSE_PARENT(44289),
    MOUSE_CHILD(2, 2, 98, 98, MOUSE_CURSOR_HAND, feather_click),
    MOUSE_PARENT_END,
    MOUSE_LIST_END,
};

constexpr FeatherEngine feather1_engine = {
    .token = 394,        // 0x18A
    .key_event = 66006,  // 0x101D6
    .face = IDB_FEATHER1_FACE,
    .lamp = IDB_FEATHER1_LAMP_OFF,
};
constexpr FeatherEngine feather2_engine = {
    .token = 433,        // 0x1B1
    .key_event = 66011,  // 0x101DB
    .face = IDB_FEATHER2_FACE,
    .lamp = IDB_FEATHER2_LAMP_OFF,
};

using Feather1 = FeatherButton<feather1_engine, feather1_gauge>;
using Feather2 = FeatherButton<feather2_engine, feather2_gauge>;

}  // namespace

GAUGEHDR feather1_gauge = {
    .gauge_header_version = GAUGE_HEADER_VERSION_700,
    .gauge_name = "feather1",
    .elements_list = Feather1::roots,
    KESTRIN_GENERIC_ROUTINES,
    .size_x_mm = 100,
    .mouse_rect = Feather1::mouse,
    .gauge_callback = Feather1::feather_gauge_cb,
};

GAUGEHDR feather2_gauge = {
    .gauge_header_version = GAUGE_HEADER_VERSION_700,
    .gauge_name = "feather2",
    .elements_list = Feather2::roots,
    KESTRIN_GENERIC_ROUTINES,
    .size_x_mm = 100,
    .mouse_rect = Feather2::mouse,
    .gauge_callback = Feather2::feather_gauge_cb,
};

}  // namespace kestrin
