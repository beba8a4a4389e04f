// A version-610 needle's axis point turns its picture: the picture points
// from its pivot offset towards the axis point, unless that point is (0, 0)
// or the pivot offset; an axis point outside the picture is refused at load.
// Driven through the axis-point test module.
#include "kestrin_panel.h"  // the direction helpers
#include "needle_pixels.h"
#include "test_paths.h"

namespace {

class NeedleAxis : public ::testing::Test {
protected:
    void SetUp() override {
        std::string err;
        module_ = panel_.LoadModule(std::string(TEST_MODULE_DIR) + "/axis_module.gau", &err);
        ASSERT_NE(module_, nullptr) << err;
    }
    panel::Panel panel_;
    panel::Module* module_ = nullptr;
};

TEST_F(NeedleAxis, PictureIsTurnedSoItsAxisPointLiesAlongTheNeedle) {
    const struct {
        const char* gauge;
        double picture_direction;  // where the unturned picture points
    } cases[] = {
        {"Tilted", DirectionTo(5, 5, 25, 25)},  // 135: down and right
        {"Level", 90},
        {"Modern", 90},
    };
    for (const auto& c : cases) {
        std::string err;
        panel::PlacedGauge* g = panel_.Place(module_, c.gauge, &err);
        ASSERT_NE(g, nullptr) << err;
        const auto* needle = reinterpret_cast<const ELEMENT_NEEDLE*>(g->elements.at(1)->element);
        const panel::Bitmap& picture = *g->elements[1]->bitmaps[0];
        for (double reading : {0.0, 40.0, 100.0}) {
            SCOPED_TRACE(std::string(c.gauge) + " at " + std::to_string(reading));
            panel_.variables().Set(61, reading);
            panel_.Update();
            ASSERT_NEAR(needle->direction, reading * 0.9, 1e-9);
            const TexelMatch m = MatchNeedle(g->canvas, picture, {30, 30, 5, 5, c.picture_direction, needle->direction});
            EXPECT_GT(m.matched, 150);
            EXPECT_EQ(m.missed, 0);
            // Drawn the other way, the picture would not land there.
            const double other = c.picture_direction == 90 ? DirectionTo(5, 5, 25, 25) : 90;
            const TexelMatch wrong = MatchNeedle(g->canvas, picture, {30, 30, 5, 5, other, needle->direction});
            EXPECT_GT(wrong.missed, 50);
        }
        panel_.Remove(g);
    }
}

TEST_F(NeedleAxis, AnAxisPointOutsideThePictureIsRefusedNamingGaugeAndElement) {
    const struct {
        const char* gauge;
        const char* error;
    } cases[] = {
        {"Outside",
         "axis_module.gau: gauge \"Outside\" (#4): element 2 (needle, bitmap 101): axis point (31, 5) lies outside "
         "the needle bitmap (31 x 31)"},
        {"Negative",
         "axis_module.gau: gauge \"Negative\" (#5): element 2 (needle, bitmap 101): axis point (-1, 5) lies outside "
         "the needle bitmap (31 x 31)"},
    };
    for (const auto& c : cases) {
        const panel::GaugeEntry* entry = module_->FindGauge(c.gauge);
        ASSERT_NE(entry, nullptr) << c.gauge;
        EXPECT_FALSE(entry->ok);
        EXPECT_EQ(entry->error, c.error);
        std::string err;
        EXPECT_EQ(panel_.Place(module_, c.gauge, &err), nullptr);
        EXPECT_EQ(err, c.error);
    }
    for (const char* good : {"Tilted", "Level", "Modern"}) EXPECT_TRUE(module_->FindGauge(good)->ok) << good;
}

}  // namespace
