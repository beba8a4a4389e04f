// The variable dictionary against the built modules: every token they read
// and no other, a help text for every help id, units that give the raw
// encodings the gauges' routines undo; and panelhost vars.
#include <gtest/gtest.h>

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

}  // namespace
