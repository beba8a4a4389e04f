// What the tests of Kestrin.gau's gauges share: a panel with the built module
// loaded, typed access to a placed gauge's elements, and the calibration rule
// worked out here on its own, for expected needle directions.
#pragma once

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <span>
#include <string>

#include "panel/panel.h"

struct CalEntry {
    double x, y, value;
};

// Screen direction from the pivot (px, py) towards (x, y): degrees clockwise
// from straight up, y growing downwards, 0 to 360.
inline double DirectionTo(double px, double py, double x, double y) {
    const double d = std::atan2(x - px, py - y) * 180 / std::numbers::pi;
    return d < 0 ? d + 360 : d;
}

// The needle's turn from its first entry's direction at a reading: each
// entry's direction lies clockwise of the previous one's by at least 0 and
// less than a full turn; between two entries the turn is linear in the
// reading; beyond the table's ends it holds at the end. Tables stored from
// their highest value down work the same way.
inline double ExpectedTurn(double px, double py, std::span<const CalEntry> table, double reading) {
    double turn = 0, prev = DirectionTo(px, py, table[0].x, table[0].y);
    const bool falling = table.back().value < table.front().value;
    auto before = [falling](double a, double b) { return falling ? a > b : a < b; };
    if (!before(table[0].value, reading)) return 0;
    for (size_t i = 1; i < table.size(); ++i) {
        const double dir = DirectionTo(px, py, table[i].x, table[i].y);
        const double step = std::fmod(dir - prev + 360, 360);
        if (!before(table[i].value, reading))
            return turn + step * (reading - table[i - 1].value) / (table[i].value - table[i - 1].value);
        turn += step;
        prev = dir;
    }
    return turn;
}

inline double ExpectedDirection(double px, double py, std::span<const CalEntry> table, double reading) {
    return std::fmod(DirectionTo(px, py, table[0].x, table[0].y) + ExpectedTurn(px, py, table, reading), 360);
}

// The signed turn from one screen direction to another, -180 to 180:
// positive clockwise.
inline double TurnBetween(double from, double to) {
    double d = std::fmod(to - from, 360);
    if (d > 180) d -= 360;
    if (d <= -180) d += 360;
    return d;
}

// The tachometers' tables: the thousands hand half a turn for 5000 rpm, the
// hundreds hand a turn for every 1000 rpm.
inline constexpr CalEntry kRpmThousands[] = {
    {150, 36, 0},     {184, 46, 500},   {212, 66, 1000},  {237, 88, 1500},  {253, 117, 2000}, {257, 150, 2500},
    {253, 186, 3000}, {235, 214, 3500}, {210, 237, 4000}, {182, 254, 4500}, {150, 249, 5000},
};
inline constexpr CalEntry kRpmHundreds[] = {
    {150, 36, 0},     {88, 62, 900},    {211, 238, 1400}, {88, 62, 1900},  {211, 238, 2400},
    {88, 62, 2900},   {211, 238, 3400}, {88, 62, 3900},   {211, 239, 4400},
};

class KestrinPanel : public ::testing::Test {
protected:
    void SetUp() override {
        std::string err;
        module_ = panel_.LoadModule(KESTRIN_GAU, &err);
        ASSERT_NE(module_, nullptr) << err;
    }

    panel::PlacedGauge* Place(const std::string& name) {
        std::string err;
        panel::PlacedGauge* g = panel_.Place(module_, name, &err);
        EXPECT_NE(g, nullptr) << err;
        return g;
    }
    // A placed gauge by name.
    panel::PlacedGauge* Gauge(const std::string& name) const {
        for (const auto& g : panel_.gauges())
            if (g->entry->name == name) return g.get();
        ADD_FAILURE() << name << " is not placed";
        return nullptr;
    }
    // The gauge's element i in drawing order (0: the background).
    template <class T>
    static T* Element(const panel::PlacedGauge* g, size_t i) {
        return reinterpret_cast<T*>(g->elements.at(i)->element);
    }
    void Set(uint32_t token, double value) { panel_.variables().Set(token, value); }
    bool Settle() {
        size_t frames = 0;
        return panel_.Settle(100000, &frames);
    }
    std::vector<uint32_t> KeyEventIds() const {
        std::vector<uint32_t> ids;
        for (const panel::KeyEvent& k : panel_.key_events()) {
            EXPECT_EQ(k.value, 0u);
            ids.push_back(k.id);
        }
        return ids;
    }

    panel::Panel panel_;
    panel::Module* module_ = nullptr;
};
