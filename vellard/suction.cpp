// Vellard.gau: one suction-pressure gauge on the version-610 header. Its
// seven routines drive its own element tree and install, register and
// unregister its mouse list themselves; its needle's value routine is given
// the needle's source variable.
#include <array>

#include "dials.h"
#include "gauge_interface.h"
#include "module_helpers.h"
#include "vellard_ids.h"

extern "C" GAUGE_EXPORT IMPORT_TABLE ImportTable;

namespace {

extern GAUGEHDR suction_gauge;

void module_init() {}
void module_deinit() {}

// Read at the moment of each call: the host may replace its table.
PANELS* panels() { return ImportTable.panels.panels; }

// The dial is printed 0 to 10 but the instrument reads at most 4.2. A value
// that is not a number is not at least 0 and so parks the needle at 0; -0
// passes unchanged.
FLOAT64 suction_pressure_cb(MODULE_VAR* source) {
    const FLOAT64 value = source->value;
    if (value > vellard::suction_top) return vellard::suction_top;
    if (!(value >= 0.0)) return 0.0;
    return value;
}

// The host writes its working turns into the entries.
std::array<NONLINEARITY, 4> suction_table = vellard::suction_table;

ELEMENT_NEEDLE suction_needle = {
    .header = {
        .element_type = ELEMENT_TYPE_NEEDLE,
        .resource_id = IDB_SUCTION_NEEDLE,
        .position = vellard::needle_position,
        .pivot_offset = vellard::needle_pivot_offset,
        .gauge_header = &suction_gauge,
        .next_element = nullptr,
        .failure_systems = nullptr,
        .image_flags = IMAGE_FLAG_DRAW | IMAGE_FLAG_DYNAMIC | IMAGE_FLAG_OVERLAY,
    },
    .source_var = {.id = 353},  // 0x161
    .callback = {.of_var = suction_pressure_cb},
    .nonlinearity = suction_table.data(),
    .nonlinearity_count = uint32_t(suction_table.size()),
    .max_degrees_per_tick = 6,
    // The needle's tip, on the pivot's row: the picture points towards it.
    .axis_point = vellard::needle_axis_point,
};

ELEMENT_HEADER* over_face[] = {&suction_needle.header, nullptr};

// The dial face again, without the bezel, drawn over the background.
ELEMENT_ICON face_overlay = {
    .header = {
        .element_type = ELEMENT_TYPE_ICON,
        .resource_id = IDB_SUCTION_FACE,
        .position = {0, 0},
        .pivot_offset = {0, 0},
        .gauge_header = &suction_gauge,
        .next_element = over_face,
        .failure_systems = nullptr,
        .image_flags = IMAGE_FLAG_DRAW | IMAGE_FLAG_OVERLAY,
    },
    .source_var = {.id = MODULE_VAR_NONE},
    .callback = {.of_var = nullptr},
    .switch_mode = 0,
    .scale = 0,
    .offset = 0,
    .image_count = 1,
};

ELEMENT_HEADER* over_background[] = {&face_overlay.header, nullptr};

ELEMENT_STATIC_IMAGE background = {
    .header = {
        .element_type = ELEMENT_TYPE_STATIC_IMAGE,
        .resource_id = IDB_SUCTION_INSTRUMENT,
        .position = {0, 0},
        .pivot_offset = {0, 0},
        .gauge_header = &suction_gauge,
        .next_element = over_background,
        .failure_systems = nullptr,
        .image_flags = IMAGE_FLAG_DRAW,
    },
};

ELEMENT_HEADER* suction_roots[] = {&background.header, nullptr};

// No click reaches the module: the list only carries the help id.
MOUSERECT suction_mouse[] = {MOUSE_PARENT(41014), MOUSE_PARENT_END, MOUSE_LIST_END};  // 0xA036

ELEMENT_HEADER* root() { return suction_roots[0]; }

void suction_query() { panels()->element_list_query(root()); }

// The mouse list is sized by the background as the host has just loaded
// it. Should the host have loaded no image, the list is given no size
// rather than a read through a missing image.
void suction_install(RESOURCE_HANDLE resources) {
    panels()->element_list_install(root(), resources);
    const HOST_IMAGE* image = root()->image_count > 0 ? root()->images : nullptr;
    const PIXPOINT size = image ? PIXPOINT{int32_t(image->width), int32_t(image->height)} : PIXPOINT{0, 0};
    panels()->mouse_list_install(suction_mouse, &suction_gauge, &size);
    panels()->mouse_list_register(suction_mouse, &suction_gauge);
}

void suction_initialize() { panels()->element_list_initialize(root()); }
void suction_update() { panels()->element_list_update(root()); }
void suction_generate(uint32_t phase) { panels()->element_list_generate(root(), phase); }
void suction_draw() { panels()->element_list_plot(root()); }

// The list goes before the elements it was sized by.
void suction_kill() {
    panels()->mouse_list_unregister(suction_mouse, &suction_gauge);
    panels()->element_list_kill(root());
}

GAUGEHDR suction_gauge = {
    .gauge_header_version = GAUGE_HEADER_VERSION_610,
    .gauge_name = "Suction_Pressure_Gauge",
    .elements_list = suction_roots,
    .query_routine = suction_query,
    .install_routine = suction_install,
    .initialize_routine = suction_initialize,
    .update_routine = suction_update,
    .generate_routine = suction_generate,
    .draw_routine = suction_draw,
    .kill_routine = suction_kill,
    .size_x_mm = 57,
    .mouse_rect = nullptr,
    .gauge_callback = nullptr,
    .flags = 0,
};

GAUGEHDR* gauge_table[] = {&suction_gauge, nullptr};

}  // namespace

extern "C" {

GAUGE_DEFINE_IMPORT_TABLE();
GAUGE_DEFINE_LIBRARY_ENTRY();

GAUGE_EXPORT GAUGESLINKAGE Linkage = {
    .module_id = GAUGE_MODULE_ID,
    .module_init = module_init,
    .module_deinit = module_deinit,
    .flags = 0,
    .module_version = 0,
    .reserved = 0,
    .gauges = gauge_table,
};

}  // extern "C"
