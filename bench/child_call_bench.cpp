// What running each module in a child process would cost the whole
// twin-engine panel: the module calls the host makes per update (each one a
// round trip to the child, variables and canvases being in shared memory),
// times the round trip between two processes over the fastest channels
// there are, against the time of an update in one process. Prints figures,
// asserts nothing.
#include <linux/futex.h>
#include <sys/mman.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <memory>
#include <new>
#include <string>
#include <vector>

#include "run/panel_run.h"
#include "call/module_call.h"
#include "source/scenario.h"

namespace {

using Clock = std::chrono::steady_clock;

const std::string kLayout = std::string(SOURCE_DIR) + "/panels/kestrin.json";
const std::string kFlight = std::string(SOURCE_DIR) + "/flights/kestrin_sortie.json";

// Counts the calls the host makes into module code, not those a module
// routine makes through a host service back into module code.
class Counter : public panel::CallObserver {
public:
    void Enter(const panel::ModuleCall&) override {
        if (depth_++ == 0) ++calls;
    }
    void Leave(const panel::ModuleCall&) override { --depth_; }
    uint64_t calls = 0;

private:
    int depth_ = 0;
};

struct Flight {
    panel::Layout layout;
    std::unique_ptr<panel::Scenario> scenario;
    std::unique_ptr<panel::PanelRun> run;
};

bool Open(Flight* f) {
    std::string err;
    f->run = std::make_unique<panel::PanelRun>();
    f->scenario = panel::Scenario::Load(kFlight, panel::Dictionary::Builtin(), &err);
    if (!f->scenario || !panel::LoadLayout(kLayout, &f->layout, &err) || !f->run->Open(f->layout, MODULE_DIR, &err) ||
        !f->run->SetSource(f->scenario.get(), &err)) {
        std::fprintf(stderr, "child_call_bench: %s\n", err.c_str());
        return false;
    }
    return true;
}

double Median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v.empty() ? 0 : v[v.size() / 2];
}

long Futex(std::atomic<uint32_t>* word, int op, uint32_t value) {
    return syscall(SYS_futex, reinterpret_cast<uint32_t*>(word), op, value, nullptr, nullptr, 0);
}

// The round trip between this process and a child, in microseconds: the
// median of batches of `trips`, each a call sent and its answer waited for.
// kind: "pipe" (a byte each way through two pipes), "futex" (a word in
// shared memory, the waiter asleep in the kernel), "spin" (the same word,
// both sides spinning on it: the child holds a core all the time).
double RoundTrip(const std::string& kind, int batches, int trips) {
    int to_child[2], to_parent[2];
    if (pipe(to_child) != 0 || pipe(to_parent) != 0) return -1;
    auto* word = static_cast<std::atomic<uint32_t>*>(
        mmap(nullptr, 4096, PROT_READ | PROT_WRITE, MAP_SHARED | MAP_ANONYMOUS, -1, 0));
    new (word) std::atomic<uint32_t>(0);
    const int total = batches * trips;
    const pid_t pid = fork();
    if (pid == 0) {
        char c = 0;
        for (int i = 0; i < total; ++i) {
            if (kind == "pipe") {
                if (read(to_child[0], &c, 1) != 1 || write(to_parent[1], &c, 1) != 1) _exit(1);
            } else {
                // An odd word is a call, the next even word its answer.
                const uint32_t call = uint32_t(2 * i + 1);
                while (word->load(std::memory_order_acquire) != call)
                    if (kind == "futex") Futex(word, FUTEX_WAIT, uint32_t(2 * i));
                word->store(call + 1, std::memory_order_release);
                if (kind == "futex") Futex(word, FUTEX_WAKE, 1);
            }
        }
        _exit(0);
    }
    std::vector<double> per_trip;
    char c = 0;
    for (int b = 0, i = 0; b < batches; ++b) {
        const auto start = Clock::now();
        for (int t = 0; t < trips; ++t, ++i) {
            if (kind == "pipe") {
                if (write(to_child[1], &c, 1) != 1 || read(to_parent[0], &c, 1) != 1) return -1;
            } else {
                const uint32_t call = uint32_t(2 * i + 1);
                word->store(call, std::memory_order_release);
                if (kind == "futex") Futex(word, FUTEX_WAKE, 1);
                while (word->load(std::memory_order_acquire) != call + 1)
                    if (kind == "futex") Futex(word, FUTEX_WAIT, call);
            }
        }
        per_trip.push_back(std::chrono::duration<double, std::micro>(Clock::now() - start).count() / trips);
    }
    waitpid(pid, nullptr, 0);
    munmap(word, 4096);
    for (int fd : {to_child[0], to_child[1], to_parent[0], to_parent[1]}) close(fd);
    return Median(per_trip);
}

}  // namespace

int main() {
    // The calls of every update of the whole flight.
    Flight counted;
    if (!Open(&counted)) return 1;
    Counter counter;
    panel::call_observer = &counter;
    const uint64_t updates = uint64_t(counted.scenario->duration() * counted.layout.rate);
    std::vector<uint64_t> per_update;
    for (uint64_t i = 0; i < updates; ++i) {
        const uint64_t before = counter.calls;
        counted.run->RunUntil(counted.run->next_update_time());
        per_update.push_back(counter.calls - before);
    }
    panel::call_observer = nullptr;
    counted.run.reset();
    double mean_calls = 0;
    for (uint64_t n : per_update) mean_calls += double(n);
    mean_calls /= double(per_update.size());
    const uint64_t most_calls = *std::max_element(per_update.begin(), per_update.end());

    // The time of an update (and of an update with the panel composed) in
    // one process, the flight flown three times, medians of batches of 100.
    std::vector<double> update_us, frame_us;
    for (int pass = 0; pass < 3; ++pass) {
        Flight f;
        if (!Open(&f)) return 1;
        for (uint64_t i = 0; i + 100 <= updates; i += 100) {
            auto start = Clock::now();
            for (int k = 0; k < 100; ++k) f.run->RunUntil(f.run->next_update_time());
            update_us.push_back(std::chrono::duration<double, std::micro>(Clock::now() - start).count() / 100);
            start = Clock::now();
            for (int k = 0; k < 100; ++k) {
                f.run->RunUntil(f.run->next_update_time());
                f.run->Compose();
            }
            frame_us.push_back(std::chrono::duration<double, std::micro>(Clock::now() - start).count() / 100);
        }
    }
    const double update = Median(update_us), frame = Median(frame_us);

    std::printf("whole twin-engine panel (%s), %llu updates of its flight:\n", kLayout.c_str(),
                static_cast<unsigned long long>(updates));
    std::printf("  module calls per update: %.1f on average, %llu at most\n", mean_calls,
                static_cast<unsigned long long>(most_calls));
    std::printf("  one update in one process: %.1f us (with the panel composed: %.1f us)\n", update, frame);
    std::printf("round trip to a child process, and what each update would take:\n");
    double best = 1e300;
    for (const char* kind : {"pipe", "futex", "spin"}) {
        const double rtt = kind == std::string("spin") ? RoundTrip(kind, 10, 1000) : RoundTrip(kind, 20, 2000);
        if (rtt < 0) {
            std::printf("  %-5s failed\n", kind);
            continue;
        }
        const double cost = rtt * mean_calls;
        std::printf("  %-5s %7.2f us a round trip: +%6.1f us an update, %4.0f%% of an update (%3.0f%% with the panel composed)%s\n",
                    kind, rtt, cost, 100 * cost / update, 100 * cost / frame,
                    kind == std::string("spin") ? "; the child spinning holds a core at all times" : "");
        if (kind != std::string("spin")) best = std::min(best, cost);
    }
    std::printf("decision: a child process per module costs at least %.0f%% of an update; %s\n", 100 * best / update,
                100 * best / update < 20 ? "under 20%: worth building" : "over 20%: not built");
    return 0;
}
