// Scenario files: broken ones named by file, line and field; reactions to
// key events run at the panel's fixed update rate.
#include <gtest/gtest.h>

#include <cmath>
#include <sstream>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "layout/layout.h"
#include "panel/panel.h"
#include "run/panel_run.h"
#include "source/dictionary.h"
#include "source/scenario.h"

#include "panel_files.h"

namespace {

using namespace panel_files;
using panel::Dictionary;

TEST(Scenario, BrokenFilesNameFileLineAndField) {
    const BadFile cases[] = {
        {"no_duration", "{\"variables\": {}}", "1: duration: missing"},
        {"name", "{\"duration\": 5, \"variables\": {\n \"airspeeed\": 100}}", "2: variables.airspeeed: no variable is named"},
        {"token", "{\"duration\": 5, \"variables\": {\n \"99999\": 100}}", "2: variables.99999: no variable is named"},
        {"unsorted", "{\"duration\": 5, \"variables\": {\"airspeed\": {\"keys\": [\n [0, 1],\n [3, 2],\n [2, 3]]}}}",
         "4: variables.airspeed.keys[2][0]: keyframe times must increase"},
        {"duplicate", "{\"duration\": 5, \"variables\": {\"airspeed\": {\"keys\": [[0, 1],\n [0, 2]]}}}",
         "2: variables.airspeed.keys[1][0]: time 0.000000 is given twice"},
        {"unit", "{\"duration\": 5, \"variables\": {\n \"airspeed\": {\"celsius\": 3}}}",
         "2: variables.airspeed.celsius: unknown unit \"celsius\" (units of airspeed: knots, mph)"},
        {"raw_only", "{\"duration\": 5, \"variables\": {\n \"suction\": {\"psi\": 3}}}", "2: variables.suction.psi: unknown unit \"psi\" (suction takes raw values only)"},
        {"type", "{\"duration\": 5, \"variables\": {\n \"airspeed\": \"fast\"}}", "2: variables.airspeed: must be a raw number"},
        {"huge_time", "{\"duration\": 1e20}", "1: duration: a time is from 0 to 86400 seconds"},
        {"huge_value", "{\"duration\": 5, \"variables\": {\"mach\": {\"mach\": 1e305}}}", "1: variables.mach.mach: too large once converted to raw"},
        {"click", "{\"duration\": 5, \"clicks\": [\n {\"at\": 1, \"gauge\": \"fuel1\", \"x\": 1.5, \"y\": 2}]}",
         "2: clicks[0].x: must be a whole number"},
        {"click_order", "{\"duration\": 5, \"clicks\": [{\"at\": 2, \"gauge\": \"a\", \"x\": 1, \"y\": 2},\n"
                        " {\"at\": 1, \"gauge\": \"a\", \"x\": 1, \"y\": 2}]}",
         "2: clicks[1].at: times must not go back"},
        {"failure_key", "{\"duration\": 5, \"failures\": [\n {\"at\": 1, \"key\": 0}]}", "2: failures[0].key: must be a whole number from 1"},
        {"reaction", "{\"duration\": 5, \"reactions\": [\n {\"on_key\": 66006, \"ramp\": \"propeller_eng1\", \"to\": 0}]}",
         "2: reactions[0].over: missing"},
        {"truncated", "{\"duration\": 5,\n \"variables\": {\"airspeed\": ", "2:"},
    };
    for (const auto& c : cases) {
        const std::string path = Write(std::string(c.name) + "_scenario.json", c.text);
        std::string err;
        EXPECT_FALSE(panel::Scenario::Load(path, Dictionary::Builtin(), &err)) << c.name;
        EXPECT_NE(err.find(path + ":" + c.expect), std::string::npos) << c.name << ": " << err;
    }
    // A click on a gauge the panel does not hold is found before the run.
    const std::string layout = Write("one.json", Layout(R"({"module": "Kestrin.gau", "gauge": "feather1", "position": [0, 0]})"));
    const std::string scenario = Write("click_gauge.json", "{\"duration\": 5, \"clicks\": [\n {\"at\": 1, \"gauge\": \"feather2\", \"x\": 50, \"y\": 50}]}");
    const RunResult r = Panelhost("render --modules " + kModules + " --panel " + layout + " --scenario " + scenario + " -o " + Dir() + "/x.png");
    EXPECT_EQ(r.exit_code, 1);
    EXPECT_EQ(r.err, "panelhost: " + scenario + ":2: clicks[0]: gauge \"feather2\" is not on the panel " + layout + "\n");
}

// The feathering button, clicked at 1 s, sends 66006 at every update while
// the propeller turns; the reaction ramps it from 1 to 0 over 1 s, so the
// updates at 1 s + k/30 for k = 0..29 send it, and at 2 s the lamp lights.
TEST(Scenario, ReactionsRunOnKeyEventsAtTheFixedRate) {
    const std::string scenario = Write("ramp.json", kRampScenario);
    const RunResult r = Panelhost("render --modules " + kModules + " --panel " + RampLayout() + " --scenario " + scenario +
                                  " --at 2.5 -o " + Dir() + "/ramp.png --key-log " + Dir() + "/keys.jsonl --readings " +
                                  Dir() + "/readings.csv");
    ASSERT_EQ(r.exit_code, 0) << r.err;
    std::istringstream keys(Slurp(Dir() + "/keys.jsonl"));
    std::string line;
    std::vector<double> times;
    while (std::getline(keys, line)) {
        const auto j = nlohmann::json::parse(line);
        EXPECT_EQ(j["id"], 66006);
        EXPECT_EQ(j["value"], 0);
        EXPECT_EQ(j["frame"].get<double>(), std::round(j["time"].get<double>() * 30) + 1);
        times.push_back(j["time"]);
    }
    ASSERT_EQ(times.size(), 30u);
    EXPECT_DOUBLE_EQ(times.front(), 1.0);
    EXPECT_NEAR(times.back(), 1 + 29.0 / 30, 1e-9);
    // The lamp's reading in the readings trace: 0 until the update at 2 s.
    std::istringstream readings(Slurp(Dir() + "/readings.csv"));
    std::getline(readings, line);
    EXPECT_EQ(line, "time,gauge,element,reading,direction");
    int rows = 0;
    while (std::getline(readings, line)) {
        ++rows;
        if (line.find(",feather1,2 icon,") == std::string::npos) continue;
        const double t = std::stod(line), lamp = std::stod(line.substr(line.rfind("icon,") + 5));
        EXPECT_EQ(lamp, t >= 2 - 1e-9 ? 1 : 0) << line;
    }
    EXPECT_GT(rows, 76 * 3);  // an update every 1/30 s from 0 to 2.5 s, a row per element
}

}  // namespace

// The tachometer's scale factor starts at its default, 65535 (1), where a
// scenario leaves it, and a scenario that sets it is read as set: rpm =
// speed x factor / 65535, the tachometer's rule.
TEST(Scenario, TheScaleFactorsDefaultAndWhatAScenarioSets) {
    const std::string layout = Write("tach_layout.json", Layout(R"({"module": "Kestrin.gau", "gauge": "rpm1", "position": [0, 0]})"));
    const struct { const char* name; std::string scale; double rpm; } cases[] = {
        {"left to its default", "", 2400},
        {"set to 1", R"(, "engine_speed_scale_eng1": 65535)", 2400},
        {"set to a half", R"(, "engine_speed_scale_eng1": {"factor": 0.5})", 1200},
        {"set to 0", R"(, "engine_speed_scale_eng1": 0)", 0},
    };
    for (const auto& c : cases) {
        const std::string scenario = Write("tach.json", R"({"duration": 1, "variables": {"engine_speed_eng1": 2400)" + c.scale + "}}");
        std::string err;
        panel::Layout l;
        ASSERT_TRUE(panel::LoadLayout(layout, &l, &err)) << err;
        auto s = panel::Scenario::Load(scenario, Dictionary::Builtin(), &err);
        ASSERT_TRUE(s) << err;
        panel::PanelRun run;
        ASSERT_TRUE(run.Open(l, kModules, &err)) << err;
        ASSERT_TRUE(run.SetSource(s.get(), &err)) << err;
        run.RunUntil(1);
        const auto* hand = reinterpret_cast<const ELEMENT_NEEDLE*>(run.gauges()[0].placed->elements[1]->element);
        EXPECT_NEAR(hand->reading, c.rpm, 1e-9) << c.name;
    }
}
