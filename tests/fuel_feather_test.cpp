// The fuel contents gauges and the feathering buttons of the built
// Kestrin.gau, driven through the panel host library: what their gauge
// callbacks read and in which order, what they store, what the needles and
// lamps show, and which key events the buttons send.
#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "kestrin_panel.h"

namespace {

constexpr double kFull = 8388606;  // a full tank's level

// The tokens each fuel gauge reads: port level and capacity, starboard level
// and capacity.
struct FuelTokens {
    const char* gauge;
    uint32_t port_level, port_capacity, stbd_level, stbd_capacity;
    double limit;
};
constexpr FuelTokens kFuel[] = {
    {"fuel1", 291, 292, 297, 298, 160},
    {"fuel2", 293, 294, 299, 300, 80},
    {"fuel3", 289, 290, 383, 384, 80},
};

// A dial's reading of a tank's contents: 0.83 of them, 0 up to the limit.
double DialReading(double contents, double limit) {
    const double r = contents * 0.83;
    return r >= limit ? limit : r > 0 ? r : 0;
}

class Fuel : public KestrinPanel {
protected:
    void SetUp() override {
        KestrinPanel::SetUp();
        for (const FuelTokens& f : kFuel) ASSERT_NE(gauges_.emplace_back(Place(f.gauge)), nullptr);
    }
    // Drawing order: background, starboard needle, port needle.
    const ELEMENT_NEEDLE* Stbd(size_t gauge) const { return Element<ELEMENT_NEEDLE>(gauges_[gauge], 1); }
    const ELEMENT_NEEDLE* Port(size_t gauge) const { return Element<ELEMENT_NEEDLE>(gauges_[gauge], 2); }
    std::vector<panel::PlacedGauge*> gauges_;
};

TEST_F(Fuel, NeedlesShowPartOfTheContentsUpToTheDialsLimit) {
    const struct {
        double level, capacity;
        double contents;  // what the callback stores
    } cases[] = {
        {kFull, 150, 150},                // reads 124.5 on "fuel1", 80 on the others
        {kFull / 2, 150, 75},             // exactly half
        {8388608, 100, 100 * (8388608 / kFull)},  // a shade over full
        {kFull, 192.78, 192.78},          // the end of a "fuel1" dial
        {kFull, 192.77, 192.77},          // just short of it
        {kFull, 96.39, 96.39},            // the end of the other dials
        {0, 150, 0},
        {kFull, 0, 0},
        {-kFull, 150, -150},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.level) + " of " + std::to_string(c.capacity));
        for (size_t g = 0; g < 3; ++g) {
            // The starboard tank at half the port tank's level.
            Set(kFuel[g].port_level, c.level);
            Set(kFuel[g].port_capacity, c.capacity);
            Set(kFuel[g].stbd_level, c.level / 2);
            Set(kFuel[g].stbd_capacity, c.capacity);
        }
        panel_.Update();
        for (size_t g = 0; g < 3; ++g) {
            SCOPED_TRACE(kFuel[g].gauge);
            EXPECT_EQ(Port(g)->reading, DialReading(c.contents, kFuel[g].limit));
            EXPECT_EQ(Stbd(g)->reading, DialReading(c.capacity * (c.level / 2 / kFull), kFuel[g].limit));
        }
    }
    // The Part's figures for the first case.
    for (size_t g = 0; g < 3; ++g) {
        Set(kFuel[g].port_level, kFull);
        Set(kFuel[g].port_capacity, 150);
    }
    panel_.Update();
    EXPECT_EQ(Port(0)->reading, 124.5);
    EXPECT_EQ(Port(1)->reading, 80);
    EXPECT_EQ(Port(2)->reading, 80);
}

TEST_F(Fuel, CallbackRefreshesEachVariableRightBeforeReadingIt) {
    panel_.TraceVariables(true);
    panel_.Update();
    std::vector<std::pair<uint32_t, panel::VariableRead::By>> reads;
    for (const panel::VariableRead& r : panel_.variable_reads()) {
        EXPECT_EQ(r.update, 1u);
        reads.emplace_back(r.token, r.by);
    }
    std::vector<std::pair<uint32_t, panel::VariableRead::By>> want;
    for (const FuelTokens& f : kFuel) {
        // The callback, in its order; then the host refreshes each needle's
        // own source variable (its tank's level) as it updates it, in
        // drawing order, although the routines do not use them.
        for (uint32_t t : {f.port_level, f.port_capacity, f.stbd_level, f.stbd_capacity})
            want.emplace_back(t, panel::VariableRead::kLookupVar);
        want.emplace_back(f.stbd_level, panel::VariableRead::kSourceRefresh);
        want.emplace_back(f.port_level, panel::VariableRead::kSourceRefresh);
    }
    EXPECT_EQ(reads, want);
}

TEST_F(Fuel, OnlyThePreUpdateServiceStoresContents) {
    panel_.TraceVariables(true);
    for (int32_t service : {0, 1, 5, 7, 12, 13, -1, 1000}) panel_.ServiceRound(service);
    EXPECT_TRUE(panel_.variable_reads().empty()) << "a callback read its variables on another service";
    panel_.ServiceRound(6);
    EXPECT_EQ(panel_.variable_reads().size(), 12u);
}

TEST_F(Fuel, BeforeTheFirstPreUpdateTheNeedlesRestAtZero) {
    // Contents are 0 at load: the needles' routines, asked before any
    // pre-update, give 0 whatever the tanks hold; they read the stored
    // contents, not the variables.
    for (const FuelTokens& f : kFuel) {
        Set(f.port_level, kFull);
        Set(f.port_capacity, 100);
        Set(f.stbd_level, kFull);
        Set(f.stbd_capacity, 100);
    }
    for (size_t g = 0; g < 3; ++g) {
        SCOPED_TRACE(kFuel[g].gauge);
        for (const ELEMENT_NEEDLE* n : {Port(g), Stbd(g)}) {
            ASSERT_NE(n->callback.of_element, nullptr);
            EXPECT_EQ(n->callback.of_element(const_cast<ELEMENT_HEADER*>(&n->header)), 0);
        }
    }
    // A frame stores them before the needles update, so the first frame
    // already shows the tanks.
    panel_.Update();
    for (size_t g = 0; g < 3; ++g) {
        EXPECT_EQ(Port(g)->reading, DialReading(100, kFuel[g].limit));
        EXPECT_EQ(Stbd(g)->reading, DialReading(100, kFuel[g].limit));
    }
}

// The gauges as published: bitmaps, the background at (9, 0), the pivots,
// the needles' tokens, turn limits and five-point tables (the two needles
// of a gauge share the readings, "fuel2" and "fuel3" both tables), the
// failure lists and the help id.
TEST_F(Fuel, TablesPivotsAndTokensAsPublished) {
    struct Point {
        int x, y;
    };
    constexpr Point kPortPoints[] = {{43, 142}, {17, 116}, {32, 91}, {76, 116}, {73, 142}};
    constexpr Point kStbdPoints[] = {{106, 142}, {81, 116}, {94, 91}, {139, 116}, {136, 142}};
    const struct {
        uint32_t background, port_needle, stbd_needle;
        std::vector<double> readings;
    } gauges[] = {
        {5120, 5456, 5376, {0, 20, 60, 100, 160}},
        {5472, 5504, 5488, {0, 10, 20, 60, 80}},
        {5632, 5664, 5648, {0, 10, 20, 60, 80}},
    };
    using Fails = std::vector<std::pair<uint32_t, uint32_t>>;
    const auto failures = [](const ELEMENT_HEADER& e) {
        Fails out;
        for (const FAILURE_RECORD* f = e.failure_systems; f && f->key; ++f) out.emplace_back(f->key, f->action);
        return out;
    };
    for (size_t g = 0; g < 3; ++g) {
        SCOPED_TRACE(kFuel[g].gauge);
        const panel::PlacedGauge* placed = gauges_[g];
        ASSERT_EQ(placed->elements.size(), 3u);
        const ELEMENT_HEADER& bg = *placed->elements[0]->element;
        EXPECT_EQ(bg.element_type, uint32_t(ELEMENT_TYPE_STATIC_IMAGE));
        EXPECT_EQ(bg.resource_id, gauges[g].background);
        EXPECT_EQ(bg.position.x, 9);
        EXPECT_EQ(bg.position.y, 0);
        EXPECT_EQ(bg.image_flags, 0x1u);
        EXPECT_EQ(failures(bg), (Fails{{20, 2}, {10, 1}}));
        const struct {
            const ELEMENT_NEEDLE* n;
            uint32_t bitmap, level;
            int pivot_x;
            const Point* points;
        } needles[] = {{Stbd(g), gauges[g].stbd_needle, kFuel[g].stbd_level, 121, kStbdPoints},
                       {Port(g), gauges[g].port_needle, kFuel[g].port_level, 58, kPortPoints}};
        for (const auto& w : needles) {
            SCOPED_TRACE(w.bitmap);
            EXPECT_EQ(w.n->header.element_type, uint32_t(ELEMENT_TYPE_NEEDLE));
            EXPECT_EQ(w.n->header.resource_id, w.bitmap);
            EXPECT_EQ(w.n->header.position.x, w.pivot_x);
            EXPECT_EQ(w.n->header.position.y, 116);
            EXPECT_EQ(w.n->header.pivot_offset.x, 2);
            EXPECT_EQ(w.n->header.pivot_offset.y, 2);
            EXPECT_EQ(w.n->header.image_flags, 0x3u);
            EXPECT_EQ(failures(w.n->header), (Fails{{20, 2}, {10, 1}}));
            EXPECT_EQ(w.n->source_var.id, w.level);
            EXPECT_EQ(w.n->max_degrees_per_tick, 36u);
            ASSERT_EQ(w.n->nonlinearity_count, 5u);
            for (size_t k = 0; k < 5; ++k) {
                EXPECT_EQ(w.n->nonlinearity[k].point.x, w.points[k].x) << k;
                EXPECT_EQ(w.n->nonlinearity[k].point.y, w.points[k].y) << k;
                EXPECT_EQ(w.n->nonlinearity[k].value, gauges[g].readings[k]) << k;
            }
        }
        EXPECT_EQ(placed->header->mouse_rect[0].help_id, 43814u);
        EXPECT_NE(placed->header->gauge_callback, nullptr);
    }
}

// After an update with the tanks' contents set, each needle stands where
// the Part's table puts that reading: towards the entry's point; the
// middle of a step lies halfway round it.
TEST_F(Fuel, NeedlesStandWhereTheTablesPutTheContents) {
    const struct {
        double x, y;
    } port[] = {{43, 142}, {17, 116}, {32, 91}, {76, 116}, {73, 142}},
      stbd[] = {{106, 142}, {81, 116}, {94, 91}, {139, 116}, {136, 142}};
    const std::vector<double> readings[] = {{0, 20, 60, 100, 160}, {0, 10, 20, 60, 80}, {0, 10, 20, 60, 80}};
    for (size_t k = 0; k < 5; ++k) {
        for (size_t g = 0; g < 3; ++g) {
            // Full tanks of 1/0.83 of the reading; starboard at the next
            // entry's reading (the last one at the first's).
            Set(kFuel[g].port_level, kFull);
            Set(kFuel[g].port_capacity, readings[g][k] / 0.83);
            Set(kFuel[g].stbd_level, kFull);
            Set(kFuel[g].stbd_capacity, readings[g][(k + 1) % 5] / 0.83);
        }
        ASSERT_TRUE(Settle());
        for (size_t g = 0; g < 3; ++g) {
            SCOPED_TRACE(std::string(kFuel[g].gauge) + " entry " + std::to_string(k));
            EXPECT_NEAR(TurnBetween(DirectionTo(58.5, 116.5, port[k].x + 0.5, port[k].y + 0.5), Port(g)->direction), 0,
                        1e-6);
            const size_t j = (k + 1) % 5;
            EXPECT_NEAR(TurnBetween(DirectionTo(121.5, 116.5, stbd[j].x + 0.5, stbd[j].y + 0.5), Stbd(g)->direction),
                        0, 1e-6);
        }
    }
    // Halfway between the third and fourth entries the needle stands
    // halfway round that step, clockwise over the top.
    Set(kFuel[0].port_level, kFull);
    Set(kFuel[0].port_capacity, 80 / 0.83);
    ASSERT_TRUE(Settle());
    const double from = DirectionTo(58.5, 116.5, 32.5, 91.5), to = DirectionTo(58.5, 116.5, 76.5, 116.5);
    const double step = std::fmod(to - from + 360, 360);
    EXPECT_NEAR(TurnBetween(from + step / 2, Port(0)->direction), 0, 1e-6);
}

// ------------------------------------------------------------- feathering

class Feather : public KestrinPanel {
protected:
    void SetUp() override {
        KestrinPanel::SetUp();
        ASSERT_NE(one_ = Place("feather1"), nullptr);
        ASSERT_NE(two_ = Place("feather2"), nullptr);
    }
    uint32_t Lamp(const panel::PlacedGauge* g) const { return Element<ELEMENT_ICON>(g, 1)->image_index; }
    // The key events sent in the last frame.
    std::vector<uint32_t> SentInFrame() const {
        std::vector<uint32_t> ids;
        for (const panel::KeyEvent& k : panel_.key_events())
            if (k.update == panel_.updates()) ids.push_back(k.id);
        return ids;
    }
    panel::PlacedGauge* one_ = nullptr;
    panel::PlacedGauge* two_ = nullptr;
};

constexpr uint32_t kFeather1Var = 394, kFeather2Var = 433;
constexpr uint32_t kFeather1Key = 66006, kFeather2Key = 66011;

TEST_F(Feather, ClickArmsAndTheCallbackSendsWhileTheVariableIsAboveZero) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    Set(kFeather1Var, 1500);
    const panel::ClickResult click = panel_.Click(one_, 50, 50);
    EXPECT_TRUE(click.hit);
    EXPECT_EQ(click.result, 1);
    EXPECT_TRUE(panel_.key_events().empty()) << "a click sends nothing by itself";

    // Each step: the variable for the frame, a click before it or not, then
    // what the frame sends and shows.
    const struct {
        double value;
        bool click;
        std::vector<uint32_t> sent;
        uint32_t lamp;
    } steps[] = {
        {1500, false, {kFeather1Key}, 0},
        {1500, true, {kFeather1Key}, 0},  // clicking while armed changes nothing
        {0.5, false, {kFeather1Key}, 0},
        {0, false, {}, 1},                // disarms, lights the lamp
        {1500, false, {}, 0},             // disarmed: nothing more
        {0, true, {}, 1},                 // a click while at 0 disarms at once
        {1500, false, {}, 0},
        {1500, true, {kFeather1Key}, 0},
        {-1, false, {}, 1},
        {1500, true, {kFeather1Key}, 0},
        {nan, false, {}, 1},              // not a number is not above zero
        {1500, false, {}, 0},
    };
    for (size_t i = 0; i < std::size(steps); ++i) {
        SCOPED_TRACE("step " + std::to_string(i));
        Set(kFeather1Var, steps[i].value);
        if (steps[i].click) panel_.Click(one_, 2, 2);
        panel_.Update();
        EXPECT_EQ(SentInFrame(), steps[i].sent);
        EXPECT_EQ(Lamp(one_), steps[i].lamp);
    }
}

TEST_F(Feather, BeforeTheFirstPreUpdateTheLampIsUnlitWhateverTheVariable) {
    // The lamp's routine shows the stored lamp flag, 0 at load: at 0 the
    // variable would light the lamp, but no pre-update has read it yet.
    Set(kFeather1Var, 0);
    Set(kFeather2Var, -5);
    for (const panel::PlacedGauge* g : {one_, two_}) {
        const ELEMENT_ICON* lamp = Element<ELEMENT_ICON>(g, 1);
        ASSERT_NE(lamp->callback.of_element, nullptr);
        EXPECT_EQ(lamp->callback.of_element(const_cast<ELEMENT_HEADER*>(&lamp->header)), 0);
    }
    panel_.Update();  // the first pre-update reads it and lights the lamp
    EXPECT_EQ(Lamp(one_), 1u);
    EXPECT_EQ(Lamp(two_), 1u);
}

TEST_F(Feather, TheTwoButtonsKeepTheirOwnState) {
    Set(kFeather1Var, 1500);
    Set(kFeather2Var, 1500);
    panel_.Click(one_, 50, 50);
    panel_.Update();
    panel_.Update();
    EXPECT_EQ(KeyEventIds(), (std::vector<uint32_t>{kFeather1Key, kFeather1Key}));

    Set(kFeather2Var, 0);  // the second engine's variable lights only its own lamp
    panel_.Update();
    EXPECT_EQ(Lamp(one_), 0u);
    EXPECT_EQ(Lamp(two_), 1u);
    EXPECT_EQ(SentInFrame(), std::vector<uint32_t>{kFeather1Key});

    Set(kFeather2Var, 1500);
    panel_.Click(two_, 50, 50);
    Set(kFeather1Var, 0);  // disarms the first; the second goes on
    panel_.Update();
    EXPECT_EQ(SentInFrame(), std::vector<uint32_t>{kFeather2Key});
    panel_.Update();
    EXPECT_EQ(SentInFrame(), std::vector<uint32_t>{kFeather2Key});
}

TEST_F(Feather, OtherServicesAndClicksOutsideTheButtonDoNothing) {
    Set(kFeather1Var, 1500);
    panel_.Click(one_, 50, 50);
    for (int32_t service : {0, 5, 7, 13, -1}) panel_.ServiceRound(service);
    EXPECT_TRUE(panel_.key_events().empty());

    // Disarmed by a frame at 0; a click in the margin outside the push area
    // does not arm it again.
    Set(kFeather1Var, 0);
    panel_.Update();
    Set(kFeather1Var, 1500);
    const panel::ClickResult margin = panel_.Click(one_, 1, 1);
    EXPECT_FALSE(margin.hit);
    EXPECT_EQ(margin.area.index, 0);  // the parent area
    EXPECT_EQ(margin.area.help_id, 44289u);
    panel_.Update();
    EXPECT_TRUE(SentInFrame().empty());
}

}  // namespace
