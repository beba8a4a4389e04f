// The panel: loaded modules, placed gauges, the simulator variables they
// read, and the host services they call. It drives each gauge update by
// update and draws it.
//
// Host rules:
// - Install loads each element's bitmaps into host images recorded in the
//   element (an icon its image count from its id on, a moving image its id
//   and id + 1), clears the element's host fields and computes each
//   needle's turn per calibration entry, written into the entry's degrees.
//   The gauge's canvas reaches from (0, 0) to the far corner of its roots'
//   pictures; a gauge whose pictures reach beyond kMaxCanvasSide pixels is
//   refused at placing, with a message naming it and the root.
// - Each update takes the gauges one after the other, each once, in the order
//   they were placed; a gauge placed again after its removal comes last.
//   Removing a gauge kills its chains and leaves its module loaded, so the
//   module's own state lives on into the next placement, which installs the
//   elements afresh. A click on, or a removal of, a gauge that is not on the
//   panel is ignored with a diagnostic.
// - Each update, for each placed version-700 gauge: the gauge callback with
//   service id 6, then the chain is updated in drawing order (refresh the
//   source variable by its token, token 0 meaning none; call the value
//   routine, version 700 with the element, 610 with the source variable, or
//   else take the variable's value; apply any failure; map the reading),
//   then drawn. A version-610 gauge is driven through its update and draw
//   routines.
// - The seven routines of a version-700 header are never called: they act
//   on the module's first gauge only.
// - A version-610 gauge is driven through its own routines: when placed,
//   query, install (with the module's resource handle) and initialise; each
//   update, its update routine, then its draw routine onto the cleared
//   canvas; when removed, kill, after which the host kills any of its
//   chains still installed. Generate is not called. Its value routines
//   are given the element's source variable, and its mouse list is the one it registers through
//   mouse_list_register, until it unregisters it.
// - A needle's picture points right, turned about its pivot offset, so it
//   is drawn turned by its direction less 90 degrees. A version-610
//   needle's picture points instead from its pivot offset towards its axis
//   point, unless that point is (0, 0) or the pivot offset itself; the
//   axis point must lie inside the picture, or the gauge is refused at
//   load. Version-700 needles carry no axis point, and any there is not
//   read.
// - A needle turns towards its target by at most its maximum degrees per
//   tick per update (0: no limit); the first update after install takes the
//   target at once.
// - A slider moves from its position by reading x scale pixels on each axis,
//   y downwards, drawn at the nearest whole pixel (halves away from zero);
//   an icon shows image floor(reading), kept within its images (switch mode
//   0: always image 0); a moving image centres its picture on its two
//   readings, each kept within its axis range, in gauge pixels.
// - A moving image's bitmap at id + 1 is its mask, laid on the gauge with
//   its top-left corner at (0, 0): the picture shows only where the mask is
//   not pure black (0, 0, 0), and nowhere beyond the mask. The mask itself
//   is never drawn, so a mask without pure black lets the picture show
//   anywhere in the gauge and adds nothing to the view.
// - A reading that is not a number counts as 0 for sliders and icons and as
//   the range minimum for moving images.
// - Failures: the panel keeps a set of active failure keys. An element whose
//   failure list names an active key is under that entry's action; when
//   several active keys match, action 2 wins over 1 and 1 over 0 (an
//   unknown action counts as 0). Action 0 changes nothing. Action 1 freezes
//   the element at its last reading (an element that has not yet been
//   updated takes its first reading, then holds it). Action 2 forces the
//   reading to 0: a needle turns, rate-limited as usual, to where 0 points,
//   a slider returns to its position, an icon shows image 0, and a moving
//   image is hidden. Value routines and gauge callbacks still run under a
//   failure, so module state and its variable reads go on; only the shown
//   reading is overridden. Static images are never affected.
// - Mouse: a click at gauge pixel (x, y) inside the gauge goes to the first
//   child area, in list order, whose box holds the point; its key event, if
//   any, is sent, then its routine is called with the point and the click
//   flags. Elsewhere in the gauge the point lies in the parent area, whose
//   empty box stands for the whole gauge. A child's help id 0 falls back to
//   its parent's.
// - lookup_var writes the variable's current value; an unknown token gives
//   0 and is reported once. trigger_key_event appends (id, value, update) to
//   the key-event log. When tracing is on, every variable read, by lookup_var
//   or by the host's refresh of a source variable, is logged in order.
// - Drawing a version-700 gauge: its canvas keeps what was drawn, and each
//   element keeps its drawn state, the pose it was last drawn in: picture
//   shown (icon image), place (position, slider offset, moving-image
//   position), needle pivot and turn, whether it is hidden, and the failure
//   action it is under. A gauge's first update after placing draws it whole.
//   Afterwards an update in which no element's drawn state changed draws
//   nothing; otherwise, for each changed element, the canvas box it covered
//   before and the box it covers now (boxes that overlap merged into the box
//   around them) are cleared and every element that reaches into them is
//   drawn again there, in drawing order, clipped to them. A needle still turning under its rate limit has changed. Since
//   every blit and needle gives the same pixels clipped as whole, the canvas
//   always equals the gauge drawn whole in its present state. A version-610
//   gauge is cleared and drawn whole through its own routines every update.
// - Pictures are made ready for drawing at install: static images, sliders,
//   icons and moving images have their opaque runs found, needles their
//   framed copy and turned-outline (draw/needle.h).
// - Once a gauge is installed, an update allocates nothing, but for the first
//   report of an unknown token and growth of the key-event and trace logs.
// - Every call into module code (gauge callbacks, value routines, mouse
//   routines, version-610 routines; the module's own routines at load and
//   unload) runs marked with its module, gauge and routine
//   (call/module_call.h), and the services it calls run marked as the
//   host's: a crash handler names the routine, and an allocator hook counts
//   what module code itself allocates. Marking allocates nothing.
#pragma once

#include "host_limits.h"

#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "draw/bitmap.h"
#include "draw/needle.h"
#include "draw/raster.h"
#include "module/calibration.h"
#include "gauge_interface.h"
#include "module/module.h"
#include "panel/variables.h"

namespace panel {

struct KeyEvent {
    uint32_t id;
    uint32_t value;
    uint64_t update;  // the panel's update that sent it, from 1
};

struct Diagnostic {
    uint64_t update;
    std::string message;
};

// One read of a simulator variable, in the order they happened.
struct VariableRead {
    enum By : uint8_t { kSourceRefresh, kLookupVar };
    uint32_t token;
    uint64_t update;
    By by;
    const GaugeEntry* gauge;  // whose callback, update or routine read it; null if none
};

// The mouse area under a gauge pixel.
struct MouseArea {
    int index = -1;  // in the mouse list: a child's, 0 for the parent, -1 none
    bool child = false;
    int32_t cursor = MOUSE_CURSOR_NONE;
    uint32_t help_id = 0;  // a child's 0 is its parent's
};

struct ClickResult {
    MouseArea area;      // what lies under the click point
    bool hit = false;    // a child area took the click
    int32_t result = 0;  // what its mouse routine returned
};

// Failure actions (FAILURE_RECORD.action) as the host carries them out.
enum FailureAction : int {
    kNoFailure = -1,
    kFailureNoChange = 0,
    kFailureFreeze = 1,
    kFailureZero = 2,
};

// What an element's pixels depend on, beyond its pictures: equal poses draw
// equal pixels.
struct DrawPose {
    bool visible = false;
    int32_t x = 0, y = 0;              // picture's top-left, or the needle's pivot on the canvas
    int32_t pivot_x = 0, pivot_y = 0;  // needles: the pivot within the picture
    uint32_t image = 0;                // index of the bitmap shown
    double angle = 0;                  // needles: the picture's turn, degrees clockwise
    int failure = -1;                  // failure action in effect
    bool operator==(const DrawPose&) const = default;
};

// Host record of one installed element.
struct ElementState {
    ELEMENT_HEADER* element = nullptr;
    int depth = 0;
    bool version_610 = false;
    // Whose element it is, for marking calls of its value routine.
    const char* module_path = nullptr;
    const char* gauge_name = nullptr;
    std::vector<HOST_IMAGE> images;
    std::vector<const Bitmap*> bitmaps;
    Calibration calibration;  // needles
    double picture_direction = 90;  // needles: where the bitmap points, screen degrees
    bool fresh = true;        // no update since install
    // The failure in effect: the strongest action among the element's
    // active failure keys, and the key that brought it.
    FailureAction failure = kNoFailure;
    uint32_t failure_key = 0;
    bool hidden = false;  // not drawn: a moving image under action 2
    // Drawing, prepared at install: runs of each bitmap drawn by blits (the
    // mask excepted), and a needle's picture.
    std::vector<ImageRuns> runs;
    NeedleImage needle;
    // As on the canvas of a version-700 gauge: the pose last drawn, and the
    // canvas box it covered.
    DrawPose drawn;
    Rect drawn_box;
};

// A gauge's canvas spans at most kMaxCanvasSide pixels on a side, as a
// module bitmap does; a gauge whose pictures reach further is not placed.

struct PlacedGauge {
    Module* module = nullptr;
    const GaugeEntry* entry = nullptr;
    GAUGEHDR* header = nullptr;
    std::vector<ELEMENT_HEADER*> roots;
    std::vector<ElementState*> elements;  // drawing order, all roots
    MOUSERECT* mouse = nullptr;           // registered mouse list
    Bitmap canvas;
    // Version 700: the canvas shows every element in its drawn pose; false
    // until the first update, and after Invalidate.
    bool drawn = false;
    // Updates that drew this gauge whole, and that drew part of it; an update
    // in which nothing changed counts in neither.
    uint64_t whole_draws = 0, partial_draws = 0;
    // The canvas box around everything drawn since the host last emptied it,
    // for a host that copies the canvas on to redo only what changed.
    Rect changed;
};

class Panel {
public:
    Panel();
    ~Panel();  // removes every gauge, then unloads every module
    Panel(const Panel&) = delete;
    Panel& operator=(const Panel&) = delete;

    // The module at path, loading it on first use.
    Module* LoadModule(const std::string& path, std::string* err);
    // Installs the named gauge of a module on the panel.
    PlacedGauge* Place(Module* module, const std::string& gauge_name, std::string* err);
    void Remove(PlacedGauge* gauge);
    // Whether the gauge is on the panel now; never reads through the pointer.
    bool OnPanel(const PlacedGauge* gauge) const;

    void Update();
    // Version 700: the gauge's next update draws it whole, as its first does.
    void Invalidate(PlacedGauge* gauge);
    // Version 700: draws the gauge whole now, in its present state, running
    // no module code; a version-610 gauge draws only through its own routine.
    void Redraw(PlacedGauge* gauge);
    // One round of gauge callbacks with another service id.
    void ServiceRound(int32_t service_id);
    // Runs updates until every needle has reached its target, at most
    // max_updates; returns whether they all did.
    bool Settle(size_t max_updates, size_t* updates_run);
    // A click at gauge pixel (x, y).
    ClickResult Click(PlacedGauge* gauge, int x, int y);
    MouseArea AreaAt(const PlacedGauge& gauge, int x, int y) const;

    // Simulator failures, by key (not 0); they act from the next update.
    void SetFailure(uint32_t key, bool active);
    const std::vector<uint32_t>& active_failures() const { return active_failures_; }  // ascending

    // Logging of variable reads, off until switched on; at most
    // kMaxTracedReads are kept, further reads are only counted.
    void TraceVariables(bool on);
    bool tracing() const { return tracing_; }
    const std::vector<VariableRead>& variable_reads() const { return variable_reads_; }
    uint64_t untraced_reads() const { return untraced_reads_; }

    VariableStore& variables() { return variables_; }
    uint64_t updates() const { return updates_; }
    const std::vector<KeyEvent>& key_events() const { return key_events_; }
    // Empties the key-event log, keeping its room: a long session that reads
    // the events as they come keeps it from growing without bound.
    void ClearKeyEvents() { key_events_.clear(); }
    const std::vector<Diagnostic>& diagnostics() const { return diagnostics_; }
    const std::vector<std::unique_ptr<PlacedGauge>>& gauges() const { return gauges_; }

    // The services table given to every module.
    static PANELS* Services();

private:
    friend struct ServiceCalls;
    struct Root {
        Module* module;
        const GaugeEntry* entry;
    };

    void Diagnose(std::string message);
    double Refresh(MODULE_VAR& var, VariableRead::By by);
    void ResolveFailure(ElementState& s) const;
    double Reading(ElementState& s, MODULE_VAR& var, const VALUE_ROUTINE& cb);

    // Chains, from a validated root.
    bool InstallChain(ELEMENT_HEADER* root, Module* module, std::vector<ElementState*>* order);
    void UpdateElement(ElementState& s);
    DrawPose PoseOf(const ElementState& s) const;
    Rect BoxOf(const ElementState& s, const DrawPose& pose, const Bitmap& canvas) const;
    void PlotElement(const ElementState& s, const DrawPose& pose, Bitmap& canvas, const Rect& clip, bool first);
    void RedrawArea(PlacedGauge& g, const Rect& area);
    void KillChain(ELEMENT_HEADER* root);
    const std::vector<ElementState*>& Chain(ELEMENT_HEADER* root);
    bool SizeCanvas(PlacedGauge& g, std::string* err);
    void DrawGauge(PlacedGauge& g);

    // Service entry points, on the current panel.
    void ServiceInstall(ELEMENT_HEADER* root, RESOURCE_HANDLE handle);
    void ServiceUpdate(ELEMENT_HEADER* root);
    void ServicePlot(ELEMENT_HEADER* root);
    void ServiceKill(ELEMENT_HEADER* root);
    void ServiceMouseRegister(MOUSERECT* list, GAUGEHDR* gauge, bool on);
    void ServiceKeyEvent(uint32_t id, uint32_t value);
    void ServiceLookup(MODULE_VAR* var);
    bool KnownRoot(ELEMENT_HEADER* root, const char* service);

    VariableStore variables_;
    uint64_t updates_ = 0;
    std::vector<KeyEvent> key_events_;
    std::vector<Diagnostic> diagnostics_;
    std::vector<uint32_t> reported_tokens_;
    std::vector<uint32_t> active_failures_;
    bool tracing_ = false;
    std::vector<VariableRead> variable_reads_;
    uint64_t untraced_reads_ = 0;
    const GaugeEntry* reading_gauge_ = nullptr;  // for the trace
    std::vector<std::unique_ptr<Module>> modules_;
    std::vector<std::unique_ptr<PlacedGauge>> gauges_;
    std::unordered_map<ELEMENT_HEADER*, Root> roots_;
    std::unordered_map<ELEMENT_HEADER*, std::unique_ptr<ElementState>> installed_;
    // Installed chains by root, in drawing order.
    std::unordered_map<ELEMENT_HEADER*, std::vector<ElementState*>> chains_;
    PlacedGauge* current_ = nullptr;  // gauge whose own routine is running
};

}  // namespace panel
