// A whole panel opened for a run, one way for every command that runs a
// layout (render --panel, video, record, live, view, serve): the layout
// read, at most one data source attached (a scenario, a recorded flight or
// a live feed), the run opened and the logs of key events and readings with
// it. What looks wrong but is used all the same is warned of once, one line
// each: a gauge partly off the panel or drawn out of its aspect, a
// scenario's click on no mouse area, a mapped variable no gauge reads. What
// the run and the feed meet is said as it comes, and the feed's counts when
// the session closes.
#pragma once

#include <memory>
#include <string>

#include "layout/layout.h"
#include "run/panel_run.h"
#include "call/watchdog.h"
#include "source/source.h"

namespace panel {

class FeedReport;
class LiveFeed;

struct PanelSessionSetup {
    std::string layout;   // the layout file
    std::string modules;  // where its module files are when not beside it
    // The source: at most one of a scenario, a recording (with an optional
    // mapping) and a live feed (with its mapping).
    std::string scenario, recording, mapping;
    std::string feed;       // the feed's ADDR:PORT; a host name is looked up
    std::string events_to;  // with a feed: where key events go, ADDR:PORT
    double stale = 2;       // seconds without a good datagram before the feed is stale
    std::string key_log, readings;  // files, or empty for none
    double watchdog = kDefaultWatchdogSeconds;
};

class PanelSession {
public:
    PanelSession();
    ~PanelSession();
    PanelSession(const PanelSession&) = delete;
    PanelSession& operator=(const PanelSession&) = delete;

    // Starts the watchdog, reads the layout, opens the source, the run and
    // the logs, and says the problems of loading; false with one line
    // naming what could not be used.
    bool Open(const PanelSessionSetup& setup, std::string* err);

    const Layout& layout() const { return layout_; }
    PanelRun& run() { return run_; }
    DataSource* source() const { return source_.get(); }
    LiveFeed* feed() const { return feed_; }

    // Every update due by time t. The first is traced, to warn of the
    // mapped variables that no gauge reads.
    void RunUntil(double t);
    // Takes what the live feed has brought by `now` (seconds since the run
    // began), saying when it goes stale or live again and why datagrams
    // were skipped; true while it is stale, when the panel should be held.
    // Without a feed, false.
    bool Poll(double now);
    // The run's problems not said yet, one line each on stderr.
    void Report();
    // Flushes the logs, so that they can be read as they grow.
    bool Flush(std::string* err);
    // The layout read again and its gauges placed anew, the modules, the
    // source and the time going on; on failure the panel stays as it was.
    bool Reload(std::string* err);
    // Says the problems left and the feed's counts, and commits the logs.
    bool Close(std::string* err);

private:
    struct Logs;
    void WarnOfPlacement() const;
    void WarnOfClicks();
    void WarnOfUnreadVariables();

    PanelSessionSetup setup_;
    Layout layout_;
    PanelRun run_;
    std::unique_ptr<DataSource> source_;
    LiveFeed* feed_ = nullptr;
    std::unique_ptr<Logs> logs_;
    size_t problems_said_ = 0;
    bool traced_ = false;
    // What has been said of the feed.
    bool stale_ = true;
    std::unique_ptr<FeedReport> feed_report_;
    std::string feed_line_;
};

}  // namespace panel
