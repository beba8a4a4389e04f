// Benchmarks of one update (elements and drawing) of each gauge of the built
// Brennox.gau, and of Vellard.gau's version-610 gauge driven through its
// own routines. Figures only; nothing here asserts a time.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <string>

#include "panel/panel.h"

namespace {

const char* const kBrennoxGauges[] = {
    "Manifold Pressure 1&2",    "Manifold Pressure 3&4",    "Tachometer 1&2",
    "Tachometer 3&4",           "Oil Pressure 1&2",         "Oil Pressure 3&4",
    "Oil Temperature 1&2",      "Oil Temperature 3&4",      "Cyl Head Temperature 1&2",
    "Cyl Head Temperature 3&4", "Radiator Coolant Temperature 1&2", "Radiator Coolant Temperature 3&4",
};

// One gauge alone on a panel; both needles' raw values sweep their tables'
// range so every update turns and redraws them.
void BrennoxUpdate(benchmark::State& state) {
    const char* name = kBrennoxGauges[state.range(0)];
    state.SetLabel(name);
    panel::Panel p;
    std::string err;
    panel::Module* m = p.LoadModule(BRENNOX_GAU, &err);
    panel::PlacedGauge* g = m ? p.Place(m, name, &err) : nullptr;
    if (!g) {
        state.SkipWithError(err.c_str());
        return;
    }
    auto* even = reinterpret_cast<ELEMENT_NEEDLE*>(g->elements.at(1)->element);
    auto* odd = reinterpret_cast<ELEMENT_NEEDLE*>(g->elements.at(2)->element);
    const double low = std::min(odd->nonlinearity[0].value, odd->nonlinearity[odd->nonlinearity_count - 1].value);
    const double high = std::max(odd->nonlinearity[0].value, odd->nonlinearity[odd->nonlinearity_count - 1].value);
    double t = 0;
    for (auto _ : state) {
        t = t >= 1 ? 0 : t + 0.013;
        p.variables().Set(odd->source_var.id, low + t * (high - low));
        p.variables().Set(even->source_var.id, high - t * (high - low));
        p.Update();
        benchmark::DoNotOptimize(g->canvas.pixels.data());
    }
}
BENCHMARK(BrennoxUpdate)->DenseRange(0, 11)->Unit(benchmark::kMicrosecond);

void VellardUpdate(benchmark::State& state) {
    panel::Panel p;
    std::string err;
    panel::Module* m = p.LoadModule(VELLARD_GAU, &err);
    panel::PlacedGauge* g = m ? p.Place(m, "Suction_Pressure_Gauge", &err) : nullptr;
    if (!g) {
        state.SkipWithError(err.c_str());
        return;
    }
    double suction = 0;
    for (auto _ : state) {
        suction = suction >= 4.2 ? 0 : suction + 0.037;
        p.variables().Set(353, suction);
        p.Update();
        benchmark::DoNotOptimize(g->canvas.pixels.data());
    }
}
BENCHMARK(VellardUpdate)->Unit(benchmark::kMicrosecond);

}  // namespace
