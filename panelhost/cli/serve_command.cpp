// panelhost serve: a layout's panel run in real time and served over HTTP to
// any number of browsers: one page, the frames pushed to it as a multipart
// PNG stream, and clicks on the page posted back to the gauges.
//
// Paths: GET / is the page; GET /frames the stream (each part one PNG of the
// whole panel, one a frame); POST /click takes {"x": X, "y": Y} in panel
// pixels and answers with the gauge and gauge pixel it reached.

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <mutex>
#include <nlohmann/json.hpp>
#include <thread>

#include "base/output_file.h"
#include "commands.h"
#include "draw/png_writer.h"
#include "http_server.h"
#include "run/panel_run.h"
#include "call/watchdog.h"
#include "source/live_feed.h"
#include "source/recording.h"
#include "source/scenario.h"

namespace panelhost {
namespace {

// Each open stream holds a server thread for as long as it is open; a few
// threads are kept from streams, so that clicks and pages always get one.
// Requests still arriving hold none (HttpServer reads them whole first).
constexpr int kMaxStreams = 24;
constexpr const char* kBoundary = "panelframe";

// The page: the panel scaled to the window keeping its aspect, and a click
// mapped back from the shown image to panel pixels.
constexpr const char* kPage = R"html(<!doctype html>
<html><head><meta charset="utf-8"><meta name="viewport" content="width=device-width, initial-scale=1">
<title>panel</title>
<style>html,body{margin:0;height:100%;background:#000;overflow:hidden}
#panel{display:block;width:100vw;height:100vh;object-fit:contain;cursor:pointer}</style></head>
<body><img id="panel" src="/frames" alt="panel">
<script>
const img = document.getElementById('panel');
img.addEventListener('mousedown', e => {
  const r = img.getBoundingClientRect(), w = img.naturalWidth, h = img.naturalHeight;
  if (!w || !h) return;
  const s = Math.min(r.width / w, r.height / h);
  const x = Math.floor((e.clientX - r.left - (r.width - w * s) / 2) / s);
  const y = Math.floor((e.clientY - r.top - (r.height - h * s) / 2) / s);
  e.preventDefault();
  if (x < 0 || y < 0 || x >= w || y >= h) return;
  fetch('/click', {method: 'POST', headers: {'Content-Type': 'application/json'}, body: JSON.stringify({x, y})});
});
</script></body></html>
)html";

// The newest frame as PNG, handed to every open stream.
struct Frames {
    std::mutex m;
    std::condition_variable cv;
    std::shared_ptr<const std::string> png;
    uint64_t seq = 0;
    bool stopping = false;
    std::atomic<int> streams{0};

    void Publish(std::string data) {
        auto p = std::make_shared<const std::string>(std::move(data));
        {
            std::lock_guard<std::mutex> l(m);
            png = std::move(p);
            ++seq;
        }
        cv.notify_all();
    }
    void Stop() {
        {
            std::lock_guard<std::mutex> l(m);
            stopping = true;
        }
        cv.notify_all();
    }
};

void Reason(httplib::Response& res, int status, const std::string& reason) {
    res.status = status;
    res.set_content(reason + "\n", "text/plain");
}

}  // namespace

int RunServe(const std::vector<std::string>& args) {
    std::string layout_path, scenario, recording, mapping, feed_at, listen = "127.0.0.1:8080", modules, key_log;
    double stale = 2, seconds = 0, fps = 0, watchdog = panel::kDefaultWatchdogSeconds;
    for (size_t i = 0; i < args.size(); ++i) {
        const std::string& o = args[i];
        if (i + 1 >= args.size()) return Fail("bad argument '" + o + "': " + (o.size() && o[0] == '-' ? "needs a value" : "unexpected"), 2);
        const std::string& v = args[++i];
        std::string* text = o == "--panel" ? &layout_path : o == "--scenario" ? &scenario : o == "--recording" ? &recording
                          : o == "--mapping" ? &mapping : o == "--feed" ? &feed_at : o == "--listen" ? &listen
                          : o == "--modules" ? &modules : o == "--key-log" ? &key_log : nullptr;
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
    if (int(!scenario.empty()) + int(!recording.empty()) + int(!feed_at.empty()) > 1)
        return Fail("give one source: --scenario, --recording or --feed", 2);
    if (!mapping.empty() && recording.empty() && feed_at.empty()) return Fail("--mapping goes with --recording or --feed", 2);
    if (!feed_at.empty() && mapping.empty()) return Fail("--feed needs --mapping FILE", 2);
    std::string host, why;
    int port = 0;
    if (!ParseListenAddress(listen, &host, &port, &why)) return Fail("bad argument '--listen " + listen + "': " + why, 2);
    if (modules.empty()) modules = DefaultModulesDir();
    panel::StartWatchdog(watchdog);

    std::string err;
    panel::Layout layout;
    if (!panel::LoadLayout(layout_path, &layout, &err)) return Fail(err);
    const panel::Dictionary& dict = panel::Dictionary::Builtin();
    std::unique_ptr<panel::DataSource> source;
    panel::LiveFeed* feed = nullptr;
    if (!scenario.empty()) {
        if (!(source = panel::Scenario::Load(scenario, dict, &err))) return Fail(err);
    } else if (!recording.empty()) {
        if (!(source = panel::Recording::Load(recording, mapping, dict, &err))) return Fail(err);
    } else if (!feed_at.empty()) {
        auto live = panel::LiveFeed::Open(mapping, feed_at, stale, dict, &err);
        if (!live) return Fail(err);
        feed = live.get();
        source = std::move(live);
    }
    if (fps == 0) fps = std::min(layout.rate, 60.0);
    panel::PanelRun run;
    if (!run.Open(layout, modules, &err)) return Fail(err);
    if (source && !run.SetSource(source.get(), &err)) return Fail(err);
    for (const std::string& p : run.problems()) std::fprintf(stderr, "panelhost: %s\n", p.c_str());
    panel::OutputFile keys;
    if (!key_log.empty() && !keys.Open(key_log, panel::OutputFile::kInPlace, &err)) return Fail(err);
    run.LogKeyEvents(keys.file());

    // The panel is run by this thread and clicked from the server's; one lock
    // keeps a click between updates.
    std::mutex panel_lock;
    Frames frames;
    const int panel_w = layout.width, panel_h = layout.height;

    HttpServer server;
    server.Get("/", [](const httplib::Request&, httplib::Response& res) { res.set_content(kPage, "text/html; charset=utf-8"); });
    server.Get("/frames", [&frames](const httplib::Request&, httplib::Response& res) {
        if (++frames.streams > kMaxStreams) {
            --frames.streams;
            return Reason(res, 503, "frames: " + std::to_string(kMaxStreams) + " browsers already watch; try later");
        }
        res.set_header("Cache-Control", "no-store");
        res.set_chunked_content_provider(
            std::string("multipart/x-mixed-replace; boundary=") + kBoundary,
            [&frames, last = uint64_t(0), started = false](size_t, httplib::DataSink& sink) mutable {
                std::shared_ptr<const std::string> png;
                {
                    std::unique_lock<std::mutex> l(frames.m);
                    frames.cv.wait_for(l, std::chrono::milliseconds(500),
                                       [&] { return frames.stopping || (frames.png && frames.seq != last); });
                    if (frames.stopping) return false;
                    if (!frames.png || frames.seq == last) return true;  // asked again
                    png = frames.png;
                    last = frames.seq;
                }
                // Each part is followed at once by the next boundary, so a
                // reader that goes by boundaries has it whole without waiting.
                const std::string boundary = std::string("\r\n--") + kBoundary + "\r\n";
                const std::string head = "Content-Type: image/png\r\nContent-Length: " + std::to_string(png->size()) + "\r\n\r\n";
                // A browser that went away fails the write, which ends this
                // stream alone.
                return (started || (started = sink.write(boundary.data() + 2, boundary.size() - 2))) &&
                       sink.write(head.data(), head.size()) && sink.write(png->data(), png->size()) &&
                       sink.write(boundary.data(), boundary.size());
            },
            [&frames](bool) { --frames.streams; });
    });
    server.Post("/click", [&](const httplib::Request& req, httplib::Response& res) {
        const nlohmann::json body = nlohmann::json::parse(req.body, nullptr, false);
        if (body.is_discarded()) return Reason(res, 400, "click: body is not JSON");
        if (!body.is_object() || !body.contains("x") || !body.contains("y") || !body["x"].is_number() || !body["y"].is_number())
            return Reason(res, 400, "click: needs {\"x\": X, \"y\": Y} in panel pixels");
        const double x = body["x"].get<double>(), y = body["y"].get<double>();
        if (!(x >= 0 && x < panel_w && y >= 0 && y < panel_h))
            return Reason(res, 400, "click: (" + body["x"].dump() + ", " + body["y"].dump() + ") is outside the " +
                                        std::to_string(panel_w) + "x" + std::to_string(panel_h) + " panel");
        const int px = int(x), py = int(y);
        panel::WatchThisThread();  // the click runs module code on this thread
        std::lock_guard<std::mutex> l(panel_lock);
        const panel::PanelGauge* g = nullptr;
        int gx = 0, gy = 0;
        if (!run.GaugeAt(px, py, &g, &gx, &gy))
            return Reason(res, 422, "click: no gauge at panel pixel (" + std::to_string(px) + ", " + std::to_string(py) + ")");
        const panel::ClickResult r = run.panel().Click(g->placed, gx, gy);
        nlohmann::json out = {{"gauge", g->spec->gauge}, {"x", gx}, {"y", gy}, {"area", r.area.index}, {"hit", r.hit}};
        res.set_content(out.dump(), "application/json");
    });
    // Refusals the server makes itself (unknown paths, bad request lines)
    // get a reason too; those of size and time come from HttpServer.
    server.set_error_handler(httplib::Server::HandlerWithResponse([](const httplib::Request& req, httplib::Response& res) {
        if (!res.body.empty()) return httplib::Server::HandlerResponse::Unhandled;
        if (res.status == 404) Reason(res, 404, "no such path: " + req.method + " " + req.path);
        else Reason(res, res.status, "bad request");
        return httplib::Server::HandlerResponse::Handled;
    }));

    if (!server.Bind(host, port, &err)) return Fail(err);
    // Scripts that start the server on port 0 read where it landed here.
    const std::string url = "http://" + server.url_host() + ":" + std::to_string(server.port()) + "/";
    if (!panel::PrintStdout(url + "\n", &err)) return Fail(err);
    panel::InstallStopSignals();
    server.Start();
    std::fprintf(stderr, "panelhost: serving the panel on %s at %g frames a second\n", url.c_str(), fps);
    using Clock = std::chrono::steady_clock;
    const auto start = Clock::now();
    size_t seen = run.problems().size();
    bool was_stale = true;
    std::string last_png;
    Clock::time_point last_sent;
    int code = 0;
    for (uint64_t frame = 0; !panel::StopRequested(); ++frame) {
        const double due = double(frame) / fps;
        if (seconds > 0 && due > seconds) break;
        std::this_thread::sleep_until(start + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(due)));
        const double now = std::chrono::duration<double>(Clock::now() - start).count();
        std::string png;
        // The feed is this thread's alone: it is drained before the lock,
        // so a click never waits for a burst of datagrams.
        bool is_stale = false;
        if (feed) {
            feed->Poll(now);
            is_stale = feed->stale(now);
            if (is_stale != was_stale)
                std::fprintf(stderr, "panelhost: %.3f: %s\n", now, is_stale ? "feed stale: no good datagram, panel held" : "feed live");
            was_stale = is_stale;
        }
        {
            std::lock_guard<std::mutex> l(panel_lock);
            if (feed) run.Hold(is_stale);
            run.RunUntil(now);
            if (keys.is_open() && !keys.Flush(&err)) {
                code = Fail(err);
                break;
            }
            for (; seen < run.problems().size(); ++seen) std::fprintf(stderr, "panelhost: %s\n", run.problems()[seen].c_str());
            // Encoded only while someone watches; a new stream takes the next.
            if (frames.streams > 0 && !panel::EncodePng(run.Compose(), &png, &err)) {
                code = Fail(err);
                break;
            }
        }
        // A panel that did not change is sent again only once a second: a
        // held panel, or one whose needles rest, costs the browsers little,
        // and a browser, which shows a part only once the next one begins,
        // still shows the newest within a second.
        const auto sent_now = Clock::now();
        if (!png.empty() && (png != last_png || sent_now - last_sent >= std::chrono::seconds(1))) {
            last_png = png;
            last_sent = sent_now;
            frames.Publish(std::move(png));
        }
    }
    frames.Stop();
    server.Stop();
    if (keys.is_open() && !keys.Commit(&err) && code == 0) code = Fail(err);
    return code;
}

}  // namespace panelhost
