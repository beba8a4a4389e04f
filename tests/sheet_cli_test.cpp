// End-to-end runs of `panelhost sheet` on the built modules: the contact
// sheet shows every gauge as the host draws it, and bad arguments are
// refused with one line.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "full_run.h"
#include "run_command.h"
#include "draw/png_reader.h"

namespace {

RunResult Panelhost(const std::string& args) {
    return RunCommand(std::string(PANELHOST) + " " + args, ::testing::TempDir() + "sheet_cli");
}

panel::Bitmap Read(const std::string& path) {
    panel::Bitmap b;
    std::string err;
    EXPECT_TRUE(panel::ReadPng(path, &b, &err)) << err;
    return b;
}

// Whether the gauge's drawn (opaque) pixels appear somewhere on the sheet,
// pixel for pixel; where, in `at`.
bool Contains(const panel::Bitmap& sheet, const panel::Bitmap& gauge, std::pair<int, int>* at = nullptr) {
    std::vector<std::pair<int, int>> opaque;
    for (int y = 0; y < gauge.height; ++y)
        for (int x = 0; x < gauge.width; ++x)
            if (gauge.at(x, y)[3] == 255) opaque.push_back({x, y});
    if (opaque.empty()) return false;
    for (int oy = 0; oy + gauge.height <= sheet.height; ++oy)
        for (int ox = 0; ox + gauge.width <= sheet.width; ++ox) {
            bool all = true;
            for (const auto& [x, y] : opaque)
                if (std::memcmp(sheet.at(ox + x, oy + y), gauge.at(x, y), 4) != 0) {
                    all = false;
                    break;
                }
            if (all) {
                if (at) *at = {ox, oy};
                return true;
            }
        }
    return false;
}

// Each module's sheet holds its gauges at the lowest and highest values of
// their needles' tables, as `render` draws them there.
TEST(PanelhostSheet, ShowsEachGaugeAsTheHostDrawsItAtItsTablesEnds) {
    const struct {
        const char* module;
        const char* gauge;
        const char* ops;  // the needles' variables at a table end
    } cases[] = {
        {BRENNOX_GAU, "Manifold Pressure 1&2", "--set 391=0 --set 430=0"},
        {BRENNOX_GAU, "Oil Temperature 3&4", "--set 217=16349 --set 252=16349"},
        {BRENNOX_GAU, "Radiator Coolant Temperature 3&4", "--set 495=581 --set 534=581"},
        {VELLARD_GAU, "Suction_Pressure_Gauge", "--set 353=0"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.gauge);
        const std::string sheet = ::testing::TempDir() + "sheet.png", shot = ::testing::TempDir() + "shot.png";
        ASSERT_EQ(Panelhost(std::string("sheet ") + c.module + " -o " + sheet).exit_code, 0);
        const RunResult r = Panelhost(std::string("render ") + c.module + " --gauge '" + c.gauge + "' " + c.ops +
                                      " --settle -o " + shot);
        ASSERT_EQ(r.exit_code, 0) << r.err;
        const panel::Bitmap s = Read(sheet), g = Read(shot);
        EXPECT_GT(s.width, g.width);
        // Outside the gauges the sheet is an opaque neutral grey.
        const uint8_t* corner = s.at(s.width - 1, s.height - 1);
        EXPECT_EQ(corner[3], 255);
        EXPECT_LE(std::abs(corner[0] - corner[1]), 8);
        EXPECT_LE(std::abs(corner[1] - corner[2]), 8);
        EXPECT_GT(corner[0], 40);
        EXPECT_LT(corner[0], 200);
        EXPECT_TRUE(Contains(s, g));
    }
}

// An overlay, the bomb sight (its background nearly all see-through),
// stands over a view of the ground, varied, not the sheet's grey; a dial
// shows the sheet's grey in its see-through corners.
TEST(PanelhostSheet, OverlaysStandOverAViewOfTheGround) {
    const std::string sheet = ::testing::TempDir() + "sheet.png", shot = ::testing::TempDir() + "shot.png";
    ASSERT_EQ(Panelhost(std::string("sheet ") + KESTRIN_GAU + " -o " + sheet).exit_code, 0);
    const panel::Bitmap s = Read(sheet);
    const uint8_t* grey = s.at(s.width - 1, s.height - 1);
    for (const auto& [gauge, overlay] : {std::pair{"Sight", true}, {"Airspeed", false}}) {
        SCOPED_TRACE(gauge);
        const RunResult r = Panelhost(std::string("render ") + KESTRIN_GAU + " --gauge " + gauge + " -o " + shot);
        ASSERT_EQ(r.exit_code, 0) << r.err;
        const panel::Bitmap g = Read(shot);
        std::pair<int, int> at;
        ASSERT_TRUE(Contains(s, g, &at));
        size_t clear = 0, on_grey = 0;
        std::set<uint32_t> colours;
        for (int y = 0; y < g.height; ++y)
            for (int x = 0; x < g.width; ++x) {
                if (g.at(x, y)[3] != 0) continue;
                const uint8_t* q = s.at(at.first + x, at.second + y);
                ++clear;
                on_grey += std::memcmp(q, grey, 3) == 0;
                colours.insert(uint32_t(q[0]) << 16 | uint32_t(q[1]) << 8 | q[2]);
            }
        ASSERT_GT(clear, 0u);
        if (overlay) {
            EXPECT_EQ(on_grey, 0u);
            EXPECT_GT(colours.size(), 4u);
        } else {
            EXPECT_EQ(on_grey, clear);
        }
    }
}

// Each module twice under PANEL_FULL_TESTS=1; by default the four-engine
// one, whose sheet holds the most needles a gauge.
TEST(PanelhostSheet, TheSameModuleGivesTheSameSheet) {
    const std::string a = ::testing::TempDir() + "sheet_a.png", b = ::testing::TempDir() + "sheet_b.png";
    std::vector<const char*> modules = {BRENNOX_GAU};
    if (FullTests()) modules.push_back(KESTRIN_GAU);
    for (const char* module : modules) {
        ASSERT_EQ(Panelhost(std::string("sheet ") + module + " -o " + a).exit_code, 0);
        ASSERT_EQ(Panelhost(std::string("sheet ") + module + " -o " + b).exit_code, 0);
        const panel::Bitmap x = Read(a), y = Read(b);
        EXPECT_EQ(x.width, y.width);
        EXPECT_EQ(x.pixels, y.pixels) << module;
    }
}

TEST(PanelhostSheet, RefusesBadArgumentsWithOneLine) {
    const std::string out = ::testing::TempDir() + "bad_sheet.png";
    const struct {
        std::string args;
        int exit_code;
        const char* names;  // what the message must name
    } cases[] = {
        {"sheet " + std::string(BRENNOX_GAU), 2, "-o FILE.png"},
        {"sheet " + std::string(BRENNOX_GAU) + " -o", 2, "'-o'"},
        {"sheet " + std::string(BRENNOX_GAU) + " -o sheet.bmp", 2, "sheet.bmp"},
        {"sheet " + std::string(BRENNOX_GAU) + " --gauge X -o " + out, 2, "--gauge"},
        {"sheet " + std::string(BRENNOX_GAU) + " " + VELLARD_GAU + " -o " + out, 2, "a second MODULE"},
        {"sheet -o " + out, 2, "MODULE"},
        {"sheet /nonexistent/None.gau -o " + out, 1, "None.gau"},
        {"sheet " + std::string(BRENNOX_GAU) + " -o /nonexistent/dir/x.png", 1, "/nonexistent/dir/x.png"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.args);
        const RunResult r = Panelhost(c.args);
        EXPECT_EQ(r.exit_code, c.exit_code);
        EXPECT_NE(r.err.find(c.names), std::string::npos) << r.err;
        EXPECT_EQ(r.err.find('\n'), r.err.size() - 1) << r.err;
    }
}

}  // namespace
