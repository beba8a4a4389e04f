// What the whole-panel tests share: a folder of their own for fixture
// files, the built panelhost run in it, small layouts, a scenario that
// ramps a few gauges and feathers an engine, and PNG files read back.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <fstream>
#include <string>

#include "draw/png_reader.h"
#include "run_command.h"
#include "test_dir.h"

namespace panel_files {

namespace fs = std::filesystem;
using test_dir::Dir;
using test_dir::Write;

// `env`: variable settings for the run, e.g. "FFMPEG=/nowhere".
inline RunResult Panelhost(const std::string& args, const std::string& env = "") {
    return RunCommand(std::string(PANELHOST) + " " + args, Dir() + "/run", env);
}

inline const std::string kModules = fs::path(KESTRIN_GAU).parent_path().string();

// A 400 x 300 layout of the given gauges.
inline std::string Layout(const std::string& gauges, const std::string& extra = "") {
    return R"({"size": [400, 300], "background": "#102030", )" + extra + R"("gauges": [)" + gauges + "]}";
}

inline panel::Bitmap Png(const std::string& path) {
    panel::Bitmap b;
    std::string err;
    EXPECT_TRUE(panel::ReadPng(path, &b, &err)) << err;
    return b;
}

// Broken files of each format: one clear line naming file, line and field.
struct BadFile {
    const char* name;
    const char* text;
    const char* expect;  // in the error, after "FILE:"
};

inline const char* kRampScenario = R"({"duration": 3, "variables": {
    "engine_speed_scale_eng1": 65535,
    "engine_speed_eng1": {"keys": [[0, 0], [3, 3000]]},
    "airspeed": {"keys": [[0, 0], [1, 100], [3, 300]]},
    "oil_temp_eng1": {"keys": [[0, {"celsius": 0}], [3, {"celsius": 90}]], "hold": true},
    "propeller_eng1": 1},
  "clicks": [{"at": 1, "gauge": "feather1", "x": 50, "y": 50}],
  "reactions": [{"on_key": 66006, "ramp": "propeller_eng1", "to": 0, "over": 1}]})";

inline std::string RampLayout() {
    return Write("ramp_layout.json", Layout(R"(
        {"module": "Kestrin.gau", "gauge": "Airspeed", "position": [0, 0]},
        {"module": "Kestrin.gau", "gauge": "rpm1", "position": [160, 0], "size": [151, 151]},
        {"module": "Kestrin.gau", "gauge": "oiltemp1", "position": [0, 160], "size": [100, 100]},
        {"module": "Kestrin.gau", "gauge": "feather1", "position": [200, 180]})", "\"rate\": 30, "));
}

}  // namespace panel_files
