// The host's side of overlays such as the bomb sight, through the panel
// library on the sound test module and on Kestrin.gau: a moving image shows
// only where its mask is not pure black, whatever its range, and a gauge
// that has left the panel takes no click and no second removal.
#include <gtest/gtest.h>

#include <cstring>
#include <limits>

#include "panel/panel.h"
#include "test_paths.h"

namespace {

// The test module's art (tests/CMakeLists.txt): the mark's mask is pure
// black over this box, its field colour elsewhere.
constexpr int kBandX = 24, kBandY = 8, kBandW = 8, kBandH = 22;
constexpr int kMarkSize = 6;  // the mark is 6 x 6

bool InBand(int x, int y) { return x >= kBandX && x < kBandX + kBandW && y >= kBandY && y < kBandY + kBandH; }

const uint8_t* Texel(const HOST_IMAGE& img, int x, int y) {
    return img.pixels + size_t(y) * img.stride + size_t(x) * 4;
}

class MovingImageMask : public ::testing::Test {
protected:
    void SetUp() override {
        std::string err;
        module_ = panel_.LoadModule(TestModule("none"), &err);
        ASSERT_NE(module_, nullptr) << err;
        g_ = panel_.Place(module_, "Parts", &err);
        ASSERT_NE(g_, nullptr) << err;
        face_ = g_->elements.at(0)->element;
        mark_ = reinterpret_cast<ELEMENT_MOVING_IMAGE*>(g_->elements.at(3)->element);
        panel_.variables().Set(61, 0);  // slider at its position (2, 20)
        panel_.variables().Set(64, 0);  // icon image 0 at (30, 2)
    }

    void ShowMarkAt(double x, double y) {
        panel_.variables().Set(65, x);
        panel_.variables().Set(79, y);
        panel_.Update();
    }

    // Whether canvas pixel (x, y) holds exactly these bytes.
    bool Shows(int x, int y, const uint8_t* want) const { return std::memcmp(g_->canvas.at(x, y), want, 4) == 0; }

    panel::Panel panel_;
    panel::Module* module_ = nullptr;
    panel::PlacedGauge* g_ = nullptr;
    ELEMENT_HEADER* face_ = nullptr;
    ELEMENT_MOVING_IMAGE* mark_ = nullptr;
};

TEST_F(MovingImageMask, TheMarkShowsOnlyWhereItsMaskIsNotPureBlack) {
    const HOST_IMAGE& face = face_->images[0];
    const HOST_IMAGE& slider = g_->elements.at(1)->element->images[0];
    const HOST_IMAGE& icon = g_->elements.at(2)->element->images[0];
    const HOST_IMAGE& mark = mark_->header.images[0];
    const HOST_IMAGE& mask = mark_->header.images[1];
    ASSERT_EQ(mask.resource_id, 106u);
    ASSERT_EQ(mask.width, 40u);
    ASSERT_EQ(mask.height, 30u);
    // The art the checks rely on: the mask see-through exactly over its
    // band, and its colour and the mark's unlike the face's, so that a
    // drawn mask or a hidden mark would show.
    for (int y = 0; y < 30; ++y)
        for (int x = 0; x < 40; ++x) ASSERT_EQ(Texel(mask, x, y)[3] == 0, InBand(x, y)) << x << ", " << y;
    ASSERT_NE(std::memcmp(Texel(mask, 2, 2), Texel(face, 2, 2), 4), 0);
    ASSERT_NE(std::memcmp(Texel(mark, 2, 2), Texel(face, 2, 2), 4), 0);

    const struct {
        double x, y;
        int shown;  // mark pixels expected on the gauge
        const char* where;
    } cases[] = {
        {12, 12, 36, "clear of the band: drawn whole"},
        {24, 10, 36 - 3 * 5, "across the band's left and top edges"},
        {28, 20, 0, "inside the band: hidden whole"},
        {34, 25, 36 - 6, "across the band's right edge"},
        {35, 5, 36, "over the icon, right of the band"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.where);
        ShowMarkAt(c.x, c.y);
        ASSERT_EQ(mark_->x.position, c.x);
        ASSERT_EQ(mark_->y.position, c.y);
        // Every pixel of the gauge, from the top layer down: the mark where
        // its mask lets it show, the icon at (30, 2), the slider at (2, 20),
        // else the face (see-through in its window). The mask is never drawn.
        const int left = int(c.x) - kMarkSize / 2, top = int(c.y) - kMarkSize / 2;
        auto in = [](int x, int y, int bx, int by, int bw, int bh) {
            return x >= bx && x < bx + bw && y >= by && y < by + bh;
        };
        int shown = 0;
        for (int y = 0; y < 30; ++y)
            for (int x = 0; x < 40; ++x) {
                const uint8_t* want = Texel(face, x, y);
                if (in(x, y, left, top, kMarkSize, kMarkSize) && !InBand(x, y)) {
                    want = Texel(mark, x - left, y - top);
                    ++shown;
                } else if (in(x, y, 30, 2, 8, 8)) {
                    want = Texel(icon, x - 30, y - 2);
                } else if (in(x, y, 2, 20, 4, 2)) {
                    want = Texel(slider, x - 2, y - 20);
                }
                EXPECT_TRUE(Shows(x, y, want)) << "pixel " << x << ", " << y;
            }
        EXPECT_EQ(shown, c.shown);
    }
}

TEST_F(MovingImageMask, AnUnboundedRangeParksTheMarkOffTheGauge) {
    // Inside the band the mark is hidden whole: the gauge without it.
    ShowMarkAt(28, 20);
    const std::vector<uint8_t> without = g_->canvas.pixels;
    // The records are the module's static data; this placement's range is
    // widened to the whole line and put back afterwards.
    const double kInf = std::numeric_limits<double>::infinity();
    const MOVING_AXIS saved_x = mark_->x, saved_y = mark_->y;
    mark_->x.min = mark_->y.min = -kInf;
    mark_->x.max = mark_->y.max = kInf;
    for (const auto& [x, y] : {std::pair{kInf, 12.0}, {-kInf, 12.0}, {12.0, 1e300}, {-1e300, -kInf}, {3e9, -3e9}}) {
        ShowMarkAt(x, y);
        EXPECT_EQ(mark_->x.position, x);
        EXPECT_TRUE(g_->canvas.pixels == without) << "the mark at " << x << ", " << y << " was drawn on the gauge";
    }
    mark_->x = saved_x;
    mark_->y = saved_y;
}

// ---- Gauges that have left the panel ----

TEST(GaugeOffThePanel, TakesNoClickAndNoSecondRemovalAndSaysSo) {
    panel::Panel p;
    std::string err;
    panel::Module* m = p.LoadModule(KESTRIN_GAU, &err);
    ASSERT_NE(m, nullptr) << err;
    panel::PlacedGauge* selector = p.Place(m, "Switchbb", &err);
    ASSERT_NE(selector, nullptr) << err;
    EXPECT_TRUE(p.OnPanel(selector));
    p.Remove(selector);
    EXPECT_FALSE(p.OnPanel(selector));
    EXPECT_TRUE(p.diagnostics().empty());

    // The lower area of the selector: on the panel, a step to 30.
    const panel::ClickResult r = p.Click(selector, 171, 104);
    EXPECT_FALSE(r.hit);
    EXPECT_EQ(r.area.index, -1);
    p.Remove(selector);
    p.Click(nullptr, 0, 0);
    EXPECT_TRUE(p.key_events().empty());
    ASSERT_EQ(p.diagnostics().size(), 3u);
    EXPECT_EQ(p.diagnostics()[0].message, "click at (171, 104) on a gauge that is not on the panel; ignored");
    EXPECT_EQ(p.diagnostics()[1].message, "remove: the gauge is not on the panel; ignored");
    EXPECT_EQ(p.diagnostics()[2].message, "click at (0, 0) on a gauge that is not on the panel; ignored");

    // Placed again, the selector still stands at 20: the click above never
    // reached the module.
    selector = p.Place(m, "Switchbb", &err);
    ASSERT_NE(selector, nullptr) << err;
    EXPECT_TRUE(p.Click(selector, 171, 104).hit);
    ASSERT_EQ(p.key_events().size(), 3u);
    EXPECT_EQ(p.key_events()[1].id, 66186u);  // the event of 30
}

}  // namespace
