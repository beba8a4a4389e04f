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
#include "call/watchdog.h"
#include "session/address.h"
#include "session/panel_session.h"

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

int RunServe(const Args& args) {
    panel::PanelSessionSetup setup;
    std::string err;
    if (!ReadPanelSession(args, &setup, &err)) return Fail(err, 2);
    panel::Address http;
    panel::ParseAddress(args.Text("--http", "127.0.0.1:8080"), &http, &err);
    // A refused address is named as it was given.
    const Given* http_given = args.Find("--http");
    const std::string http_option = http_given ? http_given->written : "--http";
    const double seconds = args.Number("--seconds", 0);
    panel::PanelSession s;
    if (!s.Open(setup, &err)) return Fail(err);
    const double fps = args.Number("--fps", std::min(s.layout().rate, 60.0));
    panel::PanelRun& run = s.run();

    // The panel is run by this thread and clicked from the server's; one lock
    // keeps a click between updates.
    std::mutex panel_lock;
    Frames frames;
    const int panel_w = s.layout().width, panel_h = s.layout().height;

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

    if (!server.Bind(http.host, http.port, &err)) return Fail(http_option + " " + err);
    // Scripts that start the server on port 0 read where it landed here.
    const std::string url = "http://" + server.url_host() + ":" + std::to_string(server.port()) + "/";
    if (!panel::PrintStdout(url + "\n", &err)) return Fail(err);
    WarnWithoutSource(args, s);
    panel::InstallStopSignals();
    server.Start();
    std::fprintf(stderr, "panelhost: serving the panel on %s at %g frames a second\n", url.c_str(), fps);
    using Clock = std::chrono::steady_clock;
    const auto start = Clock::now();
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
        const bool held = s.Poll(now);
        {
            std::lock_guard<std::mutex> l(panel_lock);
            if (s.feed()) run.Hold(held);
            s.RunUntil(now);
            if (!s.Flush(&err)) {
                code = Fail(err);
                break;
            }
            s.Report();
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
    if (!s.Close(&err) && code == 0) code = Fail(err);
    return code;
}

}  // namespace panelhost
