// The twelve gauges of the built Brennox.gau on a panel: where each needle
// stands for its engine's raw value, the stops, the twin-scale dials' two
// sides, the ends of every table, and which needle shows on a shared pivot;
// the units the dictionary gives their tokens, against the tables.
#include <vector>

#include "brennox_tables.h"
#include "needle_pixels.h"
#include "source/dictionary.h"

namespace {

using namespace brennox_tables;

class BrennoxPanel : public ::testing::Test {
protected:
    void SetUp() override {
        std::string err;
        module_ = panel_.LoadModule(BRENNOX_GAU, &err);
        ASSERT_NE(module_, nullptr) << err;
        for (const Gauge& g : kGauges) {
            panel::PlacedGauge* placed = panel_.Place(module_, g.name, &err);
            ASSERT_NE(placed, nullptr) << err;
            ASSERT_EQ(placed->elements.size(), g.family->bezel ? 4u : 3u) << g.name;
        }
    }
    panel::PlacedGauge* Placed(const std::string& name) const {
        for (const auto& g : panel_.gauges())
            if (g->entry->name == name) return g.get();
        ADD_FAILURE() << name << " is not placed";
        return nullptr;
    }
    // Element 1 is the even-engine needle, element 2 the odd-engine one.
    ELEMENT_NEEDLE* Needle(const std::string& gauge, size_t element) const {
        return reinterpret_cast<ELEMENT_NEEDLE*>(Placed(gauge)->elements.at(element)->element);
    }
    bool Settle() {
        size_t frames = 0;
        return panel_.Settle(100000, &frames);
    }
    panel::Panel panel_;
    panel::Module* module_ = nullptr;
};

constexpr size_t kEven = 1, kOdd = 2;

TEST_F(BrennoxPanel, NeedlesPointAtTheirTablesPoints) {
    const struct {
        const char* gauge;
        size_t element;
        uint32_t token;
        double value;
        int pivot_x, pivot_y;
        int x, y;  // the point the needle should point at
    } cases[] = {
        // Manifold pressure: a stop from 0 to 683, another from 5120.
        {"Manifold Pressure 1&2", kOdd, 391, 0, 126, 126, 42, 151},
        {"Manifold Pressure 1&2", kOdd, 391, 341.5, 126, 126, 42, 151},
        {"Manifold Pressure 1&2", kOdd, 391, 683, 126, 126, 42, 151},
        {"Manifold Pressure 1&2", kOdd, 391, 2048, 126, 126, 120, 37},
        {"Manifold Pressure 1&2", kOdd, 391, 5120, 126, 126, 60, 183},
        {"Manifold Pressure 1&2", kOdd, 391, 5121, 126, 126, 60, 183},
        {"Manifold Pressure 1&2", kEven, 430, 5120, 126, 126, 60, 183},
        {"Manifold Pressure 3&4", kOdd, 469, 683, 126, 126, 42, 151},
        {"Manifold Pressure 3&4", kEven, 508, 5121, 126, 126, 60, 183},
        // Tachometer: no stops; its midpoint.
        {"Tachometer 1&2", kOdd, 390, 0, 126, 126, 100, 210},
        {"Tachometer 1&2", kOdd, 390, 2250, 126, 126, 122, 30},
        {"Tachometer 1&2", kEven, 429, 4500, 126, 126, 157, 206},
        {"Tachometer 3&4", kOdd, 468, 2250, 126, 126, 122, 30},
        {"Tachometer 3&4", kEven, 507, 0, 126, 126, 100, 210},
        // Oil pressure: a stop at the top.
        {"Oil Pressure 1&2", kOdd, 418, 0, 126, 126, 69, 193},
        {"Oil Pressure 1&2", kEven, 457, 32768, 126, 126, 187, 187},
        {"Oil Pressure 1&2", kEven, 457, 32769, 126, 126, 187, 187},
        {"Oil Pressure 3&4", kOdd, 496, 32769, 126, 126, 187, 187},
        {"Oil Pressure 3&4", kEven, 535, 16384, 126, 126, 122, 38},
        // Coolant: a stop at each end.
        {"Radiator Coolant Temperature 1&2", kOdd, 417, 581, 126, 126, 68, 191},
        {"Radiator Coolant Temperature 1&2", kOdd, 417, 582, 126, 126, 68, 191},
        {"Radiator Coolant Temperature 1&2", kEven, 456, 762, 126, 126, 187, 187},
        {"Radiator Coolant Temperature 1&2", kEven, 456, 763, 126, 126, 187, 187},
        {"Radiator Coolant Temperature 3&4", kOdd, 495, 581.5, 126, 126, 68, 191},
        {"Radiator Coolant Temperature 3&4", kEven, 534, 762.5, 126, 126, 187, 187},
        // One raw value on both sides of a twin-scale dial.
        {"Oil Temperature 1&2", kOdd, 147, 5851, 40, 126, 107, 123},
        {"Oil Temperature 1&2", kEven, 182, 5851, 211, 126, 147, 119},
        {"Oil Temperature 3&4", kOdd, 217, 5851, 40, 126, 107, 123},
        {"Oil Temperature 3&4", kEven, 252, 5851, 211, 126, 147, 119},
        {"Cyl Head Temperature 1&2", kOdd, 415, 852, 40, 126, 112, 128},
        {"Cyl Head Temperature 1&2", kEven, 454, 852, 211, 126, 149, 124},
        {"Cyl Head Temperature 3&4", kOdd, 493, 852, 40, 126, 112, 128},
        {"Cyl Head Temperature 3&4", kEven, 532, 852, 211, 126, 149, 124},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.gauge) + " token " + std::to_string(c.token) + " = " + std::to_string(c.value));
        panel_.variables().Set(c.token, c.value);
        ASSERT_TRUE(Settle());
        const ELEMENT_NEEDLE* n = Needle(c.gauge, c.element);
        EXPECT_EQ(n->source_var.id, c.token);
        EXPECT_EQ(n->reading, c.value) << "no value routine: the raw value is the reading";
        EXPECT_EQ(n->header.position.x, c.pivot_x);
        EXPECT_EQ(n->header.position.y, c.pivot_y);
        EXPECT_NEAR(TurnBetween(DirectionTo(c.pivot_x, c.pivot_y, c.x, c.y), n->direction), 0, 1e-9) << n->direction;
    }
}

TEST_F(BrennoxPanel, TablesRunBetweenTheirEndsTheWayTheirScalesTurn) {
    const struct {
        const char* gauge;
        size_t element;
        uint32_t token;
        double lowest, highest;
        double from, to;  // screen directions at the lowest and the highest reading
        double turn;      // as the reading rises: positive clockwise
    } cases[] = {
        {"Manifold Pressure 1&2", kOdd, 391, 0, 5121, 253.4, 229.2, 335.8},
        {"Tachometer 3&4", kEven, 507, 0, 4500, 197.2, 158.8, 321.6},
        {"Oil Pressure 1&2", kOdd, 418, 0, 32769, 220.4, 135.0, 274.6},
        {"Radiator Coolant Temperature 3&4", kOdd, 495, 581, 763, 221.7, 135.0, 273.3},
        {"Oil Temperature 1&2", kEven, 182, -5852, 16349, 217.8, 341.0, 123.2},
        {"Oil Temperature 3&4", kOdd, 217, -5852, 16349, 144.7, 24.2, -120.6},
        {"Cyl Head Temperature 3&4", kEven, 532, 491, 1123, 200.4, 325.4, 125.0},
        {"Cyl Head Temperature 1&2", kOdd, 415, 491, 1123, 152.1, 45.6, -106.5},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.gauge) + " token " + std::to_string(c.token));
        const ELEMENT_NEEDLE* n = Needle(c.gauge, c.element);
        panel_.variables().Set(c.token, c.lowest);
        ASSERT_TRUE(Settle());
        EXPECT_NEAR(n->direction, c.from, 0.05);
        const double at_lowest = n->current_turn;
        panel_.variables().Set(c.token, c.highest);
        ASSERT_TRUE(Settle());
        EXPECT_NEAR(n->direction, c.to, 0.05);
        EXPECT_NEAR(n->current_turn - at_lowest, c.turn, 0.05);
        // Beyond either end the needle stays there.
        panel_.variables().Set(c.token, c.highest + (c.highest - c.lowest));
        ASSERT_TRUE(Settle());
        EXPECT_NEAR(n->direction, c.to, 0.05);
    }
}

TEST_F(BrennoxPanel, NeedlesTurnAtMostSixDegreesPerUpdate) {
    ELEMENT_NEEDLE* n = Needle("Manifold Pressure 3&4", kEven);
    panel_.variables().Set(508, 0);
    ASSERT_TRUE(Settle());
    panel_.variables().Set(508, 5121);
    for (int frame = 1; frame <= 4; ++frame) {
        panel_.Frame();
        EXPECT_DOUBLE_EQ(n->current_turn, 6.0 * frame);
    }
    EXPECT_NEAR(n->target_turn, 335.8, 0.05);
}

TEST_F(BrennoxPanel, OnOneDialTheOddEngineNeedleCoversTheEvenOne) {
    for (const char* name : {"Manifold Pressure 1&2", "Oil Pressure 3&4"}) {
        SCOPED_TRACE(name);
        const panel::PlacedGauge* g = Placed(name);
        const ELEMENT_NEEDLE* even = Needle(name, kEven);
        const ELEMENT_NEEDLE* odd = Needle(name, kOdd);
        EXPECT_EQ(even->header.position.x, odd->header.position.x);
        EXPECT_EQ(even->header.position.y, odd->header.position.y);
        EXPECT_EQ(even->header.pivot_offset.x, odd->header.pivot_offset.x);
        EXPECT_EQ(even->header.pivot_offset.y, odd->header.pivot_offset.y);
        // Both engines read the same.
        panel_.variables().Set(even->source_var.id, 2048);
        panel_.variables().Set(odd->source_var.id, 2048);
        ASSERT_TRUE(Settle());
        ASSERT_EQ(even->direction, odd->direction);
        const panel::Bitmap& odd_picture = *g->elements[kOdd]->bitmaps[0];
        const panel::Bitmap& even_picture = *g->elements[kEven]->bitmaps[0];
        ASSERT_EQ(odd_picture.width, even_picture.width);
        ASSERT_EQ(odd_picture.height, even_picture.height);
        ASSERT_NE(odd_picture.pixels, even_picture.pixels)
            << "the numbered needles must tell apart";
        const NeedlePlacement at = {126, 126, 32, 6, 90, odd->direction};
        const TexelMatch m = MatchNeedle(g->canvas, odd_picture, at);
        // Every uniform texel of the odd needle shows: none of the even one's.
        EXPECT_GT(m.matched, 40);
        EXPECT_EQ(m.matched, UniformTexels(odd_picture));
        EXPECT_EQ(m.missed, 0);
    }
}

// ---- The tokens' units ----

// Each family's unit turns the values its face prints at its table's
// entries into those entries' raw values, to within the one raw step by
// which the whole-numbered tables round or cut them (100 degrees of oil is
// 11702.86, stored 11702); every engine of a family reads alike.
TEST(BrennoxUnits, TurnTheFacesValuesIntoTheTablesEntries) {
    const struct {
        const char* family;
        std::vector<uint32_t> tokens;  // engines 1 to 4
        const char* unit;
        std::vector<std::pair<double, double>> points;  // value in the unit, table entry
    } cases[] = {
        // The stops at 683 and 5120 are the face's 10 and 75 inches.
        {"manifold pressure", {391, 430, 469, 508}, "inhg", {{10, 683}, {30, 2048}, {60, 4096}, {75, 5120}}},
        {"tachometer", {390, 429, 468, 507}, "rpm", {{0, 0}, {2250, 2250}, {4500, 4500}}},
        // Five even steps over the face's 0 to 200 lb/sq in.
        {"oil pressure", {418, 457, 496, 535}, "psi", {{0, 0}, {50, 8192}, {100, 16384}, {150, 24576}, {200, 32768}}},
        {"oil temperature", {147, 182, 217, 252}, "celsius", {{-50, -5851}, {0, 0}, {50, 5851}, {100, 11702}}},
        {"oil temperature", {147, 182, 217, 252}, "fahrenheit", {{-58, -5851}, {32, 0}, {122, 5851}, {212, 11702}}},
        // Degrees Rankine: 491.67 is 0 degrees Celsius.
        {"cylinder-head temperature", {415, 454, 493, 532}, "celsius", {{0, 491.5}, {200, 852}, {350, 1122}}},
        {"cylinder-head temperature", {415, 454, 493, 532}, "rankine", {{491, 491}, {852, 852}, {1123, 1123}}},
        {"coolant temperature", {417, 456, 495, 534}, "celsius", {{50, 581.5}, {100, 672}, {150, 762}}},
        {"coolant temperature", {417, 456, 495, 534}, "rankine", {{581, 581}, {672, 672}, {763, 763}}},
    };
    const panel::Dictionary& d = panel::Dictionary::Builtin();
    for (const auto& c : cases) {
        for (uint32_t token : c.tokens) {
            SCOPED_TRACE(std::string(c.family) + ", token " + std::to_string(token) + ", " + c.unit);
            const panel::VariableEntry* v = d.ByToken(token);
            ASSERT_NE(v, nullptr);
            const panel::Unit* u = v->FindUnit(c.unit);
            ASSERT_NE(u, nullptr);
            for (const auto& [value, entry] : c.points)
                EXPECT_LT(std::abs(value * u->scale + u->offset - entry), 1.0) << value << " " << c.unit;
            // The same units, by name, scale and offset, as engine 1's.
            const panel::VariableEntry* first = d.ByToken(c.tokens[0]);
            ASSERT_EQ(v->units.size(), first->units.size());
            for (size_t i = 0; i < v->units.size(); ++i) {
                EXPECT_EQ(v->units[i].name, first->units[i].name);
                EXPECT_EQ(v->units[i].scale, first->units[i].scale);
                EXPECT_EQ(v->units[i].offset, first->units[i].offset);
            }
        }
    }
}

}  // namespace
