// Recorded flights: broken files named by file, line and column; mapped
// columns converted and samples interpolated; what panelhost records plays
// back the same; the shipped recorded flights drive their panels.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "layout/layout.h"
#include "run/panel_run.h"
#include "source/dictionary.h"
#include "source/recording.h"
#include "source/scenario.h"

#include "panel_files.h"

namespace {

using namespace panel_files;
using panel::Dictionary;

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
        // Each case writes its own file, named after the case, so an error naming another file
        // fails the find.
        const std::string path = Write(std::string(c.name) + ".csv", c.text);
        std::string err;
        EXPECT_FALSE(panel::Recording::Load(path, "", Dictionary::Builtin(), &err)) << c.name;
        EXPECT_NE(err.find(path + ":" + c.expect), std::string::npos) << c.name << ": " << err;
    }
    // One valid CSV shared by every mapping case, so only the mapping is at fault. Its columns t,
    // ias and temp are what the mappings must name.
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
        // With an empty mapping path, as in the CSV cases, the header names variables directly.
        // Here the mapping decides.
        EXPECT_FALSE(panel::Recording::Load(csv, path, Dictionary::Builtin(), &err)) << c.name;
        EXPECT_NE(err.find(path + ":" + c.expect), std::string::npos) << c.name << ": " << err;
    }
}

// A mapped recording: units and scale with offset, values between samples
// interpolated, the ends held.
TEST(Recording, MappingConvertsAndSamplesInterpolate) {
    // Two samples, at 0 s and 2 s, so the cases fall before, on, between and after them.
    const std::string csv = Write("mapped.csv", "t,ias,oil,rpm\n0,100,0,1000\n2,200,100,3000\n");
    const std::string mapping = Write("mapped.json", R"({"time": "t", "columns": {
        "ias": {"variable": "airspeed", "unit": "knots"},
        "oil": {"variable": "oil_temp_eng1", "unit": "celsius"},
        "rpm": {"variable": 135, "scale": 0.5, "offset": 10}}})");
    std::string err;
    auto r = panel::Recording::Load(csv, mapping, Dictionary::Builtin(), &err);
    ASSERT_TRUE(r) << err;
    std::vector<double> v;
    // Expected raw values. Knots pass unchanged. Celsius goes to rankine as (C + 273.15) x 1.8, so
    // 0 C is 491.67 and 100 C is 671.67. At 0.5 s, a quarter of the way from 0 to 2, ias is 125,
    // oil is 491.67 + 0.25 x 180 and rpm is 510 + 0.25 x 1000 = 760. At -1 s and 9 s the end
    // samples hold.
    const struct { double t, ias, oil_rankine, rpm; } cases[] = {
        {-1, 100, 491.67, 510}, {0, 100, 491.67, 510}, {0.5, 125, 491.67 + 0.25 * 180, 760},
        {2, 200, 671.67, 1510}, {9, 200, 671.67, 1510}};
    for (const auto& c : cases) {
        r->ValuesAt(c.t, &v);
        // One value per mapped column, in the order ias, oil, rpm.
        ASSERT_EQ(v.size(), 3u);
        EXPECT_NEAR(v[0], c.ias, 1e-9) << c.t;
        EXPECT_NEAR(v[1], c.oil_rankine, 1e-9) << c.t;
        EXPECT_NEAR(v[2], c.rpm, 1e-9) << c.t;
    }
}

// What the host records plays back the same: a scenario recorded to CSV
// and played back gives the same values at every update and the same panel.
TEST(Recording, RoundTripsThroughRecord) {
    // The oil temperature is keyed in celsius with hold set, and its middle key at 1.3 s falls
    // between update times.
    const std::string scenario = Write("plain.json", R"({"duration": 3, "variables": {
        "engine_speed_scale_eng1": 65535, "engine_speed_eng1": {"keys": [[0, 0], [3, 3000]]},
        "airspeed": {"keys": [[0, 0], [1, 100], [3, 300]]},
        "oil_temp_eng1": {"keys": [[0, {"celsius": 0}], [1.3, {"celsius": 50}], [3, {"celsius": 90}]], "hold": true}}})");
    const std::string common = " --modules " + kModules + " --panel " + RampLayout();
    const std::string csv = Dir() + "/recorded.csv";
    // record writes what the run reads from the scenario at each update into the CSV.
    ASSERT_EQ(Panelhost("record" + common + " --scenario " + scenario + " -o " + csv).exit_code, 0);
    std::string err;
    auto s = panel::Scenario::Load(scenario, Dictionary::Builtin(), &err);
    auto r = panel::Recording::Load(csv, "", Dictionary::Builtin(), &err);
    ASSERT_TRUE(s && r) << err;
    // One sample per update at 30 a second, from 0 to 3 s inclusive: 3 x 30 + 1 = 91.
    EXPECT_EQ(r->samples(), 91u);
    // The token lists must match in order, so the two value vectors compare index for index.
    ASSERT_EQ(r->tokens(), s->tokens());
    std::vector<double> a, b;
    for (int k = 0; k <= 90; ++k) {
        s->ValuesAt(k / 30.0, &a);
        r->ValuesAt(k / 30.0, &b);
        // Exact equality, not nearness: at every update time k/30, playing back the CSV must give
        // the scenario's values unchanged.
        EXPECT_EQ(a, b) << k;
    }
    // 1.5 s is update 45, a time the recording holds as a sample.
    ASSERT_EQ(Panelhost("render" + common + " --scenario " + scenario + " --at 1.5 -o " + Dir() + "/s.png").exit_code, 0);
    ASSERT_EQ(Panelhost("render" + common + " --recording " + csv + " --at 1.5 -o " + Dir() + "/r.png").exit_code, 0);
    EXPECT_TRUE(Png(Dir() + "/s.png").pixels == Png(Dir() + "/r.png").pixels);
}

// The shipped recorded flights drive their panels: the twin-engine one a
// logger's file in physical units through its mapping, the four-engine one
// raw as the host records; both agree with the flights they were taken from.
TEST(Recording, ShippedRecordedFlightsDriveEachPanel) {
    // Only the first case has a mapping file. The empty mapping of the second loads its CSV as the
    // host records it.
    const struct { const char* layout; const char* csv; const char* mapping; const char* flight; } cases[] = {
        {"kestrin.json", "kestrin_logged.csv", "kestrin_logged.mapping.json", "kestrin_sortie.json"},
        {"brennox.json", "brennox_recorded.csv", "", "brennox_ferry.json"},
    };
    const std::string src = SOURCE_DIR;
    for (const auto& c : cases) {
        std::string err;
        panel::Layout l;
        ASSERT_TRUE(panel::LoadLayout(src + "/panels/" + c.layout, &l, &err)) << err;
        // *c.mapping is false for an empty string, and then "" is passed, so no mapping is read.
        auto r = panel::Recording::Load(src + "/flights/" + c.csv, *c.mapping ? src + "/flights/" + c.mapping : "",
                                        Dictionary::Builtin(), &err);
        ASSERT_TRUE(r) << err;
        auto s = panel::Scenario::Load(src + "/flights/" + c.flight, Dictionary::Builtin(), &err);
        ASSERT_TRUE(s) << err;
        std::vector<double> a, b;
        // Both sources are sampled every 7.5 s, up to the recording's duration.
        for (double t = 0; t <= r->duration(); t += 7.5) {
            s->ValuesAt(t, &a);
            r->ValuesAt(t, &b);
            for (size_t i = 0; i < r->tokens().size(); ++i) {
                // The recording's tokens are looked up by value in the scenario's list, since
                // their order or number may differ. A k equal to the list's length means the
                // scenario lacks that token.
                const size_t k = size_t(std::find(s->tokens().begin(), s->tokens().end(), r->tokens()[i]) - s->tokens().begin());
                ASSERT_LT(k, a.size()) << c.csv << ": token " << r->tokens()[i];
                // Reactions (the feathered engine) come from the run, not the timeline.
                if (t < 100) {
                    // The tolerance is 1e-5 relative but never below 1e-5 absolute; for 3000 it is
                    // 0.03.
                    EXPECT_NEAR(b[i], a[k], 1e-5 * std::max(1.0, std::abs(a[k]))) << c.csv << " t=" << t << " token " << r->tokens()[i];
                }
            }
        }
        // The panel is then run from the recording to its end and composed, and any problem the
        // run noted fails the case.
        panel::PanelRun run;
        ASSERT_TRUE(run.Open(l, kModules, &err)) << err;
        ASSERT_TRUE(run.SetSource(r.get(), &err)) << err;
        run.RunUntil(r->duration());
        run.Compose();
        EXPECT_TRUE(run.problems().empty()) << run.problems().front();
    }
}

}  // namespace
