// panelhost serve's figures on the whole twin-engine panel flying its demo
// flight, for the whole-panel PNG stream (/frames) and the patch stream
// (/stream), each to one browser and to four at once: frames delivered a
// second, bytes a frame (median), and the server's CPU a frame above what
// it spends running the panel with nobody watching (median of one-second
// windows). Then the encoders alone, in this process, on the same flight:
// CPU and bytes a frame for a whole-panel PNG and for the changed patches.
// Prints figures, asserts nothing.
#include <httplib.h>
#include <signal.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <mutex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "draw/png_writer.h"
#include "patch_stream.h"
#include "session/panel_session.h"

namespace {

using Clock = std::chrono::steady_clock;

double Median(std::vector<double> v) {
    if (v.empty()) return 0;
    std::sort(v.begin(), v.end());
    return v.size() % 2 ? v[v.size() / 2] : (v[v.size() / 2 - 1] + v[v.size() / 2]) / 2;
}

// CPU seconds the process has used, user and system.
double ProcessCpu(pid_t pid) {
    std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const size_t close = text.rfind(')');
    if (close == std::string::npos) return 0;
    std::istringstream rest(text.substr(close + 2));
    std::string field;
    unsigned long long utime = 0, stime = 0;
    for (int i = 3; i <= 15 && rest >> field; ++i) {
        if (i == 14) utime = std::stoull(field);
        if (i == 15) stime = std::stoull(field);
    }
    return double(utime + stime) / double(sysconf(_SC_CLK_TCK));
}

double ThreadCpu() {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return double(t.tv_sec) + double(t.tv_nsec) * 1e-9;
}

// What one watcher has received: the sizes of its frames, as they come.
struct Tally {
    std::mutex m;
    std::vector<double> sizes;
};

// Reads `path` until told to stop, counting frames: parts of /frames (each
// begins with the boundary), messages of /stream (each led by its length).
void Watch(int port, const std::string& path, std::atomic<bool>* stop, Tally* tally) {
    httplib::Client c("127.0.0.1", port);
    c.set_read_timeout(10, 0);
    std::string buf;
    const bool stream = path == "/stream";
    const std::string boundary = "--panelframe\r\n";
    size_t part_start = std::string::npos;
    c.Get(path, [&](const char* data, size_t len) {
        buf.append(data, len);
        if (stream) {
            while (buf.size() >= 4) {
                const size_t n = size_t(uint8_t(buf[0])) << 24 | size_t(uint8_t(buf[1])) << 16 |
                                 size_t(uint8_t(buf[2])) << 8 | size_t(uint8_t(buf[3]));
                if (buf.size() < 4 + n) break;
                std::lock_guard<std::mutex> l(tally->m);
                tally->sizes.push_back(double(4 + n));
                buf.erase(0, 4 + n);
            }
        } else {
            // A part runs from one boundary to the next.
            for (size_t at; (at = buf.find(boundary, part_start == std::string::npos ? 0 : part_start + 1)) != std::string::npos;) {
                if (part_start != std::string::npos) {
                    std::lock_guard<std::mutex> l(tally->m);
                    tally->sizes.push_back(double(at - part_start));
                }
                buf.erase(0, at);
                part_start = 0;
            }
        }
        return !*stop;
    });
}

struct Served {
    double fps = 0, bytes = 0, cpu_ms = 0, mbps = 0;
};

// `watchers` browsers on `path` for `windows` one-second windows.
Served Measure(pid_t pid, int port, const std::string& path, int watchers, int windows, double idle_cpu_per_s, double fps) {
    std::atomic<bool> stop{false};
    std::vector<Tally> tallies(static_cast<size_t>(watchers));
    std::vector<std::thread> threads;
    for (int i = 0; i < watchers; ++i) threads.emplace_back(Watch, port, path, &stop, &tallies[size_t(i)]);
    std::this_thread::sleep_for(std::chrono::seconds(1));  // past the first, whole frames
    std::vector<double> cpu_per_frame, frames_per_s;
    size_t from = 0;
    {
        std::lock_guard<std::mutex> l(tallies[0].m);
        from = tallies[0].sizes.size();
    }
    const size_t first = from;
    for (int w = 0; w < windows; ++w) {
        const double c0 = ProcessCpu(pid);
        const auto t0 = Clock::now();
        std::this_thread::sleep_for(std::chrono::seconds(1));
        const double secs = std::chrono::duration<double>(Clock::now() - t0).count();
        const double cpu = ProcessCpu(pid) - c0 - idle_cpu_per_s * secs;
        size_t to;
        {
            std::lock_guard<std::mutex> l(tallies[0].m);
            to = tallies[0].sizes.size();
        }
        frames_per_s.push_back(double(to - from) / secs);
        // CPU a frame the panel makes, spent on the watchers.
        cpu_per_frame.push_back(cpu / (fps * secs) * 1000);
        from = to;
    }
    stop = true;
    for (auto& t : threads) t.join();
    Served s;
    std::vector<double> sizes;
    double all = 0;
    for (Tally& t : tallies) {
        std::lock_guard<std::mutex> l(t.m);
        for (size_t i = first; i < t.sizes.size(); ++i) all += t.sizes[i];
    }
    {
        std::lock_guard<std::mutex> l(tallies[0].m);
        sizes.assign(tallies[0].sizes.begin() + long(first), tallies[0].sizes.end());
    }
    s.fps = Median(frames_per_s);
    s.bytes = Median(sizes);
    s.cpu_ms = Median(cpu_per_frame);
    s.mbps = all / windows / 1e6;
    return s;
}

// The encoders alone on the demo flight: every frame of `frames` composed,
// then encoded whole as before and as the patches of what changed.
void EncodersAlone(int frames) {
    panel::PanelSessionSetup setup;
    setup.layout = SOURCE_DIR "/panels/kestrin.json";
    setup.scenario = SOURCE_DIR "/flights/kestrin_sortie.json";
    setup.modules = MODULE_DIR;
    panel::PanelSession s;
    std::string err;
    if (!s.Open(setup, &err)) {
        std::fprintf(stderr, "serve_bench: %s\n", err.c_str());
        return;
    }
    panel::PanelRun& run = s.run();
    const int w = s.layout().width, h = s.layout().height;
    const double rate = s.layout().rate;
    panelhost::PatchWriter writer;
    panel::Bitmap sent = panel::Bitmap::Make(w, h);
    std::vector<panel::Rect> boxes;
    std::string msg, png;
    std::vector<double> whole_ms, whole_kb, patch_ms, patch_kb, changed_share;
    bool first = true;
    // From 8 s in, where the engines run up and the needles move.
    const int skip = int(8 * rate);
    for (int f = 0; f < skip + frames; ++f) {
        s.RunUntil(double(f) / rate);
        const panel::Bitmap& image = run.Compose();
        double t0 = ThreadCpu();
        panelhost::ChangedWithin(image, &sent, first ? std::vector<panel::Rect>{{0, 0, w, h}} : run.changed_boxes(), &boxes);
        first = false;
        writer.Begin(&msg, w, h, uint32_t(f), 0);
        for (const panel::Rect& b : boxes) writer.Add(&msg, image, b, &err);
        writer.End(&msg);
        const double t1 = ThreadCpu();
        if (f < skip) continue;
        panel::EncodePng(image, &png, &err);
        const double t2 = ThreadCpu();
        double area = 0;
        for (const panel::Rect& b : boxes) area += double(b.width) * b.height;
        patch_ms.push_back((t1 - t0) * 1000);
        patch_kb.push_back(double(msg.size()) / 1000);
        whole_ms.push_back((t2 - t1) * 1000);
        whole_kb.push_back(double(png.size()) / 1000);
        changed_share.push_back(area / (double(w) * h) * 100);
    }
    std::printf("encoders alone, %d frames of the demo flight from 8 s in (medians):\n", frames);
    std::printf("  whole-panel PNG (libpng, level 1, Sub)          %7.2f ms CPU  %8.1f kB\n", Median(whole_ms), Median(whole_kb));
    std::printf("  changed patches (compare, zlib level 1, Sub)    %7.2f ms CPU  %8.1f kB  (%.2f%% of the panel changed)\n",
                Median(patch_ms), Median(patch_kb), Median(changed_share));
    s.Close(&err);
}

}  // namespace

int main(int argc, char** argv) {
    const int windows = argc > 1 ? std::max(1, std::atoi(argv[1])) : 5;
    EncodersAlone(300);
    int out[2];
    if (pipe(out) != 0) return 1;
    const pid_t pid = fork();
    if (pid == 0) {
        dup2(out[1], 1);
        close(out[0]);
        close(out[1]);
        execl(PANELHOST, PANELHOST, "serve", "--panel", SOURCE_DIR "/panels/kestrin.json", "--scenario",
              SOURCE_DIR "/flights/kestrin_sortie.json", "--http", "127.0.0.1:0", "--modules", MODULE_DIR,
              static_cast<char*>(nullptr));
        _exit(127);
    }
    close(out[1]);
    std::string line;
    char ch = 0;
    while (read(out[0], &ch, 1) == 1 && ch != '\n') line += ch;
    const int port = std::atoi(line.c_str() + line.rfind(':') + 1);
    if (port <= 0) {
        std::fprintf(stderr, "serve_bench: panelhost serve did not start\n");
        return 1;
    }
    // Into the flight, where the engines run up and the needles move; the
    // CPU of running the panel alone meanwhile.
    std::this_thread::sleep_for(std::chrono::seconds(3));
    const double c0 = ProcessCpu(pid);
    const auto t0 = Clock::now();
    std::this_thread::sleep_for(std::chrono::seconds(5));
    const double idle = (ProcessCpu(pid) - c0) / std::chrono::duration<double>(Clock::now() - t0).count();
    constexpr double kFps = 30;
    std::printf("serve, 1280x800 panel at 30 fps; running it with nobody watching takes %.1f ms CPU a frame\n",
                idle / kFps * 1000);
    std::printf("%-26s %9s %12s %16s %10s\n", "stream", "frames/s", "kB a frame", "CPU a frame (ms)", "MB/s all");
    for (const char* path : {"/frames", "/stream"})
        for (int watchers : {1, 4}) {
            const Served s = Measure(pid, port, path, watchers, windows, idle, kFps);
            char what[64];
            std::snprintf(what, sizeof what, "%s, %d watcher%s", path, watchers, watchers == 1 ? "" : "s");
            std::printf("%-26s %9.1f %12.1f %16.2f %10.2f\n", what, s.fps, s.bytes / 1000, s.cpu_ms, s.mbps);
        }
    kill(pid, SIGTERM);
    waitpid(pid, nullptr, 0);
    return 0;
}
