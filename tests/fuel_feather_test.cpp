// The fuel contents gauges and the feathering buttons of the built
// Kestrin.gau, driven through the panel host library: what their gauge
// callbacks read and in which order, what they store, what the needles and
// lamps show, and which key events the buttons send.
#include <limits>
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
        panel_.Frame();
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
    panel_.Frame();
    EXPECT_EQ(Port(0)->reading, 124.5);
    EXPECT_EQ(Port(1)->reading, 80);
    EXPECT_EQ(Port(2)->reading, 80);
}

TEST_F(Fuel, CallbackRefreshesEachVariableRightBeforeReadingIt) {
    panel_.TraceVariables(true);
    panel_.Frame();
    std::vector<std::pair<uint32_t, panel::VariableRead::By>> reads;
    for (const panel::VariableRead& r : panel_.variable_reads()) {
        EXPECT_EQ(r.frame, 1u);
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
    // Contents are 0 at load; a frame stores them before the needles update,
    // so the first frame already shows the tank.
    for (size_t g = 0; g < 3; ++g) EXPECT_EQ(Port(g)->reading, 0);
    Set(291, kFull);
    Set(292, 100);
    panel_.Frame();
    EXPECT_EQ(Port(0)->reading, 83);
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
            if (k.frame == panel_.frame()) ids.push_back(k.id);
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
    EXPECT_EQ(Lamp(one_), 0u);  // before the first pre-update: unlit, whatever the variable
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
        panel_.Frame();
        EXPECT_EQ(SentInFrame(), steps[i].sent);
        EXPECT_EQ(Lamp(one_), steps[i].lamp);
    }
}

TEST_F(Feather, TheTwoButtonsKeepTheirOwnState) {
    Set(kFeather1Var, 1500);
    Set(kFeather2Var, 1500);
    panel_.Click(one_, 50, 50);
    panel_.Frame();
    panel_.Frame();
    EXPECT_EQ(KeyEventIds(), (std::vector<uint32_t>{kFeather1Key, kFeather1Key}));

    Set(kFeather2Var, 0);  // the second engine's variable lights only its own lamp
    panel_.Frame();
    EXPECT_EQ(Lamp(one_), 0u);
    EXPECT_EQ(Lamp(two_), 1u);
    EXPECT_EQ(SentInFrame(), std::vector<uint32_t>{kFeather1Key});

    Set(kFeather2Var, 1500);
    panel_.Click(two_, 50, 50);
    Set(kFeather1Var, 0);  // disarms the first; the second goes on
    panel_.Frame();
    EXPECT_EQ(SentInFrame(), std::vector<uint32_t>{kFeather2Key});
    panel_.Frame();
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
    panel_.Frame();
    Set(kFeather1Var, 1500);
    const panel::ClickResult margin = panel_.Click(one_, 1, 1);
    EXPECT_FALSE(margin.hit);
    EXPECT_EQ(margin.area.index, 0);  // the parent area
    EXPECT_EQ(margin.area.help_id, 44289u);
    panel_.Frame();
    EXPECT_TRUE(SentInFrame().empty());
}

}  // namespace
