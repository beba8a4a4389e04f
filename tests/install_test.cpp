// The installed panelhost: `cmake --install` into a fresh prefix, then the
// installed program run from a folder that is neither the prefix nor the
// source or build tree finds its modules, layouts and flights there.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "run_command.h"

namespace fs = std::filesystem;

namespace {

// A word for the shell, whatever it holds.
std::string Quote(const std::string& word) {
    std::string out = "'";
    for (char c : word) out += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return out + "'";
}

class Installed : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        char dir[] = "/tmp/panelhost_install.XXXXXX";
        ASSERT_NE(mkdtemp(dir), nullptr);
        root_ = dir;
        prefix_ = root_ / "prefix";
        elsewhere_ = root_ / "elsewhere";
        fs::create_directories(elsewhere_);
        const RunResult r = RunCommand(std::string(CMAKE_COMMAND) + " --install " + Quote(BUILD_DIR) + " --prefix " +
                                           Quote(prefix_.string()),
                                       (root_ / "install").string());
        ASSERT_EQ(r.exit_code, 0) << r.out << r.err;
    }
    static void TearDownTestSuite() {
        std::error_code ec;
        fs::remove_all(root_, ec);
    }

    // panelhost as installed, run in a folder of its own with no modules.
    static RunResult Panelhost(const std::string& args) {
        return RunCommand(Quote((prefix_ / "bin/panelhost").string()) + " " + args, (root_ / "run").string(),
                          "cd " + Quote(elsewhere_.string()) + " &&");
    }
    static std::string Shared(const std::string& rel) { return Quote((prefix_ / "share/panelhost" / rel).string()); }

    static inline fs::path root_, prefix_, elsewhere_;
};

TEST_F(Installed, LaysOutProgramModulesAndData) {
    for (const char* rel : {"bin/panelhost", "lib/panelhost/modules/Kestrin.gau", "lib/panelhost/modules/Brennox.gau",
                            "lib/panelhost/modules/Vellard.gau", "share/panelhost/panels/kestrin.json",
                            "share/panelhost/panels/brennox.json", "share/panelhost/flights/kestrin_sortie.json",
                            "share/panelhost/data/variables.json", "share/doc/panelhost/README.md"})
        EXPECT_TRUE(fs::is_regular_file(prefix_ / rel)) << rel;
    // The modules go in as built, byte for byte.
    EXPECT_EQ(Slurp((prefix_ / "lib/panelhost/modules/Kestrin.gau").string()), Slurp(KESTRIN_GAU));
}

// Each layout places gauges of modules that lie neither beside it nor in
// the working folder: every one must come from the installed modules, or
// it would be drawn as a missing gauge and named on stderr.
TEST_F(Installed, FliesBothPanelsFromAnyFolder) {
    const struct {
        const char *layout, *flight, *at;
    } flights[] = {
        {"panels/kestrin.json", "flights/kestrin_sortie.json", "100"},
        {"panels/brennox.json", "flights/brennox_ferry.json", "44"},
    };
    for (const auto& f : flights) {
        const RunResult r = Panelhost(std::string("render --panel ") + Shared(f.layout) + " --scenario " +
                                      Shared(f.flight) + " --at " + f.at + " -o still.png");
        EXPECT_EQ(r.exit_code, 0) << f.layout << ": " << r.err;
        EXPECT_EQ(r.err, "") << f.layout;
        EXPECT_TRUE(fs::is_regular_file(elsewhere_ / "still.png")) << f.layout;
        fs::remove(elsewhere_ / "still.png");
    }
}

TEST_F(Installed, ReadsItsDictionaryAndItsModules) {
    const RunResult vars = Panelhost("vars");
    EXPECT_EQ(vars.exit_code, 0) << vars.err;
    EXPECT_NE(vars.out.find("airspeed"), std::string::npos);
    const RunResult list = Panelhost("list " + Quote((prefix_ / "lib/panelhost/modules/Vellard.gau").string()));
    EXPECT_EQ(list.exit_code, 0) << list.err;
    EXPECT_NE(list.out.find("Suction_Pressure_Gauge"), std::string::npos);
}

}  // namespace
