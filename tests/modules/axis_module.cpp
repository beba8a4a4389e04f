// A test module of needles whose pictures point along their axis points.
// Each gauge is a 60 x 60 face with one needle turning about its centre,
// reading token 61 straight: 0 points up, 100 right. The needle picture is
// 31 x 31 with its pivot at (5, 5).
//   "Tilted"   version 610, axis point (25, 25): the picture points down
//              and right, along its diagonal.
//   "Level"    version 610, axis point on the pivot: the picture points right.
//   "Modern"   version 700, axis point (25, 25), which such a header does
//              not carry: the picture points right.
//   "Outside"  version 610, axis point (31, 5), outside the picture.
//   "Negative" version 610, axis point (-1, 5), outside the picture.
#include "gauge_interface.h"
#include "module_helpers.h"

extern "C" GAUGE_EXPORT IMPORT_TABLE ImportTable;

namespace {

constexpr uint32_t kFace = 100, kNeedle = 101;

void nothing() {}

PANELS* services() { return ImportTable.panels.panels; }

template <GAUGEHDR& gauge>
struct Routines {
    static ELEMENT_HEADER* root() { return gauge.elements_list[0]; }
    static void install(RESOURCE_HANDLE h) { services()->element_list_install(root(), h); }
    static void update() { services()->element_list_update(root()); }
    static void draw() { services()->element_list_plot(root()); }
    static void kill() { services()->element_list_kill(root()); }
};

template <GAUGEHDR& gauge, int axis_x, int axis_y>
struct Dial {
    static NONLINEARITY table[2];
    static ELEMENT_NEEDLE needle;
    static ELEMENT_HEADER* over_face[2];
    static ELEMENT_STATIC_IMAGE face;
    static ELEMENT_HEADER* roots[2];
};

template <GAUGEHDR& gauge, int axis_x, int axis_y>
constinit NONLINEARITY Dial<gauge, axis_x, axis_y>::table[2] = {
    {.point = {30, 5}, .value = 0, .degrees = 0},
    {.point = {55, 30}, .value = 100, .degrees = 0},
};

template <GAUGEHDR& gauge, int axis_x, int axis_y>
constinit ELEMENT_NEEDLE Dial<gauge, axis_x, axis_y>::needle = {
    .header = {
        .element_type = ELEMENT_TYPE_NEEDLE,
        .resource_id = kNeedle,
        .position = {30, 30},
        .pivot_offset = {5, 5},
        .gauge_header = &gauge,
        .next_element = nullptr,
        .failure_systems = nullptr,
        .image_flags = IMAGE_FLAG_DRAW | IMAGE_FLAG_DYNAMIC,
    },
    .source_var = {.id = 61},
    .callback = {.of_var = nullptr},
    .nonlinearity = table,
    .nonlinearity_count = 2,
    .max_degrees_per_tick = 0,
    .axis_point = {axis_x, axis_y},
};

template <GAUGEHDR& gauge, int axis_x, int axis_y>
constinit ELEMENT_HEADER* Dial<gauge, axis_x, axis_y>::over_face[2] = {&needle.header, nullptr};

template <GAUGEHDR& gauge, int axis_x, int axis_y>
constinit ELEMENT_STATIC_IMAGE Dial<gauge, axis_x, axis_y>::face = {
    .header = {
        .element_type = ELEMENT_TYPE_STATIC_IMAGE,
        .resource_id = kFace,
        .position = {0, 0},
        .pivot_offset = {0, 0},
        .gauge_header = &gauge,
        .next_element = over_face,
        .failure_systems = nullptr,
        .image_flags = IMAGE_FLAG_DRAW,
    },
};

template <GAUGEHDR& gauge, int axis_x, int axis_y>
constinit ELEMENT_HEADER* Dial<gauge, axis_x, axis_y>::roots[2] = {&face.header, nullptr};

extern GAUGEHDR tilted_gauge, level_gauge, modern_gauge, outside_gauge, negative_gauge;

#define OLD_GAUGE(var, name, axis_x, axis_y)                                    \
    GAUGEHDR var = {                                                            \
        .gauge_header_version = GAUGE_HEADER_VERSION_610,                       \
        .gauge_name = name,                                                     \
        .elements_list = Dial<var, axis_x, axis_y>::roots,                      \
        .query_routine = nullptr,                                               \
        .install_routine = Routines<var>::install,                              \
        .initialize_routine = nullptr,                                          \
        .update_routine = Routines<var>::update,                                \
        .generate_routine = nullptr,                                            \
        .draw_routine = Routines<var>::draw,                                    \
        .kill_routine = Routines<var>::kill,                                    \
        .size_x_mm = 57,                                                        \
        .mouse_rect = nullptr,                                                  \
    }

OLD_GAUGE(tilted_gauge, "Tilted", 25, 25);
OLD_GAUGE(level_gauge, "Level", 5, 5);
OLD_GAUGE(outside_gauge, "Outside", 31, 5);
OLD_GAUGE(negative_gauge, "Negative", -1, 5);

MOUSERECT modern_mouse[] = {MOUSE_PARENT(0), MOUSE_PARENT_END, MOUSE_LIST_END};

GAUGEHDR modern_gauge = {
    .gauge_header_version = GAUGE_HEADER_VERSION_700,
    .gauge_name = "Modern",
    .elements_list = Dial<modern_gauge, 25, 25>::roots,
    .size_x_mm = 100,
    .mouse_rect = modern_mouse,
};

GAUGEHDR* gauge_table[] = {&tilted_gauge, &level_gauge, &modern_gauge, &outside_gauge, &negative_gauge, nullptr};

}  // namespace

extern "C" {

GAUGE_DEFINE_IMPORT_TABLE();

GAUGE_EXPORT GAUGESLINKAGE Linkage = {
    .module_id = GAUGE_MODULE_ID,
    .module_init = nothing,
    .module_deinit = nothing,
    .flags = 0,
    .module_version = 0,
    .reserved = 0,
    .gauges = gauge_table,
};

}  // extern "C"
