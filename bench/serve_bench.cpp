// panelhost serve's figures on the whole twin-engine panel flying its demo
// flight: frames per second delivered to one browser and to four at once,
// and the bytes a frame takes. Prints figures, asserts nothing.
#include <httplib.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <string>
#include <thread>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

// Counts the frames (parts) one stream delivers in `seconds`, and their bytes.
void Watch(int port, double seconds, long* frames, long* bytes) {
    httplib::Client c("127.0.0.1", port);
    c.set_read_timeout(10, 0);
    const auto end = Clock::now() + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(seconds));
    const std::string boundary = "--panelframe\r\n";
    std::string tail;
    c.Get("/frames", [&](const char* data, size_t len) {
        *bytes += long(len);
        // A boundary may straddle two reads: search with the last few bytes kept.
        std::string chunk = tail + std::string(data, len);
        for (size_t at = chunk.find(boundary); at != std::string::npos; at = chunk.find(boundary, at + 1)) ++*frames;
        tail = chunk.size() >= boundary.size() ? chunk.substr(chunk.size() - boundary.size() + 1) : chunk;
        return Clock::now() < end;
    });
}

}  // namespace

int main() {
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
    // Into the flight, where the engines run up and the needles move.
    std::this_thread::sleep_for(std::chrono::seconds(8));
    constexpr double kSeconds = 5;
    for (int browsers : {1, 4}) {
        std::vector<long> frames(size_t(browsers), 0), bytes(size_t(browsers), 0);
        std::vector<std::thread> threads;
        for (int i = 0; i < browsers; ++i) threads.emplace_back(Watch, port, kSeconds, &frames[size_t(i)], &bytes[size_t(i)]);
        for (auto& t : threads) t.join();
        long all_frames = 0, all_bytes = 0;
        for (int i = 0; i < browsers; ++i) all_frames += frames[size_t(i)], all_bytes += bytes[size_t(i)];
        std::printf("serve, 1280x800 panel at 30 fps, %d browser%s: %.1f frames/s each, %.0f kB a frame, %.1f MB/s in all\n",
                    browsers, browsers == 1 ? "" : "s", double(all_frames) / browsers / kSeconds,
                    all_frames ? double(all_bytes) / double(all_frames) / 1000 : 0.0, double(all_bytes) / kSeconds / 1e6);
    }
    kill(pid, SIGTERM);
    waitpid(pid, nullptr, 0);
    return 0;
}
