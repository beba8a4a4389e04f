// Reading hostile and large data files, and the live feed under a flood of
// the largest datagrams: seconds and peak memory for each, each case run in
// a child process of its own so that its peak is its own. Prints figures,
// asserts nothing.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <functional>
#include <string>

#include "layout/layout.h"
#include "source/dictionary.h"
#include "source/live_feed.h"
#include "source/recording.h"
#include "source/scenario.h"

namespace {

using Clock = std::chrono::steady_clock;

// Writes `text` to a file named `name` in BENCH_DIR and returns its path, replacing any earlier
// file of that name, so each nested depth overwrites nested.json before its case reads it.
std::string Write(const std::string& name, const std::string& text) {
    const std::string path = std::string(BENCH_DIR) + "/" + name;
    std::ofstream(path, std::ios::binary) << text;
    return path;
}

// Runs `work` in a child; prints its seconds, its peak resident memory and
// what it said.
void Case(const char* name, const std::function<std::string()>& work) {
    // Flushed before the fork so that the child starts with an empty stdout buffer and nothing
    // printed earlier can come out twice.
    std::fflush(stdout);
    int pipe_fds[2];
    if (pipe(pipe_fds) != 0) return;
    const pid_t pid = fork();
    if (pid == 0) {
        close(pipe_fds[0]);
        const auto t0 = Clock::now();
        const std::string said = work();
        const double s = std::chrono::duration<double>(Clock::now() - t0).count();
        // The child's whole report is one line: the seconds as std::to_string prints them (six
        // decimals, e.g. "0.012345"), then at most 100 characters of what the work returned.
        const std::string line = std::to_string(s) + " " + said.substr(0, 100);
        (void)!write(pipe_fds[1], line.data(), line.size());
        _exit(0);
    }
    close(pipe_fds[1]);
    char buf[256] = {};
    // One read is enough, since the report stays well under the 255 bytes the buffer takes.
    const ssize_t n = read(pipe_fds[0], buf, sizeof buf - 1);
    close(pipe_fds[0]);
    int status = 0;
    rusage usage{};
    // wait4 gives the child's own resource usage; on Linux ru_maxrss is in kilobytes, so dividing
    // by 1024 prints megabytes.
    wait4(pid, &status, 0, &usage);
    double seconds = 0;
    char said[200] = {};
    // If the child wrote nothing, for example because it died, seconds stays 0 and the message
    // stays empty, but the peak memory is still printed.
    if (n > 0) std::sscanf(buf, "%lf %199[^\n]", &seconds, said);
    std::printf("%-44s %8.3f s %8.1f MB peak  %s\n", name, seconds, usage.ru_maxrss / 1024.0, said);
}

// Nested(3) gives {"size": [10, 10], "gauges": [[[]]]}, which is arrays nested `depth` levels
// deep.
std::string Nested(int depth) {
    return "{\"size\": [10, 10], \"gauges\": " + std::string(size_t(depth), '[') + std::string(size_t(depth), ']') + "}";
}

}  // namespace

int main() {
    const panel::Dictionary& dict = panel::Dictionary::Builtin();
    for (int depth : {1000, 3000, 100000}) {
        const std::string path = Write("nested.json", Nested(depth));
        Case(("layout nested " + std::to_string(depth) + " deep").c_str(), [&] {
            panel::Layout l;
            std::string err;
            panel::LoadLayout(path, &l, &err);
            return err;
        });
    }
    {
        std::string keys = "{\"duration\": 86400, \"variables\": {\"airspeed\": {\"keys\": [\n";
        // Key times are i * 0.0864, so the last, 999999 * 0.0864 ≈ 86399.9, still falls within the
        // 86400 duration; the values cycle through 0 to 299.
        for (int i = 0; i < 1000000; ++i)
            keys += (i ? ",[" : "[") + std::to_string(i * 0.0864) + "," + std::to_string(i % 300) + "]\n";
        keys += "]}}}";
        const std::string path = Write("keyframes.json", keys);
        Case("scenario of 1,000,000 keyframes", [&] {
            std::string err;
            auto s = panel::Scenario::Load(path, dict, &err);
            // Shifting right by 20 gives whole MiB, rounded down.
            return s ? std::to_string(keys.size() >> 20) + " MiB read" : err;
        });
    }
    {
        std::string header = "time";
        for (int i = 0; i < 100000; ++i) header += ",c" + std::to_string(i);
        std::string row = "0";
        for (int i = 0; i < 100000; ++i) row += ",1";
        const std::string csv = Write("wide.csv", header + "\n" + row + "\n");
        // Only the last of the 100,000 columns is mapped, so every other column must still be read
        // past to reach it.
        const std::string mapping = Write("wide_mapping.json", R"({"columns": {"c99999": {"variable": "airspeed"}}})");
        Case("CSV of 100,000 columns", [&] {
            std::string err;
            panel::Recording::Load(csv, mapping, dict, &err);
            return err;
        });
    }
    // The live feed: the largest datagram, one-field lines, taken one after
    // the other; then a poll of a queue full of them.
    {
        const std::string mapping = Write("feed_mapping.json", R"({"fields": 1, "columns": {"1": {"variable": "airspeed"}}})");
        std::string datagram;
        while (datagram.size() + 2 <= 65506) datagram += "1\n";
        Case("Take of 1000 datagrams of 32,753 lines", [&] {
            std::string err;
            auto feed = panel::LiveFeed::Load(mapping, 2, dict, &err);
            if (!feed) return err;
            const auto t0 = Clock::now();
            for (int i = 0; i < 1000; ++i) feed->Take(datagram.data(), datagram.size(), 0);
            const double s = std::chrono::duration<double>(Clock::now() - t0).count();
            // Seconds times 1000 gives milliseconds; dividing by the 1000 datagrams gives the time
            // for one.
            return std::to_string(s * 1000 / 1000) + " ms a datagram, " + std::to_string(feed->counts().good) + " good";
        });
        Case("Poll of a queue of the largest datagrams", [&] {
            std::string err;
            // Port 0 lets the system choose a free port, which port() then reports to the sender.
            auto feed = panel::LiveFeed::Open(mapping, "127.0.0.1:0", 2, dict, &err);
            if (!feed) return err;
            const int out = socket(AF_INET, SOCK_DGRAM, 0);
            sockaddr_in to{};
            to.sin_family = AF_INET;
            to.sin_port = htons(feed->port());
            to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
            double worst = 0;
            uint64_t taken = 0;
            for (int round = 0; round < 100; ++round) {
                for (int i = 0; i < 64; ++i)
                    sendto(out, datagram.data(), datagram.size(), MSG_DONTWAIT, reinterpret_cast<sockaddr*>(&to), sizeof to);
                const uint64_t before = feed->counts().taken();
                const auto t0 = Clock::now();
                feed->Poll(0);
                worst = std::max(worst, std::chrono::duration<double>(Clock::now() - t0).count());
                // `taken` keeps the largest number of datagrams that any single poll took, not the
                // total.
                taken = std::max(taken, feed->counts().taken() - before);
            }
            close(out);
            return "worst poll " + std::to_string(worst * 1000) + " ms, at most " + std::to_string(taken) +
                   " datagrams a poll";
        });
    }
    return 0;
}
