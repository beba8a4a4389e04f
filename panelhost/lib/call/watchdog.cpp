// The watchdog's thread: every tick it looks at each watched thread's
// module call; one whose call count has not moved for the bound's ticks is
// stuck in that call. Ticks, not the clock: a process stopped (Ctrl-Z) and
// continued has not hung meanwhile.
#include "call/watchdog.h"

#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <thread>

#include "base/output_file.h"
#include "call/crash_report.h"
#include "call/module_call.h"

namespace panel {
namespace {

constexpr auto kTick = std::chrono::milliseconds(100);
constexpr double kTickSeconds = 0.1;
// The main thread and a server's threads, with room to spare; a thread
// beyond these goes unwatched.
constexpr int kSlots = 64;

struct Slot {
    CallTrack* track = nullptr;
    uint64_t marks = 0;
    int ticks = 0;  // ticks its call has stood still
};

// Never destroyed: the thread still runs while the process ends.
struct State {
    std::mutex m;
    Slot slots[kSlots];
    std::atomic<int> bound_ticks{0};
    double bound_seconds = 0;
    bool started = false;
};
State& state() {
    static State* s = new State;
    return *s;
}

std::atomic<int> stop_signal{0};

void WriteLine(const char* line) {
    for (size_t done = 0, n = std::strlen(line); done < n;) {
        const ssize_t w = write(2, line + done, n - done);
        if (w <= 0) break;
        done += size_t(w);
    }
}

[[noreturn]] void End(const char* line, int code) {
    WriteLine(line);
    RemovePendingOutputs();
    _exit(code);
}

// The module call a watched thread is in, as the crash line names it; false
// when it is in none, or left it while being read.
bool DescribeCall(const CallTrack& t, char* buf, size_t size) {
    const uint64_t before = t.marks.load(std::memory_order_acquire);
    const ModuleCall* c = t.call.load(std::memory_order_acquire);
    if (!c) return false;
    const ModuleCall copy = *c;
    if (t.marks.load(std::memory_order_acquire) != before) return false;
    FormatCall(copy, false, buf, size);
    return true;
}

void Run() {
    State& s = state();
    int stop_ticks = 0;
    const int grace_ticks = int(std::ceil(kStopGraceSeconds / kTickSeconds));
    for (;;) {
        std::this_thread::sleep_for(kTick);
        std::lock_guard<std::mutex> l(s.m);
        const int bound = s.bound_ticks.load();
        for (Slot& slot : s.slots) {
            if (!slot.track) continue;
            const uint64_t marks = slot.track->marks.load(std::memory_order_acquire);
            if (!slot.track->call.load(std::memory_order_acquire) || marks != slot.marks) {
                slot.marks = marks;
                slot.ticks = 0;
                continue;
            }
            char call[768], line[1024];
            if (++slot.ticks < bound || bound == 0 || !DescribeCall(*slot.track, call, sizeof call)) continue;
            // As panelhost lint words it.
            std::snprintf(line, sizeof line, "panelhost: no return within %g second%s in %s\n", s.bound_seconds,
                          s.bound_seconds == 1 ? "" : "s", call);
            End(line, kWatchdogExitCode);
        }
        const int sig = stop_signal.load();
        if (sig == 0 || ++stop_ticks < grace_ticks) continue;
        char call[768] = "", line[1024];
        for (const Slot& slot : s.slots)
            if (slot.track && DescribeCall(*slot.track, call, sizeof call)) break;
        std::snprintf(line, sizeof line, "panelhost: not stopped %g seconds after %s%s%s; ended\n", kStopGraceSeconds,
                      sig == SIGINT ? "Ctrl-C" : "SIGTERM", call[0] ? ", still in " : "", call);
        End(line, kWatchdogExitCode);
    }
}

void EnsureStarted() {
    State& s = state();
    std::lock_guard<std::mutex> l(s.m);
    if (s.started) return;
    s.started = true;
    std::thread(Run).detach();
}

// Frees the thread's slot when it ends, before its track goes.
struct Watched {
    int slot = -1;
    ~Watched() {
        if (slot < 0) return;
        State& s = state();
        std::lock_guard<std::mutex> l(s.m);
        s.slots[slot] = Slot{};
    }
};
thread_local Watched watched;

void OnStop(int sig) {
    int none = 0;
    if (stop_signal.compare_exchange_strong(none, sig)) return;
    End(sig == SIGINT ? "panelhost: ended at once by a second Ctrl-C\n" : "panelhost: ended at once by a second SIGTERM\n",
        128 + sig);
}

}  // namespace

void StartWatchdog(double call_seconds) {
    State& s = state();
    {
        std::lock_guard<std::mutex> l(s.m);
        s.bound_seconds = call_seconds;
        s.bound_ticks = call_seconds > 0 ? std::max(1, int(std::ceil(call_seconds / kTickSeconds))) : 0;
    }
    EnsureStarted();
    WatchThisThread();
}

void WatchThisThread() {
    if (watched.slot >= 0) return;
    State& s = state();
    std::lock_guard<std::mutex> l(s.m);
    for (int i = 0; i < kSlots; ++i)
        if (!s.slots[i].track) {
            s.slots[i] = Slot{&call_track, 0, 0};
            watched.slot = i;
            return;
        }
}

void InstallStopSignals() {
    EnsureStarted();
    struct sigaction sa = {};
    sa.sa_handler = OnStop;
    sa.sa_flags = SA_RESTART;
    sigemptyset(&sa.sa_mask);
    sigaction(SIGINT, &sa, nullptr);
    sigaction(SIGTERM, &sa, nullptr);
    struct sigaction ignore = {};
    ignore.sa_handler = SIG_IGN;
    sigemptyset(&ignore.sa_mask);
    sigaction(SIGPIPE, &ignore, nullptr);
}

bool StopRequested() { return stop_signal.load() != 0; }

}  // namespace panel
