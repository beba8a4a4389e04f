// What the commands that run a panel warn of, one line each, through the
// built panelhost: no source given, a gauge partly off the panel or drawn
// out of its proportions, a scenario's click that lands on no mouse area, a
// mapping that feeds variables no gauge reads. A panel given rightly is
// run without a word.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "run_command.h"
#include "test_dir.h"

namespace {

namespace fs = std::filesystem;
using test_dir::Dir;
using test_dir::Write;

// Runs the built panelhost from the test folder's run directory under coreutils timeout, which
// sends KILL after 30 seconds. SDL_VIDEODRIVER=dummy lets the view command, which opens a window,
// run without a display.
RunResult Panelhost(const std::string& args) {
    RunResult r = RunCommand("timeout -s KILL 30 " + std::string(PANELHOST) + " " + args, Dir() + "/run",
                             "SDL_VIDEODRIVER=dummy");
    // A command killed by KILL leaves timeout with status 128 + 9 = 137. Mapping that to -1 makes
    // a hung run fail the exit-code checks with a value no normal panelhost exit produces.
    if (r.exit_code == 137) r.exit_code = -1;
    return r;
}

// Starts with a space so it can be appended straight after the command word, as in "render" +
// kModules.
const std::string kModules = " --modules " + fs::path(KESTRIN_GAU).parent_path().string();

// A 300x200 panel with the gauges given, one a line from line 2.
std::string Layout(const std::string& name, const std::string& gauges) {
    return Write(name, "{\"size\": [300, 200], \"gauges\": [\n" + gauges + "]}");
}

TEST(PanelWarnings, NoSourceGivenIsSaid) {
    const std::string layout = Layout("plain.json", R"({"module": "Kestrin.gau", "gauge": "Airspeed", "position": [0, 0]})");
    const std::string p = kModules + " --panel " + layout;
    // Each command names the sources it would accept. render lists only --scenario and
    // --recording, while view and serve also list --feed.
    const struct {
        std::string args;
        const char* sources;
    } cases[] = {
        {"render" + p + " -o " + Dir() + "/plain.png", "--scenario or --recording"},
        {"view" + p + " --seconds 0.2", "--scenario, --recording or --feed"},
        {"serve" + p + " --http 127.0.0.1:0 --seconds 0.2", "--scenario, --recording or --feed"},
    };
    // Each command still exits 0: the warning does not stop the run. find is used rather than
    // equality, so other stderr lines from view or serve do not fail the case.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.args);
        const RunResult r = Panelhost(c.args);
        ASSERT_EQ(r.exit_code, 0) << r.err;
        EXPECT_NE(r.err.find("panelhost: warning: no " + std::string(c.sources) + " given: every variable stays 0\n"),
                  std::string::npos)
            << r.err;
    }
    // Video refuses: its film would be one still frame.
    const RunResult video = Panelhost("video" + p + " --fps 10 -o " + Dir() + "/still.mp4");
    // video is refused with usage status 2 and exactly one stderr line, and it leaves no output
    // file behind.
    EXPECT_EQ(video.exit_code, 2);
    EXPECT_EQ(video.err, "panelhost: video needs a --scenario or --recording to film\n");
    EXPECT_FALSE(fs::exists(Dir() + "/still.mp4"));
}

// Each doubtful input is rendered on its own layout. The expected stderr must be exactly one
// warning line, or nothing at all for the inputs given rightly.
TEST(PanelWarnings, EachDoubtfulInputIsOneLine) {
    const std::string airspeed = R"({"module": "Kestrin.gau", "gauge": "Airspeed", "position": [0, 0]})";
    const std::string feather = R"({"module": "Kestrin.gau", "gauge": "feather1", "position": [160, 0]})";
    // No clicks and no variables: the run itself has nothing to warn about, so only the layout can
    // draw a warning.
    const std::string still = Write("still.json", R"({"duration": 1})");
    // x = 100 on the 100 x 100 feather1 is one past its last column, because gauge boxes are
    // half-open, so the click misses the gauge.
    const std::string outside = Write("outside.json", R"({"duration": 1,
        "clicks": [{"at": 0.5, "gauge": "feather1", "x": 100, "y": 5}]})");
    // (1, 1) is inside feather1 but in the parent's margin, away from any mouse area.
    const std::string margin = Write("margin.json", R"({"duration": 1,
        "clicks": [{"at": 0.5, "gauge": "feather1", "x": 1, "y": 1}]})");
    const std::string hit = Write("hit.json", R"({"duration": 1,
        "clicks": [{"at": 0.5, "gauge": "feather1", "x": 50, "y": 50}]})");
    // Three data columns besides time. The Airspeed gauge reads only airspeed, so the mapping
    // below leaves altitude and mach unread, and the warning counts 2.
    const std::string flight = Write("flight.csv", "t,ias,alt,mach\n0,100,1000,0.2\n1,110,1100,0.21\n");
    const std::string wide = Write("flight.mapping.json", R"({"time": "t", "columns": {
        "ias": {"variable": "airspeed", "unit": "knots"}, "alt": {"variable": "altitude"}, "mach": {"variable": "mach"}}})");
    // Both mapped variables are read, airspeed by Airspeed and propeller_eng1 by feather1, so this
    // source draws no warning.
    const std::string both = Write("both.csv", "t,ias,prop\n0,100,1\n1,110,0\n");
    const std::string both_mapping = Write("both.mapping.json", R"({"time": "t", "columns": {
        "ias": {"variable": "airspeed", "unit": "knots"}, "prop": {"variable": "propeller_eng1"}}})");
    const struct {
        const char* name;
        std::string gauges;
        std::string source;
        // Empty means the warning names the layout file itself, as in the off-panel and squashed
        // cases.
        std::string file;     // the file the warning names; empty: the layout
        // Empty means stderr must be empty. The off_right numbers are 300 - 200 = 100 columns seen
        // of 156. For off_top, 156 - 6 = 150 rows are seen. For squashed, the suggested sizes keep
        // either the given width (156x156) or the given height (100x100).
        std::string warning;  // after "panelhost: warning: FILE"; empty: none
    } cases[] = {
        {"off_right", R"({"module": "Kestrin.gau", "gauge": "Airspeed", "position": [200, 10]})", "--scenario " + still, "",
         ":2: gauges[0]: gauge Airspeed lies partly off the 300x200 panel: 100x156 of its 156x156 are seen"},
        {"off_top", R"({"module": "Kestrin.gau", "gauge": "Airspeed", "position": [0, -6]})", "--scenario " + still, "",
         ":2: gauges[0]: gauge Airspeed lies partly off the 300x200 panel: 156x150 of its 156x156 are seen"},
        {"squashed", R"({"module": "Kestrin.gau", "gauge": "Airspeed", "position": [0, 0], "size": [156, 100]})",
         "--scenario " + still, "",
         ":2: gauges[0]: gauge Airspeed is drawn 156x100, out of proportion to its own 156x156, so it looks squashed "
         "(156x156 or 100x100 would keep its shape)"},
        {"click_outside", feather, "--scenario " + outside, outside,
         ":2: clicks[0]: click at (100, 5) lies outside gauge feather1, which is 100x100 pixels: it does nothing"},
        {"click_on_no_area", feather, "--scenario " + margin, margin,
         ":2: clicks[0]: click at (1, 1) falls on none of the mouse areas of gauge feather1: it does nothing"},
        {"unread", airspeed, "--recording " + flight + " --mapping " + wide, wide,
         ": the mapping feeds 2 variables that no gauge on this panel reads (in its first update): altitude, mach"},
        // Right as given: a gauge scaled in proportion, a click on its
        // area, every mapped variable read.
        {"scaled", airspeed + ",\n" + R"({"module": "Kestrin.gau", "gauge": "feather1", "position": [160, 0], "size": [50, 50]})",
         "--recording " + both + " --mapping " + both_mapping, "", ""},
        {"click_on_area", feather, "--scenario " + hit, "", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string layout = Layout(std::string(c.name) + ".json", c.gauges);
        const RunResult r =
            Panelhost("render" + kModules + " --panel " + layout + " " + c.source + " -o " + Dir() + "/warned.png");
        ASSERT_EQ(r.exit_code, 0) << r.err;
        // Exact comparison: one line, with the named file, a line number, the field and the text,
        // then a single newline.
        EXPECT_EQ(r.err, c.warning.empty() ? "" : "panelhost: warning: " + (c.file.empty() ? layout : c.file) + c.warning + "\n");
    }
}

}  // namespace
