// The panel's driving loop, its element updates and drawing, and the host
// services the modules call. The rules are written in panel.h.
#include "panel/panel.h"

#include <algorithm>
#include <cmath>

#include "host_limits.h"
#include "base/quote.h"
#include "draw/raster.h"
#include "call/module_call.h"

namespace panel {
namespace {

// The panel whose call into module code is running on this thread:
// services reach their panel through it.
thread_local Panel* active = nullptr;

class Active {
public:
    explicit Active(Panel* p) : previous_(active) { active = p; }
    ~Active() { active = previous_; }

private:
    Panel* previous_;
};

// A placement starts from a clean state, whatever an earlier placement of
// the same static element left in the host's fields.
void ClearHostFields(ELEMENT_HEADER* e) {
    auto clear_axis = [](auto& a) {
        a.reading = 0;
        a.source_var.refreshed = 0;
    };
    switch (e->element_type) {
        case ELEMENT_TYPE_NEEDLE: {
            auto* n = reinterpret_cast<ELEMENT_NEEDLE*>(e);
            n->source_var.refreshed = 0;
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

// The reading an element shows under its failure: `computed` is what its
// routine or variable gave, `held` what it showed before.
double Shown(const ElementState& s, double computed, double held) {
    switch (s.failure) {
        case kFailureFreeze: return s.fresh ? computed : held;
        case kFailureZero: return 0.0;
        default: return computed;
    }
}

// The screen direction in which a needle's picture points, degrees
// clockwise from up: right, unless a version-610 needle's axis point, other
// than (0, 0) and its pivot offset, lies elsewhere on the picture.
double PictureDirection(const ELEMENT_NEEDLE& n, bool version_610) {
    const PIXPOINT a = n.axis_point, p = n.header.pivot_offset;
    if (!version_610 || (a.x == 0 && a.y == 0) || (a.x == p.x && a.y == p.y)) return 90.0;
    return ScreenDirection(p.x, p.y, a.x, a.y);
}

// The top-left pixel of an image of `size` pixels centred on `centre`. A
// module's axis range may be unbounded, so the corner is kept far enough
// inside the int range for the blit's rectangle arithmetic.
int Corner(double centre, int size) {
    return int(std::lround(std::clamp(centre - size / 2.0, -1048576.0, 1048576.0)));
}

// A slider's place on one axis: its position moved by the offset, drawn at
// the nearest whole pixel (halves away from zero). The offset lives in the
// module's memory, so one that is not a number counts as 0; the sum is kept
// far inside the int range.
int32_t SliderPlace(int32_t position, double offset) {
    const double off = std::isfinite(offset) ? std::clamp(offset, -16384.0, 16384.0) : 0.0;
    return int32_t(std::clamp<int64_t>(int64_t(position) + std::lround(off), -(int64_t(1) << 30), int64_t(1) << 30));
}

// Canvas boxes to draw again in one frame, merged so that none overlaps
// another: a pixel is cleared and drawn once. A fixed handful, so that a
// frame allocates nothing; beyond it boxes merge into the last one.
class DirtyBoxes {
public:
    void Add(Rect r) {
        if (r.empty()) return;
        for (;;) {
            bool merged = false;
            for (int i = 0; i < count_; ++i) {
                if (boxes_[i].Intersect(r).empty()) continue;
                r = Around(boxes_[i], r);
                boxes_[i] = boxes_[--count_];
                merged = true;
                break;
            }
            if (merged) continue;
            if (count_ < kMax) break;
            r = Around(boxes_[--count_], r);
        }
        boxes_[count_++] = r;
    }
    const Rect* begin() const { return boxes_; }
    const Rect* end() const { return boxes_ + count_; }
    bool empty() const { return count_ == 0; }

private:
    static constexpr int kMax = 8;
    // Both boxes lie on one canvas: no sum overflows.
    static Rect Around(const Rect& a, const Rect& b) {
        const int x0 = std::min(a.x, b.x), y0 = std::min(a.y, b.y);
        const int x1 = std::max(a.x + a.width, b.x + b.width), y1 = std::max(a.y + a.height, b.y + b.height);
        return {x0, y0, x1 - x0, y1 - y0};
    }
    Rect boxes_[kMax];
    int count_ = 0;
};

// Marks for calls into a placed gauge's routines.
template <typename Fn>
ModuleCall Routine610(const PlacedGauge& g, Fn routine, const char* which) {
    return {.module = g.module->path().c_str(),
            .gauge = g.entry->name.c_str(),
            .routine = reinterpret_cast<const void*>(routine),
            .kind = RoutineKind::kGauge610,
            .which = which};
}

ModuleCall Callback(const PlacedGauge& g, int32_t service_id) {
    return {.module = g.module->path().c_str(),
            .gauge = g.entry->name.c_str(),
            .routine = reinterpret_cast<const void*>(g.header->gauge_callback),
            .kind = RoutineKind::kGaugeCallback,
            .service = service_id};
}

bool Contains(const PIXBOX& b, int x, int y) {
    // In 64 bits: a module's box may reach to the edge of the int32 range.
    return x >= b.x && y >= b.y && int64_t(x) < int64_t(b.x) + b.width && int64_t(y) < int64_t(b.y) + b.height;
}

}  // namespace

// The C entry points of the services table. What they do runs on the
// module's behalf but is the host's own work.
struct ServiceCalls {
    static void Query(ELEMENT_HEADER*) {}
    static void Install(ELEMENT_HEADER* e, RESOURCE_HANDLE h) { HostServiceMark host; if (active) active->ServiceInstall(e, h); }
    static void Initialize(ELEMENT_HEADER*) {}
    static void Update(ELEMENT_HEADER* e) { HostServiceMark host; if (active) active->ServiceUpdate(e); }
    static void Generate(ELEMENT_HEADER*, uint32_t) {}
    static void Plot(ELEMENT_HEADER* e) { HostServiceMark host; if (active) active->ServicePlot(e); }
    static void Kill(ELEMENT_HEADER* e) { HostServiceMark host; if (active) active->ServiceKill(e); }
    static void MouseInstall(MOUSERECT*, GAUGEHDR*, const PIXPOINT*) {}
    static void MouseRegister(MOUSERECT* m, GAUGEHDR* g) { HostServiceMark host; if (active) active->ServiceMouseRegister(m, g, true); }
    static void MouseUnregister(MOUSERECT* m, GAUGEHDR* g) { HostServiceMark host; if (active) active->ServiceMouseRegister(m, g, false); }
    static void KeyEvent(uint32_t id, uint32_t value) { HostServiceMark host; if (active) active->ServiceKeyEvent(id, value); }
    static void Lookup(MODULE_VAR* v) { HostServiceMark host; if (active) active->ServiceLookup(v); }
};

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

Panel::Panel() {
    key_events_.reserve(4096);
    diagnostics_.reserve(256);
    reported_tokens_.reserve(256);
}

Panel::~Panel() {
    while (!gauges_.empty()) Remove(gauges_.back().get());
    Active guard(this);
    modules_.clear();
}

void Panel::Diagnose(std::string message) { diagnostics_.push_back({frame_, std::move(message)}); }

Module* Panel::LoadModule(const std::string& path, std::string* err) {
    for (auto& m : modules_)
        if (m->path() == path) return m.get();
    Active guard(this);
    std::unique_ptr<Module> m = Module::Load(path, Services(), err);
    if (!m) return nullptr;
    for (const std::string& w : m->warnings()) Diagnose(w);
    for (const GaugeEntry& g : m->gauges())
        if (g.ok)
            for (ELEMENT_HEADER* r : g.roots) roots_[r] = {m.get(), &g};
    modules_.push_back(std::move(m));
    return modules_.back().get();
}

const std::vector<ElementState*>& Panel::Chain(ELEMENT_HEADER* root) {
    static const std::vector<ElementState*> none;
    auto it = chains_.find(root);
    return it == chains_.end() ? none : it->second;
}

bool Panel::InstallChain(ELEMENT_HEADER* root, Module* module, std::vector<ElementState*>* order) {
    const GaugeEntry* entry = roots_.at(root).entry;
    // The entry lists the gauge's elements in drawing order; this root's
    // chain is the run that begins with it.
    auto begin = std::find_if(entry->elements.begin(), entry->elements.end(),
                              [root](const ElementInfo& i) { return i.element == root; });
    for (auto it = begin; it != entry->elements.end() && (it == begin || it->depth > 0); ++it) {
        auto state = std::make_unique<ElementState>();
        ElementState& s = *state;
        ELEMENT_HEADER* e = it->element;
        s.element = e;
        s.depth = it->depth;
        s.version_610 = e->gauge_header->gauge_header_version == GAUGE_HEADER_VERSION_610;
        s.module_path = module->path().c_str();
        s.gauge_name = entry->name.c_str();
        uint32_t count = 1;
        if (e->element_type == ELEMENT_TYPE_ICON) count = reinterpret_cast<ELEMENT_ICON*>(e)->image_count;
        if (e->element_type == ELEMENT_TYPE_MOVING_IMAGE) count = 2;
        for (uint32_t i = 0; i < count; ++i) {
            const ModuleBitmap* b = module->FindBitmap(e->resource_id + i);
            const Bitmap& bm = b->bitmap;  // present: validated
            s.bitmaps.push_back(&bm);
            s.images.push_back({.resource_id = e->resource_id + i,
                                .width = uint32_t(bm.width),
                                .height = uint32_t(bm.height),
                                .stride = uint32_t(bm.stride),
                                .format = IMAGE_FORMAT_RGBA8888,
                                .source_bpp = uint32_t(b->info.bits_per_pixel),
                                .pixels = bm.pixels.data()});
        }
        ClearHostFields(e);
        if (e->element_type == ELEMENT_TYPE_NEEDLE) {
            auto* n = reinterpret_cast<ELEMENT_NEEDLE*>(e);
            std::string why;
            BuildNeedleCalibration(*n, &s.calibration, &why);  // validated
            for (uint32_t i = 0; i < n->nonlinearity_count; ++i) n->nonlinearity[i].degrees = s.calibration.turns()[i];
            s.picture_direction = PictureDirection(*n, s.version_610);
        }
        // Pictures made ready for drawing: a needle's framed copy and
        // outline, the opaque runs of what blits draw (a moving image's
        // masked blit tests its mask texel by texel instead).
        if (e->element_type == ELEMENT_TYPE_NEEDLE) {
            std::string why;
            if (!s.needle.Prepare(*s.bitmaps[0], &why))
                Diagnose(module->file_name() + ": gauge \"" + entry->name + "\": needle bitmap " +
                         std::to_string(e->resource_id) + ": " + why + "; not drawn");
        } else if (e->element_type != ELEMENT_TYPE_MOVING_IMAGE) {
            for (const Bitmap* b : s.bitmaps) s.runs.push_back(ImageRuns::Of(*b));
        }
        ResolveFailure(s);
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
        installed_.erase(e);
    }
    chains_.erase(it);
}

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
    for (auto& other : gauges_)
        if (other->header == g.header) {
            *err = module->file_name() + ": gauge " + Quote(name) + " is already on the panel";
            return nullptr;
        }
    Active guard(this);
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
            g.header->install_routine(module->handle());
        }
        if (g.header->initialize_routine) {
            CallMark mark(Routine610(g, g.header->initialize_routine, "initialise routine"));
            g.header->initialize_routine();
        }
        current_ = nullptr;
        for (ELEMENT_HEADER* r : g.roots)
            for (ElementState* s : Chain(r)) g.elements.push_back(s);
    }
    g.header->installed = 1;
    g.header->host_data = &g;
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

void Panel::Remove(PlacedGauge* gauge) {
    auto it = std::find_if(gauges_.begin(), gauges_.end(), [gauge](auto& g) { return g.get() == gauge; });
    if (it == gauges_.end()) {
        Diagnose("remove: the gauge is not on the panel; ignored");
        return;
    }
    Active guard(this);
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
    gauges_.erase(it);
}

double Panel::Refresh(MODULE_VAR& var, VariableRead::By by) {
    if (var.id == MODULE_VAR_NONE) return var.value;
    if (tracing_) {
        if (variable_reads_.size() < kMaxTracedReads)
            variable_reads_.push_back({var.id, frame_, by, reading_gauge_});
        else
            ++untraced_reads_;
    }
    double v = 0;
    if (!variables_.Get(var.id, &v) &&
        std::find(reported_tokens_.begin(), reported_tokens_.end(), var.id) == reported_tokens_.end()) {
        reported_tokens_.push_back(var.id);
        Diagnose("unknown variable token " + std::to_string(var.id) + " reads 0");
    }
    var.value = v;
    var.refreshed = uint32_t(frame_);
    return v;
}

double Panel::Reading(ElementState& s, MODULE_VAR& var, const VALUE_ROUTINE& cb) {
    Refresh(var, VariableRead::kSourceRefresh);
    if (!cb.of_element) return var.value;
    CallMark mark({.module = s.module_path,
                   .gauge = s.gauge_name,
                   .routine = reinterpret_cast<const void*>(cb.of_element),
                   .kind = RoutineKind::kValue});
    return s.version_610 ? cb.of_var(&var) : cb.of_element(s.element);
}

void Panel::UpdateElement(ElementState& s) {
    ELEMENT_HEADER* e = s.element;
    switch (e->element_type) {
        case ELEMENT_TYPE_NEEDLE: {
            auto* n = reinterpret_cast<ELEMENT_NEEDLE*>(e);
            n->reading = Shown(s, Reading(s, n->source_var, n->callback), n->reading);
            n->target_turn = s.calibration.TurnAt(n->reading);
            const double limit = n->max_degrees_per_tick;
            if (s.fresh || limit == 0) {
                n->current_turn = n->target_turn;
            } else {
                n->current_turn += std::clamp(n->target_turn - n->current_turn, -limit, limit);
            }
            n->direction = s.calibration.DirectionOf(n->current_turn);
            break;
        }
        case ELEMENT_TYPE_SLIDER: {
            auto* sl = reinterpret_cast<ELEMENT_SLIDER*>(e);
            for (SLIDER_AXIS* a : {&sl->x, &sl->y}) {
                a->reading = Shown(s, Reading(s, a->source_var, a->callback), a->reading);
                const double off = a->scale == 0 ? 0 : a->reading * a->scale;
                a->offset = std::isnan(off) ? 0 : std::clamp(off, -16384.0, 16384.0);
            }
            break;
        }
        case ELEMENT_TYPE_ICON: {
            auto* ic = reinterpret_cast<ELEMENT_ICON*>(e);
            ic->reading = Shown(s, Reading(s, ic->source_var, ic->callback), ic->reading);
            double index = ic->switch_mode == 0 || std::isnan(ic->reading) ? 0 : std::floor(ic->reading);
            ic->image_index = uint32_t(std::clamp(index, 0.0, double(ic->image_count - 1)));
            break;
        }
        case ELEMENT_TYPE_MOVING_IMAGE: {
            auto* m = reinterpret_cast<ELEMENT_MOVING_IMAGE*>(e);
            for (MOVING_AXIS* a : {&m->x, &m->y}) {
                a->reading = Shown(s, Reading(s, a->source_var, a->callback), a->reading);
                a->position = std::isnan(a->reading) ? a->min : std::clamp(a->reading, a->min, a->max);
            }
            // A reticle parked at its range's corner would mislead.
            s.hidden = s.failure == kFailureZero;
            break;
        }
        default:
            break;
    }
    s.fresh = false;
}

DrawPose Panel::PoseOf(const ElementState& s) const {
    // Every field here is read from the module's memory, where its own code
    // may have written since the update: each is kept to what can be drawn.
    const ELEMENT_HEADER* e = s.element;
    DrawPose p;
    p.failure = s.failure;
    p.x = e->position.x;
    p.y = e->position.y;
    switch (e->element_type) {
        case ELEMENT_TYPE_STATIC_IMAGE:
            p.visible = true;
            break;
        case ELEMENT_TYPE_NEEDLE: {
            auto* n = reinterpret_cast<const ELEMENT_NEEDLE*>(e);
            p.pivot_x = e->pivot_offset.x;
            p.pivot_y = e->pivot_offset.y;
            p.angle = n->direction - s.picture_direction;
            p.visible = !s.fresh && std::isfinite(p.angle);  // no direction before its first update
            if (!p.visible) p.angle = 0;
            break;
        }
        case ELEMENT_TYPE_SLIDER: {
            auto* sl = reinterpret_cast<const ELEMENT_SLIDER*>(e);
            p.visible = true;
            p.x = SliderPlace(e->position.x, sl->x.offset);
            p.y = SliderPlace(e->position.y, sl->y.offset);
            break;
        }
        case ELEMENT_TYPE_ICON: {
            auto* ic = reinterpret_cast<const ELEMENT_ICON*>(e);
            p.visible = true;
            p.image = uint32_t(std::min<size_t>(ic->image_index, s.bitmaps.size() - 1));
            break;
        }
        case ELEMENT_TYPE_MOVING_IMAGE: {
            auto* m = reinterpret_cast<const ELEMENT_MOVING_IMAGE*>(e);
            const Bitmap& b = *s.bitmaps[0];
            p.visible = !s.hidden && !std::isnan(m->x.position) && !std::isnan(m->y.position);
            p.x = p.visible ? Corner(m->x.position, b.width) : 0;
            p.y = p.visible ? Corner(m->y.position, b.height) : 0;
            break;
        }
        default:
            break;
    }
    return p;
}

Rect Panel::BoxOf(const ElementState& s, const DrawPose& pose, const Bitmap& canvas) const {
    if (!pose.visible) return {};
    switch (s.element->element_type) {
        case ELEMENT_TYPE_NEEDLE:
            return NeedleBox(s.needle, {pose.pivot_x, pose.pivot_y, pose.x, pose.y, pose.angle}, canvas.bounds());
        case ELEMENT_TYPE_MOVING_IMAGE: {
            const Bitmap &b = *s.bitmaps[0], &mask = *s.bitmaps[1];
            return Rect{pose.x, pose.y, b.width, b.height}.Intersect({0, 0, mask.width, mask.height}).Intersect(
                canvas.bounds());
        }
        default: {
            const Bitmap& b = *s.bitmaps[pose.image];
            return Rect{pose.x, pose.y, b.width, b.height}.Intersect(canvas.bounds());
        }
    }
}

void Panel::PlotElement(const ElementState& s, const DrawPose& pose, Bitmap& canvas, const Rect& clip, bool first) {
    const int type = s.element->element_type;
    const bool blit = type == ELEMENT_TYPE_STATIC_IMAGE || type == ELEMENT_TYPE_SLIDER || type == ELEMENT_TYPE_ICON;
    if (first && !(pose.visible && blit)) Clear(canvas, clip);
    if (!pose.visible) return;
    if (blit) {
        const Bitmap& b = *s.bitmaps[pose.image];
        static const ImageRuns none;
        const ImageRuns& runs = pose.image < s.runs.size() ? s.runs[pose.image] : none;
        if (first)
            ClearAndBlit(canvas, clip, b, runs, pose.x, pose.y);
        else
            BlitRuns(canvas, clip, b, runs, pose.x, pose.y);
    } else if (type == ELEMENT_TYPE_NEEDLE) {
        DrawNeedle(canvas, clip, s.needle, {pose.pivot_x, pose.pivot_y, pose.x, pose.y, pose.angle});
    } else if (type == ELEMENT_TYPE_MOVING_IMAGE) {
        BlitMasked(canvas, clip, *s.bitmaps[0], pose.x, pose.y, *s.bitmaps[1], 0, 0);
    }
}

namespace {

// The box around two boxes; an empty one adds nothing.
Rect Around(const Rect& a, const Rect& b) {
    if (a.empty()) return b;
    if (b.empty()) return a;
    const int x0 = std::min(a.x, b.x), y0 = std::min(a.y, b.y);
    const int x1 = std::max(a.x + a.width, b.x + b.width), y1 = std::max(a.y + a.height, b.y + b.height);
    return {x0, y0, x1 - x0, y1 - y0};
}

}  // namespace

void Panel::RedrawArea(PlacedGauge& g, const Rect& area) {
    // The first element clears the area as it draws; the rest draw over it
    // where they reach.
    bool first = true;
    for (const ElementState* s : g.elements) {
        if (!first && s->drawn_box.Intersect(area).empty()) continue;
        PlotElement(*s, s->drawn, g.canvas, area, first);
        first = false;
    }
    if (first) Clear(g.canvas, area);
}

void Panel::DrawGauge(PlacedGauge& g) {
    if (!g.drawn) {
        for (ElementState* s : g.elements) {
            s->drawn = PoseOf(*s);
            s->drawn_box = BoxOf(*s, s->drawn, g.canvas);
        }
        RedrawArea(g, g.canvas.bounds());
        g.changed = g.canvas.bounds();
        g.drawn = true;
        ++g.whole_draws;
        return;
    }
    DirtyBoxes dirty;
    for (ElementState* s : g.elements) {
        const DrawPose pose = PoseOf(*s);
        if (pose == s->drawn) continue;
        const Rect box = BoxOf(*s, pose, g.canvas);
        dirty.Add(s->drawn_box);
        dirty.Add(box);
        s->drawn = pose;
        s->drawn_box = box;
    }
    if (dirty.empty()) return;
    for (const Rect& r : dirty) {
        RedrawArea(g, r);
        g.changed = Around(g.changed, r);
    }
    ++g.partial_draws;
}

void Panel::Invalidate(PlacedGauge* gauge) {
    if (OnPanel(gauge)) gauge->drawn = false;
}

void Panel::Redraw(PlacedGauge* gauge) {
    if (!OnPanel(gauge) || gauge->header->gauge_header_version != GAUGE_HEADER_VERSION_700) return;
    gauge->drawn = false;
    DrawGauge(*gauge);
}

void Panel::Frame() {
    ++frame_;
    Active guard(this);
    for (auto& placed : gauges_) {
        PlacedGauge& g = *placed;
        reading_gauge_ = g.entry;
        if (g.header->gauge_header_version == GAUGE_HEADER_VERSION_700) {
            if (g.header->gauge_callback) {
                CallMark mark(Callback(g, PANEL_SERVICE_PRE_UPDATE));
                g.header->gauge_callback(g.header, PANEL_SERVICE_PRE_UPDATE, 0);
            }
            for (ElementState* s : g.elements) UpdateElement(*s);
            DrawGauge(g);
        } else {
            current_ = &g;
            if (g.header->update_routine) {
                CallMark mark(Routine610(g, g.header->update_routine, "update routine"));
                g.header->update_routine();
            }
            Clear(g.canvas);
            if (g.header->draw_routine) {
                CallMark mark(Routine610(g, g.header->draw_routine, "draw routine"));
                g.header->draw_routine();
            }
            g.changed = g.canvas.bounds();
            current_ = nullptr;
        }
    }
    reading_gauge_ = nullptr;
}

void Panel::ServiceRound(int32_t service_id) {
    Active guard(this);
    for (auto& g : gauges_) {
        reading_gauge_ = g->entry;
        if (g->header->gauge_callback) {
            CallMark mark(Callback(*g, service_id));
            g->header->gauge_callback(g->header, service_id, 0);
        }
    }
    reading_gauge_ = nullptr;
}

bool Panel::Settle(size_t max_frames, size_t* frames_run) {
    *frames_run = 0;
    auto settled = [this] {
        for (auto& g : gauges_)
            for (ElementState* s : g->elements)
                if (s->element->element_type == ELEMENT_TYPE_NEEDLE) {
                    auto* n = reinterpret_cast<ELEMENT_NEEDLE*>(s->element);
                    if (s->fresh || n->current_turn != n->target_turn) return false;
                }
        return true;
    };
    do {
        Frame();
        ++*frames_run;
    } while (!settled() && *frames_run < max_frames);
    return settled();
}

MouseArea Panel::AreaAt(const PlacedGauge& g, int x, int y) const {
    MouseArea a;
    if (!g.mouse || x < 0 || y < 0 || x >= g.canvas.width || y >= g.canvas.height) return a;
    // The list was validated: parent first, then children up to the end of
    // the parent.
    const MOUSERECT& parent = g.mouse[0];
    for (int i = 1; i < int(kMaxListEntries); ++i) {
        const MOUSERECT& m = g.mouse[i];
        if (m.kind != MOUSE_KIND_CHILD) break;
        if (!Contains(m.box, x, y)) continue;
        a.index = i;
        a.child = true;
        a.cursor = m.cursor;
        a.help_id = m.help_id ? m.help_id : parent.help_id;
        return a;
    }
    const bool whole_gauge = parent.box.width == 0 && parent.box.height == 0;
    if (whole_gauge || Contains(parent.box, x, y)) {
        a.index = 0;
        a.cursor = parent.cursor;
        a.help_id = parent.help_id;
    }
    return a;
}

ClickResult Panel::Click(PlacedGauge* gauge, int x, int y) {
    ClickResult r;
    if (!OnPanel(gauge)) {
        Diagnose("click at (" + std::to_string(x) + ", " + std::to_string(y) +
                 ") on a gauge that is not on the panel; ignored");
        return r;
    }
    r.area = AreaAt(*gauge, x, y);
    if (!r.area.child) return r;
    const MOUSERECT& m = gauge->mouse[r.area.index];
    r.hit = true;
    Active guard(this);
    reading_gauge_ = gauge->entry;
    const PIXPOINT point{x, y};
    if (m.event_id) ServiceKeyEvent(m.event_id, 0);
    if (m.routine) {
        CallMark mark({.module = gauge->module->path().c_str(),
                       .gauge = gauge->entry->name.c_str(),
                       .routine = reinterpret_cast<const void*>(m.routine),
                       .kind = RoutineKind::kMouse});
        r.result = m.routine(&point, m.click_flags);
    }
    reading_gauge_ = nullptr;
    return r;
}

void Panel::ResolveFailure(ElementState& s) const {
    s.failure = kNoFailure;
    s.failure_key = 0;
    const FAILURE_RECORD* f = s.element->failure_systems;
    if (!f || s.element->element_type == ELEMENT_TYPE_STATIC_IMAGE || active_failures_.empty()) return;
    // The list was validated: ended by a zero key within kMaxListEntries.
    for (size_t i = 0; i < kMaxListEntries && f[i].key != 0; ++i) {
        if (!std::binary_search(active_failures_.begin(), active_failures_.end(), f[i].key)) continue;
        const FailureAction action =
            f[i].action == kFailureFreeze || f[i].action == kFailureZero ? FailureAction(f[i].action) : kFailureNoChange;
        if (action > s.failure) {
            s.failure = action;
            s.failure_key = f[i].key;
        }
    }
}

void Panel::SetFailure(uint32_t key, bool active) {
    auto it = std::lower_bound(active_failures_.begin(), active_failures_.end(), key);
    const bool was = it != active_failures_.end() && *it == key;
    if (key == 0 || was == active) return;
    if (active)
        active_failures_.insert(it, key);
    else
        active_failures_.erase(it);
    for (auto& [element, state] : installed_) ResolveFailure(*state);
}

void Panel::TraceVariables(bool on) {
    tracing_ = on;
    if (on) variable_reads_.reserve(4096);
}

bool Panel::KnownRoot(ELEMENT_HEADER* root, const char* service) {
    if (roots_.count(root)) return true;
    Diagnose(std::string(service) + " called with an element that roots no valid gauge; ignored");
    return false;
}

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
    for (ElementState* s : Chain(root)) UpdateElement(*s);
}

void Panel::ServicePlot(ELEMENT_HEADER* root) {
    if (!KnownRoot(root, "element_list_plot")) return;
    if (!current_) {
        Diagnose("element_list_plot called outside a gauge's draw routine; ignored");
        return;
    }
    Bitmap& canvas = current_->canvas;
    for (const ElementState* s : Chain(root)) PlotElement(*s, PoseOf(*s), canvas, canvas.bounds(), false);
}

void Panel::ServiceKill(ELEMENT_HEADER* root) {
    if (!KnownRoot(root, "element_list_kill")) return;
    for (auto& g : gauges_)
        if (g.get() != current_ && std::find(g->roots.begin(), g->roots.end(), root) != g->roots.end()) {
            Diagnose("element_list_kill called for a chain of another gauge on the panel; ignored");
            return;
        }
    KillChain(root);
}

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

void Panel::ServiceKeyEvent(uint32_t id, uint32_t value) { key_events_.push_back({id, value, frame_}); }

void Panel::ServiceLookup(MODULE_VAR* var) {
    for (auto& m : modules_)
        if (m->OwnsWritable(var, sizeof *var)) {
            Refresh(*var, VariableRead::kLookupVar);
            return;
        }
    Diagnose("lookup_var called with a variable outside every module's data; ignored");
}

}  // namespace panel
