// The suction gauge of the built Vellard.gau on a panel: the version-610
// gauge installs, draws and removes itself through its own routines, its
// value routine clamps the suction to 0..4.2, and its needle is drawn along
// its axis point.
#include <limits>

#include "kestrin_panel.h"  // the direction helpers
#include "needle_pixels.h"

namespace {

constexpr CalEntry kSuction[] = {{71, 165, 0}, {34, 105, 2}, {63, 48, 4}, {137, 64, 10}};
constexpr int kPivotX = 103, kPivotY = 104;

class VellardPanel : public ::testing::Test {
protected:
    void SetUp() override {
        std::string err;
        module_ = panel_.LoadModule(VELLARD_GAU, &err);
        ASSERT_NE(module_, nullptr) << err;
        gauge_ = panel_.Place(module_, "Suction_Pressure_Gauge", &err);
        ASSERT_NE(gauge_, nullptr) << err;
        ASSERT_EQ(gauge_->elements.size(), 3u);
        needle_ = reinterpret_cast<ELEMENT_NEEDLE*>(gauge_->elements[2]->element);
    }
    bool Settle() {
        size_t frames = 0;
        return panel_.Settle(panel::kMaxSettleUpdates, &frames);
    }
    panel::Panel panel_;
    panel::Module* module_ = nullptr;
    panel::PlacedGauge* gauge_ = nullptr;
    ELEMENT_NEEDLE* needle_ = nullptr;
};

TEST_F(VellardPanel, InstallsItselfWithItsMouseList) {
    EXPECT_EQ(gauge_->canvas.width, 208);
    EXPECT_EQ(gauge_->canvas.height, 208);
    for (const panel::ElementState* s : gauge_->elements) EXPECT_EQ(s->element->installed, 1u);
    ASSERT_NE(gauge_->mouse, nullptr) << "registered by the install routine";
    EXPECT_EQ(gauge_->mouse[0].help_id, 41014u);
    // The parent area stands for the whole gauge and has no child.
    const panel::MouseArea a = panel_.AreaAt(*gauge_, 207, 0);
    EXPECT_EQ(a.index, 0);
    EXPECT_EQ(a.help_id, 41014u);
    EXPECT_FALSE(panel_.Click(gauge_, 104, 104).hit);

    ELEMENT_HEADER* background = gauge_->elements[0]->element;
    panel_.Remove(gauge_);
    EXPECT_EQ(background->installed, 0u);
    EXPECT_EQ(background->images, nullptr);
    EXPECT_EQ(needle_->header.installed, 0u);
    // Placed again, it installs and registers anew.
    std::string err;
    gauge_ = panel_.Place(module_, "Suction_Pressure_Gauge", &err);
    ASSERT_NE(gauge_, nullptr) << err;
    EXPECT_NE(gauge_->mouse, nullptr);
    panel_.Update();
    EXPECT_TRUE(panel_.diagnostics().empty()) << panel_.diagnostics().front().message;
}

TEST_F(VellardPanel, ReadsTheSuctionClampedToItsRange) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double to_4 = DirectionTo(kPivotX, kPivotY, 63, 48), to_10 = DirectionTo(kPivotX, kPivotY, 137, 64);
    // 4.2 lies a thirtieth of the way in value from 4 towards 10.
    const double at_4_2 = to_4 + std::fmod(to_10 - to_4 + 360, 360) / 30;
    const struct {
        double value, reading, direction;
    } cases[] = {
        {0, 0, DirectionTo(kPivotX, kPivotY, 71, 165)},
        {2, 2, DirectionTo(kPivotX, kPivotY, 34, 105)},
        {4, 4, to_4},
        {4.2, 4.2, at_4_2},
        {5, 4.2, at_4_2},
        {1e9, 4.2, at_4_2},
        {-1, 0, DirectionTo(kPivotX, kPivotY, 71, 165)},
        {nan, 0, DirectionTo(kPivotX, kPivotY, 71, 165)},
        {1, 1, ExpectedDirection(kPivotX, kPivotY, kSuction, 1)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.value);
        panel_.variables().Set(353, c.value);
        ASSERT_TRUE(Settle());
        EXPECT_EQ(needle_->reading, c.reading);
        EXPECT_NEAR(TurnBetween(c.direction, needle_->direction), 0, 1e-9) << needle_->direction;
    }
    // The points as seen from the pivot.
    for (const auto& [value, direction] : {std::pair{0.0, 207.7}, {2.0, 269.2}, {4.0, 324.5}}) {
        panel_.variables().Set(353, value);
        ASSERT_TRUE(Settle());
        EXPECT_NEAR(needle_->direction, direction, 0.05) << value;
    }
}

TEST_F(VellardPanel, NeedleIsDrawnAlongItsAxisPoint) {
    for (double value : {4.2, 0.0, 2.0}) {
        SCOPED_TRACE(value);
        panel_.variables().Set(353, value);
        ASSERT_TRUE(Settle());
        const panel::Bitmap& picture = *gauge_->elements[2]->bitmaps[0];
        const panel::Bitmap& face = *gauge_->elements[1]->bitmaps[0];
        ASSERT_EQ(picture.at(40, 10)[3], 255) << "the needle picture is drawn at its hub";
        // The picture points from its pivot (40, 10) towards its axis point.
        const double picture_direction = DirectionTo(40, 10, 112, 10);
        const TexelMatch m = MatchNeedle(gauge_->canvas, picture, {kPivotX, kPivotY, 40, 10, picture_direction,
                                                                   needle_->direction});
        EXPECT_GT(m.matched, 60);
        EXPECT_EQ(m.matched, UniformTexels(picture));
        EXPECT_EQ(m.missed, 0);
        // The tip lands one pivot-to-tip length along the needle's direction.
        const double a = needle_->direction * std::numbers::pi / 180;
        const int tip_x = int(std::floor(kPivotX + 0.5 + 72 * std::sin(a)));
        const int tip_y = int(std::floor(kPivotY + 0.5 - 72 * std::cos(a)));
        EXPECT_NE(std::memcmp(gauge_->canvas.at(tip_x, tip_y), face.at(tip_x, tip_y), 4), 0);
    }
}

}  // namespace
