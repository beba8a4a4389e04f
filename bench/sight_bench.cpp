// Benchmarks of the bomb sight on the built Kestrin.gau: the selector's and
// the sight's gauge callbacks of one update, and one whole update of the
// sight (callback, elements and drawing). Figures only; nothing here asserts
// a time.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "bench_support.h"
#include "panel/panel.h"

namespace {

// A flight in which the impact mark stands inside the gauge.
void SetFlight(panel::Panel& p) {
    p.variables().Set(73, 1000);   // altitude, metres
    p.variables().Set(341, 15);    // degrees Celsius
    p.variables().Set(64, 6144);   // Mach x 65532 / 3.2
    p.variables().Set(65, 600);
    p.variables().Set(79, 3);
}

// The two callbacks that run at the start of every update: the selector's
// edge distance, then the sight's impact row.
void SightCallbacks(benchmark::State& state) {
    panel::Panel p;
    std::vector<panel::PlacedGauge*> placed;
    if (!PlaceGauges(state, p, KESTRIN_GAU, {"Switchbb", "Sight"}, &placed)) return;
    SetFlight(p);
    double altitude = 1000;
    for (auto _ : state) {
        altitude = altitude >= 3000 ? 1000 : altitude + 1.3;
        p.variables().Set(73, altitude);
        p.ServiceRound(PANEL_SERVICE_PRE_UPDATE);
    }
}
BENCHMARK(SightCallbacks)->Unit(benchmark::kNanosecond);

void SightUpdate(benchmark::State& state) {
    panel::Panel p;
    std::vector<panel::PlacedGauge*> placed;
    if (!PlaceGauges(state, p, KESTRIN_GAU, {"Sight"}, &placed)) return;
    SetFlight(p);
    panel::PlacedGauge* sight = placed[0];
    double mach = 4000;
    for (auto _ : state) {
        // Keep the marks moving so every update places them anew.
        mach = mach >= 7000 ? 4000 : mach + 11;
        p.variables().Set(64, mach);
        p.Update();
        benchmark::DoNotOptimize(sight->canvas.pixels.data());
    }
    state.counters["pixels_per_update"] = double(sight->canvas.width) * sight->canvas.height;
}
BENCHMARK(SightUpdate)->Unit(benchmark::kMicrosecond);

}  // namespace
