// What the benchmarks share: a panel with a module loaded and gauges placed,
// or the benchmark marked as skipped with the reason.
#pragma once

#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "panel/panel.h"

// Loads the module at `path` and places the named gauges in order, every
// gauge of the module when `names` is empty.
inline bool PlaceGauges(benchmark::State& state, panel::Panel& p, const char* path,
                        const std::vector<std::string>& names, std::vector<panel::PlacedGauge*>* placed) {
    std::string err;
    panel::Module* m = p.LoadModule(path, &err);
    std::vector<std::string> all = names;
    if (m && all.empty())
        for (const auto& entry : m->gauges()) all.push_back(entry.name);
    for (const std::string& name : all) {
        panel::PlacedGauge* g = m ? p.Place(m, name, &err) : nullptr;
        if (!g) {
            state.SkipWithError(err.c_str());
            return false;
        }
        placed->push_back(g);
    }
    if (!m) state.SkipWithError(err.c_str());
    return m != nullptr;
}
