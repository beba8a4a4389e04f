// The airspeed gauge of the built Kestrin.gau, driven through the panel
// host library: clamping, the two-turn calibration, and the rate limit.
#include <gtest/gtest.h>

#include <limits>

#include "kestrin_panel.h"

namespace {

// The third number of each entry is the knots it marks (used as kTable[i].value below), rising
// from 0 to 400. The first two numbers are a point on the dial, as the last entry's (117, 88)
// shows. The first two entries share (79, 141), directly below the pivot, so 0 to 40 knots all
// point at 180 degrees.
constexpr CalEntry kTable[] = {
    {79, 141, 0},  {79, 141, 40},  {37, 126, 60},  {6, 73, 100},  {38, 19, 140},  {100, 12, 180},
    {143, 53, 200}, {133, 112, 240}, {81, 115, 260}, {42, 68, 300}, {98, 42, 340}, {117, 88, 400},
};
constexpr double kPivotX = 79, kPivotY = 77;

// airspeed_cb: above 400 gives 400; not at least 0 gives 0.
double Shown(double knots) { return knots > 400 ? 400 : knots >= 0 ? knots : 0; }
// The expected values are computed from the clamped speed, matching what the gauge shows rather
// than what was set.
double ExpectedTurn(double knots) { return ::ExpectedTurn(kPivotX, kPivotY, kTable, Shown(knots)); }
double ExpectedDirection(double knots) { return ::ExpectedDirection(kPivotX, kPivotY, kTable, Shown(knots)); }
double DirectionTo(double x, double y) { return ::DirectionTo(kPivotX, kPivotY, x, y); }

class Airspeed : public KestrinPanel {
protected:
    // The gauge must have exactly two elements, and element 1 is taken as the needle.
    void SetUp() override {
        KestrinPanel::SetUp();
        gauge_ = Place("Airspeed");
        ASSERT_NE(gauge_, nullptr);
        ASSERT_EQ(gauge_->elements.size(), 2u);
        needle_ = Element<ELEMENT_NEEDLE>(gauge_, 1);
    }
    panel::PlacedGauge* gauge_ = nullptr;
    ELEMENT_NEEDLE* needle_ = nullptr;
};

// NaN shows 0: both NaN > 400 and NaN >= 0 are false in Shown, so it falls through to 0. Each case
// is given up to 10000 frames to settle.
TEST_F(Airspeed, NeedleDirectionFollowsTheCalibrationRule) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const struct {
        double knots, shown;
    } cases[] = {{450, 400}, {400, 400}, {0, 0}, {-5, 0}, {nan, 0},
                 {20, 20},   {40, 40},   {60, 60}, {260, 260}, {399, 399}};
    for (const auto& c : cases) {
        panel_.variables().Set(61, c.knots);
        size_t frames = 0;
        ASSERT_TRUE(panel_.Settle(10000, &frames)) << c.knots;
        EXPECT_EQ(needle_->reading, c.shown) << c.knots;
        EXPECT_NEAR(needle_->direction, ExpectedDirection(c.knots), 1e-9) << c.knots;
        EXPECT_NEAR(needle_->current_turn, ExpectedTurn(c.knots), 1e-9) << c.knots;
    }
}

TEST_F(Airspeed, LandmarksOfTheDial) {
    panel_.variables().Set(61, 450);
    size_t frames = 0;
    ASSERT_TRUE(panel_.Settle(10000, &frames));
    EXPECT_NEAR(needle_->direction, DirectionTo(117, 88), 1e-9);  // the last entry's point
    // Above 400 is clamped to 400, whose turn of about 646.1 degrees is more than a full circle:
    // the two-turn calibration.
    EXPECT_NEAR(needle_->current_turn, 646.1, 0.05);

    for (double knots : {0.0, 20.0, 40.0}) {  // resting straight down
        panel_.variables().Set(61, knots);
        ASSERT_TRUE(panel_.Settle(10000, &frames));
        EXPECT_NEAR(needle_->direction, 180.0, 1e-9) << knots;
    }
    panel_.variables().Set(61, 260);  // 3 degrees short of a full turn
    ASSERT_TRUE(panel_.Settle(10000, &frames));
    EXPECT_NEAR(needle_->current_turn, 357.0, 0.05);
}

TEST_F(Airspeed, InstallWritesEachEntrysTurn) {
    const NONLINEARITY* table = needle_->nonlinearity;
    ASSERT_EQ(needle_->nonlinearity_count, 12u);
    // The needle's installed table must hold, entry by entry, the turn this test computes from
    // kTable.
    for (size_t i = 0; i < 12; ++i) EXPECT_NEAR(table[i].degrees, ExpectedTurn(kTable[i].value), 1e-9) << i;
    ASSERT_NE(needle_->header.images, nullptr);
    EXPECT_EQ(needle_->header.images[0].width, 86u);
    EXPECT_EQ(needle_->header.images[0].height, 15u);
}

TEST_F(Airspeed, NeedleTurnsAtMostSixDegreesPerUpdate) {
    panel_.variables().Set(61, 450);
    panel_.Update();  // the first update after install takes its target at once
    EXPECT_EQ(needle_->current_turn, needle_->target_turn);

    panel_.variables().Set(61, 0);
    panel_.Update();
    // One update moves at most 6 degrees from the full 400-knot turn.
    EXPECT_NEAR(needle_->current_turn, ExpectedTurn(400) - 6, 1e-9);
    // Starting at 1, this adds 106 updates to the one above, 107 in all: 642 degrees.
    for (int i = 1; i < 107; ++i) panel_.Update();
    EXPECT_NEAR(needle_->current_turn, ExpectedTurn(400) - 6 * 107, 1e-9);
    // About 4.1 degrees remain after 107 updates, less than the 6-degree limit, so the 108th
    // update lands exactly on 0.
    panel_.Update();  // 646.1 degrees take 108 updates
    EXPECT_EQ(needle_->current_turn, 0.0);
    EXPECT_NEAR(needle_->direction, 180.0, 1e-9);

    // Turning back up through the inner ring goes clockwise, not the short
    // way round.
    panel_.variables().Set(61, 400);
    panel_.Update();
    // From 0, the first update moves +6 degrees, so the needle winds up through the calibrated
    // turn.
    EXPECT_NEAR(needle_->current_turn, 6.0, 1e-9);
}

}  // namespace
