// Placing and removing gauges: modules loaded, element chains installed and
// killed, canvases sized, failures resolved. The rules are written in
// panel.h.
#include "panel/panel.h"

#include <algorithm>

#include "base/quote.h"
#include "host_limits.h"
#include "panel/active_panel.h"

namespace panel {
namespace {

// A placement starts from a clean state, whatever an earlier placement of
// the same static element left in the host's fields.
void ClearHostFields(ELEMENT_HEADER* e) {
    // The lambda is generic, so it serves both SLIDER_AXIS and MOVING_AXIS, which share reading
    // and source_var. Each caller then zeroes the field its own axis type has: offset or position.
    auto clear_axis = [](auto& a) {
        a.reading = 0;
        a.source_var.refreshed = 0;
    };
    // Element types not listed, static images among them, have no host-written fields to clear.
    switch (e->element_type) {
        case ELEMENT_TYPE_NEEDLE: {
            auto* n = reinterpret_cast<ELEMENT_NEEDLE*>(e);
            n->source_var.refreshed = 0;
            // Refresh later stamps refreshed with the update count; zeroing it here removes any
            // stamp from an earlier placement.
            n->reading = n->target_turn = n->current_turn = n->direction = 0;
            break;
        }
        case ELEMENT_TYPE_SLIDER: {
            auto* sl = reinterpret_cast<ELEMENT_SLIDER*>(e);
            for (SLIDER_AXIS* a : {&sl->x, &sl->y}) {
                clear_axis(*a);
                a->offset = 0;
            }
            break;
        }
        case ELEMENT_TYPE_ICON: {
            auto* ic = reinterpret_cast<ELEMENT_ICON*>(e);
            ic->source_var.refreshed = 0;
            ic->reading = 0;
            ic->image_index = 0;
            break;
        }
        case ELEMENT_TYPE_MOVING_IMAGE: {
            auto* m = reinterpret_cast<ELEMENT_MOVING_IMAGE*>(e);
            for (MOVING_AXIS* a : {&m->x, &m->y}) {
                clear_axis(*a);
                a->position = 0;
            }
            break;
        }
        default:
            break;
    }
}

// The screen direction in which a needle's picture points, degrees
// clockwise from up: right, unless a version-610 needle's axis point, other
// than (0, 0) and its pivot offset, lies elsewhere on the picture.
double PictureDirection(const ELEMENT_NEEDLE& n, bool version_610) {
    const PIXPOINT a = n.axis_point, p = n.header.pivot_offset;
    // 90 degrees clockwise from up is right. For example, an axis point of (0, 0), or one equal to
    // a pivot offset of (5, 5), gives 90.
    if (!version_610 || (a.x == 0 && a.y == 0) || (a.x == p.x && a.y == p.y)) return 90.0;
    // Otherwise the angle comes from the pivot offset and the axis point, passed pivot first.
    return ScreenDirection(p.x, p.y, a.x, a.y);
}

}  // namespace

Panel::Panel() {
    // These reserves set starting capacity only; the vectors still grow past them.
    key_events_.reserve(4096);
    diagnostics_.reserve(256);
    reported_tokens_.reserve(256);
}

Panel::~Panel() {
    while (!gauges_.empty()) Remove(gauges_.back().get());
    ActivePanel guard(this);
    modules_.clear();
}

// Each diagnostic carries the update count at which it was raised.
void Panel::Diagnose(std::string message) { diagnostics_.push_back({updates_, std::move(message)}); }

Module* Panel::LoadModule(const std::string& path, std::string* err) {
    // A path that is already loaded returns the existing module, so each path is loaded at most
    // once.
    for (auto& m : modules_)
        if (m->path() == path) return m.get();
    ActivePanel guard(this);
    std::unique_ptr<Module> m = Module::Load(path, Services(), err);
    if (!m) return nullptr;
    for (const std::string& w : m->warnings()) Diagnose(w);
    // Only gauges that loaded ok register their roots. roots_ maps each root to its module and
    // entry, for KnownRoot and InstallChain. The Module is held by unique_ptr, so &g stays valid
    // after the move into modules_.
    for (const GaugeEntry& g : m->gauges())
        if (g.ok)
            for (ELEMENT_HEADER* r : g.roots) roots_[r] = {m.get(), &g};
    modules_.push_back(std::move(m));
    return modules_.back().get();
}

const std::vector<ElementState*>& Panel::Chain(ELEMENT_HEADER* root) {
    // Unknown roots get a shared empty vector, so callers can loop without checking first.
    static const std::vector<ElementState*> none;
    auto it = chains_.find(root);
    return it == chains_.end() ? none : it->second;
}

// Builds an ElementState for every element in the root's chain and registers each one in
// installed_, which owns it, and in chains_. If order is given, each new state is also appended to
// it in drawing order. Returns false, having built nothing, when the root is not in the gauge's
// element list.
bool Panel::InstallChain(ELEMENT_HEADER* root, Module* module, std::vector<ElementState*>* order) {
    // at() throws for an unregistered root. Both callers pass only registered roots: Place through
    // entry->roots, ServiceInstall after KnownRoot.
    const GaugeEntry* entry = roots_.at(root).entry;
    // The entry lists the gauge's elements in drawing order; this root's
    // chain is the run that begins with it.
    auto begin = std::find_if(entry->elements.begin(), entry->elements.end(),
                              [root](const ElementInfo& i) { return i.element == root; });
    // The chain is the root plus every following element of depth greater than 0, and it ends at
    // the next depth-0 element. For example, with depths 0,1,1,0,1 and the root first, the chain
    // is the first three elements.
    for (auto it = begin; it != entry->elements.end() && (it == begin || it->depth > 0); ++it) {
        auto state = std::make_unique<ElementState>();
        ElementState& s = *state;
        ELEMENT_HEADER* e = it->element;
        s.element = e;
        s.depth = it->depth;
        s.version_610 = e->gauge_header->gauge_header_version == GAUGE_HEADER_VERSION_610;
        s.module_path = module->path().c_str();
        s.gauge_name = entry->name.c_str();
        // Bitmaps use consecutive resource ids from e->resource_id. An icon with resource_id 100
        // and image_count 3 uses 100, 101 and 102, and a moving image uses two.
        uint32_t count = 1;
        if (e->element_type == ELEMENT_TYPE_ICON) count = reinterpret_cast<ELEMENT_ICON*>(e)->image_count;
        if (e->element_type == ELEMENT_TYPE_MOVING_IMAGE) count = 2;
        for (uint32_t i = 0; i < count; ++i) {
            const ModuleBitmap* b = module->FindBitmap(e->resource_id + i);
            const Bitmap& bm = b->bitmap;  // present: validated
            s.bitmaps.push_back(&bm);
            // pixels points into the module's bitmap, not into a copy.
            s.images.push_back({.resource_id = e->resource_id + i,
                                .width = uint32_t(bm.width),
                                .height = uint32_t(bm.height),
                                .stride = uint32_t(bm.stride),
                                .format = IMAGE_FORMAT_RGBA8888,
                                .source_bpp = uint32_t(b->info.bits_per_pixel),
                                .pixels = bm.pixels.data()});
        }
        // Host fields are cleared before calibration and the first update fill them in again.
        ClearHostFields(e);
        if (e->element_type == ELEMENT_TYPE_NEEDLE) {
            auto* n = reinterpret_cast<ELEMENT_NEEDLE*>(e);
            std::string why;
            BuildNeedleCalibration(*n, &s.calibration, &why);  // validated
            // The calibrated turn of each nonlinearity entry is written back into the module's own
            // table.
            for (uint32_t i = 0; i < n->nonlinearity_count; ++i) n->nonlinearity[i].degrees = s.calibration.turns()[i];
            s.picture_direction = PictureDirection(*n, s.version_610);
        }
        // Pictures made ready for drawing: a needle's framed copy and
        // outline, the opaque runs of what blits draw (a moving image's
        // masked blit tests its mask texel by texel instead).
        if (e->element_type == ELEMENT_TYPE_NEEDLE) {
            std::string why;
            // A needle whose bitmap cannot be prepared is still installed; it is only reported.
            if (!s.needle.Prepare(*s.bitmaps[0], &why))
                Diagnose(module->file_name() + ": gauge \"" + entry->name + "\": needle bitmap " +
                         std::to_string(e->resource_id) + ": " + why + "; not drawn");
        } else if (e->element_type != ELEMENT_TYPE_MOVING_IMAGE) {
            // runs stays index-aligned with bitmaps.
            for (const Bitmap* b : s.bitmaps) s.runs.push_back(ImageRuns::Of(*b));
        }
        // A newly installed element starts out already under any failure that is active.
        ResolveFailure(s);
        // e->images is published only after s.images has stopped growing. The state is heap-owned
        // through installed_, so the pointer stays where it is.
        e->images = s.images.data();
        e->image_count = uint32_t(s.images.size());
        e->installed = 1;
        if (order) order->push_back(&s);
        chains_[root].push_back(&s);
        installed_[e] = std::move(state);
    }
    return begin != entry->elements.end();
}

void Panel::KillChain(ELEMENT_HEADER* root) {
    auto it = chains_.find(root);
    if (it == chains_.end()) return;
    for (ElementState* s : it->second) {
        ELEMENT_HEADER* e = s->element;
        e->images = nullptr;
        e->image_count = 0;
        e->installed = 0;
        // Erasing destroys the state, so the pointers in chains_, and for version-700 gauges in
        // g.elements, must not be used after this.
        installed_.erase(e);
    }
    chains_.erase(it);
}

// The canvas spans from the origin to the farthest right and bottom edges of the roots' first
// bitmaps, and is at least 1x1. For example, a root at (10, 20) with a 50x30 bitmap needs 60x50.
// Roots without an installed state or a bitmap are skipped.
bool Panel::SizeCanvas(PlacedGauge& g, std::string* err) {
    // In 64 bits: a module may place a root anywhere in the int range, and
    // the canvas must neither overflow nor grow past what any bitmap spans.
    int64_t w = 1, h = 1;
    for (ELEMENT_HEADER* r : g.roots) {
        auto it = installed_.find(r);
        if (it == installed_.end() || it->second->bitmaps.empty()) continue;
        const Bitmap& b = *it->second->bitmaps[0];
        const int64_t right = int64_t(r->position.x) + b.width, bottom = int64_t(r->position.y) + b.height;
        if (right > kMaxCanvasSide || bottom > kMaxCanvasSide) {
            *err = g.module->file_name() + ": gauge \"" + g.entry->name + "\": root element at (" +
                   std::to_string(r->position.x) + ", " + std::to_string(r->position.y) + ") with bitmap " +
                   std::to_string(r->resource_id) + " reaches beyond the " + std::to_string(kMaxCanvasSide) +
                   " pixels a gauge may span";
            return false;
        }
        w = std::max(w, right);
        h = std::max(h, bottom);
    }
    // Both w and h are at most kMaxCanvasSide here.
    g.canvas = Bitmap::Make(int(w), int(h));
    return true;
}

PlacedGauge* Panel::Place(Module* module, const std::string& name, std::string* err) {
    const GaugeEntry* entry = module->FindGauge(name);
    if (!entry) {
        *err = module->file_name() + ": no gauge named " + Quote(name);
        return nullptr;
    }
    if (!entry->ok) {
        *err = entry->error;
        return nullptr;
    }
    auto placed = std::make_unique<PlacedGauge>();
    PlacedGauge& g = *placed;
    g.module = module;
    g.entry = entry;
    g.header = entry->header;
    g.roots = entry->roots;
    // Duplicates are matched by header pointer. The check runs before any module routine is
    // called, so a refusal leaves nothing to undo.
    for (auto& other : gauges_)
        if (other->header == g.header) {
            *err = module->file_name() + ": gauge " + Quote(name) + " is already on the panel";
            return nullptr;
        }
    ActivePanel guard(this);
    // For version 700 the host installs each root's chain itself, in root order. Other versions
    // run the module's query, install and initialise routines in that order. current_ is set while
    // they run, so the mouse and kill services can act for this gauge.
    if (g.header->gauge_header_version == GAUGE_HEADER_VERSION_700) {
        for (ELEMENT_HEADER* r : g.roots) InstallChain(r, module, &g.elements);
        g.mouse = g.header->mouse_rect;
    } else {
        current_ = &g;
        if (g.header->query_routine) {
            CallMark mark(Routine610(g, g.header->query_routine, "query routine"));
            g.header->query_routine();
        }
        if (g.header->install_routine) {
            CallMark mark(Routine610(g, g.header->install_routine, "install routine"));
            // The handle passed here is the one ServiceInstall requires.
            g.header->install_routine(module->handle());
        }
        if (g.header->initialize_routine) {
            CallMark mark(Routine610(g, g.header->initialize_routine, "initialise routine"));
            g.header->initialize_routine();
        }
        current_ = nullptr;
        // States are collected in root order, whatever order the routines installed chains in. A
        // root whose chain was not installed adds nothing.
        for (ELEMENT_HEADER* r : g.roots)
            for (ElementState* s : Chain(r)) g.elements.push_back(s);
    }
    g.header->installed = 1;
    // host_data links the module's header back to its PlacedGauge.
    g.header->host_data = &g;
    // The gauge goes into gauges_ before sizing, so that Remove can find it if sizing fails.
    gauges_.push_back(std::move(placed));
    if (!SizeCanvas(g, err)) {
        Remove(&g);  // installed: taken off as any gauge is
        return nullptr;
    }
    return &g;
}

bool Panel::OnPanel(const PlacedGauge* gauge) const {
    // Compares addresses only: a gauge that was removed is no longer there
    // to be read.
    return std::any_of(gauges_.begin(), gauges_.end(), [gauge](auto& g) { return g.get() == gauge; });
}

// A pointer that is not on the panel only adds a diagnostic. For versions other than 700, the kill
// routine runs with current_ set, and then any chains it left installed are killed by the host.
// KillChain does nothing for chains already gone.
void Panel::Remove(PlacedGauge* gauge) {
    auto it = std::find_if(gauges_.begin(), gauges_.end(), [gauge](auto& g) { return g.get() == gauge; });
    if (it == gauges_.end()) {
        Diagnose("remove: the gauge is not on the panel; ignored");
        return;
    }
    ActivePanel guard(this);
    PlacedGauge& g = **it;
    if (g.header->gauge_header_version == GAUGE_HEADER_VERSION_700) {
        for (ELEMENT_HEADER* r : g.roots) KillChain(r);
    } else {
        current_ = &g;
        if (g.header->kill_routine) {
            CallMark mark(Routine610(g, g.header->kill_routine, "kill routine"));
            g.header->kill_routine();
        }
        current_ = nullptr;
        for (ELEMENT_HEADER* r : g.roots) KillChain(r);
    }
    g.header->installed = 0;
    g.header->host_data = nullptr;
    // Erasing destroys the PlacedGauge, so g must not be used after this line.
    gauges_.erase(it);
}

// Picks the strongest action among the element's listed keys that are active, using enum order.
// Actions other than freeze and zero count as kFailureNoChange. Static images never fail.
void Panel::ResolveFailure(ElementState& s) const {
    s.failure = kNoFailure;
    s.failure_key = 0;
    const FAILURE_RECORD* f = s.element->failure_systems;
    if (!f || s.element->element_type == ELEMENT_TYPE_STATIC_IMAGE || active_failures_.empty()) return;
    // The list was validated: ended by a zero key within kMaxListEntries.
    for (size_t i = 0; i < kMaxListEntries && f[i].key != 0; ++i) {
        // binary_search relies on active_failures_ being sorted, which SetFailure keeps true.
        if (!std::binary_search(active_failures_.begin(), active_failures_.end(), f[i].key)) continue;
        const FailureAction action =
            f[i].action == kFailureFreeze || f[i].action == kFailureZero ? FailureAction(f[i].action) : kFailureNoChange;
        // Because the test is strict, the first listed key keeps failure_key when two keys tie.
        if (action > s.failure) {
            s.failure = action;
            s.failure_key = f[i].key;
        }
    }
}

void Panel::SetFailure(uint32_t key, bool active) {
    // lower_bound gives either the key or the point where inserting it keeps the list sorted and
    // free of duplicates.
    auto it = std::lower_bound(active_failures_.begin(), active_failures_.end(), key);
    const bool was = it != active_failures_.end() && *it == key;
    // Key 0 is ignored because a zero key ends failure lists. A change that alters nothing returns
    // without re-resolving.
    if (key == 0 || was == active) return;
    if (active)
        active_failures_.insert(it, key);
    else
        active_failures_.erase(it);
    // Every installed element is re-resolved, whichever chain or gauge it belongs to.
    for (auto& [element, state] : installed_) ResolveFailure(*state);
}

void Panel::TraceVariables(bool on) {
    tracing_ = on;
    // Turning tracing off keeps the reads already recorded.
    if (on) variable_reads_.reserve(4096);
}

}  // namespace panel
