// panelhost live: a layout's gauges driven in real time by a simulator's
// CSV-over-UDP output, the panel written as a PNG rewritten each second
// and, when asked, as numbered frames.

#include <chrono>
#include <cmath>
#include <cstdio>
#include <memory>
#include <thread>

#include "base/output_file.h"
#include "commands.h"
#include "draw/png_writer.h"
#include "run/panel_run.h"
#include "output/video.h"
#include "call/watchdog.h"
#include "source/live_feed.h"

namespace panelhost {

int RunLive(const std::vector<std::string>& args) {
    std::string layout_path, mapping, listen = "127.0.0.1:49003", events_to, modules, output, frames_dir, key_log;
    double stale = 2, seconds = 0, fps = 30, watchdog = panel::kDefaultWatchdogSeconds;
    for (size_t i = 0; i < args.size(); ++i) {
        const std::string& o = args[i];
        if (i + 1 >= args.size()) return Fail("bad argument '" + o + "': " + (o.size() && o[0] == '-' ? "needs a value" : "unexpected"), 2);
        const std::string& v = args[++i];
        std::string* text = o == "--panel" ? &layout_path : o == "--mapping" ? &mapping : o == "--listen" ? &listen
                          : o == "--events-to" ? &events_to : o == "--modules" ? &modules : o == "-o" ? &output
                          : o == "--frames-dir" ? &frames_dir : o == "--key-log" ? &key_log : nullptr;
        double* number = o == "--stale" ? &stale : o == "--seconds" ? &seconds : o == "--fps" ? &fps : nullptr;
        if (text) {
            if (v.empty()) return Fail("bad argument '" + o + "': needs a value", 2);
            *text = v;
        } else if (o == "--watchdog") {
            std::string why;
            if (!ParseWatchdog(v, &watchdog, &why)) return Fail("bad argument '" + o + " " + v + "': " + why, 2);
        } else if (number) {
            double x = 0;
            const bool ok = ParseValue(v, &x) && std::isfinite(x) &&
                            (o == "--fps" ? x >= 1 && x <= 240 : o == "--stale" ? x > 0 && x <= 3600 : x >= 0 && x <= 86400);
            if (!ok)
                return Fail("bad argument '" + o + " " + v + "': " +
                                (o == "--fps" ? "needs frames per second from 1 to 240"
                                 : o == "--stale" ? "needs seconds above 0, up to 3600"
                                                  : "needs seconds from 0 to 86400 (0: until interrupted)"),
                            2);
            *number = x;
        } else {
            return Fail("bad argument '" + o + "': " + (o.size() && o[0] == '-' ? "unknown option" : "unexpected"), 2);
        }
    }
    if (layout_path.empty()) return Fail("no --panel LAYOUT given", 2);
    if (mapping.empty()) return Fail("no --mapping FILE given", 2);
    if (output.empty() && frames_dir.empty()) return Fail("no -o FILE.png or --frames-dir DIR given", 2);
    if (modules.empty()) modules = DefaultModulesDir();
    panel::StartWatchdog(watchdog);

    std::string err;
    panel::Layout layout;
    if (!panel::LoadLayout(layout_path, &layout, &err)) return Fail(err);
    auto feed = panel::LiveFeed::Open(mapping, listen, stale, panel::Dictionary::Builtin(), &err);
    if (!feed) return Fail(err);
    if (!events_to.empty() && !feed->SendEventsTo(events_to, &err)) return Fail(err);
    panel::PanelRun run;
    if (!run.Open(layout, modules, &err)) return Fail(err);
    if (!run.SetSource(feed.get(), &err)) return Fail(err);
    for (const std::string& p : run.problems()) std::fprintf(stderr, "panelhost: %s\n", p.c_str());
    panel::OutputFile keys;
    if (!key_log.empty() && !keys.Open(key_log, panel::OutputFile::kInPlace, &err)) return Fail(err);
    run.LogKeyEvents(keys.file());
    panel::FrameDirWriter pngs;
    if (!frames_dir.empty() && !pngs.Open(frames_dir, &err)) return Fail(err);
    std::fprintf(stderr, "panelhost: live on %s (port %u), stale after %gs\n", listen.c_str(), feed->port(), stale);

    panel::InstallStopSignals();
    using Clock = std::chrono::steady_clock;
    const auto start = Clock::now();
    double next_png = 0;
    bool was_stale = true;
    size_t seen = run.problems().size();
    uint64_t problems_seen = 0;
    std::string last_problem;
    int problem_lines = 0;
    constexpr int kProblemLines = 10;
    int code = 0;
    for (uint64_t frame = 0; !panel::StopRequested(); ++frame) {
        const double due = double(frame) / fps;
        if (seconds > 0 && due > seconds) break;
        std::this_thread::sleep_until(start + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(due)));
        const double now = std::chrono::duration<double>(Clock::now() - start).count();
        feed->Poll(now);
        const bool is_stale = feed->stale(now);
        if (is_stale != was_stale)
            std::fprintf(stderr, "panelhost: %.3f: %s\n", now, is_stale ? "feed stale: no good datagram, panel held" : "feed live");
        was_stale = is_stale;
        run.Hold(is_stale);
        run.RunUntil(now);
        if (keys.is_open() && !keys.Flush(&err)) {
            code = Fail(err);
            break;
        }
        const panel::Bitmap& image = run.Compose();
        if (!frames_dir.empty() && !pngs.Write(image, &err)) {
            code = Fail(err);
            break;
        }
        // Written beside and renamed over, so a viewer never reads half a file.
        if (!output.empty() && now >= next_png) {
            if (!panel::WritePng(image, output, &err)) {
                code = Fail(err);
                break;
            }
            next_png = std::floor(now) + 1;
        }
        // A malformed datagram is named when its problem is new, a few
        // times at most: a simulator sending the wrong lines sends many.
        if (feed->problems() != problems_seen) {
            problems_seen = feed->problems();
            if (feed->last_problem() != last_problem && problem_lines < kProblemLines) {
                last_problem = feed->last_problem();
                std::fprintf(stderr, "panelhost: %.3f: datagram skipped: %s%s\n", now, last_problem.c_str(),
                             ++problem_lines == kProblemLines ? " (further problems only counted)" : "");
            }
        }
        for (; seen < run.problems().size(); ++seen) std::fprintf(stderr, "panelhost: %s\n", run.problems()[seen].c_str());
    }
    if (code == 0 && !output.empty() && !panel::WritePng(run.Compose(), output, &err)) code = Fail(err);
    const panel::LiveCounts& c = feed->counts();
    std::fprintf(stderr,
                 "panelhost: datagrams: %llu good, %llu skipped (%llu wrong field count, %llu not a number, "
                 "%llu no numeric field, %llu bad label line, %llu over-long line, %llu empty), %llu labels alone; "
                 "%llu key events sent\n",
                 (unsigned long long)c.good, (unsigned long long)c.bad(), (unsigned long long)c.wrong_count,
                 (unsigned long long)c.not_number, (unsigned long long)c.no_number, (unsigned long long)c.bad_labels,
                 (unsigned long long)c.too_long, (unsigned long long)c.empty, (unsigned long long)c.labels,
                 (unsigned long long)feed->events_sent());
    if (keys.is_open() && !keys.Commit(&err) && code == 0) code = Fail(err);
    return code;
}

}  // namespace panelhost
