/* Compiles the whole interface as C (and, through the same file, as C++),
 * and checks a static declaration in the way modules write them. Built by
 * every target's compiler (Linux, 32-bit and 64-bit Windows), it also holds
 * the records' layout to one rule, so that the 32-bit and 64-bit builds
 * cannot part ways unseen: fixed-width fields keep their size, pointers are
 * P = sizeof(void*) bytes, and every field lies at the next multiple of its
 * own alignment (8 for FLOAT64 on every target). */
#include <stddef.h>

#include "gauge_interface.h"
#include "module_helpers.h"

GAUGE_DEFINE_IMPORT_TABLE();
GAUGE_DEFINE_LIBRARY_ENTRY();
static MOUSERECT mouse[] = {MOUSE_PARENT(1), MOUSE_PARENT_END, MOUSE_LIST_END};

static FAILURE_RECORD fail[] = {{21, 2, 0}, {0, 0, 0}};
static NONLINEARITY table[] = {{{79, 141}, 0.0, 0.0}, {{117, 88}, 400.0, 0.0}};

#define P sizeof(void*)
#define UP(x, a) (((x) + (a) - 1) / (a) * (a))
#define CHECK(name, cond) typedef char layout_##name[(cond) ? 1 : -1]

CHECK(pointer_size, P == 4 || P == 8);
CHECK(float64, sizeof(FLOAT64) == 8);
CHECK(handle, sizeof(RESOURCE_HANDLE) == P && sizeof(MODULE_ROUTINE) == P);
CHECK(pixpoint, sizeof(PIXPOINT) == 8 && sizeof(PIXBOX) == 16);
CHECK(failure_record, sizeof(FAILURE_RECORD) == 12);

CHECK(import_entry, offsetof(IMPORT_TABLE_ENTRY, panels) == P && sizeof(IMPORT_TABLE_ENTRY) == 2 * P);
CHECK(import_table, offsetof(IMPORT_TABLE, end) == 2 * P && sizeof(IMPORT_TABLE) == 4 * P);

CHECK(linkage_routines, offsetof(GAUGESLINKAGE, module_init) == P && offsetof(GAUGESLINKAGE, module_deinit) == 2 * P);
CHECK(linkage_words, offsetof(GAUGESLINKAGE, flags) == 3 * P && offsetof(GAUGESLINKAGE, reserved) == 3 * P + 8);
CHECK(linkage_gauges, offsetof(GAUGESLINKAGE, gauges) == UP(3 * P + 12, P) &&
                          sizeof(GAUGESLINKAGE) == UP(3 * P + 12, P) + P);

/* The 8-byte value after two 32-bit words: offset 8 on every target. */
CHECK(module_var, offsetof(MODULE_VAR, value) == 8 && sizeof(MODULE_VAR) == 16);
CHECK(nonlinearity, offsetof(NONLINEARITY, value) == 8 && offsetof(NONLINEARITY, degrees) == 16 &&
                        sizeof(NONLINEARITY) == 24);

CHECK(mouse_fields, offsetof(MOUSERECT, box) == 4 && offsetof(MOUSERECT, cursor) == 20 &&
                        offsetof(MOUSERECT, event_id) == 32);
CHECK(mouse_routine, offsetof(MOUSERECT, routine) == UP(36, P) &&
                         offsetof(MOUSERECT, routine_data) == UP(36, P) + P && sizeof(MOUSERECT) == UP(36, P) + 2 * P);

CHECK(element_points, offsetof(ELEMENT_HEADER, position) == 8 && offsetof(ELEMENT_HEADER, pivot_offset) == 16);
CHECK(element_links, offsetof(ELEMENT_HEADER, gauge_header) == 24 && offsetof(ELEMENT_HEADER, next_element) == 24 + P &&
                         offsetof(ELEMENT_HEADER, failure_systems) == 24 + 2 * P);
CHECK(element_flags, offsetof(ELEMENT_HEADER, image_flags) == 24 + 3 * P &&
                         offsetof(ELEMENT_HEADER, images) == UP(28 + 3 * P, P) &&
                         sizeof(ELEMENT_HEADER) == UP(UP(28 + 3 * P, P) + P + 8, P));
CHECK(needle_var, offsetof(ELEMENT_NEEDLE, source_var) == UP(sizeof(ELEMENT_HEADER), 8));
CHECK(needle_reading, offsetof(ELEMENT_NEEDLE, reading) % 8 == 0 &&
                          offsetof(ELEMENT_NEEDLE, direction) == offsetof(ELEMENT_NEEDLE, reading) + 24);

CHECK(gauge_name, offsetof(GAUGEHDR, gauge_name) == P && offsetof(GAUGEHDR, elements_list) == 2 * P);
CHECK(gauge_routines, offsetof(GAUGEHDR, query_routine) == 3 * P && offsetof(GAUGEHDR, kill_routine) == 9 * P);
CHECK(gauge_mouse, offsetof(GAUGEHDR, size_x_mm) == 10 * P && offsetof(GAUGEHDR, mouse_rect) == UP(10 * P + 4, P) &&
                       offsetof(GAUGEHDR, gauge_callback) == UP(10 * P + 4, P) + P);

int main(void) {
    MODULE_VAR v = {61, 0, 0.0};
    (void)fail;
    (void)mouse;
    (void)table;
    return (int)v.value;
}
