// Opening a whole panel, its source and its logs; the warnings of what it
// was given; the feed's report as the panel runs; closing.
#include "session/panel_session.h"

#include <arpa/inet.h>
#include <netdb.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "base/output_file.h"
#include "base/quote.h"
#include "base/warning.h"
#include "session/address.h"
#include "source/dictionary.h"
#include "source/feed_report.h"
#include "source/live_feed.h"
#include "source/recording.h"
#include "source/scenario.h"

namespace panel {
namespace {

// A line for the user, as every panelhost line: "panelhost: LINE".
void Say(const std::string& line) { std::fprintf(stderr, "panelhost: %s\n", line.c_str()); }

std::string At(double now) {
    char text[32];
    std::snprintf(text, sizeof text, "%.3f: ", now);
    return text;
}

std::string Size(int width, int height) { return std::to_string(width) + "x" + std::to_string(height); }

// An ADDR:PORT with its host name looked up, as the IPv4 address the live
// feed takes.
bool ResolveIpv4(const std::string& text, std::string* out, std::string* err) {
    Address a;
    std::string why;
    if (!ParseAddress(text, &a, &why)) return (*err = Quote(text) + ": " + why, false);
    if (a.ipv6) return (*err = text + ": the live feed has no IPv6; give an IPv4 address or a host name", false);
    in_addr numeric{};
    if (inet_pton(AF_INET, a.host.c_str(), &numeric) == 1) return (*out = text, true);
    addrinfo hints{};
    hints.ai_family = AF_INET;
    hints.ai_socktype = SOCK_DGRAM;
    addrinfo* found = nullptr;
    const int gai = getaddrinfo(a.host.c_str(), nullptr, &hints, &found);
    if (gai != 0 || !found) return (*err = text + ": no such address: " + gai_strerror(gai), false);
    char ip[INET_ADDRSTRLEN] = {};
    inet_ntop(AF_INET, &reinterpret_cast<const sockaddr_in*>(found->ai_addr)->sin_addr, ip, sizeof ip);
    freeaddrinfo(found);
    *out = std::string(ip) + ":" + std::to_string(a.port);
    return true;
}

// A variable's name for a message, or its token.
std::string VariableName(uint32_t token) {
    const VariableEntry* v = Dictionary::Builtin().ByToken(token);
    return v ? v->name : std::to_string(token);
}

}  // namespace

// Written as the panel runs, so that they can be watched growing; each
// write checked by Close.
struct PanelSession::Logs {
    OutputFile keys, readings;
};

PanelSession::PanelSession() : logs_(std::make_unique<Logs>()), feed_report_(std::make_unique<FeedReport>()) {}
PanelSession::~PanelSession() = default;

bool PanelSession::Open(const PanelSessionSetup& setup, std::string* err) {
    setup_ = setup;
    StartWatchdog(setup.watchdog);
    if (!LoadLayout(setup.layout, &layout_, err)) return false;
    const Dictionary& dict = Dictionary::Builtin();
    if (!setup.scenario.empty()) {
        if (!(source_ = Scenario::Load(setup.scenario, dict, err))) return false;
    } else if (!setup.recording.empty()) {
        if (!(source_ = Recording::Load(setup.recording, setup.mapping, dict, err))) return false;
    } else if (!setup.feed.empty()) {
        std::string at, events_to;
        if (!ResolveIpv4(setup.feed, &at, err)) return false;
        if (!setup.events_to.empty() && !ResolveIpv4(setup.events_to, &events_to, err)) return false;
        auto live = LiveFeed::Open(setup.mapping, at, setup.stale, dict, err);
        if (!live) return false;
        if (!events_to.empty() && !live->SendEventsTo(events_to, err)) return false;
        feed_ = live.get();
        source_ = std::move(live);
    }
    if (!run_.Open(layout_, setup.modules, err)) return false;
    if (source_ && !run_.SetSource(source_.get(), err)) return false;
    Report();
    WarnOfPlacement();
    WarnOfClicks();
    if (!setup.key_log.empty() && !logs_->keys.Open(setup.key_log, OutputFile::kInPlace, err)) return false;
    if (!setup.readings.empty() && !logs_->readings.Open(setup.readings, OutputFile::kInPlace, err)) return false;
    run_.LogKeyEvents(logs_->keys.file());
    run_.TraceReadings(logs_->readings.file());
    if (feed_) {
        char stale[32];
        std::snprintf(stale, sizeof stale, "%g", setup.stale);
        Say("live on " + setup.feed + " (port " + std::to_string(feed_->port()) + "), stale after " + stale + "s");
    }
    return true;
}

// A gauge that reaches past the panel's edge is cut there; one drawn to a
// size out of proportion to its own looks squashed. Either may be meant,
// but is more often a slip in the layout's numbers. (A gauge wholly off the
// panel is among the run's problems.)
void PanelSession::WarnOfPlacement() const {
    const Rect panel_box{0, 0, layout_.width, layout_.height};
    for (const PanelGauge& g : run_.gauges()) {
        const LayoutGauge& spot = *g.spec;
        const std::string name = "gauge " + QuoteIfNeeded(spot.gauge);
        const Rect box{spot.x, spot.y, g.width, g.height};
        const Rect seen = box.Intersect(panel_box);
        if (g.placed && !seen.empty() && !(seen == box))
            Warn(spot.where + ": " + name + " lies partly off the " + Size(layout_.width, layout_.height) +
                 " panel: " + Size(seen.width, seen.height) + " of its " + Size(g.width, g.height) + " are seen");
        if (!g.placed || (g.width == g.native_w && g.height == g.native_h)) continue;
        const long width_kept = std::lround(double(g.native_w) * g.height / g.native_h);
        const long height_kept = std::lround(double(g.native_h) * g.width / g.native_w);
        if (g.width != width_kept && g.height != height_kept)
            Warn(spot.where + ": " + name + " is drawn " + Size(g.width, g.height) + ", out of proportion to its own " +
                 Size(g.native_w, g.native_h) + ", so it looks squashed (" + Size(g.width, int(height_kept)) + " or " +
                 Size(int(width_kept), g.height) + " would keep its shape)");
    }
}

// A scripted click that lands on no mouse area does nothing, which is
// never what the scenario meant.
void PanelSession::WarnOfClicks() {
    if (!source_) return;
    for (const SourceClick& c : source_->clicks()) {
        const auto& gauges = run_.gauges();
        const auto it = std::find_if(gauges.begin(), gauges.end(),
                                     [&](const PanelGauge& g) { return g.spec->gauge == c.gauge; });
        if (it == gauges.end() || !it->placed) continue;  // the run says so when the click comes
        const std::string point = "click at (" + std::to_string(c.x) + ", " + std::to_string(c.y) + ")";
        const std::string name = "gauge " + QuoteIfNeeded(c.gauge);
        if (c.x < 0 || c.y < 0 || c.x >= it->native_w || c.y >= it->native_h)
            Warn(c.where + ": " + point + " lies outside " + name + ", which is " + Size(it->native_w, it->native_h) +
                 " pixels: it does nothing");
        else if (!run_.panel().AreaAt(*it->placed, c.x, c.y).child)
            Warn(c.where + ": " + point + " falls on none of the mouse areas of " + name + ": it does nothing");
    }
}

// Variables a mapping feeds that no gauge of this panel reads: a column
// mapped to the wrong variable, or a mapping made for another panel.
void PanelSession::WarnOfUnreadVariables() {
    if (!source_ || setup_.mapping.empty()) return;
    const auto& reads = run_.panel().variable_reads();
    std::string unread;
    size_t count = 0;
    for (uint32_t token : source_->tokens()) {
        const bool read = std::any_of(reads.begin(), reads.end(), [&](const VariableRead& r) { return r.token == token; });
        if (read) continue;
        unread += (count++ ? ", " : "") + VariableName(token);
    }
    if (count)
        Warn(setup_.mapping + ": the mapping feeds " + (count == 1 ? "a variable" : std::to_string(count) + " variables") +
             " that no gauge on this panel reads (in its first update): " + unread);
}

void PanelSession::RunUntil(double t) {
    if (!traced_ && run_.updates() == 0) {
        // The first update traced: which variables the gauges read.
        traced_ = true;
        Panel& p = run_.panel();
        const bool tracing = p.tracing();
        if (!tracing) p.TraceVariables(true);
        run_.RunUntil(0);
        WarnOfUnreadVariables();
        if (!tracing) p.TraceVariables(false);
    }
    run_.RunUntil(t);
}

bool PanelSession::Poll(double now) {
    if (!feed_) return false;
    feed_->Poll(now);
    const bool stale = feed_->stale(now);
    if (stale != stale_) Say(At(now) + (stale ? "feed stale: no good datagram, panel held" : "feed live"));
    stale_ = stale;
    while (feed_report_->Next(*feed_, now, &feed_line_)) Say(feed_line_);
    return stale;
}

void PanelSession::Report() {
    for (; problems_said_ < run_.problems().size(); ++problems_said_) Say(run_.problems()[problems_said_]);
}

bool PanelSession::Flush(std::string* err) {
    return (!logs_->keys.is_open() || logs_->keys.Flush(err)) &&
           (!logs_->readings.is_open() || logs_->readings.Flush(err));
}

bool PanelSession::Reload(std::string* err) {
    Layout fresh;
    if (!LoadLayout(setup_.layout, &fresh, err) || !run_.Reload(fresh, setup_.modules, err)) return false;
    layout_ = std::move(fresh);
    Report();
    WarnOfPlacement();
    return true;
}

bool PanelSession::Close(std::string* err) {
    Report();
    if (feed_) Say(FeedCountsLine(feed_->counts(), feed_->events_sent()));
    const bool keys = !logs_->keys.is_open() || logs_->keys.Commit(err);
    return keys && (!logs_->readings.is_open() || logs_->readings.Commit(err));
}

}  // namespace panel
