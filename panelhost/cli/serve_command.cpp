// panelhost serve: a layout's panel run in real time and served over HTTP to
// any number of browsers: one page; the frames pushed to it as a stream of
// PNG patches of what changed, encoded once for every watcher; clicks on the
// page posted back to the gauges.
//
// Paths: GET / is the page; GET /stream the patch stream (patch_stream.h);
// GET /areas the clickable areas as JSON; POST /click takes {"x": X, "y": Y}
// in panel pixels, and "r": a radius within which the nearest area is taken
// (a touch), and answers with the gauge and gauge pixel it reached. GET
// /frames is the whole-panel stream of before, a PNG a part of a
// multipart/x-mixed-replace answer, kept for clients that show it as an
// image with nothing else.

#include <unistd.h>

#include <algorithm>
#include <array>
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
#include "base/warning.h"
#include "commands.h"
#include "draw/png_writer.h"
#include "http_server.h"
#include "call/watchdog.h"
#include "panel/cursors.h"
#include "patch_stream.h"
#include "run/mouse_map.h"
#include "serve_addresses.h"
#include "serve_page.h"
#include "session/address.h"
#include "session/panel_session.h"
#include "source/dictionary.h"

namespace panelhost {
namespace {

// Each open stream holds a server thread for as long as it is open; a few
// threads are kept from streams, so that clicks and pages always get one.
// Requests still arriving hold none (HttpServer reads them whole first).
constexpr int kMaxStreams = 24;
constexpr const char* kBoundary = "panelframe";
// Messages a watcher may have waiting; one that falls further behind is
// sent the whole panel in their place.
constexpr size_t kWatcherQueue = 8;
// The most a touch may miss an area by, in panel pixels.
constexpr double kMaxTouchRadius = 64;

using Message = std::shared_ptr<const std::string>;

// The newest frame as PNG, handed to every open /frames stream.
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
    // Forgets the frame kept, so that a stream opened later waits for one
    // made then, not one from before (unmarked when the feed has gone
    // stale since).
    void Forget() {
        std::lock_guard<std::mutex> l(m);
        png.reset();
    }
};

// One browser on /stream: the messages it has still to be sent.
struct Watcher {
    std::array<Message, kWatcherQueue> queue;
    size_t head = 0, count = 0;
    bool needs_whole = true;  // its first frame, or it fell behind
};

// The watchers of /stream, fed by the run's thread.
struct Hub {
    std::mutex m;
    std::condition_variable cv;
    std::vector<Watcher*> watchers;
    bool stopping = false;

    void Stop() {
        {
            std::lock_guard<std::mutex> l(m);
            stopping = true;
        }
        cv.notify_all();
    }
};

// Message buffers used again once no watcher holds them, so that a frame
// allocates none once there are enough.
class MessagePool {
public:
    std::shared_ptr<std::string> Take() {
        // Only the pool holds one whose count is 1, and only this thread
        // hands them out: none can be taken by a watcher meanwhile.
        for (auto& m : pool_)
            if (m.use_count() == 1) {
                // The last watcher let go of it after writing it out: its
                // reads happen before this thread writes the buffer anew.
                std::atomic_thread_fence(std::memory_order_acquire);
                return m;
            }
        pool_.push_back(std::make_shared<std::string>());
        return pool_.back();
    }

private:
    std::vector<std::shared_ptr<std::string>> pool_;
};

void Reason(httplib::Response& res, int status, const std::string& reason) {
    res.status = status;
    res.set_content(reason + "\n", "text/plain");
}

std::string HtmlEscaped(const std::string& text) {
    std::string out;
    for (char c : text) {
        switch (c) {
            case '<': out += "&lt;"; break;
            case '>': out += "&gt;"; break;
            case '&': out += "&amp;"; break;
            case '"': out += "&quot;"; break;
            default: out += c;
        }
    }
    return out;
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
    Hub hub;
    std::atomic<int> streams{0};  // of both kinds, against kMaxStreams
    const int panel_w = s.layout().width, panel_h = s.layout().height;
    // Areas do not move while the panel runs.
    const std::vector<panel::MouseSpot> spots = panel::MouseMap(run, panel::Dictionary::Builtin());
    std::string areas_json;
    {
        nlohmann::json list = nlohmann::json::array();
        for (const panel::MouseSpot& m : spots) {
            const panel::CursorInfo* c = panel::FindCursor(m.cursor);
            list.push_back({{"x", m.box.x}, {"y", m.box.y}, {"width", m.box.width}, {"height", m.box.height},
                            {"gauge", m.gauge_name}, {"area", m.area}, {"cursor", c ? c->name : "none"}, {"help", m.help}});
        }
        areas_json = nlohmann::json{{"width", panel_w}, {"height", panel_h}, {"areas", list}}.dump(
            -1, ' ', false, nlohmann::json::error_handler_t::replace);
    }
    std::string page = kServePage;
    page.replace(page.find("__TITLE__"), 9, HtmlEscaped(std::filesystem::path(setup.layout).filename().string()));

    auto take_stream = [&streams](httplib::Response& res, const char* path) {
        if (++streams > kMaxStreams) {
            --streams;
            Reason(res, 503, std::string(path) + ": " + std::to_string(kMaxStreams) + " browsers already watch; try later");
            return false;
        }
        res.set_header("Cache-Control", "no-store");
        return true;
    };

    HttpLimits limits;
    // A few frames of patches; past that a slow watcher's messages wait in
    // its queue, which gives way to a whole frame when full.
    limits.send_buffer_bytes = 64 * 1024;
    HttpServer server(limits);
    server.Get("/", [&page](const httplib::Request&, httplib::Response& res) {
        res.set_content(page, "text/html; charset=utf-8");
    });
    server.Get("/areas", [&areas_json](const httplib::Request&, httplib::Response& res) {
        res.set_header("Cache-Control", "no-store");
        res.set_content(areas_json, "application/json");
    });
    server.Get("/stream", [&](const httplib::Request&, httplib::Response& res) {
        if (!take_stream(res, "stream")) return;
        auto w = std::make_shared<Watcher>();
        {
            std::lock_guard<std::mutex> l(hub.m);
            hub.watchers.push_back(w.get());
        }
        res.set_chunked_content_provider(
            "application/octet-stream",
            [&hub, w](size_t, httplib::DataSink& sink) {
                Message m;
                {
                    std::unique_lock<std::mutex> l(hub.m);
                    hub.cv.wait_for(l, std::chrono::milliseconds(500), [&] { return hub.stopping || w->count > 0; });
                    if (hub.stopping) return false;
                    if (w->count == 0) return true;  // asked again
                    m = std::move(w->queue[w->head]);
                    w->head = (w->head + 1) % kWatcherQueue;
                    --w->count;
                }
                // A browser that went away fails the write, which ends this
                // stream alone.
                return sink.write(m->data(), m->size());
            },
            [&hub, &streams, w](bool) {
                {
                    std::lock_guard<std::mutex> l(hub.m);
                    hub.watchers.erase(std::find(hub.watchers.begin(), hub.watchers.end(), w.get()));
                }
                --streams;
            });
    });
    server.Get("/frames", [&](const httplib::Request&, httplib::Response& res) {
        if (!take_stream(res, "frames")) return;
        ++frames.streams;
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
                return (started || (started = sink.write(boundary.data() + 2, boundary.size() - 2))) &&
                       sink.write(head.data(), head.size()) && sink.write(png->data(), png->size()) &&
                       sink.write(boundary.data(), boundary.size());
            },
            [&frames, &streams](bool) {
                --frames.streams;
                --streams;
            });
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
        double radius = 0;
        if (body.contains("r")) {
            if (!body["r"].is_number() || !(body["r"].get<double>() >= 0 && body["r"].get<double>() <= kMaxTouchRadius))
                return Reason(res, 400, "click: \"r\" is a radius in panel pixels from 0 to " +
                                            std::to_string(int(kMaxTouchRadius)));
            radius = body["r"].get<double>();
        }
        int px = int(x), py = int(y);
        if (radius > 0) panel::SpotNear(spots, x, y, radius, &px, &py);  // unmoved when no area is near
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
    // Scripts that start the server on port 0 read where it landed on the
    // first line; on all addresses, every URL follows, one a line.
    const std::vector<std::string> urls = ServeUrls(http.host, server.port(), LocalAddresses());
    std::string listing;
    for (const std::string& u : urls) listing += u + "\n";
    if (isatty(STDOUT_FILENO) && (http.host == "0.0.0.0" || http.host == "::")) listing += QrText(urls.front());
    if (!panel::PrintStdout(listing, &err)) return Fail(err);
    WarnWithoutSource(args, s);
    panel::InstallStopSignals();
    server.Start();
    std::fprintf(stderr, "panelhost: serving the panel on %s at %g frames a second\n", urls.front().c_str(), fps);
    using Clock = std::chrono::steady_clock;
    const auto start = Clock::now();
    std::string last_png;
    Clock::time_point last_sent, last_message;
    PatchWriter writer;
    MessagePool pool;
    // What the watchers were last sent, to find what changed since.
    panel::Bitmap sent = panel::Bitmap::Make(panel_w, panel_h);
    bool sent_valid = false;
    std::vector<panel::Rect> boxes;
    const std::vector<panel::Rect> whole_panel = {{0, 0, panel_w, panel_h}};
    uint64_t dropped = 0, made = 0;
    bool said_dropped = false;
    int code = 0;
    for (uint64_t frame = 0; !panel::StopRequested(); ++frame) {
        double due = double(frame) / fps;
        // Behind by more than a frame (the machine too busy, or encoding
        // too slow for this rate): the frames missed are dropped, not
        // made in a burst that would only fall further behind.
        const double late = std::chrono::duration<double>(Clock::now() - start).count();
        if (late - due >= 1 / fps) {
            const uint64_t caught_up = uint64_t(std::floor(late * fps));
            dropped += caught_up - frame;
            frame = caught_up;
            due = double(frame) / fps;
            if (!said_dropped) {
                said_dropped = true;
                char rate[32];
                std::snprintf(rate, sizeof rate, "%g", fps);
                panel::Warn(std::string("frames dropped: the panel cannot be run and encoded at ") + rate +
                            " frames a second here (the machine busy, or the rate too high); how many is said at the end");
            }
        }
        if (seconds > 0 && due > seconds) break;
        std::this_thread::sleep_until(start + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(due)));
        const double now = std::chrono::duration<double>(Clock::now() - start).count();
        ++made;
        std::string png;
        bool any_whole = false;
        size_t watching = 0;
        {
            std::lock_guard<std::mutex> l(hub.m);
            watching = hub.watchers.size();
            for (const Watcher* w : hub.watchers) any_whole = any_whole || w->needs_whole;
        }
        std::shared_ptr<std::string> delta, whole;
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
            if (watching > 0 || frames.streams > 0) {
                const panel::Bitmap& image = run.Compose();
                const uint8_t flags = run.held() ? kPatchHeld : 0;
                bool ok = true;
                // Encoded once, for every watcher: what changed since the
                // frame before, and the whole panel when one needs it.
                sent_valid = sent_valid && watching > 0;
                if (watching > 0) {
                    ChangedWithin(image, &sent, sent_valid ? run.changed_boxes() : whole_panel, &boxes);
                    sent_valid = true;
                    const bool beat = Clock::now() - last_message >= std::chrono::seconds(1);
                    if (!boxes.empty() || beat) {
                        delta = pool.Take();
                        writer.Begin(delta.get(), panel_w, panel_h, uint32_t(frame), flags);
                        for (const panel::Rect& b : boxes) ok = ok && writer.Add(delta.get(), image, b, &err);
                        writer.End(delta.get());
                    }
                    if (any_whole) {
                        whole = pool.Take();
                        writer.Begin(whole.get(), panel_w, panel_h, uint32_t(frame), flags | kPatchWhole);
                        ok = ok && writer.Add(whole.get(), image, whole_panel[0], &err);
                        writer.End(whole.get());
                    }
                }
                // Encoded only while someone watches; a new stream takes the next.
                if (ok && frames.streams > 0) ok = panel::EncodePng(image, &png, &err);
                if (!ok) {
                    code = Fail(err);
                    break;
                }
            } else {
                sent_valid = false;
            }
        }
        if (delta || whole) {
            {
                std::lock_guard<std::mutex> l(hub.m);
                for (Watcher* w : hub.watchers) {
                    Message m;
                    if (w->needs_whole) {
                        if (!whole) continue;  // came after the frame began: the next one
                        w->needs_whole = false;
                        for (; w->count > 0; --w->count, w->head = (w->head + 1) % kWatcherQueue) w->queue[w->head].reset();
                        m = whole;
                    } else if (!delta) {
                        continue;
                    } else if (w->count == kWatcherQueue) {
                        // Behind: its backlog is dropped and it is sent the
                        // whole panel as soon as one is made.
                        for (; w->count > 0; --w->count, w->head = (w->head + 1) % kWatcherQueue) w->queue[w->head].reset();
                        w->needs_whole = true;
                        continue;
                    } else {
                        m = delta;
                    }
                    w->queue[(w->head + w->count) % kWatcherQueue] = std::move(m);
                    ++w->count;
                }
            }
            hub.cv.notify_all();
            last_message = Clock::now();
        }
        // A panel that did not change is sent again only once a second: a
        // held panel, or one whose needles rest, costs the browsers little,
        // and a browser, which shows a part only once the next one begins,
        // still shows the newest within a second.
        const auto sent_now = Clock::now();
        if (frames.streams == 0 && !last_png.empty()) {
            frames.Forget();
            last_png.clear();
        }
        if (!png.empty() && (png != last_png || sent_now - last_sent >= std::chrono::seconds(1))) {
            last_png = png;
            last_sent = sent_now;
            frames.Publish(std::move(png));
        }
    }
    hub.Stop();
    frames.Stop();
    server.Stop();
    if (dropped > 0)
        std::fprintf(stderr, "panelhost: frames dropped: %llu of %llu, not made in time at %g frames a second\n",
                     static_cast<unsigned long long>(dropped), static_cast<unsigned long long>(dropped + made), fps);
    if (!s.Close(&err) && code == 0) code = Fail(err);
    return code;
}

}  // namespace panelhost
