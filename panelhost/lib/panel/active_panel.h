// What the panel's sources share: the panel that a call into module code is
// running for, through which the services reach it, and the marks of calls
// into a placed gauge's own routines.
#pragma once

#include <cstdint>

#include "call/module_call.h"
#include "panel/panel.h"

namespace panel {

// The panel whose call into module code is running on this thread. Initial
// exec, as the call track: the library is linked into programs, never
// loaded at run time.
extern constinit thread_local Panel* active_panel __attribute__((tls_model("initial-exec")));

// Makes a panel the active one for as long as it lives.
class ActivePanel {
public:
    explicit ActivePanel(Panel* p) : previous_(active_panel) { active_panel = p; }
    ~ActivePanel() { active_panel = previous_; }
    ActivePanel(const ActivePanel&) = delete;
    ActivePanel& operator=(const ActivePanel&) = delete;

private:
    Panel* previous_;
};

// Marks for calls into a placed gauge's routines.
template <typename Fn>
inline ModuleCall Routine610(const PlacedGauge& g, Fn routine, const char* which) {
    return {.module = g.module->path().c_str(),
            .gauge = g.entry->name.c_str(),
            .routine = reinterpret_cast<const void*>(routine),
            .kind = RoutineKind::kGauge610,
            .which = which};
}

inline ModuleCall Callback(const PlacedGauge& g, int32_t service_id) {
    return {.module = g.module->path().c_str(),
            .gauge = g.entry->name.c_str(),
            .routine = reinterpret_cast<const void*>(g.header->gauge_callback),
            .kind = RoutineKind::kGaugeCallback,
            .service = service_id};
}

}  // namespace panel
