// Drawing only what changed: on every gauge of Kestrin.gau and Brennox.gau
// and on the test module's parts, a canvas drawn in part frame after frame
// equals the gauge drawn whole in the same state; a frame in which nothing
// changed draws nothing; a changed element draws again only over its boxes;
// version-610 gauges are drawn whole every frame.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <random>
#include <set>

#include "panel/panel.h"
#include "test_paths.h"

namespace {

using panel::PlacedGauge;

bool Version700(const PlacedGauge& g) { return g.header->gauge_header_version == GAUGE_HEADER_VERSION_700; }

// The first pixel where two canvases of one gauge differ, as "x, y".
std::string FirstDifference(const PlacedGauge& g, const std::vector<uint8_t>& a, const std::vector<uint8_t>& b) {
    for (size_t i = 0; i < a.size(); i += 4)
        if (std::memcmp(&a[i], &b[i], 4) != 0) {
            const size_t px = i / 4;
            return std::to_string(px % size_t(g.canvas.width)) + ", " + std::to_string(px / size_t(g.canvas.width));
        }
    return "none";
}

// Every version-700 gauge's canvas is what drawing it whole gives.
void ExpectCanvasesWhole(panel::Panel& p, const std::string& when) {
    for (const auto& placed : p.gauges()) {
        PlacedGauge* g = placed.get();
        if (!Version700(*g)) continue;
        const std::vector<uint8_t> kept = g->canvas.pixels;
        p.Redraw(g);
        ASSERT_TRUE(kept == g->canvas.pixels) << g->entry->name << " " << when << ": the canvas differs from the "
                                              << "gauge drawn whole first at " << FirstDifference(*g, kept, g->canvas.pixels);
    }
}

// The source tokens of every element of the gauges on the panel.
std::vector<uint32_t> SourceTokens(const panel::Panel& p) {
    std::set<uint32_t> tokens;
    for (const auto& g : p.gauges())
        for (const panel::ElementState* s : g->elements) {
            const ELEMENT_HEADER* e = s->element;
            switch (e->element_type) {
                case ELEMENT_TYPE_NEEDLE:
                    tokens.insert(reinterpret_cast<const ELEMENT_NEEDLE*>(e)->source_var.id);
                    break;
                case ELEMENT_TYPE_SLIDER: {
                    auto* sl = reinterpret_cast<const ELEMENT_SLIDER*>(e);
                    tokens.insert({sl->x.source_var.id, sl->y.source_var.id});
                    break;
                }
                case ELEMENT_TYPE_ICON:
                    tokens.insert(reinterpret_cast<const ELEMENT_ICON*>(e)->source_var.id);
                    break;
                case ELEMENT_TYPE_MOVING_IMAGE: {
                    auto* m = reinterpret_cast<const ELEMENT_MOVING_IMAGE*>(e);
                    tokens.insert({m->x.source_var.id, m->y.source_var.id});
                    break;
                }
                default:
                    break;
            }
        }
    tokens.erase(MODULE_VAR_NONE);
    return {tokens.begin(), tokens.end()};
}

class DirtyRedraw : public ::testing::Test {
protected:
    panel::Module* Load(const std::string& path) {
        std::string err;
        panel::Module* m = panel_.LoadModule(path, &err);
        EXPECT_NE(m, nullptr) << err;
        return m;
    }
    PlacedGauge* Place(panel::Module* m, const std::string& name) {
        std::string err;
        PlacedGauge* g = m ? panel_.Place(m, name, &err) : nullptr;
        EXPECT_NE(g, nullptr) << err;
        return g;
    }
    void PlaceAll(panel::Module* m) {
        if (!m) return;
        for (const auto& entry : m->gauges()) Place(m, entry.name);
    }
    void Set(uint32_t token, double value) { panel_.variables().Set(token, value); }
    bool Settle() {
        size_t frames = 0;
        return panel_.Settle(panel::kMaxSettleUpdates, &frames);
    }
    // Draw counts of every gauge on the panel, in frame order.
    std::vector<std::pair<uint64_t, uint64_t>> Draws() const {
        std::vector<std::pair<uint64_t, uint64_t>> d;
        for (const auto& g : panel_.gauges()) d.push_back({g->whole_draws, g->partial_draws});
        return d;
    }
    static void Poke(PlacedGauge* g, int x, int y) {
        uint8_t* p = g->canvas.row(y) + size_t(x) * 4;
        const uint8_t odd[4] = {1, 2, 3, 4};
        std::memcpy(p, odd, 4);
    }
    static bool Poked(const PlacedGauge* g, int x, int y) {
        const uint8_t odd[4] = {1, 2, 3, 4};
        return std::memcmp(g->canvas.at(x, y), odd, 4) == 0;
    }

    panel::Panel panel_;
};

TEST_F(DirtyRedraw, EveryGaugeDrawnInPartEqualsTheGaugeDrawnWhole) {
    panel::Module* kestrin = Load(KESTRIN_GAU);
    panel::Module* brennox = Load(BRENNOX_GAU);
    PlaceAll(kestrin);
    PlaceAll(brennox);
    ASSERT_EQ(panel_.gauges().size(), 34u);
    std::vector<uint32_t> tokens = SourceTokens(panel_);
    // Variables the Kestrin callbacks read for themselves: tank levels and
    // capacities, engine states, the sight's inputs.
    for (uint32_t t : {289u, 290u, 291u, 292u, 293u, 294u, 297u, 298u, 299u, 300u, 383u, 384u, 154u, 189u, 73u,
                       64u, 65u, 79u, 341u, 394u, 433u})
        tokens.push_back(t);
    ASSERT_GT(tokens.size(), 30u);
    std::mt19937 rng(2024);
    std::uniform_int_distribution<size_t> pick(0, tokens.size() - 1);
    std::uniform_real_distribution<double> value(0, 1);
    for (uint32_t t : tokens) Set(t, value(rng) * 5000);
    auto gauge = [this](const char* name) {
        for (const auto& g : panel_.gauges())
            if (g->entry->name == name) return g.get();
        return static_cast<PlacedGauge*>(nullptr);
    };
    for (int frame = 0; frame < 240; ++frame) {
        // A few variables change most frames; every fifth frame none do.
        if (frame % 5 != 4)
            for (int k = 0; k < 3; ++k) Set(tokens[pick(rng)], value(rng) * (frame % 2 ? 60000 : 500));
        // Failures come and go: engine gauges (20, 2), airspeed (21), fuel
        // freezing (10).
        if (frame % 37 == 7) panel_.SetFailure(20, true);
        if (frame % 37 == 20) panel_.SetFailure(20, false);
        if (frame % 53 == 11) panel_.SetFailure(21, !std::binary_search(panel_.active_failures().begin(),
                                                                         panel_.active_failures().end(), 21u));
        if (frame % 29 == 3) panel_.SetFailure(10, frame % 2 == 0);
        // Clicks that change icons and the sight's angle selector.
        if (frame % 23 == 5) panel_.Click(gauge("feather1"), 50, 50);
        if (frame % 31 == 9) panel_.Click(gauge("Switchbb"), 170, 100);
        if (frame % 41 == 13) panel_.Click(gauge("Switchb"), 40, 100);
        panel_.Update();
        ExpectCanvasesWhole(panel_, "after frame " + std::to_string(frame));
        if (HasFatalFailure()) return;
    }
    // The run drew in part, not whole each time.
    uint64_t partial = 0;
    for (const auto& g : panel_.gauges()) {
        partial += g->partial_draws;
        EXPECT_GE(g->whole_draws, 1u) << g->entry->name;
    }
    EXPECT_GT(partial, 1000u);
}

TEST_F(DirtyRedraw, AnUpdateInWhichNothingChangedDrawsNothing) {
    PlaceAll(Load(KESTRIN_GAU));
    for (uint32_t t : {61u, 416u, 148u, 135u, 154u, 320u, 353u, 291u, 292u, 394u, 73u, 64u, 65u}) Set(t, 300);
    ASSERT_TRUE(Settle());
    panel_.Update();
    const auto before = Draws();
    // A pixel of every canvas set by hand: a gauge drawn again would put
    // its own pixel back.
    for (const auto& g : panel_.gauges()) Poke(g.get(), g->canvas.width / 2, g->canvas.height / 2);
    for (int i = 0; i < 3; ++i) panel_.Update();
    EXPECT_EQ(Draws(), before);
    for (const auto& g : panel_.gauges())
        EXPECT_TRUE(Poked(g.get(), g->canvas.width / 2, g->canvas.height / 2)) << g->entry->name << " was drawn again";
}

TEST_F(DirtyRedraw, ATurningNeedleRedrawsOnlyItsOldAndNewBoxes) {
    PlacedGauge* g = Place(Load(KESTRIN_GAU), "Airspeed");
    ASSERT_NE(g, nullptr);
    auto* needle = reinterpret_cast<ELEMENT_NEEDLE*>(g->elements[1]->element);
    Set(61, 100);
    ASSERT_TRUE(Settle());
    // A pixel far from the needle, and one on it, 30 pixels out from the
    // pivot (79, 77) along its direction.
    const double a = needle->direction * 3.14159265358979 / 180;
    const int on_x = int(79.5 + 30 * std::sin(a)), on_y = int(77.5 - 30 * std::cos(a));
    Poke(g, 2, 2);
    Poke(g, on_x, on_y);
    const auto before = Draws();
    const double was = needle->direction;
    Set(61, 104);
    panel_.Update();
    ASSERT_NE(needle->direction, was) << "the needle did not move";
    EXPECT_EQ(g->whole_draws, before[0].first);
    EXPECT_EQ(g->partial_draws, before[0].second + 1);
    EXPECT_TRUE(Poked(g, 2, 2)) << "a pixel far from the needle was drawn again";
    EXPECT_FALSE(Poked(g, on_x, on_y)) << "the face under the needle's old place was not restored";
    // Apart from the pixel far away, the canvas is the gauge drawn whole.
    const std::vector<uint8_t> kept = g->canvas.pixels;
    panel_.Redraw(g);
    size_t differ = 0;
    for (size_t i = 0; i < kept.size(); i += 4) differ += std::memcmp(&kept[i], &g->canvas.pixels[i], 4) != 0;
    EXPECT_EQ(differ, 1u);
}

TEST_F(DirtyRedraw, ARateLimitedNeedleDrawsEveryUpdateUntilItArrives) {
    PlacedGauge* g = Place(Load(KESTRIN_GAU), "Airspeed");
    ASSERT_NE(g, nullptr);
    auto* needle = reinterpret_cast<ELEMENT_NEEDLE*>(g->elements[1]->element);
    Set(61, 0);
    ASSERT_TRUE(Settle());
    Set(61, 60);
    int turning = 0;
    do {
        const uint64_t partial = g->partial_draws;
        panel_.Update();
        EXPECT_EQ(g->partial_draws, partial + 1) << "frame " << turning << " of the turn";
        ++turning;
    } while (turning < 100 && needle->current_turn != needle->target_turn);
    EXPECT_GT(turning, 3) << "at 6 degrees an update the turn takes several frames";
    const uint64_t partial = g->partial_draws;
    panel_.Update();
    EXPECT_EQ(g->partial_draws, partial);
    ExpectCanvasesWhole(panel_, "after the turn");
}

// The test module's parts: slider, icon and masked moving image, under
// failures, and an element the module moves itself.
TEST_F(DirtyRedraw, PartsUnderFailuresAndMovedByTheModule) {
    PlacedGauge* g = Place(Load(TestModule("none")), "Parts");
    ASSERT_NE(g, nullptr);
    auto show = [this](double slide, double icon, double x, double y) {
        Set(61, slide), Set(64, icon), Set(65, x), Set(79, y);
        panel_.Update();
    };
    struct Step {
        const char* what;
        double slide, icon, x, y;
        uint32_t key;  // failure switched (on if not active, else off) before the frame; 0 none
        bool draws;    // the frame draws something
    };
    const Step steps[] = {
        {"first frame", 40, 1, 20, 12, 0, true},
        {"nothing changed", 40, 1, 20, 12, 0, false},
        {"slider", 8, 1, 20, 12, 0, true},
        {"icon", 8, 0, 20, 12, 0, true},
        {"mark", 8, 0, 10, 20, 0, true},
        {"mark into the mask's black band", 8, 0, 28, 20, 0, true},
        {"mark out of it again", 8, 0, 10, 20, 0, true},
        {"action 0 comes on: the failure in effect is drawn state", 8, 0, 10, 20, 32, true},
        {"action 0 stays", 8, 0, 10, 20, 0, false},
        {"action 1: everything holds", 40, 1, 20, 12, 30, true},
        {"held", 0, 1, 3, 3, 0, false},
        {"action 2: the mark hidden, slider and icon back", 0, 1, 3, 3, 31, true},
        {"hidden, still", 9, 1, 4, 4, 0, false},
        {"action 2 off, 1 still on: the held readings", 9, 1, 4, 4, 31, true},
        {"all off", 9, 1, 4, 4, 30, true},
    };
    for (const Step& s : steps) {
        SCOPED_TRACE(s.what);
        if (s.key) {
            const auto& active = panel_.active_failures();
            panel_.SetFailure(s.key, !std::binary_search(active.begin(), active.end(), s.key));
        }
        const uint64_t draws = g->whole_draws + g->partial_draws;
        show(s.slide, s.icon, s.x, s.y);
        EXPECT_EQ(g->whole_draws + g->partial_draws, draws + (s.draws ? 1 : 0));
        ExpectCanvasesWhole(panel_, s.what);
    }
    // The module's own code may move an element between frames: its place
    // is drawn state too.
    auto* slider = reinterpret_cast<ELEMENT_SLIDER*>(g->elements[1]->element);
    const PIXPOINT saved = slider->header.position;
    slider->header.position.x += 7;
    const uint64_t partial = g->partial_draws;
    show(9, 1, 4, 4);
    EXPECT_EQ(g->partial_draws, partial + 1);
    ExpectCanvasesWhole(panel_, "after the module moved the slider");
    slider->header.position = saved;
    show(9, 1, 4, 4);
    ExpectCanvasesWhole(panel_, "after the slider went back");
}

TEST_F(DirtyRedraw, VersionSixTenGaugesAreDrawnWholeEveryUpdate) {
    PlacedGauge* g = Place(Load(VELLARD_GAU), "Suction_Pressure_Gauge");
    ASSERT_NE(g, nullptr);
    Set(353, 3);
    ASSERT_TRUE(Settle());
    panel_.Update();
    const std::vector<uint8_t> drawn = g->canvas.pixels;
    Poke(g, 0, 0);
    Poke(g, g->canvas.width / 2, g->canvas.height / 2);
    panel_.Update();
    EXPECT_TRUE(g->canvas.pixels == drawn) << "the frame did not draw the gauge whole";
    EXPECT_EQ(g->whole_draws, 0u);
    EXPECT_EQ(g->partial_draws, 0u);
}

TEST_F(DirtyRedraw, AGaugePlacedAgainIsDrawnWholeFirst) {
    panel::Module* m = Load(KESTRIN_GAU);
    PlacedGauge* g = Place(m, "oiltemp1");
    ASSERT_NE(g, nullptr);
    Set(416, 600);
    panel_.Update();
    panel_.Update();
    EXPECT_EQ(g->whole_draws, 1u);
    panel_.Remove(g);
    g = Place(m, "oiltemp1");
    ASSERT_NE(g, nullptr);
    panel_.Update();
    EXPECT_EQ(g->whole_draws, 1u);
    EXPECT_EQ(g->partial_draws, 0u);
    // Invalidate asks for the next frame to draw whole again.
    panel_.Invalidate(g);
    panel_.Update();
    EXPECT_EQ(g->whole_draws, 2u);
    ExpectCanvasesWhole(panel_, "after an invalidated frame");
}

}  // namespace
