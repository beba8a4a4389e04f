// Whole panels: the variable dictionary against what the modules read, layout,
// scenario, recording and mapping files with broken input, the fixed update
// rate, reactions to key events, scaling, missing gauges, recording round
// trips and video, driving the built modules and the built panelhost.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <algorithm>
#include <cstring>
#include <fstream>
#include <map>
#include <set>
#include <sstream>

#include "run_command.h"
#include "draw/png_reader.h"
#include "draw/raster.h"
#include "layout/layout.h"
#include "run/panel_run.h"
#include "panel/panel.h"
#include "report/report.h"
#include "source/dictionary.h"
#include "source/recording.h"
#include "source/scenario.h"

namespace {

namespace fs = std::filesystem;
using panel::Dictionary;

std::string Dir() {
    static const std::string d = [] {
        const std::string p = ::testing::TempDir() + "panels_test";
        fs::create_directories(p);
        return p;
    }();
    return d;
}

// A fixture file in the test's folder; returns its path.
std::string Write(const std::string& name, const std::string& text) {
    const std::string path = Dir() + "/" + name;
    std::ofstream(path, std::ios::binary) << text;
    return path;
}

// `env`: variable settings for the run, e.g. "FFMPEG=/nowhere".
RunResult Panelhost(const std::string& args, const std::string& env = "") {
    return RunCommand(std::string(PANELHOST) + " " + args, Dir() + "/run", env);
}

const std::string kModules = fs::path(KESTRIN_GAU).parent_path().string();

std::string Layout(const std::string& gauges, const std::string& extra = "") {
    return R"({"size": [400, 300], "background": "#102030", )" + extra + R"("gauges": [)" + gauges + "]}";
}

panel::Bitmap Png(const std::string& path) {
    panel::Bitmap b;
    std::string err;
    EXPECT_TRUE(panel::ReadPng(path, &b, &err)) << err;
    return b;
}

// Every gauge of each module on one panel; the tokens read over frames with
// values and clicks that take every routine down its paths.
TEST(Dictionary, HoldsEveryTokenTheModulesReadAndNoOther) {
    const Dictionary& d = Dictionary::Builtin();
    std::set<uint32_t> read;
    for (const std::string path : {KESTRIN_GAU, BRENNOX_GAU, VELLARD_GAU}) {
        panel::Panel p;
        std::string err;
        panel::Module* m = p.LoadModule(path, &err);
        ASSERT_TRUE(m) << err;
        for (const auto& g : m->gauges()) {
            if (g.ok) {
                ASSERT_TRUE(p.Place(m, g.name, &err)) << err;
            }
        }
        p.TraceVariables(true);
        for (const auto& v : d.entries()) p.variables().Set(v.token, 1000);
        p.Update();
        for (const auto& g : p.gauges()) p.Click(g.get(), 100, 100);  // the feathering buttons arm, the selector steps
        p.Update();
        p.Update();
        for (const auto& r : p.variable_reads()) read.insert(r.token);
        for (const auto& diag : p.diagnostics()) ADD_FAILURE() << path << ": " << diag.message;
    }
    for (uint32_t t : read) EXPECT_TRUE(d.ByToken(t)) << "token " << t << " is read but not in data/variables.json";
    for (const auto& v : d.entries()) EXPECT_TRUE(read.count(v.token)) << v.name << " (" << v.token << ") is read by no gauge";
}

TEST(Dictionary, HasAHelpTextForEveryHelpIdTheModulesUse) {
    panel::Panel p;
    for (const std::string path : {KESTRIN_GAU, BRENNOX_GAU, VELLARD_GAU}) {
        std::string err;
        panel::Module* m = p.LoadModule(path, &err);
        ASSERT_TRUE(m) << err;
        const auto listing = panel::DescribeModule(*m);
        for (const auto& g : listing["gauges"]) {
            for (const auto& area : g.value("mouse", nlohmann::json::array())) {
                if (area["help_id"].get<uint32_t>() != 0) {
                    EXPECT_TRUE(Dictionary::Builtin().Help(area["help_id"])) << g["name"] << ": help id " << area["help_id"];
                }
            }
        }
    }
}

// Units convert to the raw encodings the gauges' routines undo: the
// temperature routine gives ((r - 459.67) - 32) / 1.8, oil pressure
// r x 55 / 16386, boost r / 1024 x 0.8265 - 6.565, Mach r x 3.2 / 65532,
// ground elevation r / 256.
TEST(Dictionary, UnitsGiveTheRawEncodingsTheGaugesRead) {
    const std::string path = Write("units.json", R"({"duration": 1, "variables": {
        "oil_temp_eng1": {"celsius": 80}, "coolant_temp_eng2": {"fahrenheit": 212},
        "oil_pressure_eng1": {"psi": 55}, "boost_eng2": {"psi": 9}, "mach": {"mach": 0.5},
        "ground_elevation": {"metres": 120}, "416": 600, "airspeed": 140}})");
    std::string err;
    // "416" and oil_temp_eng1 are one variable.
    EXPECT_FALSE(panel::Scenario::Load(path, Dictionary::Builtin(), &err));
    EXPECT_NE(err.find("given twice"), std::string::npos) << err;
    const std::string ok = Write("units2.json", R"({"duration": 1, "variables": {
        "oil_temp_eng1": {"celsius": 80}, "coolant_temp_eng2": {"fahrenheit": 212},
        "oil_pressure_eng1": {"psi": 55}, "boost_eng2": {"psi": 9}, "mach": {"mach": 0.5},
        "ground_elevation": {"metres": 120}, "airspeed": 140}})");
    auto s = panel::Scenario::Load(ok, Dictionary::Builtin(), &err);
    ASSERT_TRUE(s) << err;
    std::vector<double> v;
    s->ValuesAt(0.5, &v);
    auto raw = [&](uint32_t token) {
        for (size_t i = 0; i < s->tokens().size(); ++i)
            if (s->tokens()[i] == token) return v[i];
        ADD_FAILURE() << "token " << token << " not driven";
        return 0.0;
    };
    EXPECT_NEAR(((raw(416) - 459.67) - 32) / 1.8, 80, 1e-9);
    EXPECT_NEAR(((raw(456) - 459.67) - 32) / 1.8, 100, 1e-9);
    EXPECT_NEAR(raw(148) * 55 / 16386, 55, 1e-6);
    EXPECT_NEAR(raw(187) / 1024 * 0.8265 - 6.565, 9, 1e-6);
    EXPECT_NEAR(raw(64) * 3.2 / 65532, 0.5, 1e-12);
    EXPECT_NEAR(raw(2) / 256, 120, 1e-12);
    EXPECT_EQ(raw(61), 140);
}

TEST(Cli, VarsPrintsTheDictionaryAndSetTakesNames) {
    const RunResult vars = Panelhost("vars");
    EXPECT_EQ(vars.exit_code, 0);
    EXPECT_NE(vars.out.find("oil_temp_eng1"), std::string::npos);
    EXPECT_NE(vars.out.find("degrees Rankine"), std::string::npos);
    EXPECT_NE(vars.out.find("raw only"), std::string::npos);
    const RunResult json = Panelhost("vars --json");
    ASSERT_EQ(json.exit_code, 0);
    EXPECT_EQ(nlohmann::json::parse(json.out)["variables"].size(), Dictionary::Builtin().entries().size());
    // By name or by token, the same needle.
    const std::string probe = "probe " + std::string(KESTRIN_GAU) + " --gauge oiltemp1 --settle --set ";
    const RunResult by_name = Panelhost(probe + "oil_temp_eng1=671.67 --settle");
    const RunResult by_token = Panelhost(probe + "416=671.67 --settle");
    ASSERT_EQ(by_name.exit_code, 0) << by_name.err;
    EXPECT_EQ(nlohmann::json::parse(by_name.out)["gauges"], nlohmann::json::parse(by_token.out)["gauges"]);
    const RunResult bad = Panelhost(probe + "oil_temp_eng9=1");
    EXPECT_EQ(bad.exit_code, 2);
    EXPECT_NE(bad.err.find("no variable is named \"oil_temp_eng9\""), std::string::npos) << bad.err;
}

// Broken files of each format: one clear line naming file, line and field.
struct BadFile {
    const char* name;
    const char* text;
    const char* expect;  // in the error, after "FILE:"
};

TEST(Layout, BrokenFilesNameFileLineAndField) {
    const BadFile cases[] = {
        {"no_size", "{\n \"gauges\": []\n}", "1: size: missing"},
        {"size_type", "{\n \"size\": \"big\",\n \"gauges\": []\n}", "2: size: must be a pair"},
        {"size_huge", "{\"size\": [1e300, 10], \"gauges\": []}", "1: size[0]: must be a whole number from 1 to 8192"},
        {"size_overflow", "{\"size\": [10,\n 1e999], \"gauges\": []}", "2:2: not valid JSON: number overflow"},
        {"nan", "{\"size\": [NaN, 10], \"gauges\": []}", "1:11: not valid JSON"},
        {"truncated", "{\"size\": [10, 10],\n \"gauges\": [", "2:"},
        {"colour", "{\"size\": [10, 10],\n \"background\": \"#12345\", \"gauges\": []}", "2: background: a colour is #rrggbb"},
        {"rate", "{\"size\": [10, 10], \"rate\": 0, \"gauges\": []}", "1: rate: updates per second"},
        {"unknown", "{\"size\": [10, 10],\n\n \"gauge\": []}", "3: gauge: unknown field"},
        {"no_module", "{\"size\": [10, 10], \"gauges\": [\n {\"gauge\": \"Airspeed\", \"position\": [0, 0]}]}",
         "2: gauges[0].module: missing"},
        {"position", "{\"size\": [10, 10], \"gauges\": [\n {\"module\": \"Kestrin.gau\", \"gauge\": \"Airspeed\",\n"
                     "  \"position\": [0]}]}",
         "3: gauges[0].position: must be a pair"},
        {"twice", "{\"size\": [10, 10], \"gauges\": [\n {\"module\": \"Kestrin.gau\", \"gauge\": \"Airspeed\", \"position\": [0, 0]},\n"
                  " {\"module\": \"Kestrin.gau\", \"gauge\": \"Airspeed\", \"position\": [5, 5]}]}",
         "3: gauges[1].gauge: gauge \"Airspeed\" of Kestrin.gau is placed twice"},
    };
    for (const auto& c : cases) {
        const std::string path = Write(std::string(c.name) + ".json", c.text);
        panel::Layout l;
        std::string err;
        EXPECT_FALSE(panel::LoadLayout(path, &l, &err)) << c.name;
        EXPECT_EQ(err.rfind(path + ":", 0), 0u) << c.name << ": " << err;
        EXPECT_NE(err.find(path + ":" + c.expect), std::string::npos) << c.name << ": " << err;
        EXPECT_EQ(err.find('\n'), std::string::npos) << c.name;
        // The command line says the same in one line and exits 1.
        const RunResult r = Panelhost("render --panel " + path + " -o " + Dir() + "/x.png");
        EXPECT_EQ(r.exit_code, 1) << c.name;
        EXPECT_EQ(r.err, "panelhost: " + err + "\n") << c.name;
    }
}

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

TEST(Recording, BrokenFilesNameFileLineAndColumn) {
    const BadFile csv_cases[] = {
        {"empty", "", "1: empty file"},
        {"no_time", "airspeed\n1\n", "1: no \"time\" column"},
        {"unknown_column", "time,airspeeed\n0,1\n", "1: column \"airspeeed\" names no variable"},
        {"twice", "time,airspeed,airspeed\n0,1,1\n", "1: column \"airspeed\" is named twice"},
        {"unsorted", "time,airspeed\n0,1\n2,1\n1,1\n", "4: column time: time 1 is before the line before"},
        {"duplicate", "time,airspeed\n0,1\n0,2\n", "3: column time: time 0 repeats the line before"},
        {"gap", "time,airspeed\n0,1\n1,\n", "3: column airspeed: empty (a gap)"},
        {"truncated", "time,airspeed,altitude\n0,1,2\n1,1\n", "3: 2 fields where the first line names 3"},
        {"nan", "time,airspeed\n0,nan\n", "2: column airspeed: \"nan\" is not a decimal number"},
        {"huge", "time,airspeed\n0,1e400\n", "2: column airspeed: \"1e400\" is too large for a double"},
        {"bad_time", "time,airspeed\n-1,1\n", "2: column time: \"-1\" is not a time"},
        {"no_samples", "time,airspeed\n", "2: no samples"},
    };
    for (const auto& c : csv_cases) {
        const std::string path = Write(std::string(c.name) + ".csv", c.text);
        std::string err;
        EXPECT_FALSE(panel::Recording::Load(path, "", Dictionary::Builtin(), &err)) << c.name;
        EXPECT_NE(err.find(path + ":" + c.expect), std::string::npos) << c.name << ": " << err;
    }
    const std::string csv = Write("flight.csv", "t,ias,temp\n0,100,20\n1,110,21\n");
    const BadFile mapping_cases[] = {
        {"no_columns", "{\"time\": \"t\"}", "1: columns: must be an object"},
        {"no_time", "{\"time\": \"seconds\",\n \"columns\": {}}", "1: time: the CSV"},
        {"missing_column", "{\"time\": \"t\", \"columns\": {\n \"kts\": {\"variable\": \"airspeed\"}}}", "2: columns.kts: the CSV"},
        {"variable", "{\"time\": \"t\", \"columns\": {\"ias\": {\n \"variable\": \"speed\"}}}", "2: columns.ias.variable: no variable is named \"speed\""},
        {"unit", "{\"time\": \"t\", \"columns\": {\"temp\": {\"variable\": \"oil_temp_eng1\",\n \"unit\": \"kelvin\"}}}",
         "2: columns.temp.unit: unknown unit \"kelvin\" for oil_temp_eng1 (units: celsius, fahrenheit, rankine)"},
        {"scale", "{\"time\": \"t\", \"columns\": {\"ias\": {\"variable\": \"airspeed\",\n \"scale\": \"2\"}}}",
         "2: columns.ias.scale: must be a number"},
        {"both", "{\"time\": \"t\", \"columns\": {\"ias\": {\"variable\": 61}, \"temp\": {\n \"variable\": \"airspeed\"}}}",
         "2: columns.temp.variable: variable airspeed is fed by two columns"},
    };
    for (const auto& c : mapping_cases) {
        const std::string path = Write(std::string(c.name) + "_mapping.json", c.text);
        std::string err;
        EXPECT_FALSE(panel::Recording::Load(csv, path, Dictionary::Builtin(), &err)) << c.name;
        EXPECT_NE(err.find(path + ":" + c.expect), std::string::npos) << c.name << ": " << err;
    }
}

// A mapped recording: units and scale with offset, values between samples
// interpolated, the ends held.
TEST(Recording, MappingConvertsAndSamplesInterpolate) {
    const std::string csv = Write("mapped.csv", "t,ias,oil,rpm\n0,100,0,1000\n2,200,100,3000\n");
    const std::string mapping = Write("mapped.json", R"({"time": "t", "columns": {
        "ias": {"variable": "airspeed", "unit": "knots"},
        "oil": {"variable": "oil_temp_eng1", "unit": "celsius"},
        "rpm": {"variable": 135, "scale": 0.5, "offset": 10}}})");
    std::string err;
    auto r = panel::Recording::Load(csv, mapping, Dictionary::Builtin(), &err);
    ASSERT_TRUE(r) << err;
    std::vector<double> v;
    const struct { double t, ias, oil_rankine, rpm; } cases[] = {
        {-1, 100, 491.67, 510}, {0, 100, 491.67, 510}, {0.5, 125, 491.67 + 0.25 * 180, 760},
        {2, 200, 671.67, 1510}, {9, 200, 671.67, 1510}};
    for (const auto& c : cases) {
        r->ValuesAt(c.t, &v);
        ASSERT_EQ(v.size(), 3u);
        EXPECT_NEAR(v[0], c.ias, 1e-9) << c.t;
        EXPECT_NEAR(v[1], c.oil_rankine, 1e-9) << c.t;
        EXPECT_NEAR(v[2], c.rpm, 1e-9) << c.t;
    }
}

const char* kRampScenario = R"({"duration": 3, "variables": {
    "engine_speed_scale_eng1": 65535,
    "engine_speed_eng1": {"keys": [[0, 0], [3, 3000]]},
    "airspeed": {"keys": [[0, 0], [1, 100], [3, 300]]},
    "oil_temp_eng1": {"keys": [[0, {"celsius": 0}], [3, {"celsius": 90}]], "hold": true},
    "propeller_eng1": 1},
  "clicks": [{"at": 1, "gauge": "feather1", "x": 50, "y": 50}],
  "reactions": [{"on_key": 66006, "ramp": "propeller_eng1", "to": 0, "over": 1}]})";

std::string RampLayout() {
    return Write("ramp_layout.json", Layout(R"(
        {"module": "Kestrin.gau", "gauge": "Airspeed", "position": [0, 0]},
        {"module": "Kestrin.gau", "gauge": "rpm1", "position": [160, 0], "size": [151, 151]},
        {"module": "Kestrin.gau", "gauge": "oiltemp1", "position": [0, 160], "size": [100, 100]},
        {"module": "Kestrin.gau", "gauge": "feather1", "position": [200, 180]})", "\"rate\": 30, "));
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

// Video frames sample the panel at their own times: the frame at 2 s is the
// same at 10 and at 30 frames per second, and equals render --at 2.
TEST(Video, FramesSampleTheFixedRatePanel) {
    const std::string scenario = Write("ramp.json", kRampScenario);
    const std::string common = " --modules " + kModules + " --panel " + RampLayout() + " --scenario " + scenario;
    fs::remove_all(Dir() + "/f10");
    fs::remove_all(Dir() + "/f30");
    ASSERT_EQ(Panelhost("video" + common + " --to 2 --fps 10 --frames-dir " + Dir() + "/f10").exit_code, 0);
    const RunResult r30 = Panelhost("video" + common + " --to 2 --fps 30 --frames-dir " + Dir() + "/f30");
    ASSERT_EQ(r30.exit_code, 0);
    // Not a terminal: plain progress lines.
    EXPECT_NE(r30.err.find("61/61 frames"), std::string::npos) << r30.err;
    EXPECT_EQ(r30.err.find('\r'), std::string::npos);
    ASSERT_EQ(Panelhost("render" + common + " --at 2 -o " + Dir() + "/at2.png").exit_code, 0);
    EXPECT_EQ(std::distance(fs::directory_iterator(Dir() + "/f10"), fs::directory_iterator()), 21);
    const panel::Bitmap a = Png(Dir() + "/f10/frame_000020.png"), b = Png(Dir() + "/f30/frame_000060.png"),
                        c = Png(Dir() + "/at2.png");
    EXPECT_TRUE(a.pixels == b.pixels);
    EXPECT_TRUE(a.pixels == c.pixels);
    // And the panel did move between 1 and 2 seconds.
    EXPECT_FALSE(Png(Dir() + "/f10/frame_000010.png").pixels == a.pixels);
}

TEST(Video, EncodesThroughFfmpegAndReportsItMissing) {
    const std::string scenario = Write("ramp.json", kRampScenario);
    const std::string common = "video --modules " + kModules + " --panel " + RampLayout() + " --scenario " + scenario +
                               " --to 1 --fps 10 -o " + Dir() + "/ramp.mp4";
    fs::remove(Dir() + "/ramp.mp4");
    const RunResult ok = Panelhost(common);
    ASSERT_EQ(ok.exit_code, 0) << ok.err;
    // ffprobe (of the ffmpeg package) counts the frames written.
    const std::string count_cmd = "ffprobe -v error -count_frames -select_streams v:0 -show_entries stream=nb_read_frames,width,height -of csv=p=0 " +
                                  Dir() + "/ramp.mp4 > " + Dir() + "/probe.txt";
    ASSERT_EQ(std::system(count_cmd.c_str()), 0);
    EXPECT_EQ(Slurp(Dir() + "/probe.txt"), "400,300,11\n");
    const RunResult missing = Panelhost(common, "FFMPEG=/nonexistent/ffmpeg");
    EXPECT_EQ(missing.exit_code, 1);
    EXPECT_EQ(missing.err.rfind("panelhost: cannot find the ffmpeg program (/nonexistent/ffmpeg)", 0), 0u) << missing.err;
    // An ffmpeg that fails: its words are passed on.
    const std::string liar = Write("fail_ffmpeg.sh", "#!/bin/sh\ncat >/dev/null\necho 'codec exploded' >&2\nexit 1\n");
    fs::permissions(liar, fs::perms::owner_all);
    const RunResult failed = Panelhost(common, "FFMPEG=" + liar);
    EXPECT_EQ(failed.exit_code, 1);
    EXPECT_NE(failed.err.find("ffmpeg failed writing " + Dir() + "/ramp.mp4: codec exploded"), std::string::npos) << failed.err;
}

// What the host records plays back the same: a scenario recorded to CSV
// and played back gives the same values at every update and the same panel.
TEST(Recording, RoundTripsThroughRecord) {
    const std::string scenario = Write("plain.json", R"({"duration": 3, "variables": {
        "engine_speed_scale_eng1": 65535, "engine_speed_eng1": {"keys": [[0, 0], [3, 3000]]},
        "airspeed": {"keys": [[0, 0], [1, 100], [3, 300]]},
        "oil_temp_eng1": {"keys": [[0, {"celsius": 0}], [1.3, {"celsius": 50}], [3, {"celsius": 90}]], "hold": true}}})");
    const std::string common = " --modules " + kModules + " --panel " + RampLayout();
    const std::string csv = Dir() + "/recorded.csv";
    ASSERT_EQ(Panelhost("record" + common + " --scenario " + scenario + " -o " + csv).exit_code, 0);
    std::string err;
    auto s = panel::Scenario::Load(scenario, Dictionary::Builtin(), &err);
    auto r = panel::Recording::Load(csv, "", Dictionary::Builtin(), &err);
    ASSERT_TRUE(s && r) << err;
    EXPECT_EQ(r->samples(), 91u);
    ASSERT_EQ(r->tokens(), s->tokens());
    std::vector<double> a, b;
    for (int k = 0; k <= 90; ++k) {
        s->ValuesAt(k / 30.0, &a);
        r->ValuesAt(k / 30.0, &b);
        EXPECT_EQ(a, b) << k;
    }
    ASSERT_EQ(Panelhost("render" + common + " --scenario " + scenario + " --at 1.5 -o " + Dir() + "/s.png").exit_code, 0);
    ASSERT_EQ(Panelhost("render" + common + " --recording " + csv + " --at 1.5 -o " + Dir() + "/r.png").exit_code, 0);
    EXPECT_TRUE(Png(Dir() + "/s.png").pixels == Png(Dir() + "/r.png").pixels);
}

// A gauge at its own size is the gauge pixel for pixel over the background;
// scaled, flat areas stay flat and clicks map back rounding down.
TEST(Panel, PlacesGaugesScaledAndMapsPixelsBack) {
    const std::string layout = Write("scaled.json", Layout(R"(
        {"module": "Kestrin.gau", "gauge": "Airspeed", "position": [10, 20]},
        {"module": "Kestrin.gau", "gauge": "feather1", "position": [200, 20], "size": [200, 200]})"));
    ASSERT_EQ(Panelhost("render --modules " + kModules + " --panel " + layout + " -o " + Dir() + "/scaled.png").exit_code, 0);
    ASSERT_EQ(Panelhost("render " + std::string(KESTRIN_GAU) + " --gauge Airspeed --backdrop '#102030' -o " + Dir() + "/alone.png").exit_code, 0);
    const panel::Bitmap p = Png(Dir() + "/scaled.png"), alone = Png(Dir() + "/alone.png");
    ASSERT_EQ(p.width, 400);
    for (int y = 0; y < alone.height; ++y)
        ASSERT_EQ(0, std::memcmp(p.at(10, 20 + y), alone.at(0, y), size_t(alone.width) * 4)) << "row " << y;
    EXPECT_EQ(std::vector<uint8_t>(p.at(9, 20), p.at(9, 20) + 4), (std::vector<uint8_t>{0x10, 0x20, 0x30, 255}));

    panel::Layout l;
    std::string err;
    ASSERT_TRUE(panel::LoadLayout(layout, &l, &err)) << err;
    panel::PanelRun run;
    ASSERT_TRUE(run.Open(l, kModules, &err)) << err;
    const panel::PanelGauge* g = nullptr;
    int gx = 0, gy = 0;
    // feather1 is 100 x 100 placed at 200 x 200: panel (200 + 199, 20 + 1) is gauge (99, 0).
    ASSERT_TRUE(run.GaugeAt(399, 21, &g, &gx, &gy));
    EXPECT_EQ(g->spec->gauge, "feather1");
    EXPECT_EQ(gx, 99);
    EXPECT_EQ(gy, 0);
    ASSERT_TRUE(run.GaugeAt(10 + 155, 20, &g, &gx, &gy));
    EXPECT_EQ(gx, 155);
    EXPECT_FALSE(run.GaugeAt(5, 5, &g, &gx, &gy));
    // The red plate of the button, doubled: its flat red stays that red.
    const panel::Bitmap& image = run.Compose();
    panel::Panel solo;
    panel::PlacedGauge* f = solo.Place(solo.LoadModule(KESTRIN_GAU, &err), "feather1", &err);
    solo.Update();
    const uint8_t* native = f->canvas.at(12, 50);
    const uint8_t* scaled = image.at(200 + 24, 20 + 100);
    for (int c = 0; c < 4; ++c) EXPECT_NEAR(scaled[c], native[c], 1) << c;
}

// A gauge or module that cannot be had is an empty frame with its name and
// the reason, reported once; the rest of the panel runs.
TEST(Panel, MissingGaugesAreFramedAndTheRestRuns) {
    const std::string layout = Write("missing.json", Layout(R"(
        {"module": "Kestrin.gau", "gauge": "Airspeed", "position": [0, 0]},
        {"module": "Kestrin.gau", "gauge": "Nosuch", "position": [200, 0]},
        {"module": "Missing.gau", "gauge": "Gone", "position": [200, 150], "size": [150, 100]})"));
    const std::string scenario = Write("speed.json", R"({"duration": 2, "variables": {"airspeed": {"keys": [[0, 0], [2, 300]]}}})");
    const RunResult r = Panelhost("video --modules " + kModules + " --panel " + layout + " --scenario " + scenario +
                                  " --fps 5 --frames-dir " + Dir() + "/missing");
    ASSERT_EQ(r.exit_code, 0) << r.err;
    EXPECT_NE(r.err.find(layout + ":3: gauges[1]: gauge \"Nosuch\" not shown: "), std::string::npos) << r.err;
    EXPECT_NE(r.err.find(layout + ":4: gauges[2]: gauge \"Gone\" not shown: "), std::string::npos) << r.err;
    EXPECT_EQ(r.err.find("gauges[1]"), r.err.rfind("gauges[1]"));  // once, not per frame
    const panel::Bitmap first = Png(Dir() + "/missing/frame_000000.png"), last = Png(Dir() + "/missing/frame_000010.png");
    // The frame is drawn where the gauge would be, and the airspeed moved.
    EXPECT_NE(std::vector<uint8_t>(first.at(201, 75), first.at(201, 75) + 3), (std::vector<uint8_t>{0x10, 0x20, 0x30}));
    EXPECT_NE(std::vector<uint8_t>(first.at(349, 249), first.at(349, 249) + 3), (std::vector<uint8_t>{0x10, 0x20, 0x30}));
    bool moved = false;
    for (int y = 0; y < 156 && !moved; ++y) moved = std::memcmp(first.at(0, y), last.at(0, y), 156 * 4) != 0;
    EXPECT_TRUE(moved);
}

// The shipped panels hold every gauge of their modules, each once, load
// with nothing missing, and fly their demo flights.
TEST(Panel, ShippedLayoutsHoldEveryGauge) {
    const struct { const char* layout; const char* flight; std::vector<std::string> modules; size_t gauges; } cases[] = {
        {"kestrin.json", "kestrin_sortie.json", {KESTRIN_GAU}, 22},
        {"brennox.json", "brennox_ferry.json", {BRENNOX_GAU, VELLARD_GAU}, 13},
    };
    for (const auto& c : cases) {
        panel::Layout l;
        std::string err;
        ASSERT_TRUE(panel::LoadLayout(std::string(SOURCE_DIR) + "/panels/" + c.layout, &l, &err)) << err;
        EXPECT_EQ(l.gauges.size(), c.gauges);
        panel::PanelRun run;
        ASSERT_TRUE(run.Open(l, kModules, &err)) << err;
        EXPECT_TRUE(run.problems().empty()) << run.problems().front();
        auto s = panel::Scenario::Load(std::string(SOURCE_DIR) + "/flights/" + c.flight, Dictionary::Builtin(), &err);
        ASSERT_TRUE(s) << err;
        ASSERT_TRUE(run.SetSource(s.get(), &err)) << err;
        run.RunUntil(s->duration());
        EXPECT_TRUE(run.problems().empty()) << c.flight << ": " << run.problems().front();
        // Every gauge of the modules is on it.
        size_t in_modules = 0;
        for (const auto& path : c.modules) {
            panel::Panel p;
            in_modules += p.LoadModule(path, &err)->gauges().size();
        }
        EXPECT_EQ(in_modules, c.gauges);
        // The panel lies within its size.
        for (const auto& g : run.gauges()) {
            EXPECT_GE(g.spec->x, 0);
            EXPECT_LE(g.spec->x + g.width, l.width) << g.spec->gauge;
            EXPECT_LE(g.spec->y + g.height, l.height) << g.spec->gauge;
        }
    }
    // The sight is scaled to the height of its border strips, between them;
    // the strips reach over its edges alike on both sides (their
    // see-through inner edges lie over the canvas).
    panel::Layout l;
    std::string err;
    ASSERT_TRUE(panel::LoadLayout(std::string(SOURCE_DIR) + "/panels/kestrin.json", &l, &err));
    std::map<std::string, panel::LayoutGauge> by;
    for (const auto& g : l.gauges) by[g.gauge] = g;
    EXPECT_EQ(by["Sight"].height, by["Switchb"].height);
    EXPECT_EQ(by["Sight"].height, by["Switchbb"].height);
    const int left_overlap = by["Switchb"].x + by["Switchb"].width - by["Sight"].x;
    const int right_overlap = by["Sight"].x + by["Sight"].width - by["Switchbb"].x;
    EXPECT_GT(left_overlap, 0);
    EXPECT_EQ(left_overlap, right_overlap);
    EXPECT_EQ(by["Switchb"].width, by["Switchbb"].width);
}

}  // namespace

namespace {

// The shipped recorded flights drive their panels: the twin-engine one a
// logger's file in physical units through its mapping, the four-engine one
// raw as the host records; both agree with the flights they were taken from.
TEST(Recording, ShippedRecordedFlightsDriveEachPanel) {
    const struct { const char* layout; const char* csv; const char* mapping; const char* flight; } cases[] = {
        {"kestrin.json", "kestrin_logged.csv", "kestrin_logged.mapping.json", "kestrin_sortie.json"},
        {"brennox.json", "brennox_recorded.csv", "", "brennox_ferry.json"},
    };
    const std::string src = SOURCE_DIR;
    for (const auto& c : cases) {
        std::string err;
        panel::Layout l;
        ASSERT_TRUE(panel::LoadLayout(src + "/panels/" + c.layout, &l, &err)) << err;
        auto r = panel::Recording::Load(src + "/flights/" + c.csv, *c.mapping ? src + "/flights/" + c.mapping : "",
                                        Dictionary::Builtin(), &err);
        ASSERT_TRUE(r) << err;
        auto s = panel::Scenario::Load(src + "/flights/" + c.flight, Dictionary::Builtin(), &err);
        ASSERT_TRUE(s) << err;
        std::vector<double> a, b;
        for (double t = 0; t <= r->duration(); t += 7.5) {
            s->ValuesAt(t, &a);
            r->ValuesAt(t, &b);
            for (size_t i = 0; i < r->tokens().size(); ++i) {
                const size_t k = size_t(std::find(s->tokens().begin(), s->tokens().end(), r->tokens()[i]) - s->tokens().begin());
                ASSERT_LT(k, a.size()) << c.csv << ": token " << r->tokens()[i];
                // Reactions (the feathered engine) come from the run, not the timeline.
                if (t < 100) {
                    EXPECT_NEAR(b[i], a[k], 1e-5 * std::max(1.0, std::abs(a[k]))) << c.csv << " t=" << t << " token " << r->tokens()[i];
                }
            }
        }
        panel::PanelRun run;
        ASSERT_TRUE(run.Open(l, kModules, &err)) << err;
        ASSERT_TRUE(run.SetSource(r.get(), &err)) << err;
        run.RunUntil(r->duration());
        run.Compose();
        EXPECT_TRUE(run.problems().empty()) << run.problems().front();
    }
}

}  // namespace

namespace {

// The panel composes only what changed, scaling only the changed part of a
// scaled gauge: at every video frame of the demo flight it equals the panel
// laid whole, every canvas scaled whole over the background.
TEST(Panel, ComposingWhatChangedEqualsComposingWhole) {
    std::string err;
    panel::Layout l;
    ASSERT_TRUE(panel::LoadLayout(std::string(SOURCE_DIR) + "/panels/kestrin.json", &l, &err)) << err;
    auto s = panel::Scenario::Load(std::string(SOURCE_DIR) + "/flights/kestrin_sortie.json", Dictionary::Builtin(), &err);
    ASSERT_TRUE(s) << err;
    panel::PanelRun run;
    ASSERT_TRUE(run.Open(l, kModules, &err)) << err;
    ASSERT_TRUE(run.SetSource(s.get(), &err)) << err;
    int checked = 0;
    for (double t = 0; t <= s->duration(); t += 1 / 7.0) {  // frames falling between updates
        run.RunUntil(t);
        const panel::Bitmap& image = run.Compose();
        if (++checked % 5 != 0) continue;
        panel::Bitmap whole = panel::Bitmap::Make(l.width, l.height);
        const uint8_t bg[4] = {l.colour[0], l.colour[1], l.colour[2], 255};
        panel::Fill(whole, whole.bounds(), bg);
        for (const auto& g : run.gauges()) {
            panel::Bitmap scaled;
            panel::Scaler(g.native_w, g.native_h, g.width, g.height).Apply(g.placed->canvas, &scaled);
            panel::BlitOver(whole, whole.bounds(), scaled, g.spec->x, g.spec->y);
        }
        ASSERT_TRUE(image.pixels == whole.pixels) << "t = " << t;
    }
    EXPECT_GT(checked, 800);
}

}  // namespace

namespace {

// A background picture lies under the gauges from the panel's corner; one
// that cannot be read stops the panel with the layout and the reason.
TEST(Layout, BackgroundPictureOrItsError) {
    ASSERT_EQ(Panelhost("render " + std::string(KESTRIN_GAU) + " --gauge feather1 --backdrop '#405060' -o " + Dir() + "/plate.png").exit_code, 0);
    const std::string layout = Write("pictured.json", R"({"size": [300, 200], "background": "plate.png",
        "gauges": [{"module": "Kestrin.gau", "gauge": "Airspeed", "position": [120, 0]}]})");
    ASSERT_EQ(Panelhost("render --modules " + kModules + " --panel " + layout + " -o " + Dir() + "/pictured_out.png").exit_code, 0);
    const panel::Bitmap out = Png(Dir() + "/pictured_out.png"), plate = Png(Dir() + "/plate.png");
    for (int y = 0; y < plate.height; ++y)
        ASSERT_EQ(0, std::memcmp(out.at(0, y), plate.at(0, y), size_t(plate.width) * 4)) << y;
    EXPECT_EQ(std::vector<uint8_t>(out.at(110, 150), out.at(110, 150) + 4), (std::vector<uint8_t>{0, 0, 0, 255}));
    const std::string broken = Write("unpictured.json", R"({"size": [300, 200], "background": "nothing.png", "gauges": []})");
    const RunResult r = Panelhost("render --modules " + kModules + " --panel " + broken + " -o " + Dir() + "/x.png");
    EXPECT_EQ(r.exit_code, 1);
    EXPECT_EQ(r.err.rfind("panelhost: " + broken + ": background: ", 0), 0u) << r.err;
    EXPECT_NE(r.err.find("nothing.png"), std::string::npos) << r.err;
    EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1);
}

}  // namespace

namespace {

TEST(Cli, PanelCommandsRefuseBadArgumentsInOneLine) {
    const std::string layout = RampLayout(), scenario = Write("ramp.json", kRampScenario);
    const std::string p = " --modules " + kModules + " --panel " + layout;
    const struct { std::string args, err; int code; } cases[] = {
        {"video --fps 10 -o x.mp4", "no --panel LAYOUT given", 2},
        {"render" + p, "no -o FILE.png given", 2},
        {"render" + p + " --at -1 -o x.png", "bad argument '--at -1': needs a time in seconds from 0 to 86400", 2},
        {"render" + p + " --at nan -o x.png", "bad argument '--at nan': needs a time in seconds from 0 to 86400", 2},
        {"render" + p + " --fps 3 -o x.png", "bad argument '--fps': unknown option", 2},
        {"render" + p + " --scenario " + scenario + " --recording r.csv -o x.png", "give --scenario or --recording, not both", 2},
        {"render" + p + " --mapping m.json -o x.png", "--mapping goes with --recording", 2},
        {"video" + p + " -o x.mp4", "no --fps N given", 2},
        {"video" + p + " --fps 0 -o x.mp4", "bad argument '--fps 0': needs frames per second from 1 to 240", 2},
        {"video" + p + " --fps 10", "no -o FILE.mp4 or --frames-dir DIR given", 2},
        {"video" + p + " --scenario " + scenario + " --from 2 --to 1 --fps 10 -o x.mp4", "--to comes before --from", 2},
        {"record" + p + " -o x.csv", "record needs a --scenario or --recording to record", 2},
        {"render" + p + " --scenario " + Dir() + "/none.json -o x.png", Dir() + "/none.json: cannot be read", 1},
        {"vars --csv", "bad argument '--csv': vars takes only --json", 2},
        {"view --window 640x480", "no --panel LAYOUT given", 2},
        {"view" + p + " --window 8x8", "bad argument '--window 8x8': needs WIDTHxHEIGHT, each from 16 to 16384", 2},
        {"view" + p + " --window 640", "bad argument '--window 640': needs WIDTHxHEIGHT, each from 16 to 16384", 2},
        {"view" + p + " --window", "bad argument '--window': needs a value", 2},
        {"view" + p + " --fps 3", "bad argument '--fps': unknown option", 2},
        {"view" + p + " --feed m.json --stale 0", "bad argument '--stale 0': needs seconds above 0, up to 3600", 2},
        {"view" + p + " --scenario " + scenario + " --feed m.json", "give one of --scenario, --recording and --feed", 2},
        {"view" + p + " --scenario " + Dir() + "/none.json", Dir() + "/none.json: cannot be read", 1},
    };
    for (const auto& c : cases) {
        const RunResult r = Panelhost(c.args);
        EXPECT_EQ(r.exit_code, c.code) << c.args;
        EXPECT_EQ(r.err, "panelhost: " + c.err + "\n") << c.args;
    }
    // A window with nowhere to show it says so instead of drawing unseen.
    const RunResult blind = Panelhost("view" + p + " --seconds 1", "unset DISPLAY WAYLAND_DISPLAY SDL_VIDEODRIVER;");
    EXPECT_EQ(blind.exit_code, 1);
    EXPECT_NE(blind.err.find("panelhost: no window: "), std::string::npos) << blind.err;
    // H.264 wants even sides.
    const std::string odd = Write("odd.json", R"({"size": [401, 300], "gauges": []})");
    const RunResult r = Panelhost("video --panel " + odd + " --fps 10 --to 1 -o " + Dir() + "/odd.mp4");
    EXPECT_EQ(r.exit_code, 1);
    EXPECT_EQ(r.err, "panelhost: H.264 video needs an even width and height; the panel is 401x300\n");
}

}  // namespace
