// Benchmarks of the panel host on the built Kestrin.gau: loading and
// installing the module, one update (callback, elements and drawing) of the
// airspeed gauge, of each engine, brake, suction, fuel and feathering gauge,
// and of all the module's gauges together. Figures only; nothing here
// asserts a time.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <iterator>
#include <vector>

#include "bench_support.h"
#include "panel/panel.h"
#include "draw/needle.h"
#include "draw/raster.h"

namespace {

void LoadAndInstall(benchmark::State& state) {
    for (auto _ : state) {
        panel::Panel p;
        std::string err;
        panel::Module* m = p.LoadModule(KESTRIN_GAU, &err);
        if (!m || !p.Place(m, "Airspeed", &err)) {
            state.SkipWithError(err.c_str());
            return;
        }
        benchmark::DoNotOptimize(m);
    }
}
BENCHMARK(LoadAndInstall)->Unit(benchmark::kMillisecond);

void AirspeedUpdate(benchmark::State& state) {
    panel::Panel p;
    std::vector<panel::PlacedGauge*> placed;
    if (!PlaceGauges(state, p, KESTRIN_GAU, {"Airspeed"}, &placed)) return;
    const panel::PlacedGauge* g = placed[0];
    double knots = 0;
    for (auto _ : state) {
        // Keep the needle moving so every update turns and redraws it.
        knots = knots >= 400 ? 0 : knots + 3.7;
        p.variables().Set(61, knots);
        p.Update();
        benchmark::DoNotOptimize(g->canvas.pixels.data());
    }
    state.counters["pixels_per_update"] = double(g->canvas.width) * g->canvas.height;
}
BENCHMARK(AirspeedUpdate)->Unit(benchmark::kMicrosecond);

// The two drawing steps of that update on their own, with the pictures as
// install prepares them: the background blit and the turned needle.
void DrawingSteps(benchmark::State& state) {
    panel::Panel p;
    std::vector<panel::PlacedGauge*> placed;
    if (!PlaceGauges(state, p, KESTRIN_GAU, {"Airspeed"}, &placed)) return;
    const panel::Module* m = placed[0]->module;
    const panel::Bitmap& face = m->FindBitmap(4096)->bitmap;
    const panel::ImageRuns face_runs = panel::ImageRuns::Of(face);
    panel::NeedleImage needle;
    std::string err;
    if (!needle.Prepare(m->FindBitmap(4352)->bitmap, &err)) {
        state.SkipWithError(err.c_str());
        return;
    }
    panel::Bitmap canvas = panel::Bitmap::Make(face.width, face.height);
    double angle = 0;
    for (auto _ : state) {
        if (state.range(0) == 0) {
            panel::BlitRuns(canvas, canvas.bounds(), face, face_runs, 0, 0);
        } else {
            angle = angle >= 360 ? 0 : angle + 7.3;
            panel::DrawNeedle(canvas, canvas.bounds(), needle, {28, 7, 79, 77, angle});
        }
        benchmark::DoNotOptimize(canvas.pixels.data());
    }
}
BENCHMARK(DrawingSteps)->Arg(0)->Arg(1)->ArgName("needle")->Unit(benchmark::kMicrosecond);

// One update (callback, elements and drawing) of each gauge of the engine,
// brake, suction, fuel and feathering work, on its own, with the variables
// it reads changing every update so that its needles keep turning.
struct GaugeLoad {
    const char* name;
    std::vector<uint32_t> moving;  // tokens swept from 0 to `top` and back
    double top;
    std::vector<std::pair<uint32_t, double>> fixed;
};
const GaugeLoad kGaugeLoads[] = {
    {"fuel1", {291, 297}, 8388606, {{292, 150}, {298, 150}}},
    {"fuel2", {293, 299}, 8388606, {{294, 80}, {300, 80}}},
    {"fuel3", {289, 383}, 8388606, {{290, 80}, {384, 80}}},
    {"oiltemp1", {416}, 700, {}},
    {"oiltemp2", {455}, 700, {}},
    {"oilpres1", {148}, 50000, {}},
    {"oilpres2", {183}, 50000, {}},
    {"Radtemp1", {417}, 800, {}},
    {"Radtemp2", {456}, 800, {}},
    {"boost1", {152}, 40960, {}},
    {"boost2", {187}, 40960, {}},
    {"brake", {320, 321, 322}, 32000, {}},
    {"rpm2", {170}, 5000, {{189, 65535}}},
    {"rpm1", {135}, 5000, {{154, 65535}}},
    {"suction", {353}, 10, {}},
    {"feather1", {394}, 2, {}},
    {"feather2", {433}, 2, {}},
};

void GaugeUpdate(benchmark::State& state) {
    const GaugeLoad& load = kGaugeLoads[state.range(0)];
    state.SetLabel(load.name);
    panel::Panel p;
    std::vector<panel::PlacedGauge*> placed;
    if (!PlaceGauges(state, p, KESTRIN_GAU, {load.name}, &placed)) return;
    const panel::PlacedGauge* g = placed[0];
    for (const auto& [token, value] : load.fixed) p.variables().Set(token, value);
    double f = 0, step = 0.013;
    for (auto _ : state) {
        f += step;
        if (f > 1 || f < 0) step = -step;
        for (uint32_t t : load.moving) p.variables().Set(t, f * load.top);
        p.Update();
        benchmark::DoNotOptimize(g->canvas.pixels.data());
    }
    state.counters["pixels_per_update"] = double(g->canvas.width) * g->canvas.height;
}
BENCHMARK(GaugeUpdate)->DenseRange(0, int(std::size(kGaugeLoads)) - 1)->Unit(benchmark::kMicrosecond);

// One update of every gauge of Kestrin.gau on one panel.
void WholeKestrinUpdate(benchmark::State& state) {
    panel::Panel p;
    std::vector<panel::PlacedGauge*> placed;
    if (!PlaceGauges(state, p, KESTRIN_GAU, {}, &placed)) return;
    double pixels = 0;
    for (const panel::PlacedGauge* g : placed) pixels += double(g->canvas.width) * g->canvas.height;
    for (const GaugeLoad& load : kGaugeLoads)
        for (const auto& [token, value] : load.fixed) p.variables().Set(token, value);
    p.variables().Set(73, 1000);
    p.variables().Set(341, 15);
    p.variables().Set(64, 6144);
    double f = 0, step = 0.013;
    for (auto _ : state) {
        f += step;
        if (f > 1 || f < 0) step = -step;
        p.variables().Set(61, f * 400);
        for (const GaugeLoad& load : kGaugeLoads)
            for (uint32_t t : load.moving) p.variables().Set(t, f * load.top);
        p.Update();
    }
    state.counters["gauges"] = double(p.gauges().size());
    state.counters["pixels_per_update"] = pixels;
}
BENCHMARK(WholeKestrinUpdate)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
