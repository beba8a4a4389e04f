// What the sources of Brennox.gau share: the seven generic gauge routines
// that every header names, and the gauge table that Linkage lists.
#pragma once

#include "gauge_interface.h"
#include "module_helpers.h"

namespace brennox {

// The generic gauge routines. Each hands the first root of the first gauge
// of Linkage to one host service, whichever header it is reached through.
void generic_query();
void generic_install(RESOURCE_HANDLE resources);
void generic_initialize();
void generic_update();
void generic_generate(uint32_t phase);
void generic_draw();
void generic_kill();

// The twelve gauge headers in Linkage order, then a null entry.
extern GAUGEHDR* gauge_table[13];

}  // namespace brennox

// The seven generic routines, in header order, for a GAUGEHDR initialiser.
#define BRENNOX_GENERIC_ROUTINES                                              \
    .query_routine = brennox::generic_query,                                  \
    .install_routine = brennox::generic_install,                              \
    .initialize_routine = brennox::generic_initialize,                        \
    .update_routine = brennox::generic_update,                                \
    .generate_routine = brennox::generic_generate,                            \
    .draw_routine = brennox::generic_draw,                                    \
    .kill_routine = brennox::generic_kill
