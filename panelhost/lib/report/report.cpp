// Building the JSON listings of modules and panel state.
#include "report/report.h"

#include <cmath>

#include "panel/cursors.h"

namespace panel {

// Builds the JSON views of a loaded module, a running panel and a mouse area, and prints them as
// text. DescribeModule walks the module's linkage record, each gauge (GaugeJson, which calls
// ElementJson for every element and MouseJson for the mouse list), its resources and version
// strings. DescribePanel reads each placed gauge's live element state, the active failures, key
// events, diagnostics and, only while tracing, the variable reads. Doubles pass through Number so
// that NaN and infinities still give valid JSON. Routine pointers are shown only as present or
// absent, never as addresses. Json is an ordered_json, so keys print in the order they are added
// here.
Json Number(double v) {
    // JSON has no literal for NaN or infinity, so these become strings; a reader must accept
    // either a number or one of the three strings.
    if (std::isnan(v)) return "nan";
    if (std::isinf(v)) return v > 0 ? "inf" : "-inf";
    return v;
}

// Indent two, keep non-ASCII as UTF-8 rather than escaping it, and replace bad bytes instead of
// throwing from dump.
std::string ReportText(const Json& report) { return report.dump(2, ' ', false, Json::error_handler_t::replace); }

namespace {

Json Point(PIXPOINT p) { return Json::array({p.x, p.y}); }

// The list ends at the first entry whose key is 0; that end entry is not output. A null list gives
// an empty array, the same as a list holding only its end entry.
Json Failures(const FAILURE_RECORD* f) {
    Json out = Json::array();
    if (!f) return out;
    for (size_t i = 0; f[i].key != 0; ++i) out.push_back({{"key", f[i].key}, {"action", f[i].action}});
    return out;
}

// Only whether a pointer is non-null is reported, so the output does not change with load
// addresses.
bool Set(const void* p) { return p != nullptr; }

Json Source(const MODULE_VAR& v, const VALUE_ROUTINE& cb) {
    // Merged into the element object by its caller, so source_token and value_routine sit beside
    // the header fields, or inside each axis object for two-axis elements.
    return {{"source_token", v.id}, {"value_routine", Set(reinterpret_cast<const void*>(cb.of_element))}};
}

Json ElementJson(const ELEMENT_HEADER* e, int depth, const Calibration* cal) {
    Json j = {{"kind", ElementKindName(e->element_type)},
              {"kind_id", e->element_type},
              {"depth", depth},
              {"bitmap", e->resource_id},
              {"position", Point(e->position)},
              {"pivot_offset", Point(e->pivot_offset)},
              {"image_flags", e->image_flags},
              // A list holding only its end entry and no list at all both
              // show as no failures; failure_list tells them apart.
              {"failure_list", e->failure_systems ? "given" : "none"},
              {"failures", Failures(e->failure_systems)}};
    switch (e->element_type) {
        case ELEMENT_TYPE_NEEDLE: {
            auto* n = reinterpret_cast<const ELEMENT_NEEDLE*>(e);
            // update adds the keys of Source at the top level of this element's object.
            j.update(Source(n->source_var, n->callback));
            j["max_degrees_per_tick"] = n->max_degrees_per_tick;
            j["axis_point"] = Point(n->axis_point);
            Json table = Json::array();
            // The calibration table keeps the module's order. The same index i picks the computed
            // turn, so cal->turns() must hold at least nonlinearity_count entries.
            for (uint32_t i = 0; i < n->nonlinearity_count; ++i) {
                const NONLINEARITY& c = n->nonlinearity[i];
                Json entry = {{"point", Point(c.point)}, {"value", Number(c.value)}, {"degrees", Number(c.degrees)}};
                // turn and first_direction appear only when the calibration could be built;
                // otherwise the entry shows just the module's point, value and degrees.
                if (cal) entry["turn"] = Number(cal->turns()[i]);
                table.push_back(entry);
            }
            j["calibration"] = table;
            if (cal) j["first_direction"] = Number(cal->first_direction());
            break;
        }
        case ELEMENT_TYPE_SLIDER: {
            auto* s = reinterpret_cast<const ELEMENT_SLIDER*>(e);
            // a points at the axis struct, so both axes share one body; "x" and "y" become sibling
            // objects under the element.
            for (auto [name, a] : {std::pair{"x", &s->x}, std::pair{"y", &s->y}}) {
                Json axis = Source(a->source_var, a->callback);
                axis["scale"] = Number(a->scale);
                j[name] = axis;
            }
            break;
        }
        case ELEMENT_TYPE_ICON: {
            auto* ic = reinterpret_cast<const ELEMENT_ICON*>(e);
            j.update(Source(ic->source_var, ic->callback));
            j["switch_mode"] = ic->switch_mode;
            j["scale"] = Number(ic->scale);
            j["offset"] = Number(ic->offset);
            j["image_count"] = ic->image_count;
            break;
        }
        case ELEMENT_TYPE_MOVING_IMAGE: {
            auto* m = reinterpret_cast<const ELEMENT_MOVING_IMAGE*>(e);
            for (auto [name, a] : {std::pair{"x", &m->x}, std::pair{"y", &m->y}}) {
                Json axis = Source(a->source_var, a->callback);
                axis["min"] = Number(a->min);
                axis["max"] = Number(a->max);
                j[name] = axis;
            }
            break;
        }
        // Other kinds report only the common header fields.
        default:
            break;
    }
    return j;
}

const char* MouseKindName(uint32_t kind) {
    switch (kind) {
        case MOUSE_KIND_END: return "end";
        case MOUSE_KIND_PARENT: return "parent";
        case MOUSE_KIND_CHILD: return "child";
        case MOUSE_KIND_PARENT_END: return "parent_end";
        default: return "unknown";
    }
}

// The loop has no bound of its own: m must hold an entry of kind MOUSE_KIND_END. That end entry is
// included in the output before the loop stops, so the array is never empty.
Json MouseJson(const MOUSERECT* m) {
    Json out = Json::array();
    for (size_t i = 0;; ++i) {
        const MOUSERECT& r = m[i];
        out.push_back({{"kind", MouseKindName(r.kind)},
                       {"kind_id", r.kind},
                       {"box", Json::array({r.box.x, r.box.y, r.box.width, r.box.height})},
                       {"cursor", r.cursor},
                       {"help_id", r.help_id},
                       {"click_flags", r.click_flags},
                       {"event_id", r.event_id},
                       {"routine", Set(reinterpret_cast<const void*>(r.routine))}});
        if (r.kind == MOUSE_KIND_END) break;
    }
    return out;
}

Json GaugeJson(const GaugeEntry& g) {
    Json j = {{"index", g.index}, {"name", g.name}, {"ok", g.ok}};
    // A gauge that failed to load reports only its index, name, ok and error, since there is no
    // header to read.
    if (!g.ok) {
        j["error"] = g.error;
        return j;
    }
    const GAUGEHDR* h = g.header;
    j["header_version"] = h->gauge_header_version;
    j["size_x_mm"] = h->size_x_mm;
    j["flags"] = h->flags;
    j["routines"] = {{"query", Set(reinterpret_cast<const void*>(h->query_routine))},
                     {"install", Set(reinterpret_cast<const void*>(h->install_routine))},
                     {"initialize", Set(reinterpret_cast<const void*>(h->initialize_routine))},
                     {"update", Set(reinterpret_cast<const void*>(h->update_routine))},
                     {"generate", Set(reinterpret_cast<const void*>(h->generate_routine))},
                     {"draw", Set(reinterpret_cast<const void*>(h->draw_routine))},
                     {"kill", Set(reinterpret_cast<const void*>(h->kill_routine))}};
    j["gauge_callback"] = Set(reinterpret_cast<const void*>(h->gauge_callback));
    // The gauge's help id is taken from the first mouse entry, the one mouse_map treats as the
    // parent; it is null when there is no mouse list.
    j["help_id"] = h->mouse_rect ? Json(h->mouse_rect[0].help_id) : Json(nullptr);
    Json elements = Json::array();
    for (const ElementInfo& e : g.elements) {
        // A fresh Calibration is built per needle. When the build fails, have stays null and the
        // reason in why is discarded, so the element simply lacks its turn fields.
        Calibration cal;
        const Calibration* have = nullptr;
        if (e.element->element_type == ELEMENT_TYPE_NEEDLE) {
            auto* n = reinterpret_cast<const ELEMENT_NEEDLE*>(e.element);
            std::string why;
            if (BuildNeedleCalibration(*n, &cal, &why)) have = &cal;
        }
        elements.push_back(ElementJson(e.element, e.depth, have));
    }
    j["elements"] = elements;
    // No mouse list gives an empty array, unlike MouseJson's output, which always holds at least
    // the end entry.
    j["mouse"] = h->mouse_rect ? MouseJson(h->mouse_rect) : Json::array();
    return j;
}

}  // namespace

Json DescribeModule(const Module& m) {
    const GAUGESLINKAGE* l = m.linkage();
    Json j = {{"file", m.file_name()},
              {"module_id", l->module_id},
              {"module_flags", l->flags},
              {"module_version", l->module_version},
              {"import_table", {{"panels_id", m.import_table()->panels.id}, {"end_id", m.import_table()->end.id}}}};
    Json gauges = Json::array();
    for (const GaugeEntry& g : m.gauges()) gauges.push_back(GaugeJson(g));
    j["gauges"] = gauges;
    Json resources = Json::array();
    for (const Resource& r : m.resources()) {
        Json res = {{"type", ResourceTypeName(r.type)},
                    {"id", r.name.is_number ? Json(r.name.number) : Json(r.name.text)},
                    {"language", r.language},
                    {"size", r.data.size()}};
        // Only numbered bitmaps with a numbered name are looked up. When FindBitmap finds none,
        // the resource shows just its type, id, language and size.
        if (r.type.is_number && r.type.number == kResourceBitmap && r.name.is_number) {
            const ModuleBitmap* b = m.FindBitmap(r.name.number);
            if (b && b->ok) {
                res["width"] = b->info.width;
                res["height"] = b->info.height;
                res["bits_per_pixel"] = b->info.bits_per_pixel;
            } else if (b) {
                res["error"] = b->error;
            }
        }
        resources.push_back(res);
    }
    j["resources"] = resources;
    if (m.has_version()) {
        j["version"] = {{"file_version", m.version().file_version},
                        {"product_version", m.version().product_version},
                        {"strings", m.version().strings}};
    } else {
        // version is always present, as null when the module has none, so readers need not test
        // for the key.
        j["version"] = nullptr;
    }
    j["warnings"] = m.warnings();
    return j;
}

Json DescribePanel(const Panel& p) {
    Json gauges = Json::array();
    for (const auto& g : p.gauges()) {
        Json elements = Json::array();
        // Elements are counted from 1 by the pre-increment, the same numbering PanelRun's readings
        // trace uses.
        int index = 0;
        for (const ElementState* s : g->elements) {
            const ELEMENT_HEADER* e = s->element;
            Json el = {{"index", ++index}, {"kind", ElementKindName(e->element_type)}, {"bitmap", e->resource_id}};
            switch (e->element_type) {
                case ELEMENT_TYPE_NEEDLE: {
                    auto* n = reinterpret_cast<const ELEMENT_NEEDLE*>(e);
                    el["reading"] = Number(n->reading);
                    el["target_turn"] = Number(n->target_turn);
                    el["current_turn"] = Number(n->current_turn);
                    el["direction"] = Number(n->direction);
                    break;
                }
                case ELEMENT_TYPE_SLIDER: {
                    auto* sl = reinterpret_cast<const ELEMENT_SLIDER*>(e);
                    // Two-axis elements give their per-axis values as [x, y] arrays rather than as
                    // nested objects.
                    el["reading"] = Json::array({Number(sl->x.reading), Number(sl->y.reading)});
                    el["offset"] = Json::array({Number(sl->x.offset), Number(sl->y.offset)});
                    break;
                }
                case ELEMENT_TYPE_ICON: {
                    auto* ic = reinterpret_cast<const ELEMENT_ICON*>(e);
                    el["reading"] = Number(ic->reading);
                    el["image_index"] = ic->image_index;
                    break;
                }
                case ELEMENT_TYPE_MOVING_IMAGE: {
                    auto* m = reinterpret_cast<const ELEMENT_MOVING_IMAGE*>(e);
                    el["reading"] = Json::array({Number(m->x.reading), Number(m->y.reading)});
                    el["position"] = Json::array({Number(m->x.position), Number(m->y.position)});
                    break;
                }
                default:
                    break;
            }
            // failure appears only while a failure is set on the element; its action is the enum's
            // integer value.
            if (s->failure != kNoFailure) el["failure"] = {{"key", s->failure_key}, {"action", int(s->failure)}};
            // hidden is added only when true; an absent key means shown.
            if (s->hidden) el["hidden"] = true;
            elements.push_back(el);
        }
        gauges.push_back({{"module", g->module->file_name()},
                          {"name", g->entry->name},
                          {"size", Json::array({g->canvas.width, g->canvas.height})},
                          {"elements", elements}});
    }
    Json keys = Json::array();
    // frame is the update count at which the key event was logged.
    for (const KeyEvent& k : p.key_events()) keys.push_back({{"id", k.id}, {"value", k.value}, {"frame", k.update}});
    Json diags = Json::array();
    for (const Diagnostic& d : p.diagnostics()) diags.push_back({{"frame", d.update}, {"message", d.message}});
    Json out = {{"frame", p.updates()},
                {"gauges", gauges},
                {"active_failures", p.active_failures()},
                {"key_events", keys},
                {"diagnostics", diags}};
    // variable_reads and untraced_reads are present only while tracing, so their absence means no
    // trace was taken, not zero reads.
    if (p.tracing()) {
        Json reads = Json::array();
        for (const VariableRead& r : p.variable_reads())
            reads.push_back({{"token", r.token},
                             {"frame", r.update},
                             {"by", r.by == VariableRead::kLookupVar ? "lookup_var" : "source_refresh"},
                             {"gauge", r.gauge ? Json(r.gauge->name) : Json(nullptr)}});
        out["variable_reads"] = reads;
        out["untraced_reads"] = p.untraced_reads();
    }
    return out;
}

Json DescribeArea(const MouseArea& a) {
    // A negative index means the point lies in no area, and an empty object results.
    if (a.index < 0) return Json::object();
    // cursor_name is null for a cursor number FindCursor does not know; the number itself is still
    // reported.
    const CursorInfo* c = FindCursor(a.cursor);
    return {{"area", a.index},
            {"cursor", a.cursor},
            {"cursor_name", c ? Json(c->name) : Json(nullptr)},
            {"help_id", a.help_id}};
}

}  // namespace panel
