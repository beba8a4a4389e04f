// The soak run (`make soak`): the whole Kestrin panel, all 22 gauges, for a
// million frames with every variable they read changing and a click in a
// child area every 100 frames, the key events taken off the log as a
// simulator would. It prints the resident memory at the start, along the
// way and at the end, which should stay flat, and the frames per second.
//
//   soak [--frames N]
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "host_limits.h"
#include "panel/panel.h"

namespace {

// Tokens the gauges read, each swept between 0 and its top at its own pace.
struct Sweep {
    uint32_t token;
    double top;
};
const Sweep kSweeps[] = {
    {61, 450},     {291, 8388606}, {292, 150},   {297, 8388606}, {298, 150},  {293, 8388606}, {294, 80},
    {299, 8388606}, {300, 80},     {289, 8388606}, {290, 80},    {383, 8388606}, {384, 80},   {416, 700},
    {455, 700},    {148, 50000},   {183, 50000}, {417, 800},     {456, 800},  {152, 40960},   {187, 40960},
    {320, 32000},  {321, 32000},   {322, 32000}, {135, 5000},    {170, 5000}, {154, 65535},   {189, 65535},
    {353, 10},     {394, 2},       {433, 2},     {73, 3000},     {2, 25600},  {341, 40},      {64, 12000},
    {65, 900},     {79, 5},
};

double ResidentMiB() {
    long pages = 0, resident = 0;
    FILE* f = std::fopen("/proc/self/statm", "r");
    if (!f) return -1;
    const int n = std::fscanf(f, "%ld %ld", &pages, &resident);
    std::fclose(f);
    return n == 2 ? double(resident) * double(sysconf(_SC_PAGESIZE)) / (1024.0 * 1024.0) : -1;
}

}  // namespace

int main(int argc, char** argv) {
    std::setvbuf(stdout, nullptr, _IOLBF, 0);  // progress shows as it comes
    uint64_t frames = 1000000;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--frames") == 0 && i + 1 < argc) {
            frames = std::strtoull(argv[++i], nullptr, 10);
        } else {
            std::fprintf(stderr, "usage: soak [--frames N]\n");
            return 2;
        }
    }
    panel::Panel p;
    std::string err;
    panel::Module* m = p.LoadModule(KESTRIN_GAU, &err);
    if (!m) {
        std::fprintf(stderr, "soak: %s\n", err.c_str());
        return 1;
    }
    for (const panel::GaugeEntry& e : m->gauges())
        if (!p.Place(m, e.name, &err)) {
            std::fprintf(stderr, "soak: %s\n", err.c_str());
            return 1;
        }
    // Every child mouse area on the panel, clicked in turn at its centre.
    struct Target {
        panel::PlacedGauge* gauge;
        int x, y;
    };
    std::vector<Target> targets;
    for (const auto& g : p.gauges())
        for (size_t i = 1; g->mouse && i < panel::kMaxListEntries && g->mouse[i].kind == MOUSE_KIND_CHILD; ++i) {
            const PIXBOX& b = g->mouse[i].box;
            targets.push_back({g.get(), b.x + b.width / 2, b.y + b.height / 2});
        }

    auto set_variables = [&](uint64_t frame) {
        for (size_t i = 0; i < std::size(kSweeps); ++i) {
            // A slow triangle wave per token, periods differing so that the
            // gauges do not move in step.
            const double period = 997.0 + 61.0 * double(i);
            const double phase = std::fmod(double(frame), period) / period;
            p.variables().Set(kSweeps[i].token, kSweeps[i].top * (phase < 0.5 ? 2 * phase : 2 - 2 * phase));
        }
    };
    uint64_t key_events = 0, clicks = 0;
    set_variables(0);
    p.Update();
    const double start_mib = ResidentMiB();
    std::printf("soak: %zu gauges of %s, %zu click targets, %llu frames\n", p.gauges().size(), KESTRIN_GAU,
                targets.size(), static_cast<unsigned long long>(frames));
    std::printf("%12s %12s\n", "frame", "RSS (MiB)");
    std::printf("%12s %12.2f\n", "start", start_mib);
    const auto t0 = std::chrono::steady_clock::now();
    for (uint64_t f = 1; f <= frames; ++f) {
        set_variables(f);
        if (f % 100 == 0 && !targets.empty()) {
            const Target& t = targets[(f / 100) % targets.size()];
            p.Click(t.gauge, t.x, t.y);
            ++clicks;
        }
        p.Update();
        // The simulator takes the key events as they come.
        key_events += p.key_events().size();
        p.ClearKeyEvents();
        if (f % (frames / 10 ? frames / 10 : 1) == 0)
            std::printf("%12llu %12.2f\n", static_cast<unsigned long long>(f), ResidentMiB());
    }
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    const double end_mib = ResidentMiB();
    std::printf("%12s %12.2f\n", "end", end_mib);
    std::printf("RSS start %.2f MiB, end %.2f MiB (%+.2f MiB); %.0f frames per second (%.1f us a frame)\n", start_mib,
                end_mib, end_mib - start_mib, double(frames) / seconds, seconds * 1e6 / double(frames));
    std::printf("%llu clicks, %llu key events taken, %zu diagnostics\n", static_cast<unsigned long long>(clicks),
                static_cast<unsigned long long>(key_events), p.diagnostics().size());
    return 0;
}
