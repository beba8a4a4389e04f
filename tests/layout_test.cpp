// Layout files and whole panels placed from them: broken files named by
// file, line and field; background pictures; gauges scaled to their place
// with clicks mapped back; missing gauges drawn as cards while the rest
// runs; the shipped layouts hold every gauge and fly their flights.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <set>
#include <string>

#include "draw/raster.h"
#include "layout/layout.h"
#include "run/panel_run.h"
#include "report/report.h"
#include "source/dictionary.h"
#include "source/scenario.h"

#include "panel_files.h"

namespace {

using namespace panel_files;
using panel::Dictionary;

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

// A gauge or module that cannot be had is drawn as a card with its name and
// the reason, reported once; the rest of the panel runs.
TEST(Panel, MissingGaugesAreDrawnAsCardsAndTheRestRuns) {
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
