// Data files as a careless user or an attacker might hand them to the
// built panelhost: nested without end, very wide, with byte-order marks,
// NUL bytes, keys given twice, escape codes and huge cells, and layouts
// that ask for more pixels than a panel may hold. Each gives one line that
// names the place, quoting the file's text as data, in bounded time and
// memory; or it is read, with one warning line where something was passed
// over.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "draw/png_reader.h"
#include "layout/layout.h"
#include "run/panel_run.h"
#include "run_command.h"
#include "test_dir.h"

namespace {

namespace fs = std::filesystem;
using test_dir::Dir;
using test_dir::Write;

const std::string kModules = fs::path(KESTRIN_GAU).parent_path().string();

// panelhost with its arguments, killed after `seconds`: a hang shows as
// exit code -1.
RunResult Panelhost(const std::string& args, int seconds = 60) {
    RunResult r = RunCommand("timeout -s KILL " + std::to_string(seconds) + " " + std::string(PANELHOST) + " " + args,
                             Dir() + "/run");
    if (r.exit_code == 137) r.exit_code = -1;
    return r;
}

std::string Render(const std::string& layout, const std::string& source = "") {
    return "render --modules " + kModules + " --panel " + layout + " " + source + " -o " + Dir() + "/out.png";
}

// Every line of stderr printable: no escape, carriage return or other
// control character that a terminal would act on.
void ExpectPrintable(const std::string& err, const std::string& what) {
    for (char c : err) {
        if (c != '\n') {
            EXPECT_GE(static_cast<unsigned char>(c), 0x20) << what << ": " << err;
        }
    }
    EXPECT_EQ(err.find('\x7f'), std::string::npos) << what;
}

const char* kAirspeed = R"({"module": "Kestrin.gau", "gauge": "Airspeed", "position": [0, 0]})";

std::string Layout(const std::string& gauges = kAirspeed) {
    return R"({"size": [200, 200], "background": "#102030", "gauges": [)" + gauges + "]}";
}

// Broken files of each kind: exit 1 and one short printable line naming
// the file and the place, the reason kept, the file's own text quoted.
TEST(DataFiles, EachBrokenFileGivesOneQuotedLine) {
    const std::string layout = Write("good_layout.json", Layout());
    const std::string csv = Write("flight.csv", "time,airspeed\n0,100\n1,110\n");
    const std::string huge_cell(3 << 20, '9');  // within a line's 4 MiB
    const struct {
        const char* name;
        std::string file;     // the broken file's name
        std::string text;
        std::string args;     // where it goes; FILE for its path
        std::string message;  // after "panelhost: FILE"
    } cases[] = {
        {"invalid literal", "literal.json", "{\"size\": [N, 10], \"gauges\": []}", "layout",
         ":1:11: not valid JSON: invalid literal at \""},
        {"NUL byte", "nul.json", std::string("{\"size\": [10, 10],\n \"gauges\": []}\0{}", 36), "layout",
         ":2:15: not valid JSON: a NUL byte"},
        {"NUL in a module name", "nul_module.json",
         Layout(R"({"module": "Kestrin\u0000.gau", "gauge": "Airspeed", "position": [0, 0]})"), "layout",
         ":1: gauges[0].module: \"Kestrin\\x00.gau\" holds a NUL byte, which no file name here may"},
        {"escape in a module name", "esc_module.json",
         Layout(R"({"module": "\u001b]0;owned\u0007.gau", "gauge": "Airspeed", "position": [0, 0]})"), "layout",
         ":1: gauges[0].module: \"\\x1b]0;owned\\x07.gau\" holds a control character"},
        {"escape in a key", "esc_key.json", "{\"size\": [10, 10], \"gauges\": [],\n \"\\u001b[2J\\r\": 1}", "layout",
         ":2: \"\\x1b[2J\\r\": unknown field"},
        {"gauge placed twice", "twice.json",
         Layout(std::string(kAirspeed) + ",\n" + R"({"module": "Kestrin.gau", "gauge": "Airspeed", "position": [9, 9]})"),
         "layout", ":2: gauges[1].gauge: gauge \"Airspeed\" of Kestrin.gau is placed twice"},
        {"nested without end", "deep.json", "{\"size\": [10, 10], \"gauges\": " + std::string(100000, '[') + "]}",
         "layout", ":1:93: nested deeper than 64 levels, more than a data file may nest"},
        {"scenario nested", "deep_scenario.json",
         "{\"duration\": 5, \"variables\": {\"airspeed\": " + std::string(5000, '[') + std::string(5000, ']') + "}}",
         "scenario", ":1:105: nested deeper than 64 levels"},
        {"scenario variable with escapes", "esc_var.json", "{\"duration\": 5, \"variables\": {\n \"\\u001b[31mred\": 1}}",
         "scenario", ":2: variables.\"\\x1b[31mred\": no variable is named \"\\x1b[31mred\""},
        {"mapping unit with a carriage return", "cr_unit.json",
         "{\"time\": \"time\", \"columns\": {\"airspeed\": {\"variable\": \"airspeed\",\n \"unit\": \"kn\\rots\"}}}",
         "mapping", ":2: columns.airspeed.unit: unknown unit \"kn\\rots\" for airspeed"},
        {"CSV column with escapes", "esc_column.csv", "time,\x1b[2Jairspeed\n0,1\n", "recording",
         ":1: column \"\\x1b[2Jairspeed\" names no variable"},
        {"CSV cell of 3 MB", "huge_cell.csv", "time,airspeed\n0," + huge_cell + "\n", "recording",
         ":2: column airspeed: \"" + std::string(60, '9') + "\xE2\x80\xA6\" is too large for a double"},
        {"CSV hexadecimal", "hex.csv", "time,airspeed\n0,0x10\n", "recording",
         ":2: column airspeed: \"0x10\" is not a decimal number"},
    };
    for (const auto& c : cases) {
        const std::string path = Write(c.file, c.text);
        const std::string args = c.args == "layout"     ? Render(path)
                                 : c.args == "scenario" ? Render(layout, "--scenario " + path)
                                 : c.args == "mapping"  ? Render(layout, "--recording " + csv + " --mapping " + path)
                                                        : Render(layout, "--recording " + path);
        const RunResult r = Panelhost(args);
        EXPECT_EQ(r.exit_code, 1) << c.name << ": " << r.err.substr(0, 300);
        EXPECT_EQ(r.err.rfind("panelhost: " + path + c.message, 0), 0u) << c.name << ": " << r.err.substr(0, 300);
        EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << c.name;
        EXPECT_LT(r.err.size(), 600u) << c.name;
        ExpectPrintable(r.err, c.name);
    }
}

// Gauge names that a layout or a scenario gives are quoted wherever the
// panel names them; what a terminal would act on is escaped.
TEST(DataFiles, NamesFromALayoutAreQuotedInProblems) {
    const std::string layout = Write("esc_gauge.json", Layout(std::string(kAirspeed) + R"(,
        {"module": "Kestrin.gau", "gauge": "\u001b[2J\rGone", "position": [10, 10]})"));
    const RunResult r = Panelhost(Render(layout));
    ASSERT_EQ(r.exit_code, 0) << r.err;
    EXPECT_NE(r.err.find(":2: gauges[1]: gauge \"\\x1b[2J\\rGone\" not shown: "), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("no gauge named \"\\x1b[2J\\rGone\""), std::string::npos) << r.err;
    ExpectPrintable(r.err, "problems");
    const std::string scenario = Write("esc_click.json", "{\"duration\": 1, \"clicks\": [\n"
                                                          " {\"at\": 0, \"gauge\": \"\\u001b[5mX\", \"x\": 1, \"y\": 1}]}");
    const RunResult click = Panelhost(Render(Write("plain.json", Layout()), "--scenario " + scenario));
    EXPECT_EQ(click.exit_code, 1);
    EXPECT_NE(click.err.find(": gauge \"\\x1b[5mX\" is not on the panel"), std::string::npos) << click.err;
    ExpectPrintable(click.err, "click");
}

// Things passed over are each said in one warning line, and the rest is
// read as it is: a byte-order mark before a JSON file or a CSV, a key given
// twice (the last taken), numbers too small for a double.
TEST(DataFiles, WhatIsPassedOverIsSaidOnce) {
    const std::string bom = "\xEF\xBB\xBF";
    const std::string layout = Write("bom_layout.json", bom + "{\"size\": [100, 100],\n \"background\": \"#102030\",\n"
                                                              " \"size\": [200, 150],\n \"gauges\": [" + kAirspeed + "]}");
    const std::string csv = Write("bom.csv", bom + "time,airspeed,mach\r\n0,100,1e-320\r\n1,110,-1e-400\r\n");
    const RunResult r = Panelhost(Render(layout, "--recording " + csv + " --at 0.5"));
    ASSERT_EQ(r.exit_code, 0) << r.err;
    const std::string expected = "panelhost: warning: " + layout + ": starts with a UTF-8 byte-order mark; skipped\n" +
                                 "panelhost: warning: " + layout +
                                 ":3: size: given twice (first on line 1); the last is taken\n" +
                                 "panelhost: warning: " + csv + ": starts with a UTF-8 byte-order mark; skipped\n" +
                                 "panelhost: warning: " + layout +
                                 ":4: gauges[0]: gauge Airspeed lies partly off the 200x150 panel: 156x150 of its "
                                 "156x156 are seen\n";
    EXPECT_EQ(r.err, expected);
    panel::Bitmap b;
    std::string err;
    ASSERT_TRUE(panel::ReadPng(Dir() + "/out.png", &b, &err)) << err;
    EXPECT_EQ(b.width, 200);  // the last size
    EXPECT_EQ(b.height, 150);
}

// Files of a size the host must read in time proportional to it: a CSV of
// 200 000 columns, a scenario of a million keyframes. Each is read within a
// generous bound.
TEST(DataFiles, WideAndLongFilesAreReadInBoundedTime) {
    std::string header = "time";
    for (int i = 0; i < 200000; ++i) header += ",c" + std::to_string(i);
    std::string row = "0";
    for (int i = 0; i < 200000; ++i) row += ",1";
    const std::string csv = Write("wide.csv", header + "\n" + row + "\n" + "1" + row.substr(1) + "\n");
    const std::string mapping = Write("wide.json", R"({"columns": {"c199999": {"variable": "airspeed"}}})");
    const std::string layout = Write("wide_layout.json", Layout());
    const RunResult wide = Panelhost(Render(layout, "--recording " + csv + " --mapping " + mapping));
    EXPECT_EQ(wide.exit_code, 0) << wide.err;
    const RunResult unmapped = Panelhost(Render(layout, "--recording " + csv));
    EXPECT_EQ(unmapped.exit_code, 1);
    EXPECT_EQ(unmapped.err, "panelhost: " + csv + ":1: column \"c0\" names no variable (give a mapping file, or see panelhost vars)\n");

    std::string keys = "{\"duration\": 86400, \"variables\": {\"airspeed\": {\"keys\": [\n";
    for (int i = 0; i < 1000000; ++i) keys += (i ? ",[" : "[") + std::to_string(i * 0.0864) + "," + std::to_string(i % 300) + "]\n";
    keys += "]}}}";
    const std::string scenario = Write("long.json", keys);
    const RunResult longer = Panelhost(Render(layout, "--scenario " + scenario + " --at 1000"));
    EXPECT_EQ(longer.exit_code, 0) << longer.err;
}

// A layout may not make the host hold more pixels than kMaxGaugePixels for
// its gauges: a card drawn for a missing gauge costs only its part on the
// panel, none at all off it, and gauges past the limit are not shown, each
// named.
TEST(DataFiles, GaugesAndCardsHoldBoundedPixels) {
    std::string gauges = kAirspeed;
    for (int i = 0; i < 64; ++i)
        gauges += ",\n{\"module\": \"Missing.gau\", \"gauge\": \"Gone" + std::to_string(i) + "\", \"position\": [" +
                  std::to_string(i % 2 ? 8000 : -8000) + ", 10], \"size\": [8192, 8192]}";
    gauges += ",\n{\"module\": \"Kestrin.gau\", \"gauge\": \"feather1\", \"position\": [5000, 5000]}";
    const std::string layout = Write("many_frames.json", Layout(gauges));
    const RunResult r = Panelhost(Render(layout));
    ASSERT_EQ(r.exit_code, 0) << r.err.substr(0, 500);
    EXPECT_NE(r.err.find(":66: gauges[65]: gauge \"feather1\" lies wholly off the 200x200 panel"), std::string::npos)
        << r.err.substr(0, 500);
    // One line a gauge, and one that no source moves the panel.
    EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 66);

    // On a 4096 x 4096 panel three frames of its size are more than the
    // gauges may hold: two are drawn, the third is named.
    const std::string big = Write("big_frames.json", R"({"size": [4096, 4096], "gauges": [
        {"module": "Missing.gau", "gauge": "A", "position": [0, 0], "size": [4096, 4096]},
        {"module": "Missing.gau", "gauge": "B", "position": [0, 0], "size": [4096, 4096]},
        {"module": "Missing.gau", "gauge": "C", "position": [0, 0], "size": [4096, 4096]}]})");
    panel::Layout l;
    std::string err;
    ASSERT_TRUE(panel::LoadLayout(big, &l, &err)) << err;
    panel::PanelRun run;
    ASSERT_TRUE(run.Open(l, kModules, &err)) << err;
    ASSERT_EQ(run.gauges().size(), 3u);
    EXPECT_EQ(run.gauges()[1].scaled.width, 4096);
    EXPECT_TRUE(run.gauges()[2].scaled.pixels.empty());
    uint64_t held = 0;
    for (const panel::PanelGauge& g : run.gauges()) held += g.scaled.pixels.size() / 4;
    EXPECT_LE(held, panel::kMaxGaugePixels);
    const panel::Bitmap& image = run.Compose();  // the frames that are there drawn, the one not there skipped
    EXPECT_EQ(image.width, 4096);
}

}  // namespace
