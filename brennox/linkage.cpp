// Brennox.gau's linkage: its two exported records and the seven generic
// gauge routines.
#include "brennox.h"

namespace {

void module_routine() {}

}  // namespace

extern "C" {

GAUGE_DEFINE_IMPORT_TABLE();
GAUGE_DEFINE_LIBRARY_ENTRY();

// One empty routine serves both load and unload.
GAUGE_EXPORT GAUGESLINKAGE Linkage = {
    .module_id = GAUGE_MODULE_ID,
    .module_init = module_routine,
    .module_deinit = module_routine,
    .flags = 0,
    .module_version = 0,
    .reserved = 0,
    .gauges = brennox::gauge_table,
};

}  // extern "C"

namespace brennox {
namespace {

// Both are read at the moment of the call: the host may replace its table,
// and the module keeps no copy of either.
PANELS* panels() { return ImportTable.panels.panels; }
ELEMENT_HEADER* first_root() { return Linkage.gauges[0]->elements_list[0]; }

}  // namespace

void generic_query() { panels()->element_list_query(first_root()); }
void generic_install(RESOURCE_HANDLE resources) { panels()->element_list_install(first_root(), resources); }
void generic_initialize() { panels()->element_list_initialize(first_root()); }
void generic_update() { panels()->element_list_update(first_root()); }
void generic_generate(uint32_t phase) { panels()->element_list_generate(first_root(), phase); }
void generic_draw() { panels()->element_list_plot(first_root()); }
void generic_kill() { panels()->element_list_kill(first_root()); }

}  // namespace brennox
