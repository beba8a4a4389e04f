// The host services the modules call through the PANELS table, each on
// the panel whose call into module code is running.
#include "panel/panel.h"

#include <algorithm>

#include "panel/active_panel.h"

namespace panel {

// Each thread has its own active panel. Services reached while this is null do nothing.
constinit thread_local Panel* active_panel __attribute__((tls_model("initial-exec"))) = nullptr;

// The C entry points of the services table. What they do runs on the
// module's behalf but is the host's own work.
struct ServiceCalls {
    // The HostServiceMark lasts for the whole service call. With no active panel the call is
    // dropped without a diagnostic.
    template <typename Fn>
    static void OnActive(Fn service) {
        HostServiceMark host;
        if (active_panel) service(*active_panel);
    }
    // Query, Initialize, Generate and MouseInstall are accepted and do nothing.
    static void Query(ELEMENT_HEADER*) {}
    static void Install(ELEMENT_HEADER* e, RESOURCE_HANDLE h) { OnActive([&](Panel& p) { p.ServiceInstall(e, h); }); }
    static void Initialize(ELEMENT_HEADER*) {}
    static void Update(ELEMENT_HEADER* e) { OnActive([&](Panel& p) { p.ServiceUpdate(e); }); }
    static void Generate(ELEMENT_HEADER*, uint32_t) {}
    static void Plot(ELEMENT_HEADER* e) { OnActive([&](Panel& p) { p.ServicePlot(e); }); }
    static void Kill(ELEMENT_HEADER* e) { OnActive([&](Panel& p) { p.ServiceKill(e); }); }
    static void MouseInstall(MOUSERECT*, GAUGEHDR*, const PIXPOINT*) {}
    static void MouseRegister(MOUSERECT* m, GAUGEHDR* g) {
        OnActive([&](Panel& p) { p.ServiceMouseRegister(m, g, true); });
    }
    static void MouseUnregister(MOUSERECT* m, GAUGEHDR* g) {
        OnActive([&](Panel& p) { p.ServiceMouseRegister(m, g, false); });
    }
    static void KeyEvent(uint32_t id, uint32_t value) { OnActive([&](Panel& p) { p.ServiceKeyEvent(id, value); }); }
    static void Lookup(MODULE_VAR* v) { OnActive([&](Panel& p) { p.ServiceLookup(v); }); }
};

// One static table is shared by every panel; each entry finds its panel through active_panel, not
// through the table.
PANELS* Panel::Services() {
    static PANELS table = {
        .size = sizeof(PANELS),
        .version = 1,
        .element_list_query = ServiceCalls::Query,
        .element_list_install = ServiceCalls::Install,
        .element_list_initialize = ServiceCalls::Initialize,
        .element_list_update = ServiceCalls::Update,
        .element_list_generate = ServiceCalls::Generate,
        .element_list_plot = ServiceCalls::Plot,
        .element_list_kill = ServiceCalls::Kill,
        .mouse_list_install = ServiceCalls::MouseInstall,
        .mouse_list_register = ServiceCalls::MouseRegister,
        .mouse_list_unregister = ServiceCalls::MouseUnregister,
        .trigger_key_event = ServiceCalls::KeyEvent,
        .lookup_var = ServiceCalls::Lookup,
    };
    return &table;
}

bool Panel::KnownRoot(ELEMENT_HEADER* root, const char* service) {
    // roots_ holds only the roots of gauges that loaded ok, so anything else is reported under the
    // service's name.
    if (roots_.count(root)) return true;
    Diagnose(std::string(service) + " called with an element that roots no valid gauge; ignored");
    return false;
}

// Refuses unknown roots, foreign handles and chains that are already installed. There is no order
// list because Place collects a version-610 gauge's states through Chain afterwards.
void Panel::ServiceInstall(ELEMENT_HEADER* root, RESOURCE_HANDLE handle) {
    if (!KnownRoot(root, "element_list_install")) return;
    Module* module = roots_.at(root).module;
    if (handle != module->handle()) {
        Diagnose("element_list_install called with a resource handle that is not the module's own; ignored");
        return;
    }
    if (chains_.count(root)) {
        Diagnose("element_list_install called for a chain that is already installed; ignored");
        return;
    }
    InstallChain(root, module, nullptr);
}

void Panel::ServiceUpdate(ELEMENT_HEADER* root) {
    if (!KnownRoot(root, "element_list_update")) return;
    // An uninstalled chain yields no states, so nothing is updated.
    for (ElementState* s : Chain(root)) UpdateElement(*s);
}

void Panel::ServicePlot(ELEMENT_HEADER* root) {
    if (!KnownRoot(root, "element_list_plot")) return;
    // Plotting needs current_, because the target is the canvas of the gauge being drawn.
    if (!current_) {
        Diagnose("element_list_plot called outside a gauge's draw routine; ignored");
        return;
    }
    Bitmap& canvas = current_->canvas;
    for (const ElementState* s : Chain(root)) PlotElement(*s, PoseOf(*s), canvas, canvas.bounds(), false);
}

void Panel::ServiceKill(ELEMENT_HEADER* root) {
    // A chain that belongs to any placed gauge other than current_ is refused. When current_ is
    // null, that covers every placed gauge's chains.
    if (!KnownRoot(root, "element_list_kill")) return;
    for (auto& g : gauges_)
        if (g.get() != current_ && std::find(g->roots.begin(), g->roots.end(), root) != g->roots.end()) {
            Diagnose("element_list_kill called for a chain of another gauge on the panel; ignored");
            return;
        }
    KillChain(root);
}

// Acts only while current_ is set and only for current_'s header. Unregistering clears the list
// without checking it; registering keeps the list only if CheckMouse accepts it.
void Panel::ServiceMouseRegister(MOUSERECT* list, GAUGEHDR* gauge, bool on) {
    PlacedGauge* g = current_;
    if (!g || g->header != gauge) {
        Diagnose("mouse list service called for a gauge that is not being installed or killed; ignored");
        return;
    }
    if (!on) {
        g->mouse = nullptr;
        return;
    }
    std::string why;
    if (!g->module->CheckMouse(list, &why)) {
        Diagnose(g->module->file_name() + ": gauge \"" + g->entry->name + "\": registered " + why + "; ignored");
        return;
    }
    g->mouse = list;
}

// Each key event is stamped with the current update count.
void Panel::ServiceKeyEvent(uint32_t id, uint32_t value) { key_events_.push_back({id, value, updates_}); }

void Panel::ServiceLookup(MODULE_VAR* var) {
    for (auto& m : modules_)
        if (m->OwnsWritable(var, sizeof *var)) {
            Refresh(*var, VariableRead::kLookupVar);
            return;
        }
    Diagnose("lookup_var called with a variable outside every module's data; ignored");
}

}  // namespace panel
