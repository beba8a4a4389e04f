// End-to-end runs of the built panelhost on faulty and sound modules: lint's
// findings for each fault of the rogue module, the three real modules
// passing, and the crash handler's line when module code crashes in a panel.
#include <gtest/gtest.h>
#include <signal.h>

#include <filesystem>
#include <nlohmann/json.hpp>

#include "run_command.h"

namespace {

using nlohmann::json;

RunResult Panelhost(const std::string& args) {
    return RunCommand(std::string(PANELHOST) + " " + args, ::testing::TempDir() + "panelhost_lint");
}

const std::string kRogue = std::string(TEST_MODULE_DIR) + "/rogue_module.gau";
const std::string kRogueLoad = std::string(TEST_MODULE_DIR) + "/rogue_load.gau";

const json* FindGauge(const json& module, const std::string& name) {
    for (const json& g : module["gauges"])
        if (g["name"] == name) return &g;
    return nullptr;
}

std::vector<std::string> Routines(const json& list) {
    std::vector<std::string> out;
    for (const json& a : list) out.push_back(a["routine"].get<std::string>() + " (" + a["kind"].get<std::string>() + ")");
    std::sort(out.begin(), out.end());
    return out;
}

TEST(PanelhostLint, ReportsEachFaultOfTheRogueModule) {
    // Hang's routine never returns for one case: two seconds for each child.
    const RunResult r = Panelhost("lint --timeout 2 " + kRogue);
    ASSERT_EQ(r.exit_code, 1) << r.err;
    const json j = json::parse(r.out);
    ASSERT_EQ(j["modules"].size(), 1u);
    const json& m = j["modules"][0];
    EXPECT_FALSE(j["ok"].get<bool>());
    // A panelhost built with AddressSanitizer leaves allocations to it and
    // counts none.
    const bool counting = m["allocation_counting"].get<bool>();
    ASSERT_EQ(m["gauges"].size(), 6u);

    // The values each token read is set to: NaN, both infinities, both
    // 1e308, both zeros, 2^31 and -2^31.
    const size_t kValues = 9;
    const struct {
        const char* gauge;
        bool ok;
        std::vector<uint32_t> tokens;
        std::vector<std::string> crashes;  // signal, routine (kind), token = value, step
        std::vector<std::string> allocations;
        std::vector<std::pair<uint32_t, uint32_t>> key_events;
        bool wild_readings;
    } cases[] = {
        // Allocations the host's own services make on the module's behalf
        // (a diagnostic, the key-event log growing) are not the module's.
        {"Quiet", true, {70001}, {}, {}, {}, false},
        {"Crash",
         false,
         {61, 62},
         {"SIGSEGV crash_cb (value routine) 61 = 2147483648.0 updates",
          "SIGILL crash_gauge_cb (gauge callback) 62 = -2147483648.0 callback round with service id 2"},
         {},
         {},
         false},
        {"Alloc", false, {}, {}, {"alloc_cb (value routine)", "alloc_click (mouse routine)"}, {}, false},
        {"Key", false, {}, {}, {}, {{66002, 1}}, false},
        {"Wild", true, {61}, {}, {}, {}, true},
        {"Hang", false, {61}, {"timeout hang_cb (value routine) 61 = -1e+308 updates"}, {}, {}, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.gauge);
        const json* g = FindGauge(m, c.gauge);
        ASSERT_NE(g, nullptr);
        EXPECT_EQ((*g)["ok"].get<bool>(), c.ok || (!counting && !c.allocations.empty()));
        EXPECT_EQ((*g)["tokens_read"].get<std::vector<uint32_t>>(), c.tokens);
        EXPECT_EQ((*g)["cases"].get<size_t>(), c.tokens.size() * kValues);
        std::vector<std::string> crashes;
        for (const json& k : (*g)["crashes"])
            crashes.push_back(k["signal"].get<std::string>() + " " + k["routine"].get<std::string>() + " (" +
                              k["kind"].get<std::string>() + ") " + std::to_string(k["token"].get<uint32_t>()) + " = " +
                              k["value"].dump() + " " + k["step"].get<std::string>());
        EXPECT_EQ(crashes, c.crashes);
        for (const json& k : (*g)["crashes"]) {
            if (k["signal"] == "timeout") {
                EXPECT_EQ(k["message"], "panelhost: no return within 2 seconds in module " + kRogue +
                                            ", gauge \"Hang\", routine hang_cb (value routine)");
            } else {
                EXPECT_EQ(k["message"], "panelhost: crash (" + k["signal"].get<std::string>() + ") in module " + kRogue +
                                        ", gauge \"Crash\", routine " + k["routine"].get<std::string>() + " (" +
                                        k["kind"].get<std::string>() +
                                        (k["kind"] == "gauge callback" ? ", service 2)" : ")"));
            }
        }
        EXPECT_EQ(Routines((*g)["allocations"]), counting ? c.allocations : std::vector<std::string>{});
        std::vector<std::pair<uint32_t, uint32_t>> keys;
        for (const json& k : (*g)["key_events"]) keys.push_back({k["id"], k["value"]});
        EXPECT_EQ(keys, c.key_events);
        // Wild's value routine gives three times token 61: NaN and the
        // infinities stay not finite, 3e308 overflows, and 3 * 2^31 lies
        // far beyond the table's 0 to 100.
        if (c.wild_readings) {
            ASSERT_EQ((*g)["readings"].size(), 1u);
            const json& w = (*g)["readings"][0];
            EXPECT_EQ(w["routine"], "wild_cb");
            EXPECT_EQ(w["element"], "element 2 (needle)");
            EXPECT_EQ(w["beyond_range"]["range"], json::array({0.0, 100.0}));
            EXPECT_EQ(w["not_finite"]["first"]["value"], "nan");
            EXPECT_GT(w["beyond_range"]["count"].get<int>(), 0);
        } else {
            EXPECT_TRUE((*g)["readings"].empty()) << (*g)["readings"].dump();
        }
    }
    // The summary: a line per gauge and one for the module.
    EXPECT_NE(r.err.find("gauge \"Crash\": FAIL"), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("gauge \"Quiet\": pass"), std::string::npos) << r.err;
    EXPECT_NE(r.err.find(kRogue + (counting ? ": 2 of 6 gauges pass\n" : ": 3 of 6 gauges pass (heap allocations not counted)\n")),
              std::string::npos)
        << r.err;
}

TEST(PanelhostLint, TheThreeModulesPass) {
    const RunResult r = Panelhost(std::string("lint ") + KESTRIN_GAU + " " + BRENNOX_GAU + " " + VELLARD_GAU);
    ASSERT_EQ(r.exit_code, 0) << r.err;
    const json j = json::parse(r.out);
    EXPECT_TRUE(j["ok"].get<bool>());
    const size_t gauges[] = {22, 12, 1};
    ASSERT_EQ(j["modules"].size(), 3u);
    for (size_t i = 0; i < 3; ++i) {
        const json& m = j["modules"][i];
        SCOPED_TRACE(m["module"].get<std::string>());
        EXPECT_TRUE(m["ok"].get<bool>());
        ASSERT_EQ(m["gauges"].size(), gauges[i]);
        for (const json& g : m["gauges"]) {
            SCOPED_TRACE(g["name"].get<std::string>());
            EXPECT_TRUE(g["crashes"].empty());
            EXPECT_TRUE(g["allocations"].empty());
            EXPECT_TRUE(g["key_events"].empty());
            for (const json& routine : g["routines"]) EXPECT_GT(routine["calls"].get<int>(), 0);
        }
    }
    // The tokens found by running a gauge are the ones it reads: the fuel
    // gauge the levels and capacities of its two tanks, the airspeed gauge
    // the airspeed, the suction gauge the suction.
    EXPECT_EQ((*FindGauge(j["modules"][0], "fuel1"))["tokens_read"], json::array({291, 292, 297, 298}));
    EXPECT_EQ((*FindGauge(j["modules"][0], "Airspeed"))["tokens_read"], json::array({61}));
    EXPECT_EQ((*FindGauge(j["modules"][2], "Suction_Pressure_Gauge"))["tokens_read"], json::array({353}));
    // Routines are named from the module's symbols, with their kind.
    std::vector<std::string> vellard = Routines((*FindGauge(j["modules"][2], "Suction_Pressure_Gauge"))["routines"]);
    EXPECT_NE(std::find(vellard.begin(), vellard.end(), "suction_update (update routine)"), vellard.end());
}

// lint writes its report as list does: a module path that is not UTF-8
// comes out with the bad byte as U+FFFD, not as an error after the run.
TEST(PanelhostLint, AModulePathThatIsNotUtf8IsReportedWithTheByteReplaced) {
    const std::string path = ::testing::TempDir() + "Vel\xfflard.gau";
    std::filesystem::copy_file(VELLARD_GAU, path, std::filesystem::copy_options::overwrite_existing);
    const RunResult r = Panelhost("lint '" + path + "'");
    ASSERT_EQ(r.exit_code, 0) << r.err;
    const json j = json::parse(r.out);
    EXPECT_TRUE(j["ok"].get<bool>());
    EXPECT_EQ(j["modules"][0]["module"], ::testing::TempDir() + "Vel\xef\xbf\xbdlard.gau");
    EXPECT_EQ(j["modules"][0]["gauges"].size(), 1u);
}

TEST(PanelhostLint, RefusesBadArgumentsAndUnusableModules) {
    const struct {
        std::string args;
        int exit_code;
        std::string err;
    } cases[] = {
        {"lint", 2, "panelhost: lint needs at least one MODULE\n"},
        {"lint --fast " + kRogue, 2, "panelhost: bad argument '--fast': unknown option (panelhost help lint lists lint's)\n"},
        {"lint --timeout 0 " + kRogue, 2, "panelhost: bad argument '--timeout 0': needs whole seconds from 1 to 3600\n"},
        {"lint --timeout", 2, "panelhost: bad argument '--timeout': needs whole seconds from 1 to 3600\n"},
        {"lint /nonexistent/None.gau", 1, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.args);
        const RunResult r = Panelhost(c.args);
        EXPECT_EQ(r.exit_code, c.exit_code);
        if (!c.err.empty()) {
            EXPECT_EQ(r.err, c.err);
        }
        EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
    }
}

TEST(PanelhostCrash, NamesTheModuleGaugeAndRoutineThenDiesOfTheSignal) {
    const struct {
        std::string ops;
        int signal;
        std::string routine;
    } cases[] = {
        {"--set 61=2147483648 --frames 1", SIGSEGV, "crash_cb (value routine)"},
        {"--set 62=-2147483648 --service 2", SIGILL, "crash_gauge_cb (gauge callback, service 2)"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.ops);
        const RunResult r = Panelhost("probe " + kRogue + " --gauge Crash " + c.ops);
        EXPECT_EQ(r.signal, c.signal);
        EXPECT_EQ(r.err, "panelhost: crash (" + std::string(c.signal == SIGSEGV ? "SIGSEGV" : "SIGILL") +
                             ") in module " + kRogue + ", gauge \"Crash\", routine " + c.routine + "\n");
        EXPECT_EQ(r.out, "");
    }
    // A module whose initialisation routine crashes: list dies naming it,
    // lint, which loads modules in child processes only, reports it.
    const RunResult list = Panelhost("list " + kRogueLoad);
    EXPECT_EQ(list.signal, SIGSEGV);
    EXPECT_EQ(list.err, "panelhost: crash (SIGSEGV) in module " + kRogueLoad +
                            ", routine crash_on_load (module initialisation routine)\n");
    const RunResult lint = Panelhost("lint " + kRogueLoad);
    EXPECT_EQ(lint.exit_code, 1);
    EXPECT_EQ(lint.err, "panelhost: " + kRogueLoad + ": loading the module: crash (SIGSEGV) in module " + kRogueLoad +
                            ", routine crash_on_load (module initialisation routine)\n");
    // The same gauge, its values harmless, runs as any other.
    EXPECT_EQ(Panelhost("probe " + kRogue + " --gauge Crash --set 61=1 --set 62=1 --frames 1 --service 2").exit_code, 0);
}

}  // namespace
