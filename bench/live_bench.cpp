// The live feed's figures on the whole twin-engine panel running at 30
// frames a second (poll, update, compose each frame): the datagrams per
// second it takes while a sender floods it, and the delay from a datagram's
// sending on loopback to the end of the frame that shows it. Prints figures,
// asserts nothing.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <string>
#include <thread>
#include <vector>

#include "run/panel_run.h"
#include "source/live_feed.h"

namespace {

using Clock = std::chrono::steady_clock;

// The labels of flights/kestrin_logged.csv, which the mapping lists.
const char* kLabels =
    "t,ias_kt,alt_m,gnd_m,mach,oat_c,rpm1,rpm2,oilp1_psi,oilp2_psi,boost1_psi,boost2_psi,oilt1_c,oilt2_c,cool1_c,"
    "cool2_c,suction,brake_supply,brake_l,brake_r,prop1,prop2,fuel_inner_port_pct,fuel_inner_stbd_pct,"
    "fuel_outer_port_pct,fuel_outer_stbd_pct,fuel_centre_port_pct,fuel_centre_stbd_pct\n";

std::string Line(int ias) {
    return std::string(kLabels) + "60," + std::to_string(ias) +
           ",1500,60,0.3,10,2600,2600,60,60,5,5,70,70,90,90,4.5,14000,0,0,1,1,90,90,80,80,60,60\n";
}

double Seconds(Clock::time_point a, Clock::time_point b) { return std::chrono::duration<double>(b - a).count(); }

}  // namespace

int main() {
    std::string err;
    panel::Layout layout;
    panel::PanelRun run;
    auto feed = panel::LiveFeed::Open(std::string(SOURCE_DIR) + "/flights/kestrin_live.mapping.json", "127.0.0.1:0", 2,
                                      panel::Dictionary::Builtin(), &err);
    if (!feed || !panel::LoadLayout(std::string(SOURCE_DIR) + "/panels/kestrin.json", &layout, &err) ||
        !run.Open(layout, MODULE_DIR, &err) || !run.SetSource(feed.get(), &err)) {
        std::fprintf(stderr, "live_bench: %s\n", err.c_str());
        return 1;
    }
    const int out = socket(AF_INET, SOCK_DGRAM, 0);
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_port = htons(feed->port());
    to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    auto send_line = [&](const std::string& s) {
        return sendto(out, s.data(), s.size(), 0, reinterpret_cast<sockaddr*>(&to), sizeof to) == ssize_t(s.size());
    };
    const auto t0 = Clock::now();
    constexpr double kFps = 30;
    uint64_t frame = 0;
    double late = 0;
    // One frame of the host's loop, on time.
    auto run_frame = [&] {
        const auto due = t0 + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(frame / kFps));
        std::this_thread::sleep_until(due);
        const double now = Seconds(t0, Clock::now());
        late = std::max(late, now - frame / kFps);
        feed->Poll(now);
        run.Hold(feed->stale(now));
        run.RunUntil(now);
        run.Compose();
        ++frame;
        return Clock::now();
    };

    // Flood: a sender as fast as it can for 5 s.
    {
        std::atomic<bool> stop{false};
        uint64_t sent = 0;
        std::thread sender([&] {
            for (int i = 0; !stop; ++i) sent += send_line(Line(100 + i % 200)) ? 1 : 0;
        });
        const uint64_t good0 = feed->counts().good;
        const auto start = Clock::now();
        while (Seconds(start, Clock::now()) < 5) run_frame();
        stop = true;
        sender.join();
        const double s = Seconds(start, Clock::now());
        std::printf("flood: %llu datagrams sent in %.2f s (%.0f/s), %llu taken (%.0f/s), %llu malformed; "
                    "frames late by at most %.1f ms\n",
                    (unsigned long long)sent, s, sent / s, (unsigned long long)(feed->counts().good - good0),
                    (feed->counts().good - good0) / s, (unsigned long long)feed->counts().bad(), late * 1000);
    }

    // Delay: a sender on its own thread sends a datagram every 37 ms, out
    // of step with the frames, each with a new airspeed; the end of the
    // frame that first holds it ends the delay.
    {
        std::vector<double> delays;
        constexpr int kCount = 270;  // 10 s
        std::vector<std::atomic<double>> sent_at(kCount);
        std::atomic<bool> done_sending{false};
        std::thread sender([&] {
            for (int i = 0; i < kCount; ++i) {
                sent_at[size_t(i)] = Seconds(t0, Clock::now());
                send_line(Line(1000 + i));
                std::this_thread::sleep_for(std::chrono::milliseconds(37));
            }
            done_sending = true;
        });
        const auto& tokens = feed->tokens();
        const size_t ias = size_t(std::find(tokens.begin(), tokens.end(), 61u) - tokens.begin());  // airspeed
        std::vector<double> values;
        double last_ias = -1;
        while (!done_sending) {
            const double done = Seconds(t0, run_frame());
            feed->ValuesAt(0, &values);
            if (values[ias] != last_ias && values[ias] >= 1000) {
                last_ias = values[ias];
                delays.push_back((done - sent_at[size_t(values[ias] - 1000)]) * 1000);
            }
        }
        sender.join();
        std::sort(delays.begin(), delays.end());
        if (!delays.empty())
            std::printf("delay from sending to the end of the frame showing it (%zu datagrams): median %.1f ms, "
                        "95th percentile %.1f ms, most %.1f ms (a frame is %.1f ms)\n",
                        delays.size(), delays[delays.size() / 2], delays[delays.size() * 95 / 100], delays.back(),
                        1000 / kFps);
    }
    close(out);
    return 0;
}
