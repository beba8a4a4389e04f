// The serve soak (`make soak-serve`): panelhost serve on the whole
// twin-engine panel, run by a live feed on loopback, for a set time with four
// browsers watching its frame stream and clicks coming to the feathering
// buttons. Prints the server's memory (RSS) and threads at the start (after
// a warm-up), at every tenth of the run and at the end, with the frames,
// clicks and datagrams that went through; asserts nothing, but says when a
// click or a stream failed.
#include <arpa/inet.h>
#include <httplib.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

const char* kLabels =
    "ias_kt,alt_m,oat_c,rpm1,rpm2,oilp1_psi,oilp2_psi,boost1_psi,boost2_psi,oilt1_c,oilt2_c,cool1_c,cool2_c,prop1,prop2\n";

// The server's resident memory in MiB and its threads, from /proc.
void Usage(pid_t pid, double* rss_mib, int* threads) {
    std::ifstream in("/proc/" + std::to_string(pid) + "/status");
    std::string line;
    *rss_mib = -1;
    *threads = -1;
    while (std::getline(in, line)) {
        if (line.rfind("VmRSS:", 0) == 0) *rss_mib = std::atof(line.c_str() + 6) / 1024;
        if (line.rfind("Threads:", 0) == 0) *threads = std::atoi(line.c_str() + 8);
    }
}

}  // namespace

int main(int argc, char** argv) {
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
    double seconds = 600;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--seconds") == 0 && i + 1 < argc) {
            seconds = std::atof(argv[++i]);
        } else {
            std::fprintf(stderr, "usage: soak_serve [--seconds N]\n");
            return 2;
        }
    }
    // The feed's port: free now, taken by the server next.
    const int feed_socket = socket(AF_INET, SOCK_DGRAM, 0);
    sockaddr_in feed = {};
    feed.sin_family = AF_INET;
    feed.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof feed;
    bind(feed_socket, reinterpret_cast<sockaddr*>(&feed), sizeof feed);
    getsockname(feed_socket, reinterpret_cast<sockaddr*>(&feed), &len);
    close(feed_socket);
    const std::string feed_at = "127.0.0.1:" + std::to_string(ntohs(feed.sin_port));

    int out[2];
    if (pipe(out) != 0) return 1;
    const pid_t pid = fork();
    if (pid == 0) {
        dup2(out[1], 1);
        close(out[0]);
        close(out[1]);
        execl(PANELHOST, PANELHOST, "serve", "--panel", SOURCE_DIR "/panels/kestrin.json", "--feed", feed_at.c_str(),
              "--mapping", SOURCE_DIR "/flights/kestrin_live.mapping.json", "--http", "127.0.0.1:0", "--modules",
              MODULE_DIR, static_cast<char*>(nullptr));
        _exit(127);
    }
    close(out[1]);
    std::string address;
    char ch = 0;
    while (read(out[0], &ch, 1) == 1 && ch != '\n') address += ch;
    const int port = std::atoi(address.c_str() + address.rfind(':') + 1);
    if (port <= 0) {
        std::fprintf(stderr, "soak_serve: panelhost serve did not start\n");
        return 1;
    }
    std::printf("soak_serve: panelhost serve (pid %d) on %s, fed on %s, for %g s\n", int(pid), address.c_str(),
                feed_at.c_str(), seconds);

    std::atomic<bool> stop{false};
    std::atomic<long> frames{0}, streams_failed{0}, clicks{0}, clicks_failed{0}, datagrams{0};
    std::vector<std::thread> threads;
    // The feed: the needles swing at 30 datagrams a second.
    threads.emplace_back([&] {
        const int fd = socket(AF_INET, SOCK_DGRAM, 0);
        for (long i = 0; !stop; ++i) {
            const double s = std::sin(double(i) / 60);
            char values[256];
            std::snprintf(values, sizeof values, "%.1f,%.0f,10,%.0f,%.0f,%.0f,60,%.1f,5,70,70,90,90,1,1\n", 180 + 60 * s,
                          1500 + 500 * s, 2400 + 300 * s, 2400 - 300 * s, 60 + 10 * s, 5 + 3 * s);
            const std::string d = std::string(kLabels) + values;
            if (sendto(fd, d.data(), d.size(), 0, reinterpret_cast<sockaddr*>(&feed), sizeof feed) > 0) ++datagrams;
            std::this_thread::sleep_for(std::chrono::milliseconds(33));
        }
        close(fd);
    });
    // Four browsers, each taking the stream again should it end.
    for (int w = 0; w < 4; ++w)
        threads.emplace_back([&] {
            while (!stop) {
                httplib::Client c("127.0.0.1", port);
                c.set_read_timeout(10, 0);
                const std::string boundary = "--panelframe\r\n";
                std::string tail;
                c.Get("/frames", [&](const char* data, size_t n) {
                    const std::string chunk = tail + std::string(data, n);
                    for (size_t at = chunk.find(boundary); at != std::string::npos; at = chunk.find(boundary, at + 1)) ++frames;
                    tail = chunk.size() >= boundary.size() ? chunk.substr(chunk.size() - boundary.size() + 1) : chunk;
                    return !stop.load();
                });
                if (!stop) ++streams_failed;
            }
        });
    // Clicks on the two feathering buttons, five a second.
    threads.emplace_back([&] {
        for (long i = 0; !stop; ++i) {
            httplib::Client c("127.0.0.1", port);
            c.set_read_timeout(5, 0);
            const std::string body = i % 2 ? R"({"x": 178, "y": 630})" : R"({"x": 294, "y": 630})";
            auto r = c.Post("/click", body, "application/json");
            ++(r && r->status == 200 ? clicks : clicks_failed);
            std::this_thread::sleep_for(std::chrono::milliseconds(200));
        }
    });

    auto report = [&](const char* when, double t) {
        double rss = 0;
        int tasks = 0;
        Usage(pid, &rss, &tasks);
        std::printf("%-6s %7.0f s  RSS %7.1f MiB  threads %3d  frames %ld (%ld streams ended early)  clicks %ld (%ld failed)  datagrams %ld\n",
                    when, t, rss, tasks, frames.load(), streams_failed.load(), clicks.load(), clicks_failed.load(),
                    datagrams.load());
    };
    const auto start = Clock::now();
    const double warm_up = std::min(10.0, seconds / 10);
    std::this_thread::sleep_for(std::chrono::duration<double>(warm_up));
    report("start", warm_up);
    for (int tenth = 1; tenth <= 10; ++tenth) {
        std::this_thread::sleep_until(start + std::chrono::duration_cast<Clock::duration>(
                                                  std::chrono::duration<double>(warm_up + (seconds - warm_up) * tenth / 10)));
        report(tenth == 10 ? "end" : "", std::chrono::duration<double>(Clock::now() - start).count());
    }
    stop = true;
    for (auto& t : threads) t.join();
    kill(pid, SIGTERM);
    int status = 0;
    waitpid(pid, &status, 0);
    std::printf("soak_serve: panelhost serve ended with %s %d\n", WIFEXITED(status) ? "status" : "signal",
                WIFEXITED(status) ? WEXITSTATUS(status) : WTERMSIG(status));
    return 0;
}
