// Simulator failures as the host carries them out: on the real needles of
// Kestrin.gau, and on the slider, icon and moving image of the test module,
// whose shared failure list holds every action.
#include <cstring>
#include <limits>

#include "kestrin_panel.h"
#include "test_paths.h"

namespace {

using Failures = KestrinPanel;

// The fuel needles carry key 20 with action 2 and key 10 with action 1.
TEST_F(Failures, FuelNeedleFreezesZeroesAndComesBack) {
    panel::PlacedGauge* fuel = Place("fuel1");
    ASSERT_NE(fuel, nullptr);
    auto* port = Element<ELEMENT_NEEDLE>(fuel, 2);
    const panel::ElementState& state = *fuel->elements[2];
    Set(291, 8388606);  // a full port tank
    Set(292, 100);
    ASSERT_TRUE(Settle());
    ASSERT_EQ(port->reading, 83);
    const double turn_at_83 = port->current_turn;
    ASSERT_GT(turn_at_83, 36 * 3);

    // Action 1: the reading holds while the tank drains; the callback still
    // reads its variables and stores the contents.
    panel_.SetFailure(10, true);
    EXPECT_EQ(state.failure, panel::kFailureFreeze);
    EXPECT_EQ(state.failure_key, 10u);
    Set(292, 50);
    panel_.TraceVariables(true);
    panel_.Update();
    EXPECT_EQ(port->reading, 83);
    EXPECT_EQ(port->current_turn, turn_at_83);
    size_t lookups = 0;
    for (const panel::VariableRead& r : panel_.variable_reads()) lookups += r.by == panel::VariableRead::kLookupVar;
    EXPECT_EQ(lookups, 4u);

    // Both keys active: action 2 wins, and the needle turns back to where 0
    // points at 36 degrees an update.
    panel_.SetFailure(20, true);
    EXPECT_EQ(state.failure, panel::kFailureZero);
    EXPECT_EQ(state.failure_key, 20u);
    for (int i = 1; i <= 3; ++i) {
        panel_.Update();
        EXPECT_EQ(port->reading, 0);
        EXPECT_DOUBLE_EQ(port->current_turn, turn_at_83 - 36 * i);
    }
    ASSERT_TRUE(Settle());
    EXPECT_EQ(port->current_turn, 0);

    // Key 20 off, key 10 still on: frozen at what it last showed, 0.
    panel_.SetFailure(20, false);
    panel_.Update();
    EXPECT_EQ(port->reading, 0);
    // Both off: the contents stored meanwhile show at once.
    panel_.SetFailure(10, false);
    EXPECT_EQ(state.failure, panel::kNoFailure);
    panel_.Update();
    EXPECT_EQ(port->reading, 41.5);
}

TEST_F(Failures, KeysZeroTheNeedlesThatListThem) {
    panel::PlacedGauge* rpm = Place("rpm1");
    panel::PlacedGauge* airspeed = Place("Airspeed");
    panel::PlacedGauge* oiltemp = Place("oiltemp1");
    ASSERT_TRUE(rpm && airspeed && oiltemp);
    Set(135, 65535), Set(154, 2000), Set(61, 200), Set(416, 600);
    ASSERT_TRUE(Settle());
    const struct {
        uint32_t key;
        double rpm, airspeed;  // what the two gauges then read
    } cases[] = {
        {2, 0, 200},     // the tachometers' own key
        {21, 2000, 0},   // the airspeed indicator's
        {20, 0, 200},    // every engine gauge's
        {99, 2000, 200}, // a key no element lists
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.key);
        panel_.SetFailure(c.key, true);
        ASSERT_TRUE(Settle());
        EXPECT_EQ(Element<ELEMENT_NEEDLE>(rpm, 1)->reading, c.rpm);
        EXPECT_EQ(Element<ELEMENT_NEEDLE>(rpm, 2)->reading, c.rpm);
        EXPECT_EQ(Element<ELEMENT_NEEDLE>(airspeed, 1)->reading, c.airspeed);
        if (c.rpm == 0) {
            EXPECT_EQ(Element<ELEMENT_NEEDLE>(rpm, 2)->current_turn, 0);
        }
        panel_.SetFailure(c.key, false);
    }
    EXPECT_EQ(panel_.active_failures(), std::vector<uint32_t>{});
    panel_.SetFailure(20, true);
    panel_.SetFailure(0, true);  // 0 ends a failure list: it names no failure
    panel_.SetFailure(2, true);
    EXPECT_EQ(panel_.active_failures(), (std::vector<uint32_t>{2, 20}));
}

// ------------------------------------------------- slider, icon, moving image

class PartsFailures : public ::testing::Test {
protected:
    void SetUp() override {
        std::string err;
        module_ = panel_.LoadModule(TestModule("none"), &err);
        ASSERT_NE(module_, nullptr) << err;
        g_ = panel_.Place(module_, "Parts", &err);
        ASSERT_NE(g_, nullptr) << err;
        face_ = g_->elements[0]->element;
        slider_ = reinterpret_cast<ELEMENT_SLIDER*>(g_->elements[1]->element);
        icon_ = reinterpret_cast<ELEMENT_ICON*>(g_->elements[2]->element);
        mark_ = reinterpret_cast<ELEMENT_MOVING_IMAGE*>(g_->elements[3]->element);
    }
    // Slider on 61 (scale -0.25), icon on 64, mark on 65 and 79.
    void Show(double slide, double icon, double x, double y) {
        panel_.variables().Set(61, slide);
        panel_.variables().Set(64, icon);
        panel_.variables().Set(65, x);
        panel_.variables().Set(79, y);
        panel_.Update();
    }
    // Whether the canvas shows the face's own pixels over a box.
    bool FaceShows(int x, int y, int w, int h) const {
        const HOST_IMAGE& img = face_->images[0];
        for (int j = y; j < y + h; ++j)
            if (std::memcmp(img.pixels + size_t(j) * img.stride + size_t(x) * 4, g_->canvas.at(x, j), size_t(w) * 4))
                return false;
        return true;
    }
    panel::Panel panel_;
    panel::Module* module_ = nullptr;
    panel::PlacedGauge* g_ = nullptr;
    ELEMENT_HEADER* face_ = nullptr;
    ELEMENT_SLIDER* slider_ = nullptr;
    ELEMENT_ICON* icon_ = nullptr;
    ELEMENT_MOVING_IMAGE* mark_ = nullptr;
};

TEST_F(PartsFailures, EachActionOnEachKind) {
    Show(40, 1, 20, 12);
    ASSERT_EQ(slider_->y.offset, -10);
    ASSERT_EQ(icon_->image_index, 1u);
    ASSERT_FALSE(FaceShows(17, 9, 6, 6)) << "the mark covers (17..22, 9..14)";

    // Action 0, and an action the host does not know: nothing changes.
    for (uint32_t key : {32u, 33u}) {
        SCOPED_TRACE(key);
        panel_.SetFailure(key, true);
        Show(8, 0, 10, 20);
        EXPECT_EQ(slider_->y.offset, -2);
        EXPECT_EQ(icon_->image_index, 0u);
        EXPECT_EQ(mark_->x.position, 10);
        EXPECT_EQ(g_->elements[3]->failure, panel::kFailureNoChange);
        panel_.SetFailure(key, false);
    }

    // Action 1: every element holds what it last showed.
    Show(40, 1, 20, 12);
    panel_.SetFailure(30, true);
    Show(0, 0, 30, 25);
    EXPECT_EQ(slider_->y.reading, 40);
    EXPECT_EQ(slider_->y.offset, -10);
    EXPECT_EQ(icon_->image_index, 1u);
    EXPECT_EQ(mark_->x.position, 20);
    EXPECT_EQ(mark_->y.position, 12);
    EXPECT_FALSE(FaceShows(17, 9, 6, 6));

    // Action 2 (with 1 still on): the slider back at its position, the
    // icon's first image, the mark hidden; the face is never affected.
    panel_.SetFailure(31, true);
    Show(40, 1, 20, 12);
    EXPECT_EQ(slider_->y.offset, 0);
    EXPECT_EQ(icon_->image_index, 0u);
    EXPECT_TRUE(g_->elements[3]->hidden);
    EXPECT_TRUE(FaceShows(17, 9, 6, 6));
    EXPECT_TRUE(FaceShows(0, 0, 2, 30));  // a column nothing else covers

    // All off: live again.
    panel_.SetFailure(30, false);
    panel_.SetFailure(31, false);
    Show(40, 1, 20, 12);
    EXPECT_EQ(slider_->y.offset, -10);
    EXPECT_EQ(icon_->image_index, 1u);
    EXPECT_FALSE(g_->elements[3]->hidden);
    EXPECT_FALSE(FaceShows(17, 9, 6, 6));
}

TEST_F(PartsFailures, FrozenBeforeTheFirstUpdateTakesOneReadingThenHolds) {
    Show(40, 1, 20, 12);
    panel_.Remove(g_);
    panel_.SetFailure(30, true);
    std::string err;
    g_ = panel_.Place(module_, "Parts", &err);  // the same static records, placed anew
    ASSERT_NE(g_, nullptr) << err;
    EXPECT_EQ(slider_->y.reading, 0) << "a new placement starts from a clean state";
    EXPECT_EQ(g_->elements[1]->failure, panel::kFailureFreeze);
    Show(-8, 1, 30, 25);
    EXPECT_EQ(slider_->y.offset, 2);
    EXPECT_EQ(icon_->image_index, 1u);
    Show(40, 0, 20, 12);
    EXPECT_EQ(slider_->y.offset, 2);
    EXPECT_EQ(icon_->image_index, 1u);
    EXPECT_EQ(mark_->x.position, 30);
}

}  // namespace
