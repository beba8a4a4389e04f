// The clickable areas of a panel in panel pixels: each spot's box holds
// exactly the pixels whose clicks reach its area, at the gauge's own size and
// scaled; a touch beside a spot takes the nearest one within its radius.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "layout/layout.h"
#include "panel/panel.h"
#include "run/mouse_map.h"
#include "run/panel_run.h"
#include "source/dictionary.h"

#include "panel_files.h"

namespace {

using namespace panel_files;
using panel::MouseSpot;
using panel::Rect;

// The angle selector's two stepping areas, 40 x 40 at (151, 23) and
// (151, 84) of the gauge: up arrow over the upper, down arrow the lower.
TEST(MouseMap, SpotsHoldExactlyThePixelsWhoseClicksReachTheirArea) {
    const struct {
        const char* name;
        std::string size;  // as the layout gives it
        bool native;
    } cases[] = {
        {"own size", "", true},
        {"shrunk by an odd factor", R"(, "size": [137, 101])", false},
        {"grown", R"(, "size": [301, 255])", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = Write("mouse_map.json", Layout(R"({"module": "Kestrin.gau", "gauge": "Switchbb", "position": [13, 7])" + c.size + "}"));
        std::string err;
        panel::Layout layout;
        ASSERT_TRUE(panel::LoadLayout(path, &layout, &err)) << err;
        panel::PanelRun run;
        ASSERT_TRUE(run.Open(layout, kModules, &err)) << err;
        const std::vector<MouseSpot> spots = panel::MouseMap(run, panel::Dictionary::Builtin());
        ASSERT_EQ(spots.size(), 2u);
        EXPECT_EQ(spots[0].cursor, MOUSE_CURSOR_UPARROW);
        EXPECT_EQ(spots[1].cursor, MOUSE_CURSOR_DOWNARROW);
        EXPECT_EQ(spots[0].gauge_name, "Switchbb");
        if (c.native) {
            EXPECT_EQ(spots[0].box, (Rect{13 + 151, 7 + 23, 40, 40}));
            EXPECT_EQ(spots[1].box, (Rect{13 + 151, 7 + 84, 40, 40}));
        }
        // Every pixel of the panel: the spot holding it is the area its click
        // reaches through the run's own mapping.
        for (int y = 0; y < layout.height; ++y)
            for (int x = 0; x < layout.width; ++x) {
                const panel::PanelGauge* g = nullptr;
                int gx = 0, gy = 0, ax = 0, ay = 0;
                int area = 0;
                if (run.GaugeAt(x, y, &g, &gx, &gy)) {
                    const panel::MouseArea a = run.panel().AreaAt(*g->placed, gx, gy);
                    if (a.child) area = a.index;
                }
                const int spot = panel::SpotNear(spots, x + 0.5, y + 0.5, 0, &ax, &ay);
                ASSERT_EQ(spot < 0 ? 0 : spots[size_t(spot)].area, area) << "at (" << x << ", " << y << ")";
            }
    }
}

TEST(MouseMap, ATouchBesideASpotTakesTheNearestWithinTheRadius) {
    // Two 10 x 10 spots 6 pixels apart, and one lying over the first's corner.
    std::vector<MouseSpot> spots(3);
    spots[0].box = {0, 0, 10, 10};
    spots[1].box = {16, 0, 10, 10};
    spots[2].box = {8, 8, 4, 4};
    const struct {
        double x, y, radius;
        int spot, at_x, at_y;
    } cases[] = {
        {5.5, 5.5, 0, 0, 5, 5},      // inside: itself, the point kept
        {9.5, 9.5, 0, 2, 9, 9},      // inside two: the topmost
        {11.5, 5.5, 4, 0, 9, 5},     // 2 from the first, 4 from the second
        {13.5, 5.5, 4, 1, 16, 5},    // nearer the second
        {13.0, 2.5, 4, 1, 16, 2},    // halfway between two: the one drawn later
        {13.5, 5.5, 1, -1, 0, 0},    // none within 1
        {3.5, 14.5, 5, 0, 3, 9},     // exactly the radius below the first
        {30.5, 30.5, 8, -1, 0, 0},
    };
    for (const auto& c : cases) {
        int ax = 0, ay = 0;
        const int spot = panel::SpotNear(spots, c.x, c.y, c.radius, &ax, &ay);
        EXPECT_EQ(spot, c.spot) << "(" << c.x << ", " << c.y << ") within " << c.radius;
        if (spot >= 0 && c.spot >= 0) {
            EXPECT_EQ(ax, c.at_x) << "(" << c.x << ", " << c.y << ")";
            EXPECT_EQ(ay, c.at_y) << "(" << c.x << ", " << c.y << ")";
        }
    }
}

}  // namespace
