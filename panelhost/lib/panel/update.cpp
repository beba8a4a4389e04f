// The update: each placed gauge's callback, its elements' readings through
// their value routines, failures and calibration, then its drawing; and
// clicks on the gauges' mouse areas. The rules are written in panel.h.
#include "panel/panel.h"

#include <algorithm>
#include <cmath>

#include "host_limits.h"
#include "panel/active_panel.h"

namespace panel {
namespace {

// The reading an element shows under its failure: `computed` is what its
// routine or variable gave, `held` what it showed before.
double Shown(const ElementState& s, double computed, double held) {
    // Freeze takes the computed value only on an element's first update; after that it holds. With
    // freeze, held 5 and computed 7 on a later update, 5 is shown. Zero always shows 0.
    switch (s.failure) {
        case kFailureFreeze: return s.fresh ? computed : held;
        case kFailureZero: return 0.0;
        default: return computed;
    }
}

bool Contains(const PIXBOX& b, int x, int y) {
    // In 64 bits: a module's box may reach to the edge of the int32 range.
    return x >= b.x && y >= b.y && int64_t(x) < int64_t(b.x) + b.width && int64_t(y) < int64_t(b.y) + b.height;
}

}  // namespace

double Panel::Refresh(MODULE_VAR& var, VariableRead::By by) {
    // A variable with no id keeps its stored value and is neither traced nor stamped.
    if (var.id == MODULE_VAR_NONE) return var.value;
    if (tracing_) {
        // Past kMaxTracedReads, reads are only counted.
        if (variable_reads_.size() < kMaxTracedReads)
            variable_reads_.push_back({var.id, updates_, by, reading_gauge_});
        else
            ++untraced_reads_;
    }
    double v = 0;
    // An unknown token reads 0, and it is diagnosed only the first time it is seen.
    if (!variables_.Get(var.id, &v) &&
        std::find(reported_tokens_.begin(), reported_tokens_.end(), var.id) == reported_tokens_.end()) {
        reported_tokens_.push_back(var.id);
        Diagnose("unknown variable token " + std::to_string(var.id) + " reads 0");
    }
    var.value = v;
    var.refreshed = uint32_t(updates_);
    return v;
}

double Panel::Reading(ElementState& s, MODULE_VAR& var, const VALUE_ROUTINE& cb) {
    Refresh(var, VariableRead::kSourceRefresh);
    if (!cb.of_element) return var.value;
    CallMark mark({.module = s.module_path,
                   .gauge = s.gauge_name,
                   .routine = reinterpret_cast<const void*>(cb.of_element),
                   .kind = RoutineKind::kValue});
    // A version-610 routine gets the variable; others get the element.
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
            // A fresh element, or a limit of 0, jumps straight to its target. Otherwise the needle
            // moves at most limit per update: with target 30, current 0 and limit 10, it takes 10,
            // 20, then 30.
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
                // A scale of 0 gives offset 0. Results are clamped to plus or minus 16384: reading
                // 100 at scale 200 gives 16384. NaN becomes 0.
                const double off = a->scale == 0 ? 0 : a->reading * a->scale;
                a->offset = std::isnan(off) ? 0 : std::clamp(off, -16384.0, 16384.0);
            }
            break;
        }
        case ELEMENT_TYPE_ICON: {
            auto* ic = reinterpret_cast<ELEMENT_ICON*>(e);
            ic->reading = Shown(s, Reading(s, ic->source_var, ic->callback), ic->reading);
            // Switch mode 0 always shows image 0. Otherwise the floor is clamped to the image
            // range: with 3 images, readings of 2.7 and 5 give 2, and -1 gives 0.
            double index = ic->switch_mode == 0 || std::isnan(ic->reading) ? 0 : std::floor(ic->reading);
            ic->image_index = uint32_t(std::clamp(index, 0.0, double(ic->image_count - 1)));
            break;
        }
        case ELEMENT_TYPE_MOVING_IMAGE: {
            auto* m = reinterpret_cast<ELEMENT_MOVING_IMAGE*>(e);
            for (MOVING_AXIS* a : {&m->x, &m->y}) {
                a->reading = Shown(s, Reading(s, a->source_var, a->callback), a->reading);
                // A NaN reading parks the position at the axis minimum.
                a->position = std::isnan(a->reading) ? a->min : std::clamp(a->reading, a->min, a->max);
            }
            // A reticle parked at its range's corner would mislead.
            s.hidden = s.failure == kFailureZero;
            break;
        }
        default:
            break;
    }
    // Clearing fresh after the first update is what makes freezing and slewing apply from then on.
    s.fresh = false;
}

void Panel::Update() {
    // The count rises before any work, so every stamp made in this update shares the new value.
    ++updates_;
    ActivePanel guard(this);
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
            // For versions other than 700, the canvas is cleared before the draw routine plots
            // onto it through ServicePlot, and the whole canvas is then marked changed.
            Clear(g.canvas);
            if (g.header->draw_routine) {
                CallMark mark(Routine610(g, g.header->draw_routine, "draw routine"));
                g.header->draw_routine();
            }
            g.changed = g.canvas.bounds();
            current_ = nullptr;
        }
    }
    // reading_gauge_ is what traced reads are attributed to; it is cleared between rounds.
    reading_gauge_ = nullptr;
}

// Sends service_id to every gauge that has a callback, of any header version, without advancing
// the update count.
void Panel::ServiceRound(int32_t service_id) {
    ActivePanel guard(this);
    for (auto& g : gauges_) {
        reading_gauge_ = g->entry;
        if (g->header->gauge_callback) {
            CallMark mark(Callback(*g, service_id));
            g->header->gauge_callback(g->header, service_id, 0);
        }
    }
    reading_gauge_ = nullptr;
}

bool Panel::Settle(size_t max_updates, size_t* updates_run) {
    *updates_run = 0;
    auto settled = [this] {
        for (auto& g : gauges_)
            for (ElementState* s : g->elements)
                if (s->element->element_type == ELEMENT_TYPE_NEEDLE) {
                    auto* n = reinterpret_cast<ELEMENT_NEEDLE*>(s->element);
                    // A needle counts as unsettled while it is fresh or still slewing toward its
                    // target.
                    if (s->fresh || n->current_turn != n->target_turn) return false;
                }
        return true;
    };
    // At least one update always runs, even when max_updates is 0.
    do {
        Update();
        ++*updates_run;
    } while (!settled() && *updates_run < max_updates);
    return settled();
}

MouseArea Panel::AreaAt(const PlacedGauge& g, int x, int y) const {
    MouseArea a;
    // With no mouse list, or a point outside the canvas, the default area is returned.
    if (!g.mouse || x < 0 || y < 0 || x >= g.canvas.width || y >= g.canvas.height) return a;
    // The list was validated: parent first, then children up to the end of
    // the parent.
    const MOUSERECT& parent = g.mouse[0];
    // Children are scanned until the first entry that is not a child, and the first child
    // containing the point wins. A child without a help id takes the parent's.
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
    // A parent box of size 0 by 0 covers the whole gauge.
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
    // Only child areas act. A parent hit returns its area with hit left false.
    if (!r.area.child) return r;
    const MOUSERECT& m = gauge->mouse[r.area.index];
    r.hit = true;
    ActivePanel guard(this);
    reading_gauge_ = gauge->entry;
    const PIXPOINT point{x, y};
    // An event id of 0 means no event. The event is queued before the routine runs.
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

}  // namespace panel
