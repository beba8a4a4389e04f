// The limits of Kestrin.gau's readings, driven through the panel host
// library: the two clamps, which part on -0, and not-a-number, infinities
// and extremes in every variable the engine, brake, suction, fuel and
// feathering gauges read.
#include <limits>
#include <vector>

#include "kestrin_panel.h"

namespace {

constexpr double kNan = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();
constexpr double kMax = std::numeric_limits<double>::max();

// The gauges, and every token they read.
constexpr const char* kGauges[] = {"fuel1",    "fuel2",    "fuel3",  "oiltemp1", "oiltemp2", "oilpres1",
                                   "oilpres2", "Radtemp1", "Radtemp2", "boost1", "boost2",   "brake",
                                   "rpm2",     "rpm1",     "suction", "feather1", "feather2"};
constexpr uint32_t kTokens[] = {291, 292, 297, 298, 293, 294, 299, 300, 289, 290, 383, 384, 416, 455, 417,
                                456, 148, 183, 152, 187, 135, 154, 170, 189, 320, 321, 322, 353, 394, 433};

// The range each clamped reading must keep, by gauge; the temperatures,
// brakes and suction pass their readings unclamped.
struct Range {
    const char* gauge;
    double low, high;
};
constexpr Range kClamped[] = {
    {"fuel1", 0, 160},     {"fuel2", 0, 80}, {"fuel3", 0, 80}, {"oilpres1", 0, 150}, {"oilpres2", 0, 150},
    {"boost1", -6, 24},    {"boost2", -6, 24}, {"rpm1", 0, 5000}, {"rpm2", 0, 5000}, {"feather1", 0, 1},
    {"feather2", 0, 1},
};

class Limits : public KestrinPanel {
protected:
    void SetUp() override {
        KestrinPanel::SetUp();
        for (const char* name : kGauges) ASSERT_NE(Place(name), nullptr) << name;
    }

    // Every element of every gauge is in a state the host can draw, and
    // every clamped reading is within its range.
    void ExpectSound() {
        for (const auto& g : panel_.gauges()) {
            const std::string& name = g->entry->name;
            const Range* range = nullptr;
            for (const Range& r : kClamped)
                if (name == r.gauge) range = &r;
            for (size_t i = 1; i < g->elements.size(); ++i) {
                SCOPED_TRACE(name + " element " + std::to_string(i));
                const ELEMENT_HEADER* e = g->elements[i]->element;
                double reading = 0;
                if (e->element_type == ELEMENT_TYPE_NEEDLE) {
                    auto* n = reinterpret_cast<const ELEMENT_NEEDLE*>(e);
                    EXPECT_TRUE(std::isfinite(n->current_turn));
                    EXPECT_TRUE(n->direction >= 0 && n->direction < 360) << n->direction;
                    reading = n->reading;
                } else if (e->element_type == ELEMENT_TYPE_SLIDER) {
                    auto* s = reinterpret_cast<const ELEMENT_SLIDER*>(e);
                    EXPECT_TRUE(std::isfinite(s->y.offset));
                    reading = s->y.reading;
                } else if (e->element_type == ELEMENT_TYPE_ICON) {
                    auto* ic = reinterpret_cast<const ELEMENT_ICON*>(e);
                    EXPECT_LT(ic->image_index, ic->image_count);
                    reading = ic->reading;
                }
                if (range) {
                    EXPECT_TRUE(reading >= range->low && reading <= range->high) << reading;
                }
            }
        }
    }
};

TEST_F(Limits, NoValueInAnyVariableUnsettlesAGauge) {
    // Armed buttons, so that the feathering callbacks take their sending path.
    panel_.Click(Gauge("feather1"), 50, 50);
    panel_.Click(Gauge("feather2"), 50, 50);
    for (double v : {kNan, kInf, -kInf, kMax, -kMax, -0.0, 5e-324}) {
        SCOPED_TRACE(v);
        for (uint32_t t : kTokens) Set(t, v);
        for (int i = 0; i < 3; ++i) panel_.Update();
        ExpectSound();
    }
    EXPECT_TRUE(panel_.diagnostics().empty());
}

TEST_F(Limits, RoutinesOfTwoVariablesStayInRangeForEveryPair) {
    // Engine speed over its scale factor, and a tank's level times its
    // capacity: the pairs where infinities and zeros meet.
    const double values[] = {kNan, kInf, -kInf, 0.0, -0.0, 1.0, -1.0, kMax, 65535};
    for (double a : values)
        for (double b : values) {
            SCOPED_TRACE(std::to_string(a) + ", " + std::to_string(b));
            Set(135, a), Set(154, b);  // rpm1: speed, scale factor
            Set(170, b), Set(189, a);  // rpm2, the other way round
            Set(291, a), Set(292, b);  // fuel1: port level, capacity
            Set(297, b), Set(298, a);  // starboard the other way round
            Set(293, a), Set(294, b), Set(299, a), Set(300, b);
            Set(289, a), Set(290, b), Set(383, a), Set(384, b);
            panel_.Update();
            ExpectSound();
        }
}

// The dials' clamp lets -0 through unchanged; the rpm and fuel clamp turns
// it into +0.
TEST_F(Limits, TheTwoClampsPartOnNegativeZero) {
    ASSERT_NE(Place("Airspeed"), nullptr);
    Set(61, -0.0);
    Set(148, -0.0);                 // oil pressure: -0 x 55 / 16386 is -0
    Set(135, -0.0), Set(154, 65535);  // engine speed -0 over 1
    Set(291, -0.0), Set(292, 100);  // a tank at level -0
    panel_.Update();

    const double airspeed_reading = Element<ELEMENT_NEEDLE>(Gauge("Airspeed"), 1)->reading;
    const double oil_reading = Element<ELEMENT_SLIDER>(Gauge("oilpres1"), 1)->y.reading;
    const double rpm_reading = Element<ELEMENT_NEEDLE>(Gauge("rpm1"), 1)->reading;
    const double fuel_reading = Element<ELEMENT_NEEDLE>(Gauge("fuel1"), 2)->reading;
    for (double r : {airspeed_reading, oil_reading, rpm_reading, fuel_reading}) EXPECT_EQ(r, 0.0);
    EXPECT_TRUE(std::signbit(airspeed_reading));
    EXPECT_TRUE(std::signbit(oil_reading));
    EXPECT_FALSE(std::signbit(rpm_reading));
    EXPECT_FALSE(std::signbit(fuel_reading));
}

}  // namespace
