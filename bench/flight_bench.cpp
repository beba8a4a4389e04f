// Whole-panel figures: one update and composition of the twin-engine panel
// as its demo flight runs, and the frames per second of panelhost video on
// it, ffmpeg encoding included.
#include <benchmark/benchmark.h>
#include <sys/wait.h>

#include <chrono>
#include <cstdlib>
#include <memory>
#include <string>

#include "run/panel_run.h"
#include "source/scenario.h"

namespace {

const std::string kLayout = std::string(SOURCE_DIR) + "/panels/kestrin.json";
const std::string kFlight = std::string(SOURCE_DIR) + "/flights/kestrin_sortie.json";

// One update (every gauge's callback and elements) and the panel image
// composed from the changed gauges, at 30 updates per second of flight; the
// flight starts over when it ends.
void BM_KestrinPanelUpdateAndCompose(benchmark::State& state) {
    panel::Layout layout;
    std::string err;
    std::unique_ptr<panel::PanelRun> run;
    std::unique_ptr<panel::Scenario> flight;
    auto start = [&] {
        run = std::make_unique<panel::PanelRun>();
        flight = panel::Scenario::Load(kFlight, panel::Dictionary::Builtin(), &err);
        return flight && panel::LoadLayout(kLayout, &layout, &err) && run->Open(layout, MODULE_DIR, &err) &&
               run->SetSource(flight.get(), &err);
    };
    if (!start()) return state.SkipWithError(err.c_str());
    for (auto _ : state) {
        if (run->next_update_time() > flight->duration()) {
            state.PauseTiming();
            run.reset();  // the module's state belongs to one panel at a time
            if (!start()) return state.SkipWithError(err.c_str());
            state.ResumeTiming();
        }
        run->RunUntil(run->next_update_time());
        benchmark::DoNotOptimize(run->Compose().pixels.data());
    }
    state.counters["updates/s"] = benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_KestrinPanelUpdateAndCompose)->Unit(benchmark::kMicrosecond);

// panelhost video over 20 s of the flight at 25 frames per second, encoded
// by ffmpeg to an .mp4: the frames per second of the whole run.
void BM_KestrinVideo(benchmark::State& state) {
    const std::string out = std::string(BENCH_DIR) + "/kestrin_bench.mp4";
    const std::string cmd = std::string(PANELHOST) + " video --panel " + kLayout + " --scenario " + kFlight +
                            " --from 40 --to 60 --fps 25 -o " + out + " 2>/dev/null";
    for (auto _ : state) {
        const int status = std::system(cmd.c_str());
        if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) return state.SkipWithError("panelhost video failed");
    }
    state.counters["frames/s"] = benchmark::Counter(501.0 * double(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_KestrinVideo)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(2);

}  // namespace

BENCHMARK_MAIN();
