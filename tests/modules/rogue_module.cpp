// A module whose gauges misbehave the ways panelhost lint looks for, each a
// gauge of its own beside a sound one:
// "Quiet"  sound, though its callback makes the host allocate on its behalf
//          (an unknown token's diagnostic, a burst of key events);
// "Crash"  its value routine writes to read-only memory when token 61
//          reads 2^31, its callback traps on service id 2 when token 62
//          reads -2^31;
// "Alloc"  its value routine and its mouse routine allocate on the heap;
// "Key"    its mouse routine sends a key event with the value 1;
// "Wild"   its value routine returns three times token 61, unclamped, so
//          readings run off its table and past the largest double;
// "Hang"   its value routine never returns when token 61 reads -1e308.
// Built with CRASH_ON_LOAD, the module's initialisation routine crashes.
#include <cstdlib>

#include "gauge_interface.h"
#include "module_helpers.h"
#include "testmod_ids.h"

extern "C" GAUGE_EXPORT IMPORT_TABLE ImportTable;

namespace {

PANELS* services() { return ImportTable.panels.panels; }
void nothing() {}
[[maybe_unused]] void crash_on_load();

MODULE_VAR var61 = {.id = 61};
MODULE_VAR var62 = {.id = 62};
MODULE_VAR unknown_var = {.id = 70001};
void* volatile kept = nullptr;
// A word in read-only memory: writing it faults in any build, sanitizers
// or not. Volatile: the write must really happen.
const int read_only_word = 0;
int* volatile nowhere = const_cast<int*>(&read_only_word);

void crash_on_load() { *nowhere = 1; }

double quiet_cb(ELEMENT_HEADER*) { return 50; }
void quiet_gauge_cb(GAUGEHDR*, int32_t service_id, uintptr_t) {
    services()->lookup_var(&unknown_var);
    if (service_id == 6)
        for (int i = 0; i < 5000; ++i) services()->trigger_key_event(66100, 0);
}

double crash_cb(ELEMENT_HEADER*) {
    services()->lookup_var(&var61);
    if (var61.value == 2147483648.0) *nowhere = 1;
    return 50;
}
void crash_gauge_cb(GAUGEHDR*, int32_t service_id, uintptr_t) {
    services()->lookup_var(&var62);
    if (service_id == 2 && var62.value == -2147483648.0) __builtin_trap();
}

double alloc_cb(ELEMENT_HEADER*) {
    void* p = std::malloc(16);
    std::free(kept);
    kept = p;
    return 50;
}
int* volatile kept_array = nullptr;
int32_t alloc_click(const PIXPOINT*, uint32_t) {
    int* p = new int[4];
    delete[] kept_array;
    kept_array = p;
    return 1;
}

int32_t key_click(const PIXPOINT*, uint32_t) {
    services()->trigger_key_event(66001, 0);
    services()->trigger_key_event(66002, 1);
    return 1;
}

double wild_cb(ELEMENT_HEADER*) {
    services()->lookup_var(&var61);
    return var61.value * 3;
}

volatile int spins = 0;
double hang_cb(ELEMENT_HEADER*) {
    services()->lookup_var(&var61);
    while (var61.value == -1e308) spins = spins + 1;
    return 50;
}

NONLINEARITY table[] = {
    {.point = {20, 5}, .value = 0, .degrees = 0},
    {.point = {35, 15}, .value = 100, .degrees = 0},
};

// A face with a needle whose value routine is `cb`; the records are per
// gauge, since the host writes its state into them.
struct Gauge {
    ELEMENT_NEEDLE needle;
    ELEMENT_HEADER* children[2];
    ELEMENT_STATIC_IMAGE face;
    ELEMENT_HEADER* roots[2];
};

#define ROGUE_GAUGE(g, hdr, cb)                                                                           \
    Gauge g = {                                                                                           \
        .needle = {.header = {.element_type = ELEMENT_TYPE_NEEDLE,                                        \
                              .resource_id = IDB_TEST_NEEDLE,                                             \
                              .position = {20, 15},                                                       \
                              .pivot_offset = {2, 2},                                                     \
                              .gauge_header = &hdr,                                                       \
                              .next_element = nullptr,                                                    \
                              .failure_systems = nullptr,                                                 \
                              .image_flags = IMAGE_FLAG_DRAW | IMAGE_FLAG_DYNAMIC},                       \
                   .source_var = {.id = 0},                                                               \
                   .callback = {.of_element = cb},                                                        \
                   .nonlinearity = table,                                                                 \
                   .nonlinearity_count = 2,                                                               \
                   .max_degrees_per_tick = 0},                                                            \
        .children = {&g.needle.header, nullptr},                                                          \
        .face = {.header = {.element_type = ELEMENT_TYPE_STATIC_IMAGE,                                    \
                            .resource_id = IDB_TEST_FACE,                                                 \
                            .position = {0, 0},                                                           \
                            .pivot_offset = {0, 0},                                                       \
                            .gauge_header = &hdr,                                                         \
                            .next_element = g.children,                                                   \
                            .failure_systems = nullptr,                                                   \
                            .image_flags = IMAGE_FLAG_DRAW}},                                             \
        .roots = {&g.face.header, nullptr},                                                               \
    }

extern GAUGEHDR quiet_gauge, crash_gauge, alloc_gauge, key_gauge, wild_gauge, hang_gauge;
ROGUE_GAUGE(quiet, quiet_gauge, quiet_cb);
ROGUE_GAUGE(crash, crash_gauge, crash_cb);
ROGUE_GAUGE(alloc, alloc_gauge, alloc_cb);
ROGUE_GAUGE(key, key_gauge, quiet_cb);
ROGUE_GAUGE(wild, wild_gauge, wild_cb);
ROGUE_GAUGE(hang, hang_gauge, hang_cb);

MOUSERECT no_mouse[] = {MOUSE_PARENT(1), MOUSE_PARENT_END, MOUSE_LIST_END};
MOUSERECT alloc_mouse[] = {
    MOUSE_PARENT(2),
    MOUSE_CHILD(0, 0, 10, 10, MOUSE_CURSOR_HAND, alloc_click),
    MOUSE_PARENT_END,
    MOUSE_LIST_END,
};
MOUSERECT key_mouse[] = {
    MOUSE_PARENT(3),
    MOUSE_CHILD(30, 20, 10, 10, MOUSE_CURSOR_HAND, key_click),
    MOUSE_PARENT_END,
    MOUSE_LIST_END,
};

#define ROGUE_HEADER(g, name, mouse, callback)                                                            \
    GAUGEHDR g##_gauge = {.gauge_header_version = GAUGE_HEADER_VERSION_700,                               \
                          .gauge_name = name,                                                             \
                          .elements_list = g.roots,                                                       \
                          .size_x_mm = 100,                                                               \
                          .mouse_rect = mouse,                                                            \
                          .gauge_callback = callback}

ROGUE_HEADER(quiet, "Quiet", no_mouse, quiet_gauge_cb);
ROGUE_HEADER(crash, "Crash", no_mouse, crash_gauge_cb);
ROGUE_HEADER(alloc, "Alloc", alloc_mouse, nullptr);
ROGUE_HEADER(key, "Key", key_mouse, nullptr);
ROGUE_HEADER(wild, "Wild", no_mouse, nullptr);
ROGUE_HEADER(hang, "Hang", no_mouse, nullptr);

GAUGEHDR* gauge_table[] = {&quiet_gauge, &crash_gauge, &alloc_gauge, &key_gauge, &wild_gauge, &hang_gauge, nullptr};

}  // namespace

extern "C" {

GAUGE_DEFINE_IMPORT_TABLE();

GAUGE_EXPORT GAUGESLINKAGE Linkage = {
    .module_id = GAUGE_MODULE_ID,
#if defined(CRASH_ON_LOAD)
    .module_init = crash_on_load,
#else
    .module_init = nothing,
#endif
    .module_deinit = nothing,
    .flags = 0,
    .module_version = 0,
    .reserved = 0,
    .gauges = gauge_table,
};

}  // extern "C"
