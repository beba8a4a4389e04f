// The engine instruments, brake and suction gauges of the built Kestrin.gau,
// driven through the panel host library: what their value routines give, and
// where their needles and marks then stand.
#include <vector>

#include "kestrin_panel.h"

namespace {

// The instruments' formulas, written out here step by step as given.
double Celsius(double rankine) { return ((rankine - 459.67) - 32) / 1.8; }
// Raw 16386 gives exactly 55, the figure the pressure routine is built around; raw 50000 gives
// about 167.8, which the routine clamps to 150 in the cases below.
double OilPressure(double raw) { return raw * 55 / 16386; }
// Raw 8192 is 8 × 0.8265 − 6.565 = 0.047; raw 40960 is 26.495, which the gauge clamps to 24.
double Boost(double raw) { return raw / 1024 * 0.8265 - 6.565; }
// Speed 65535 with scale 2000 gives 65535 / 32.7675 = 2000. Scale 0 makes the divisor infinite, so
// the result is 0, as the rpm1 case with token 154 at 0 expects.
double Rpm(double speed, double scale) { return speed / (65535 / scale); }
// Raw 32000 gives 12 and 16000 gives 6; 32767 overshoots to about 12.29 because nothing clamps it.
double BrakeSide(double raw) { return raw * 12 / 32000; }
// Raw 8000 gives 30, the outer scale's top reading.
double BrakeOuter(double raw) { return raw * 60 / 16000; }

// One variable write: a token and the value set on it before the next update.
struct Var {
    uint32_t token;
    double value;
};

// The reading an element shows: a needle's or icon's, a slider's y axis.
double ReadingOf(const panel::PlacedGauge* g, size_t i) {
    // `at` throws on an index past the gauge's elements, so a wrong index in a case fails loudly
    // instead of reading stray memory.
    const ELEMENT_HEADER* e = g->elements.at(i)->element;
    switch (e->element_type) {
        case ELEMENT_TYPE_NEEDLE: return reinterpret_cast<const ELEMENT_NEEDLE*>(e)->reading;
        case ELEMENT_TYPE_SLIDER: return reinterpret_cast<const ELEMENT_SLIDER*>(e)->y.reading;
        case ELEMENT_TYPE_ICON: return reinterpret_cast<const ELEMENT_ICON*>(e)->reading;
        // Any other element type gives NaN, which neither EXPECT_EQ nor EXPECT_NEAR accepts, so a
        // case pointing at the wrong kind of element fails.
        default: return std::nan("");
    }
}

class EngineGauges : public KestrinPanel {
protected:
    void SetUp() override {
        KestrinPanel::SetUp();
        // ASSERT inside SetUp ends the test before its body runs if any of the twelve gauges
        // cannot be placed.
        for (const char* name : {"oiltemp1", "oiltemp2", "oilpres1", "oilpres2", "Radtemp1", "Radtemp2", "boost1",
                                 "boost2", "brake", "rpm2", "rpm1", "suction"})
            ASSERT_NE(Place(name), nullptr) << name;
    }
};

TEST_F(EngineGauges, ValueRoutinesGiveTheInstrumentsReadings) {
    const struct {
        const char* gauge;
        std::vector<Var> set;
        // Several indices check gauges with more than one hand; rpm1 and rpm2 list both hands,
        // because each shows the same reading.
        std::vector<size_t> elements;  // in drawing order; all show the reading
        double want;
        // Zero means EXPECT_EQ, so the helper above must repeat the routine's arithmetic in the
        // same order to match bit for bit.
        double tolerance;  // 0: exactly
    } cases[] = {
        // Degrees Rankine to Celsius, unclamped.
        {"oiltemp1", {{416, 491.67}}, {1}, 0, 1e-9},
        {"oiltemp1", {{416, 671.67}}, {1}, 100, 1e-9},
        {"oiltemp1", {{416, 400}}, {1}, -50.93, 0.005},
        {"oiltemp1", {{416, 400}}, {1}, Celsius(400), 0},
        {"oiltemp2", {{455, 671.67}}, {1}, 100, 1e-9},
        {"Radtemp1", {{417, 527.67}}, {1}, 20, 1e-9},
        {"Radtemp1", {{417, 743.67}}, {1}, 140, 1e-9},
        {"Radtemp2", {{456, 3000}}, {1}, Celsius(3000), 0},
        // Oil pressure, read by the routine itself, 0 to 150.
        {"oilpres1", {{148, 16386}}, {1}, 55, 0},
        {"oilpres1", {{148, 8000}}, {1}, OilPressure(8000), 0},
        {"oilpres1", {{148, 0}}, {1}, 0, 0},
        {"oilpres1", {{148, -100}}, {1}, 0, 0},
        {"oilpres1", {{148, 50000}}, {1}, 150, 0},  // about 167.8
        {"oilpres2", {{183, 16386}}, {1}, 55, 0},
        {"oilpres2", {{183, 50000}}, {1}, 150, 0},
        // Boost, -6 to 24.
        {"boost1", {{152, 0}}, {1}, -6, 0},  // -6.565
        {"boost1", {{152, 8192}}, {1}, 0.047, 0.0005},
        {"boost1", {{152, 8192}}, {1}, Boost(8192), 0},
        {"boost1", {{152, 40960}}, {1}, 24, 0},  // 26.495
        {"boost2", {{187, 20000}}, {1}, Boost(20000), 0},
        {"boost2", {{187, 40960}}, {1}, 24, 0},
        // Engine speed over 65535 / scale, 0 to 5000, on both hands.
        {"rpm1", {{135, 65535}, {154, 2000}}, {1, 2}, 2000, 1e-9},
        {"rpm1", {{135, 1234}, {154, 60000}}, {1, 2}, Rpm(1234, 60000), 0},
        {"rpm1", {{135, 65535}, {154, 0}}, {1, 2}, 0, 0},
        {"rpm1", {{135, 6000}, {154, 65535}}, {1, 2}, 5000, 0},
        {"rpm1", {{135, 5000}, {154, 65535}}, {1, 2}, 5000, 0},
        {"rpm1", {{135, -5}, {154, 65535}}, {1, 2}, 0, 0},
        {"rpm2", {{170, 65535}, {189, 2000}}, {1, 2}, 2000, 1e-9},
        {"rpm2", {{170, 65535}, {189, 0}}, {1, 2}, 0, 0},
        // Brakes, unclamped: outer needle 1, port 2, starboard 3.
        {"brake", {{320, 0}}, {2}, 0, 0},
        {"brake", {{320, 16000}}, {2}, 6, 0},
        {"brake", {{320, 32000}}, {2}, 12, 0},
        {"brake", {{320, 32767}}, {2}, 12.29, 0.005},
        {"brake", {{321, 32767}}, {3}, BrakeSide(32767), 0},
        {"brake", {{322, 8000}}, {1}, 30, 0},
        {"brake", {{322, 20000}}, {1}, BrakeOuter(20000), 0},
        // Suction, as it comes.
        {"suction", {{353, 5}}, {1}, 5, 0},
        {"suction", {{353, -3}}, {1}, -3, 0},
        {"suction", {{353, 12.5}}, {1}, 12.5, 0},
    };
    // Variables are never cleared between cases, so each case sets every token its gauge reads.
    // One update is enough because readings, unlike needle turns, are not rate limited.
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.gauge) + " with " + std::to_string(c.set[0].token) + "=" +
                     std::to_string(c.set[0].value));
        for (const Var& v : c.set) Set(v.token, v.value);
        panel_.Update();
        for (size_t i : c.elements) {
            // Oiltemp1 at 400 gives (400 − 459.67 − 32) / 1.8 ≈ −50.93. That case is checked
            // twice: loosely against the round figure and exactly against Celsius(400).
            if (c.tolerance == 0)
                EXPECT_EQ(ReadingOf(Gauge(c.gauge), i), c.want) << "element " << i;
            else
                EXPECT_NEAR(ReadingOf(Gauge(c.gauge), i), c.want, c.tolerance) << "element " << i;
        }
    }
}

// Each entry pairs a screen point with the reading the starboard scale shows there. The brake rows
// below expect raw 0 (reading 0) toward (92, 130) and raw 32000 (reading 12) toward (104, 57); raw
// 16000 asks for reading 6, between them.
constexpr CalEntry kBrakeStbd[] = {{104, 57, 12}, {92, 130, 0}};

TEST_F(EngineGauges, NeedlesStandWhereTheirReadingsPoint) {
    const struct {
        const char* gauge;
        std::vector<Var> set;
        size_t element;
        double pivot_x, pivot_y;
        double toward;  // screen direction
        // Compared through TurnBetween, so values either side of a wrap-around still count as
        // close.
        double tolerance;
    } cases[] = {
        {"oiltemp1", {{416, 491.67}}, 1, 78, 78, DirectionTo(78, 78, 57, 128), 1e-6},    // 0
        {"oiltemp2", {{455, 671.67}}, 1, 78, 78, DirectionTo(78, 78, 98, 126), 1e-6},    // 100
        {"Radtemp1", {{417, 527.67}}, 1, 78, 78, DirectionTo(78, 78, 57, 128), 1e-6},    // 20
        {"Radtemp2", {{456, 743.67}}, 1, 78, 78, DirectionTo(78, 78, 98, 126), 1e-6},    // 140
        {"boost1", {{152, 0}}, 1, 75, 75, DirectionTo(75, 75, 74, 13), 1e-9},            // -6 holds at 0
        {"boost2", {{187, 40960}}, 1, 75, 75, DirectionTo(75, 75, 30, 114), 1e-9},       // 24
        // 2000 rpm: the thousands hand at digit 2, the hundreds hand at 0.
        {"rpm1", {{135, 65535}, {154, 2000}}, 1, 150, 150, 72, 0.5},
        {"rpm1", {{135, 65535}, {154, 2000}}, 1, 150, 150, DirectionTo(150, 150, 253, 117), 1e-6},
        {"rpm1", {{135, 65535}, {154, 2000}}, 2, 150, 150, 0, 1.5},
        {"rpm1", {{135, 65535}, {154, 2000}}, 2, 150, 150, ExpectedDirection(150, 150, kRpmHundreds, 2000), 1e-6},
        {"rpm2", {{170, 2500}, {189, 65535}}, 1, 150, 150, ExpectedDirection(150, 150, kRpmThousands, 2500), 1e-9},
        {"rpm2", {{170, 2500}, {189, 65535}}, 2, 150, 150, ExpectedDirection(150, 150, kRpmHundreds, 2500), 1e-9},
        // The outer scale reads 30 at the top; the side scales 0 at the foot.
        {"brake", {{322, 8000}}, 1, 76, 76, 0, 1e-9},
        {"brake", {{320, 0}}, 2, 68, 90, DirectionTo(68, 90, 59, 130), 1e-9},
        {"brake", {{320, 32000}}, 2, 68, 90, DirectionTo(68, 90, 46, 57), 1e-9},
        {"brake", {{321, 0}}, 3, 86, 90, DirectionTo(86, 90, 92, 130), 1e-9},
        {"brake", {{321, 32000}}, 3, 86, 90, DirectionTo(86, 90, 104, 57), 1e-9},
        {"brake", {{321, 16000}}, 3, 86, 90, ExpectedDirection(86, 90, kBrakeStbd, 6), 1e-9},
        {"suction", {{353, 0}}, 1, 75, 75, DirectionTo(75, 75, 46, 125), 1e-9},
        {"suction", {{353, 4}}, 1, 75, 75, DirectionTo(75, 75, 46, 25), 1e-9},
        // Straight up, to within the points' whole pixels: 4 and 10 lie
        // exactly opposite, 30 degrees a unit, but 4 is 0.11 short of -30.
        {"suction", {{353, 5}}, 1, 75, 75, 0, 0.15},
        {"suction", {{353, 5}}, 1, 75, 75, DirectionTo(75, 75, 46, 25) + 30, 1e-9},
        {"suction", {{353, 10}}, 1, 75, 75, DirectionTo(75, 75, 104, 125), 1e-9},
    };
    // Unlike the reading test, each case settles, since needles reach their place only over
    // several updates.
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.gauge) + " element " + std::to_string(c.element) + " with " +
                     std::to_string(c.set[0].token) + "=" + std::to_string(c.set[0].value));
        for (const Var& v : c.set) Set(v.token, v.value);
        ASSERT_TRUE(Settle());
        const auto* n = Element<ELEMENT_NEEDLE>(Gauge(c.gauge), c.element);
        // The pivot is checked exactly too, so a needle drawn about the wrong point fails even if
        // its angle is right.
        EXPECT_EQ(n->header.position.x, c.pivot_x);
        EXPECT_EQ(n->header.position.y, c.pivot_y);
        EXPECT_NEAR(TurnBetween(c.toward, n->direction), 0, c.tolerance) << n->direction;
    }
}

// First steps the raw value up and settles after each step; then it drops back to 0 and watches
// the turn one update at a time.
TEST_F(EngineGauges, StarboardBrakeTurnsAnticlockwiseOneDegreePerUpdate) {
    panel::PlacedGauge* brake = Gauge("brake");
    auto* stbd = Element<ELEMENT_NEEDLE>(brake, 3);
    Set(321, 0);
    ASSERT_TRUE(Settle());
    double previous = stbd->direction;
    for (double raw : {8000.0, 16000.0, 24000.0, 32000.0}) {
        Set(321, raw);
        ASSERT_TRUE(Settle());
        // A negative turn is anticlockwise here.
        EXPECT_LT(TurnBetween(previous, stbd->direction), 0) << raw;  // anticlockwise as the pressure rises
        previous = stbd->direction;
    }
    // Back down to 0: each update turns the needle by exactly 1 degree.
    Set(321, 0);
    // Taken before any update after the drop, so the i-th update should add exactly i degrees.
    const double start = stbd->current_turn;
    for (int i = 1; i <= 5; ++i) {
        panel_.Update();
        EXPECT_DOUBLE_EQ(stbd->current_turn, start + i);
    }
    // A target more than 5 degrees off means none of the five updates was a short final step.
    EXPECT_GT(stbd->target_turn, start + 5);  // 0 is the table's last entry
}

// Per the test name, one unit of pressure moves the mark a quarter pixel, negative upward: 55
// gives −13.75. Raw 50000 clamps to 150, giving −37.5; raw −1 clamps to 0, giving 0.
TEST_F(EngineGauges, OilPressureMarkRisesAQuarterPixelPerUnit) {
    panel::PlacedGauge* strip = Gauge("oilpres1");
    const auto* mark = Element<ELEMENT_SLIDER>(strip, 1);
    // The mark's anchor is (9, 52); only its offsets move.
    EXPECT_EQ(mark->header.position.x, 9);
    EXPECT_EQ(mark->header.position.y, 52);
    for (const auto& [raw, offset] : {std::pair{0.0, 0.0}, {16386.0, -13.75}, {50000.0, -37.5}, {-1.0, 0.0}}) {
        Set(148, raw);
        panel_.Update();
        // The mark moves only vertically, so x stays 0 whatever the pressure.
        EXPECT_EQ(mark->x.offset, 0) << raw;
        EXPECT_EQ(mark->y.offset, offset) << raw;
    }
}

}  // namespace
