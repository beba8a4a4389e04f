// A test module with a good gauge, "Good", and beside it a gauge "Broken"
// carrying the one fault that FAULT_<name> selects; with no fault selected
// "Broken" is sound but reads a variable token the host does not know.
// FAULT_MODULE_ID breaks the module itself. "Old" is a version-610 gauge
// driven through its own routines; "Parts" holds a slider, an icon and a
// moving image.
#include "gauge_interface.h"
#include "module_helpers.h"
#include "testmod_ids.h"

// Declared here and defined by GAUGE_DEFINE_IMPORT_TABLE further down, so that services() can
// reach it. Every call this file makes into the host goes through the panels entry of this table.
extern "C" GAUGE_EXPORT IMPORT_TABLE ImportTable;

namespace {

// The four headers are declared before their definitions because element headers, mouse routines
// and the Old routines above them name these headers. Their definitions come after the element
// trees that point back at them.
extern GAUGEHDR good_gauge;
extern GAUGEHDR broken_gauge;
extern GAUGEHDR old_gauge;
extern GAUGEHDR parts_gauge;

// Used as both module_init and module_deinit in Linkage.
void nothing() {}

// Reads the import table again on every call rather than keeping a copy, so each callback sees
// what the table holds at the time it runs.
PANELS* services() { return ImportTable.panels.panels; }

// A click sends the key event whose id is the value of variable 73.
MODULE_VAR click_var = {.id = 73};
// Also the click handler of Old's mouse list. The point and flags are ignored.
int32_t good_click(const PIXPOINT*, uint32_t) {
    // Fills click_var.value before the conversion below. Without this call the key sent would be
    // whatever an earlier click left, or zero before the first click.
    services()->lookup_var(&click_var);
    // The reading is truncated to an unsigned id: a value of 65587.0 sends key event 65587.
    services()->trigger_key_event(uint32_t(click_var.value), 0);
    return 1;
}

// Every callback round sends key event 1000 + its service id.
void good_gauge_cb(GAUGEHDR*, int32_t service_id, uintptr_t) {
    // Service id 7, for example, sends key event 1007.
    services()->trigger_key_event(1000 + uint32_t(service_id), 0);
}

// A list that holds only its end entry: a list given, naming no failure.
const FAILURE_RECORD good_face_fail[] = {{.key = 0, .action = 0, .reserved = 0}};

// "Good": a face and a needle reading token 61 straight, 0 up to 100 right.
NONLINEARITY good_table[] = {
    {.point = {20, 5}, .value = 0, .degrees = 0},
    {.point = {35, 15}, .value = 100, .degrees = 0},
};

// Has no value callback, so token 61 is mapped through good_table as it is. The count of 2 is
// written by hand and must match good_table's length; old_needle reuses the same table and count.
ELEMENT_NEEDLE good_needle = {
    .header = {
        .element_type = ELEMENT_TYPE_NEEDLE,
        .resource_id = IDB_TEST_NEEDLE,
        .position = {20, 15},
        .pivot_offset = {2, 2},
        .gauge_header = &good_gauge,
        .next_element = nullptr,
        .failure_systems = nullptr,
        .image_flags = IMAGE_FLAG_DRAW | IMAGE_FLAG_DYNAMIC,
    },
    .source_var = {.id = 61},
    .callback = {.of_element = nullptr},
    .nonlinearity = good_table,
    .nonlinearity_count = 2,
    .max_degrees_per_tick = 0,
};

// Child lists end in nullptr. Through this list the needle hangs below the face in Good's element
// tree.
ELEMENT_HEADER* good_children[] = {&good_needle.header, nullptr};

// The only root of Good. Its failure list holds nothing but the end entry.
ELEMENT_STATIC_IMAGE good_face = {
    .header = {
        .element_type = ELEMENT_TYPE_STATIC_IMAGE,
        .resource_id = IDB_TEST_FACE,
        .position = {0, 0},
        .pivot_offset = {0, 0},
        .gauge_header = &good_gauge,
        .next_element = good_children,
        .failure_systems = good_face_fail,
        .image_flags = IMAGE_FLAG_DRAW,
    },
};

// elements_list takes a nullptr-terminated array of root elements; Good has one root.
ELEMENT_HEADER* good_roots[] = {&good_face.header, nullptr};
// One hand-cursor area of 10 x 10 at (0, 0) runs good_click. PARENT_END closes the group and
// LIST_END ends the list. Each gauge passes its own number to MOUSE_PARENT: 1 here, 2, 3 and 4 in
// the others.
MOUSERECT good_mouse[] = {
    MOUSE_PARENT(1),
    MOUSE_CHILD(0, 0, 10, 10, MOUSE_CURSOR_HAND, good_click),
    MOUSE_PARENT_END,
    MOUSE_LIST_END,
};

// "Broken".
#if defined(FAULT_TABLE_ORDER)
NONLINEARITY broken_table[] = {
    {.point = {20, 5}, .value = 0, .degrees = 0},
    {.point = {35, 15}, .value = 50, .degrees = 0},
    {.point = {20, 25}, .value = 20, .degrees = 0},
};
#elif defined(FAULT_CALIBRATION_SPAN)
// Values whose difference is not a finite number.
NONLINEARITY broken_table[] = {
    {.point = {20, 5}, .value = -1e308, .degrees = 0},
    {.point = {35, 15}, .value = 1e308, .degrees = 0},
};
#else
// Same points and values as good_table. broken_needle takes its count from this array's size, so
// the count follows whichever table the build selects.
NONLINEARITY broken_table[] = {
    {.point = {20, 5}, .value = 0, .degrees = 0},
    {.point = {35, 15}, .value = 100, .degrees = 0},
};
#endif

#if defined(FAULT_FAILURE_LIST)
const FAILURE_RECORD broken_fail[] = {{.key = 20, .action = 2, .reserved = 0}, {.key = 0, .action = 3, .reserved = 0}};
#else
// One record and the end entry. broken_face and broken_needle share this list.
const FAILURE_RECORD broken_fail[] = {{.key = 20, .action = 2, .reserved = 0}, {.key = 0, .action = 0, .reserved = 0}};
#endif

// Declared ahead because broken_needle's header can name this list before the list is defined.
extern ELEMENT_HEADER* broken_children[];

// Its count is computed with sizeof, giving 2 with the two-entry table and 3 with the three-entry
// one. max_degrees_per_tick is 6 here, where Good's needle has 0.
ELEMENT_NEEDLE broken_needle = {
    .header = {
#if defined(FAULT_KIND)
        .element_type = 2,
#else
        .element_type = ELEMENT_TYPE_NEEDLE,
#endif
#if defined(FAULT_BITMAP)
        .resource_id = 999,
#else
        .resource_id = IDB_TEST_NEEDLE,
#endif
#if defined(FAULT_FAR_POSITION)
        .position = {100000000, 100000},
#else
        .position = {20, 15},
#endif
        .pivot_offset = {2, 2},
        .gauge_header = &broken_gauge,
#if defined(FAULT_CYCLE)
        .next_element = broken_children,
#else
        .next_element = nullptr,
#endif
        .failure_systems = broken_fail,
        .image_flags = IMAGE_FLAG_DRAW | IMAGE_FLAG_DYNAMIC,
    },
    .source_var = {.id = 70000},  // a token the host does not know
    .callback = {.of_element = nullptr},
    .nonlinearity = broken_table,
#if defined(FAULT_TABLE_EMPTY)
    .nonlinearity_count = 0,
#else
    .nonlinearity_count = sizeof broken_table / sizeof broken_table[0],
#endif
    .max_degrees_per_tick = 6,
};

// Makes the needle the face's only child in Broken's tree.
ELEMENT_HEADER* broken_children[] = {&broken_needle.header, nullptr};

// Broken's single root. It shares broken_fail with the needle.
ELEMENT_STATIC_IMAGE broken_face = {
    .header = {
        .element_type = ELEMENT_TYPE_STATIC_IMAGE,
        .resource_id = IDB_TEST_FACE,
#if defined(FAULT_EDGE_POSITION)
        .position = {2147483642, 0},
#else
        .position = {0, 0},
#endif
        .pivot_offset = {0, 0},
        .gauge_header = &broken_gauge,
        .next_element = broken_children,
        .failure_systems = broken_fail,
        .image_flags = IMAGE_FLAG_DRAW,
    },
};

// Root array for broken_gauge.elements_list.
ELEMENT_HEADER* broken_roots[] = {&broken_face.header, nullptr};

#if defined(FAULT_MOUSE_SHAPE)
MOUSERECT broken_mouse[] = {MOUSE_PARENT(2), MOUSE_LIST_END};
#elif defined(FAULT_MOUSE_BOX)
// A box whose right edge lies past the int range.
MOUSERECT broken_mouse[] = {MOUSE_PARENT(2), MOUSE_CHILD(2147483000, 5, 1000, 10, MOUSE_CURSOR_HAND, good_click),
                            MOUSE_PARENT_END, MOUSE_LIST_END};
#else
// A parent group with no child areas, so no click on Broken reaches a handler. Parts' list has the
// same shape.
MOUSERECT broken_mouse[] = {MOUSE_PARENT(2), MOUSE_PARENT_END, MOUSE_LIST_END};
#endif

// A version-700 header with no routines: the host is given only the element tree, the mouse list
// and gauge_callback. Members not named here are zeroed by the designated initialiser.
GAUGEHDR good_gauge = {
    .gauge_header_version = GAUGE_HEADER_VERSION_700,
    .gauge_name = "Good",
    .elements_list = good_roots,
    .size_x_mm = 100,
    .mouse_rect = good_mouse,
    .gauge_callback = good_gauge_cb,
};

// Members not named here, among them gauge_callback and every routine, are zeroed.
GAUGEHDR broken_gauge = {
#if defined(FAULT_VERSION)
    .gauge_header_version = 650,
#else
    .gauge_header_version = GAUGE_HEADER_VERSION_700,
#endif
#if defined(FAULT_NAME)
    .gauge_name = "Bro\x01ken",
#elif defined(FAULT_OUTSIDE_NAME)
    .gauge_name = reinterpret_cast<const char*>(uintptr_t{0x10}),
#else
    .gauge_name = "Broken",
#endif
    .elements_list = broken_roots,
#if defined(FAULT_DATA_ROUTINE)
    .kill_routine = reinterpret_cast<GAUGE_ROUTINE>(broken_table),
#endif
    .size_x_mm = 100,
    .mouse_rect = broken_mouse,
};

// "Old": the version-610 way. Its needle's value routine is given the
// source variable, and shows twice its value.
FLOAT64 old_cb(MODULE_VAR* source) { return source->value * 2; }

// The of_var callback is handed the source variable and returns twice its value. A token-61
// reading of 30 therefore enters good_table as 60.
ELEMENT_NEEDLE old_needle = {
    .header = {
        .element_type = ELEMENT_TYPE_NEEDLE,
        .resource_id = IDB_TEST_NEEDLE,
        .position = {20, 15},
        .pivot_offset = {2, 2},
        .gauge_header = &old_gauge,
        .next_element = nullptr,
        .failure_systems = nullptr,
        .image_flags = IMAGE_FLAG_DRAW | IMAGE_FLAG_DYNAMIC,
    },
    .source_var = {.id = 61},
    .callback = {.of_var = old_cb},
    .nonlinearity = good_table,
    .nonlinearity_count = 2,
    .max_degrees_per_tick = 6,
    .axis_point = {14, 2},
};

// Makes old_needle the face's only child.
ELEMENT_HEADER* old_children[] = {&old_needle.header, nullptr};

// Root of Old. It has no failure list.
ELEMENT_STATIC_IMAGE old_face = {
    .header = {
        .element_type = ELEMENT_TYPE_STATIC_IMAGE,
        .resource_id = IDB_TEST_FACE,
        .position = {0, 0},
        .pivot_offset = {0, 0},
        .gauge_header = &old_gauge,
        .next_element = old_children,
        .failure_systems = nullptr,
        .image_flags = IMAGE_FLAG_DRAW,
    },
};

// Every Old routine passes old_roots[0], the face, to the host.
ELEMENT_HEADER* old_roots[] = {&old_face.header, nullptr};
// Not placed in old_gauge.mouse_rect. old_install installs and registers this list itself, and
// old_kill unregisters it.
MOUSERECT old_mouse[] = {
    MOUSE_PARENT(3),
    MOUSE_CHILD(0, 0, 10, 10, MOUSE_CURSOR_HAND, good_click),
    MOUSE_PARENT_END,
    MOUSE_LIST_END,
};

// Each old_* routine forwards to the element-list service of the same stage, starting at the face.
void old_query() { services()->element_list_query(old_roots[0]); }
// The elements are installed first because the face's images are read straight after the install.
// The mouse list is then sized from those images and registered.
void old_install(RESOURCE_HANDLE resources) {
    services()->element_list_install(old_roots[0], resources);
    const HOST_IMAGE* face = old_roots[0]->images;
    // With no face image the size is 0 x 0; a 60 x 40 face image gives {60, 40}.
    const PIXPOINT size = {face ? int32_t(face->width) : 0, face ? int32_t(face->height) : 0};
    services()->mouse_list_install(old_mouse, &old_gauge, &size);
    services()->mouse_list_register(old_mouse, &old_gauge);
}
void old_initialize() { services()->element_list_initialize(old_roots[0]); }
void old_update() { services()->element_list_update(old_roots[0]); }
void old_generate(uint32_t phase) { services()->element_list_generate(old_roots[0], phase); }
void old_draw() { services()->element_list_plot(old_roots[0]); }
// Teardown runs in the reverse order of old_install: the mouse list is unregistered before the
// elements are killed.
void old_kill() {
    services()->mouse_list_unregister(old_mouse, &old_gauge);
    services()->element_list_kill(old_roots[0]);
}

// Version 610, driven through its routines. mouse_rect stays nullptr because old_install installs
// old_mouse. Its width of 57 mm differs from the 100 of the other gauges.
GAUGEHDR old_gauge = {
    .gauge_header_version = GAUGE_HEADER_VERSION_610,
    .gauge_name = "Old",
    .elements_list = old_roots,
    .query_routine = old_query,
    .install_routine = old_install,
    .initialize_routine = old_initialize,
    .update_routine = old_update,
    .generate_routine = old_generate,
    .draw_routine = old_draw,
    .kill_routine = old_kill,
    .size_x_mm = 57,
    .mouse_rect = nullptr,
};

// "Parts": y slider on token 61, icon on token 64, moving image on 65 and 79.
// All four elements share one failure list: key 30 freezes, 31 zeroes, 32
// changes nothing, and 33 names an action the host does not know.
const FAILURE_RECORD parts_fail[] = {
    {.key = 30, .action = 1, .reserved = 0},
    {.key = 31, .action = 2, .reserved = 0},
    {.key = 32, .action = 0, .reserved = 0},
    {.key = 33, .action = 7, .reserved = 0},
    {.key = 0, .action = 0, .reserved = 0},
};

// The innermost element. x follows token 65 between 5 and 35, and y follows token 79 between 5 and
// 25.
ELEMENT_MOVING_IMAGE parts_mark = {
    .header = {
        .element_type = ELEMENT_TYPE_MOVING_IMAGE,
        .resource_id = IDB_TEST_MARK,
        .position = {0, 0},
        .pivot_offset = {0, 0},
        .gauge_header = &parts_gauge,
        .next_element = nullptr,
        .failure_systems = parts_fail,
        .image_flags = IMAGE_FLAG_DRAW | IMAGE_FLAG_DYNAMIC,
    },
    .x = {.source_var = {.id = 65}, .min = 5, .max = 35, .callback = {}},
    .y = {.source_var = {.id = 79}, .min = 5, .max = 25, .callback = {}},
};

// The mark is the icon's only child.
ELEMENT_HEADER* parts_icon_children[] = {&parts_mark.header, nullptr};

// Two images; the resource header gives the second one as id 103. The icon reads token 64 with
// zero scale and offset.
ELEMENT_ICON parts_icon = {
    .header = {
        .element_type = ELEMENT_TYPE_ICON,
        .resource_id = IDB_TEST_ICON,
        .position = {30, 2},
        .pivot_offset = {0, 0},
        .gauge_header = &parts_gauge,
        .next_element = parts_icon_children,
        .failure_systems = parts_fail,
        .image_flags = IMAGE_FLAG_DRAW | IMAGE_FLAG_DYNAMIC | IMAGE_FLAG_LUMINOUS,
    },
    .source_var = {.id = 64},
    .callback = {},
    .switch_mode = 3,
    .scale = 0,
    .offset = 0,
    .image_count = 2,
};

// The icon is the slider's only child.
ELEMENT_HEADER* parts_slider_children[] = {&parts_icon.header, nullptr};

// Only y has a source: token 61 scaled by -0.25, so a reading of 40 gives -10. x names id 0 with
// scale 0.
ELEMENT_SLIDER parts_slider = {
    .header = {
        .element_type = ELEMENT_TYPE_SLIDER,
        .resource_id = IDB_TEST_SLIDER,
        .position = {2, 20},
        .pivot_offset = {0, 0},
        .gauge_header = &parts_gauge,
        .next_element = parts_slider_children,
        .failure_systems = parts_fail,
        .image_flags = IMAGE_FLAG_DRAW | IMAGE_FLAG_DYNAMIC | IMAGE_FLAG_LUMINOUS,
    },
    .x = {.source_var = {.id = 0}, .scale = 0, .callback = {}},
    .y = {.source_var = {.id = 61}, .scale = -0.25, .callback = {}},
};

// The chain runs face, slider, icon, mark, one child at each level.
ELEMENT_HEADER* parts_children[] = {&parts_slider.header, nullptr};

// Root of Parts. Like every Parts element, it carries parts_fail.
ELEMENT_STATIC_IMAGE parts_face = {
    .header = {
        .element_type = ELEMENT_TYPE_STATIC_IMAGE,
        .resource_id = IDB_TEST_FACE,
        .position = {0, 0},
        .pivot_offset = {0, 0},
        .gauge_header = &parts_gauge,
        .next_element = parts_children,
        .failure_systems = parts_fail,
        .image_flags = IMAGE_FLAG_DRAW,
    },
};

// Root array for parts_gauge.
ELEMENT_HEADER* parts_roots[] = {&parts_face.header, nullptr};
// Has no child areas, like Broken's list.
MOUSERECT parts_mouse[] = {MOUSE_PARENT(4), MOUSE_PARENT_END, MOUSE_LIST_END};

// A version-700 header with no gauge_callback or routines.
GAUGEHDR parts_gauge = {
    .gauge_header_version = GAUGE_HEADER_VERSION_700,
    .gauge_name = "Parts",
    .elements_list = parts_roots,
    .size_x_mm = 100,
    .mouse_rect = parts_mouse,
};

// Linkage.gauges points here. The order is Good, Broken, Old, Parts, ending in nullptr.
GAUGEHDR* gauge_table[] = {&good_gauge, &broken_gauge, &old_gauge, &parts_gauge, nullptr};

}  // namespace

extern "C" {

// Defines the ImportTable declared at the top of the file.
GAUGE_DEFINE_IMPORT_TABLE();

// Exported with C linkage, naming both module hooks as nothing and giving the gauge table. The
// module id is GAUGE_MODULE_ID unless the build selects otherwise.
GAUGE_EXPORT GAUGESLINKAGE Linkage = {
#if defined(FAULT_MODULE_ID)
    .module_id = 0x14,
#else
    .module_id = GAUGE_MODULE_ID,
#endif
    .module_init = nothing,
    .module_deinit = nothing,
    .flags = 0,
    .module_version = 0,
    .reserved = 0,
    .gauges = gauge_table,
};

}  // extern "C"
