// A whole panel from a layout, run at a fixed update rate from a data source.
#include "run/panel_run.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#include <new>
#include <unordered_set>

#include "base/quote.h"
#include "draw/png_reader.h"
#include "draw/raster.h"
#include "source/dictionary.h"

namespace panel {
namespace {

constexpr double kTimeSlack = 1e-9;  // update times are k / rate, compared with sums of other fractions
constexpr int kMissingSide = 160;

// How many of the n pixels from s on are opaque, one after another.
int OpaqueRun(const uint8_t* s, int n) {
    int run = 0;
#if defined(__SSE2__)
    // Four alphas at a time: bytes 3, 7, 11 and 15 all 255.
    const __m128i full = _mm_set1_epi32(-1);
    while (run + 4 <= n) {
        const __m128i four = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s + size_t(run) * 4));
        if ((_mm_movemask_epi8(_mm_cmpeq_epi8(four, full)) & 0x8888) != 0x8888) break;
        run += 4;
    }
#endif
    while (run < n && s[size_t(run) * 4 + 3] == 255) ++run;
    return run;
}

// The picture, its corner at (px, py), over the background into the image,
// within the box: in one pass, what copying the background there and then
// drawing the picture over it (BlitOver) gives. Runs of opaque pixels come
// from the picture and runs of see-through ones from the background, whole;
// the rest blend as BlitOver blends: d = s + (b x (255 - s.alpha) + 127) / 255.
void LayOver(Bitmap& image, const Bitmap& background, const Bitmap& picture, int px, int py, const Rect& box) {
    for (int y = box.y; y < box.y + box.height; ++y) {
        uint8_t* d = image.row(y) + size_t(box.x) * 4;
        const uint8_t* b = background.row(y) + size_t(box.x) * 4;
        const uint8_t* s = picture.at(box.x - px, y - py);
        for (int n = box.width; n > 0;) {
            int run = OpaqueRun(s, n);
            if (run) {
                std::memcpy(d, s, size_t(run) * 4);
            } else {
                while (run < n && s[run * 4 + 3] == 0) ++run;
                if (run) {
                    std::memcpy(d, b, size_t(run) * 4);
                } else {
                    const unsigned inv = 255 - s[3];
                    for (int k = 0; k < 4; ++k) d[k] = uint8_t(s[k] + (b[k] * inv + 127) / 255);
                    run = 1;
                }
            }
            d += run * 4, b += run * 4, s += run * 4, n -= run;
        }
    }
}

uint64_t Area(const Rect& r) { return r.empty() ? 0 : uint64_t(r.width) * uint64_t(r.height); }

// A source click on a gauge the layout does not place: the source's entry
// named.
bool ClicksOnLayout(const DataSource* source, const Layout& layout, std::string* err) {
    std::unordered_set<std::string> names;
    for (const LayoutGauge& g : layout.gauges) names.insert(g.gauge);
    for (const SourceClick& c : source->clicks())
        if (!names.count(c.gauge))
            return (*err = c.where + ": gauge " + Quote(c.gauge) + " is not on the panel " + layout.path, false);
    return true;
}

}  // namespace

bool PanelRun::Open(const Layout& layout, const std::string& modules_dir, std::string* err) {
    Bitmap background;
    try {
        background = Bitmap::Make(layout.width, layout.height);
        image_ = background;
    } catch (const std::bad_alloc&) {
        return (*err = layout.path + ": out of memory for a " + std::to_string(layout.width) + "x" +
                       std::to_string(layout.height) + " panel",
                false);
    }
    const uint8_t rgba[4] = {layout.colour[0], layout.colour[1], layout.colour[2], 255};
    Fill(background, background.bounds(), rgba);
    if (!layout.picture.empty()) {
        Bitmap picture;
        if (!ReadPng(layout.picture, &picture, err)) return (*err = layout.path + ": background: " + *err, false);
        BlitOver(background, background.bounds(), picture, 0, 0);
    }
    layout_ = layout;
    background_ = std::move(background);
    image_ = background_;
    composed_ = false;
    gauges_.reserve(layout_.gauges.size());
    changed_boxes_.clear();
    changed_boxes_.reserve(layout_.gauges.size() + 1);  // composing allocates nothing
    const Rect panel_box{0, 0, layout_.width, layout_.height};
    const std::string panel_size = std::to_string(layout_.width) + "x" + std::to_string(layout_.height);
    const std::string over = "its pixels would take the panel's gauges over the " + std::to_string(kMaxGaugePixels) +
                             " they may hold together";
    uint64_t pixels = 0;  // what the gauges placed so far hold
    for (const LayoutGauge& spec : layout_.gauges) {
        PanelGauge g;
        g.spec = &spec;
        std::string why;
        try {
            Module* m = panel_.LoadModule(ResolveModule(layout_, spec.module, modules_dir), &why);
            if (m) g.placed = panel_.Place(m, spec.gauge, &why);
            if (g.placed) {
                g.native_w = g.placed->canvas.width;
                g.native_h = g.placed->canvas.height;
                g.width = spec.width ? spec.width : g.native_w;
                g.height = spec.height ? spec.height : g.native_h;
                const bool scaled = g.width != g.native_w || g.height != g.native_h;
                const uint64_t cost = uint64_t(g.native_w) * uint64_t(g.native_h) +
                                      (scaled ? uint64_t(g.width) * uint64_t(g.height) : 0);
                if (pixels + cost > kMaxGaugePixels) {
                    panel_.Remove(g.placed);
                    g.placed = nullptr;
                    why = over;
                } else {
                    pixels += cost;
                    g.scaler = Scaler(g.native_w, g.native_h, g.width, g.height);
                }
            }
        } catch (const std::bad_alloc&) {
            if (g.placed) panel_.Remove(g.placed);
            g.placed = nullptr;
            why = "out of memory placing it";
        }
        if (!g.placed) {
            g.reason = why;
            g.width = spec.width ? spec.width : kMissingSide;
            g.height = spec.height ? spec.height : kMissingSide;
            // Only the part of the card that lies on the panel is drawn and
            // kept; none at all past the limit.
            const Rect shown = Rect{spec.x, spec.y, g.width, g.height}.Intersect(panel_box);
            if (Area(shown) > 0 && pixels + Area(shown) <= kMaxGaugePixels) {
                g.part = Rect{shown.x - spec.x, shown.y - spec.y, shown.width, shown.height};
                try {
                    g.scaled = DrawMissingGauge(g.width, g.height, g.part, spec.gauge, why);
                    pixels += Area(shown);
                } catch (const std::bad_alloc&) {
                    g.scaled = Bitmap();
                }
            }
            Problem(spec.where + ": gauge " + Quote(spec.gauge) + " not shown: " + why);
        } else if (Rect{spec.x, spec.y, g.width, g.height}.Intersect(panel_box).empty()) {
            Problem(spec.where + ": gauge " + Quote(spec.gauge) + " lies wholly off the " + panel_size +
                    " panel: it runs, but is not seen");
        }
        gauges_.push_back(std::move(g));
    }
    for (PanelGauge& a : gauges_)
        for (const PanelGauge& b : gauges_)
            if (&a != &b && !Rect{a.spec->x, a.spec->y, a.width, a.height}
                                 .Intersect(Rect{b.spec->x, b.spec->y, b.width, b.height})
                                 .empty())
                a.overlaps = true;
    return true;
}

bool PanelRun::Reload(const Layout& layout, const std::string& modules_dir, std::string* err) {
    if (source_ && !ClicksOnLayout(source_, layout, err)) return false;
    if (!layout.picture.empty()) {
        Bitmap picture;
        if (!ReadPng(layout.picture, &picture, err)) return (*err = layout.path + ": background: " + *err, false);
    }
    // The old gauges go first: a gauge may be placed once only.
    std::vector<PanelGauge> old;
    old.swap(gauges_);
    for (PanelGauge& g : old)
        if (g.placed) panel_.Remove(g.placed);
    return Open(layout, modules_dir, err);
}

bool PanelRun::SetSource(DataSource* source, std::string* err) {
    if (!ClicksOnLayout(source, layout_, err)) return false;
    source_ = source;
    return true;
}

void PanelRun::TraceReadings(std::FILE* f) {
    readings_ = f;
    if (f) std::fputs("time,gauge,element,reading,direction\n", f);
}

void PanelRun::Problem(const std::string& text) {
    if (std::find(problems_.begin(), problems_.end(), text) == problems_.end()) problems_.push_back(text);
}

// One warning naming the gauges that read variables, none of which the
// source's data moves (they stay at rest however the flight goes), with
// what they read, so that the mapping can be mended.
void PanelRun::WarnOfGaugesAtRest(size_t reads_from) {
    const std::vector<uint32_t>& fed = *source_->data_tokens();
    const auto& reads = panel_.variable_reads();
    std::string list;
    size_t count = 0;
    for (const PanelGauge& g : gauges_) {
        if (!g.placed) continue;
        std::vector<uint32_t> read;
        bool moved = false;
        for (size_t i = reads_from; i < reads.size(); ++i) {
            if (reads[i].gauge != g.placed->entry) continue;
            moved = moved || std::find(fed.begin(), fed.end(), reads[i].token) != fed.end();
            if (std::find(read.begin(), read.end(), reads[i].token) == read.end()) read.push_back(reads[i].token);
        }
        if (moved || read.empty()) continue;
        std::string names;
        for (uint32_t t : read) {
            const VariableEntry* v = Dictionary::Builtin().ByToken(t);
            names += (names.empty() ? "" : ", ") + (v ? v->name : std::to_string(t));
        }
        list += (list.empty() ? "" : "; ") + QuoteIfNeeded(g.spec->gauge) + " (reads " + names + ")";
        ++count;
    }
    if (count)
        Problem("warning: the data feeds no variable that " + std::string(count == 1 ? "this gauge reads" : "these gauges read") +
                ", so " + (count == 1 ? "it stays" : "they stay") + " at rest: " + list);
}

void PanelRun::RunUntil(double t) {
    while (next_update_time() <= t + kTimeSlack) Update();
}

void PanelRun::Update() {
    const double t = next_update_time();
    // Held, an update runs no gauge; the first still runs, to draw them.
    // Key events a click sent go out all the same: a click is not old data.
    const bool run_gauges = !held_ || next_ == 0;
    if (source_ && run_gauges) {
        const auto& failures = source_->failures();
        for (; next_failure_ < failures.size() && failures[next_failure_].time <= t + kTimeSlack; ++next_failure_)
            panel_.SetFailure(failures[next_failure_].key, failures[next_failure_].on);
        const auto& clicks = source_->clicks();
        for (; next_click_ < clicks.size() && clicks[next_click_].time <= t + kTimeSlack; ++next_click_) {
            const SourceClick& c = clicks[next_click_];
            auto it = std::find_if(gauges_.begin(), gauges_.end(), [&](const PanelGauge& g) { return g.spec->gauge == c.gauge; });
            if (it == gauges_.end() || !it->placed) {
                Problem(c.where + ": click on gauge " + Quote(c.gauge) + ", which is not shown, ignored");
                continue;
            }
            panel_.Click(it->placed, c.x, c.y);
        }
        source_->ValuesAt(t, &values_);
        const auto& tokens = source_->tokens();
        for (size_t i = 0; i < tokens.size(); ++i) panel_.variables().Set(tokens[i], values_[i]);
    }
    // The first update of a recording or feed: which gauges read none of
    // the variables its data moves, traced in that update alone.
    const bool check_rest = run_gauges && !rest_checked_ && source_ && source_->data_tokens();
    const size_t reads_from = panel_.variable_reads().size();
    const bool was_tracing = panel_.tracing();
    if (check_rest && !was_tracing) panel_.TraceVariables(true);
    if (run_gauges) panel_.Update();
    if (check_rest) {
        rest_checked_ = true;
        WarnOfGaugesAtRest(reads_from);
        if (!was_tracing) panel_.TraceVariables(false);
    }
    // The key events are taken off the panel's log as a simulator takes
    // them, so that a long flight does not grow it.
    const auto& events = panel_.key_events();
    for (; key_events_seen_ < events.size(); ++key_events_seen_) {
        const KeyEvent& e = events[key_events_seen_];
        if (key_log_)
            std::fprintf(key_log_, "{\"time\": %.17g, \"frame\": %llu, \"id\": %u, \"value\": %u}\n", t,
                         static_cast<unsigned long long>(e.update), e.id, e.value);
        if (source_) source_->KeyEventOut(t, e.id, e.value);
    }
    panel_.ClearKeyEvents();
    key_events_seen_ = 0;
    const auto& diagnostics = panel_.diagnostics();
    for (; diagnostics_seen_ < diagnostics.size(); ++diagnostics_seen_) Problem(diagnostics[diagnostics_seen_].message);
    if (readings_ && run_gauges) {
        for (const PanelGauge& g : gauges_) {
            if (!g.placed) continue;
            int index = 0;
            for (const ElementState* s : g.placed->elements) {
                ++index;
                const ELEMENT_HEADER* e = s->element;
                const char* name = g.placed->entry->name.c_str();
                switch (e->element_type) {
                    case ELEMENT_TYPE_NEEDLE: {
                        auto* n = reinterpret_cast<const ELEMENT_NEEDLE*>(e);
                        std::fprintf(readings_, "%.17g,%s,%d needle,%.17g,%.17g\n", t, name, index, n->reading, n->direction);
                        break;
                    }
                    case ELEMENT_TYPE_SLIDER: {
                        auto* sl = reinterpret_cast<const ELEMENT_SLIDER*>(e);
                        std::fprintf(readings_, "%.17g,%s,%d slider x,%.17g,\n%.17g,%s,%d slider y,%.17g,\n", t, name,
                                     index, sl->x.reading, t, name, index, sl->y.reading);
                        break;
                    }
                    case ELEMENT_TYPE_ICON: {
                        auto* ic = reinterpret_cast<const ELEMENT_ICON*>(e);
                        std::fprintf(readings_, "%.17g,%s,%d icon,%.17g,\n", t, name, index, ic->reading);
                        break;
                    }
                    case ELEMENT_TYPE_MOVING_IMAGE: {
                        auto* m = reinterpret_cast<const ELEMENT_MOVING_IMAGE*>(e);
                        std::fprintf(readings_, "%.17g,%s,%d moving_image x,%.17g,\n%.17g,%s,%d moving_image y,%.17g,\n",
                                     t, name, index, m->x.reading, t, name, index, m->y.reading);
                        break;
                    }
                    default:
                        break;
                }
            }
        }
    }
    if (hook_ && run_gauges) hook_(hook_data_, t, values_);
    ++next_;
}

const Bitmap& PanelRun::Compose() {
    if (next_ == 0) RunUntil(0);  // gauges are drawn by their first update
    // Only what changed is laid again: the part of a gauge's canvas its
    // updates redrew since, scaled where it is scaled, over the background
    // restored under it. A change to a gauge that overlaps another lays the
    // whole panel anew.
    bool whole = !composed_;
    for (PanelGauge& g : gauges_)
        if (g.placed && !g.placed->changed.empty() && g.overlaps) whole = true;
    changed_boxes_.clear();
    if (whole) {
        std::copy(background_.pixels.begin(), background_.pixels.end(), image_.pixels.begin());
        changed_boxes_.push_back(image_.bounds());
    }
    for (PanelGauge& g : gauges_) {
        Rect box;
        if (g.placed && !g.placed->changed.empty()) {
            box = g.scaler.identity() ? g.scaler.Reach(g.placed->changed)
                                      : g.scaler.Apply(g.placed->canvas, g.placed->changed, &g.scaled);
            g.placed->changed = Rect{};
        }
        if (whole) box = Rect{0, 0, g.width, g.height};
        if (box.empty()) continue;
        box = Rect{g.spec->x + box.x, g.spec->y + box.y, box.width, box.height}.Intersect(image_.bounds());
        if (box.empty()) continue;
        // A missing gauge's card holds only its part on the panel.
        const Bitmap& picture = g.placed && g.scaler.identity() ? g.placed->canvas : g.scaled;
        const Rect& at = g.placed ? Rect{} : g.part;
        if (whole) {
            BlitOver(image_, box, picture, g.spec->x + at.x, g.spec->y + at.y);
        } else {
            LayOver(image_, background_, picture, g.spec->x + at.x, g.spec->y + at.y, box);
            changed_boxes_.push_back(box);
        }
    }
    composed_ = true;
    if (held_) {
        DrawStaleMarks();
        composed_ = false;  // the marks are over the image: lay it anew next time
    }
    return image_;
}

void PanelRun::Hold(bool held) {
    if (held != held_) composed_ = false;
    held_ = held;
}

// Each gauge's box dimmed to half, framed in amber and crossed, so a glance
// tells the needles are not moving with the aircraft.
void PanelRun::DrawStaleMarks() {
    const uint8_t amber[3] = {255, 170, 0};
    for (const PanelGauge& g : gauges_) {
        const Rect box = Rect{g.spec->x, g.spec->y, g.width, g.height}.Intersect(image_.bounds());
        if (box.empty()) continue;
        const int line = std::max(2, std::min(g.width, g.height) / 40);
        for (int y = box.y; y < box.y + box.height; ++y) {
            uint8_t* row = image_.row(y);
            const int gy = y - g.spec->y;
            for (int x = box.x; x < box.x + box.width; ++x) {
                uint8_t* p = row + size_t(x) * 4;
                const int gx = x - g.spec->x;
                const bool border = gx < line || gy < line || gx >= g.width - line || gy >= g.height - line;
                // The two diagonals, |gx/w - gy/h| and |gx/w + gy/h - 1| within the line width.
                const int64_t d1 = int64_t(gx) * g.height - int64_t(gy) * g.width;
                const int64_t d2 = int64_t(gx) * g.height + int64_t(gy) * g.width - int64_t(g.width) * g.height;
                const int64_t reach = int64_t(line) * std::max(g.width, g.height);
                const bool cross = (d1 < 0 ? -d1 : d1) <= reach || (d2 < 0 ? -d2 : d2) <= reach;
                if (border || cross) {
                    p[0] = amber[0], p[1] = amber[1], p[2] = amber[2], p[3] = 255;
                } else {
                    p[0] = uint8_t(p[0] / 2), p[1] = uint8_t(p[1] / 2), p[2] = uint8_t(p[2] / 2);
                }
            }
        }
    }
}

bool PanelRun::GaugeAt(int px, int py, const PanelGauge** gauge, int* gx, int* gy) const {
    // The last drawn lies on top.
    for (auto it = gauges_.rbegin(); it != gauges_.rend(); ++it) {
        const PanelGauge& g = *it;
        const int dx = px - g.spec->x, dy = py - g.spec->y;
        if (!g.placed || dx < 0 || dy < 0 || dx >= g.width || dy >= g.height) continue;
        *gauge = &g;
        *gx = int(int64_t(dx) * g.native_w / g.width);
        *gy = int(int64_t(dy) * g.native_h / g.height);
        return true;
    }
    return false;
}

}  // namespace panel
