// A whole panel running: the gauges of a layout placed on one host panel,
// updated at the layout's fixed rate from the active data source and drawn,
// each scaled to its place, into one panel image.
//
// Time: update k happens at k / rate seconds. Running to time t makes every
// update due by then, so what a flight shows at a given time does not depend
// on how often the panel is drawn or recorded: needle rate limits and
// key events sent on every update count updates. At each update, in this order: the
// source's failure switches and clicks due by then are applied (a click
// goes to the first placed gauge of its name), the source's values at that
// time are set, every placed gauge runs once in layout order, and the key
// events sent since the last update go to the source (and the key-event
// log) with the update's time.
//
// A recording or live feed whose data moves no variable that some gauge
// reads gets one warning in problems(), at its first update, naming those
// gauges, which stay at rest.
//
// A module or gauge that cannot be loaded or placed is drawn as a card, an
// empty bordered box lettered with its name and the reason, reported once in
// problems(); the rest of the panel runs on. So is a gauge whose pixels
// would take the panel's gauges over kMaxGaugePixels; a card costs only its
// part on the panel.
#pragma once

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "draw/bitmap.h"
#include "layout/layout.h"
#include "draw/scale.h"
#include "panel/panel.h"
#include "source/source.h"

namespace panel {

struct PanelGauge {
    const LayoutGauge* spec = nullptr;
    PlacedGauge* placed = nullptr;  // null: it failed, see reason
    std::string reason;
    int width = 0, height = 0;        // as placed on the panel
    int native_w = 0, native_h = 0;   // the gauge's own size
    Scaler scaler;
    Bitmap scaled;     // the canvas at its placed size, when scaled; a missing gauge's card
    Rect part;         // of a missing gauge, the part of its card drawn: what lies on the panel
    bool overlaps = false;           // another gauge covers part of its box
};

class PanelRun {
public:
    // Loads the layout's background and places its gauges; false only when
    // the panel itself cannot be made (its background picture unreadable).
    bool Open(const Layout& layout, const std::string& modules_dir, std::string* err);
    // The layout read again: the gauges are removed and placed anew where it
    // says, the modules staying loaded so that their state (settings,
    // switches, latches) lives on, as when a panel closes and opens; time
    // and the source go on. On failure (its background unreadable, a source
    // click naming a gauge no longer on it) the panel stays as it was.
    bool Reload(const Layout& layout, const std::string& modules_dir, std::string* err);
    // The source to read from; clicks naming a gauge not in the layout are
    // errors naming the source's entry.
    bool SetSource(DataSource* source, std::string* err);

    // Makes every update due by time t (seconds).
    void RunUntil(double t);
    double next_update_time() const { return double(next_) / layout_.rate; }
    uint64_t updates() const { return next_; }

    // The panel image as it stands.
    const Bitmap& Compose();
    // The boxes of the panel image that the last Compose laid anew, in
    // panel pixels: outside them every pixel is as the Compose before left
    // it. They never overlap, and there is one per gauge at most, so that a
    // caller passing the image on (video, a window, a browser) can send only
    // these. The whole panel is one box when the whole was laid: the first
    // Compose, one after a change to a gauge that overlaps another, and every
    // Compose while held or just after.
    const std::vector<Rect>& changed_boxes() const { return changed_boxes_; }

    // Held, as when a live source's data has stopped: updates still count
    // but set no values and run no gauge (the very first update aside,
    // which draws them), so needles hold and no gauge sends a key event on
    // old data; clicks still reach the gauges, and key events their mouse
    // routines send still go out. Compose draws the stale mark over every
    // gauge while held.
    void Hold(bool held);
    bool held() const { return held_; }

    // Logs, written as updates run when set: key events as JSON lines
    // (time, frame: the number of the update, id, value); readings as CSV
    // (time, gauge, element, reading, direction).
    void LogKeyEvents(std::FILE* f) { key_log_ = f; }
    void TraceReadings(std::FILE* f);
    // Called after each update with its time and the source's values.
    void OnUpdate(void (*hook)(void*, double, const std::vector<double>&), void* data) {
        hook_ = hook;
        hook_data_ = data;
    }

    // Problems found while running (a click on a failed gauge, module
    // diagnostics), each once; those of loading come first.
    const std::vector<std::string>& problems() const { return problems_; }
    const std::vector<PanelGauge>& gauges() const { return gauges_; }
    const Layout& layout() const { return layout_; }
    Panel& panel() { return panel_; }
    // The gauge and gauge pixel under a panel pixel, mapped back through the
    // gauge's scale, rounding down; false when no working gauge is there.
    bool GaugeAt(int px, int py, const PanelGauge** gauge, int* gx, int* gy) const;

private:
    void Update();
    void DrawStaleMarks();
    void WarnOfGaugesAtRest(size_t reads_from);
    void Problem(const std::string& text);

    Layout layout_;
    Panel panel_;
    std::vector<PanelGauge> gauges_;
    Bitmap background_, image_;
    std::vector<Rect> changed_boxes_;
    bool composed_ = false;
    bool held_ = false;
    DataSource* source_ = nullptr;
    std::vector<double> values_;
    size_t next_click_ = 0, next_failure_ = 0, key_events_seen_ = 0, diagnostics_seen_ = 0;
    uint64_t next_ = 0;
    bool rest_checked_ = false;
    std::FILE* key_log_ = nullptr;
    std::FILE* readings_ = nullptr;
    void (*hook_)(void*, double, const std::vector<double>&) = nullptr;
    void* hook_data_ = nullptr;
    std::vector<std::string> problems_;
};

// A card for a gauge that is not there, lettered with its name and a
// reason: the part `part` of a width x height card.
Bitmap DrawMissingGauge(int width, int height, const Rect& part, const std::string& name, const std::string& reason);

}  // namespace panel
