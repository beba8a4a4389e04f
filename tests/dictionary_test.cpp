// The variable dictionary against the built modules: every token they read
// and no other, a help text for every help id, units that give the raw
// encodings the gauges' routines undo; and panelhost vars.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <set>
#include <string>

#include <nlohmann/json.hpp>

#include "panel/panel.h"
#include "report/report.h"
#include "source/dictionary.h"
#include "source/scenario.h"

#include "panel_files.h"

namespace {

using namespace panel_files;
using panel::Dictionary;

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


// The units a simulator's output comes in, each against the figures that
// fix it: the gauges' routines (tachometers, boost and brakes, fuel), the
// sight's Celsius, and physical constants: 1.8 Rankine a kelvin, an inch of
// mercury 3386.389 Pa and a psi 6894.757 Pa, the standard atmosphere
// 101325 Pa, the imperial gallon 4.54609 litres and the US gallon
// 3.785411784, and the dictionary's 6 lb of fuel a US gallon.
TEST(Dictionary, SimulatorUnitsGiveTheRawValuesTheFiguresFix) {
    const double kInHg = 3386.389, kPsi = 6894.757, kAtm = 101325;
    auto boost_reading = [](double r) { return r / 1024 * 0.8265 - 6.565; };        // boost_cb, unclamped
    auto side_reading = [](double r) { return r * 12 / 32000; };                    // brake_side_cb
    auto fuel1_reading = [](double capacity) { return std::min(160.0, capacity * 0.83); };  // a full tank
    const struct {
        const char* variable;
        const char* unit;
        double value;
        std::function<double(double)> reading;  // what the gauge or routine makes of the raw value
        double expected;
    } cases[] = {
        {"outside_air_temp", "fahrenheit", 212, [](double r) { return r; }, 100},
        {"outside_air_temp", "fahrenheit", -40, [](double r) { return r; }, -40},
        {"outside_air_temp", "rankine", 491.67, [](double r) { return r; }, 0},
        {"outside_air_temp", "rankine", 518.67, [](double r) { return r; }, 15},
        {"boost_eng1", "manifold_inhg", kAtm / kInHg, boost_reading, 0},
        {"boost_eng2", "manifold_inhg", 45, boost_reading, (45 * kInHg - kAtm) / kPsi},
        {"boost_eng1", "manifold_inhg", 20, boost_reading, (20 * kInHg - kAtm) / kPsi},
        {"brake_port", "command", 1, side_reading, 12},
        {"brake_stbd", "command", 0.5, side_reading, 6},
        {"brake_port", "command", 0, side_reading, 0},
        {"fuel_capacity_inner_port", "us_gallons", 150, fuel1_reading, 124.5},
        {"fuel_capacity_inner_port", "gallons", 150, fuel1_reading, 124.5},
        {"fuel_capacity_inner_stbd", "imperial_gallons", 100, fuel1_reading, 100 * 4.54609 / 3.785411784 * 0.83},
        {"fuel_capacity_outer_port", "litres", 378.5411784, [](double r) { return r; }, 100},
        {"fuel_capacity_centre_stbd", "pounds", 900, [](double r) { return r; }, 150},
    };
    for (const auto& c : cases) {
        const std::string path = Write("unit_case.json", std::string(R"({"duration": 1, "variables": {")") + c.variable +
                                                             R"(": {")" + c.unit + R"(": )" + std::to_string(c.value) + "}}}");
        std::string err;
        auto s = panel::Scenario::Load(path, Dictionary::Builtin(), &err);
        ASSERT_TRUE(s) << c.variable << " " << c.unit << ": " << err;
        std::vector<double> v;
        s->ValuesAt(0, &v);
        ASSERT_EQ(v.size(), 1u);
        EXPECT_NEAR(c.reading(v[0]), c.expected, 1e-4) << c.variable << " " << c.value << " " << c.unit;
    }
    // The tachometers' scale factor holds 65535 (1) where nothing feeds it.
    for (const char* name : {"engine_speed_scale_eng1", "engine_speed_scale_eng2"}) {
        const panel::VariableEntry* e = Dictionary::Builtin().Find(name);
        ASSERT_TRUE(e && e->has_default) << name;
        EXPECT_EQ(e->default_value, 65535) << name;
    }
    EXPECT_EQ(Dictionary::Builtin().fuel_density(), 6);
}

TEST(Cli, VarsPrintsTheDictionaryAndSetTakesNames) {
    const RunResult vars = Panelhost("vars");
    EXPECT_EQ(vars.exit_code, 0);
    EXPECT_NE(vars.out.find("oil_temp_eng1"), std::string::npos);
    EXPECT_NE(vars.out.find("degrees Rankine"), std::string::npos);
    EXPECT_NE(vars.out.find("raw only"), std::string::npos);
    EXPECT_NE(vars.out.find("raw only"), std::string::npos);
    // The defaults, the density for pounds and the derivations of the units.
    EXPECT_NE(vars.out.find("default 65535: held when nothing feeds it"), std::string::npos) << vars.out;
    EXPECT_NE(vars.out.find("fuel given in pounds: 6 lb per US gallon"), std::string::npos) << vars.out;
    const RunResult json = Panelhost("vars --json");
    ASSERT_EQ(json.exit_code, 0);
    const auto listed = nlohmann::json::parse(json.out);
    EXPECT_EQ(listed["variables"].size(), Dictionary::Builtin().entries().size());
    EXPECT_EQ(listed["fuel_density"], 6);
    for (const auto& v : listed["variables"]) {
        if (v["token"] == 154 || v["token"] == 189) {
            EXPECT_EQ(v["default"], 65535) << v["name"];
        } else {
            EXPECT_FALSE(v.contains("default")) << v["name"];
        }
        if (v["name"] == "fuel_capacity_inner_port") {
            EXPECT_EQ(v["units"]["pounds"]["by_density"], true);
        }
    }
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

}  // namespace
