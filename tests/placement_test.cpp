// Where the host draws the moving parts of Kestrin.gau's gauges: the oil
// pressure mark, the feathering lamps, both tachometer hands and the fuel
// needles, checked on the rendered canvas against the pictures themselves;
// and a gauge whose pictures reach beyond the largest canvas.
#include <algorithm>
#include <climits>
#include <cmath>
#include <cstring>
#include <vector>

#include "kestrin_panel.h"
#include "test_paths.h"

namespace {

// Whether the canvas shows the image's texels, exactly, with its top-left
// corner at (x, y).
bool DrawnAt(const panel::Bitmap& canvas, const HOST_IMAGE& img, int x, int y) {
    for (int j = 0; j < int(img.height); ++j)
        if (std::memcmp(img.pixels + size_t(j) * img.stride, canvas.at(x, y + j), size_t(img.width) * 4)) return false;
    return true;
}

// The canvas pixels that differ from the background drawn at (face_x, 0)
// and lie at least `from` pixels from the pivot, seen from the pivot: how
// many lie within 30 degrees of a direction, the mean direction of those,
// and the farthest of them.
struct Stroke {
    size_t pixels = 0;
    double direction = 0;
    double reach = 0;
};
Stroke StrokeToward(const panel::Bitmap& canvas, const HOST_IMAGE& face, int face_x, double px, double py,
                    double toward, double from) {
    double sum_x = 0, sum_y = 0;
    Stroke s;
    for (int y = 0; y < canvas.height; ++y)
        for (int x = face_x; x < face_x + int(face.width) && x < canvas.width; ++x) {
            const uint8_t* want = face.pixels + size_t(y) * face.stride + size_t(x - face_x) * 4;
            if (std::memcmp(want, canvas.at(x, y), 4) == 0) continue;
            // Pixel centres against the pivot pixel's centre.
            const double dx = x - px, dy = y - py, r = std::hypot(dx, dy);
            const double dir = DirectionTo(0, 0, dx, dy);
            if (r < from || std::abs(TurnBetween(toward, dir)) > 30) continue;
            ++s.pixels;
            sum_x += dx / r;
            sum_y += dy / r;
            s.reach = std::max(s.reach, r);
        }
    s.direction = DirectionTo(0, 0, sum_x, sum_y);
    return s;
}

// A needle picture's own drawn texels at least `from` pixels from its pivot
// offset: how many, and the farthest (centres against the pivot texel's).
Stroke PictureStroke(const HOST_IMAGE& img, int ox, int oy, double from) {
    Stroke s;
    for (int y = 0; y < int(img.height); ++y)
        for (int x = 0; x < int(img.width); ++x) {
            if (img.pixels[size_t(y) * img.stride + size_t(x) * 4 + 3] == 0) continue;
            const double r = std::hypot(x - ox, y - oy);
            if (r < from) continue;
            ++s.pixels;
            s.reach = std::max(s.reach, r);
        }
    return s;
}

using Placement = KestrinPanel;

TEST_F(Placement, OilPressureMarkStandsAtItsOffset) {
    panel::PlacedGauge* g = Place("oilpres1");
    ASSERT_NE(g, nullptr);
    const HOST_IMAGE& mark = Element<ELEMENT_SLIDER>(g, 1)->header.images[0];
    const HOST_IMAGE& face = Element<ELEMENT_STATIC_IMAGE>(g, 0)->header.images[0];
    // Raw value, and the row the mark's top lands on: 52 less a quarter
    // pixel per unit, to the nearest pixel, halves away from zero.
    for (const auto& [raw, row] : {std::pair{0.0, 52}, {16386.0, 38}, {50000.0, 14}, {8000.0, 45}}) {
        SCOPED_TRACE(raw);
        Set(148, raw);
        panel_.Update();
        EXPECT_TRUE(DrawnAt(g->canvas, mark, 9, row));
        if (row != 52) {
            EXPECT_EQ(std::memcmp(face.pixels + 52 * size_t(face.stride) + 9 * 4, g->canvas.at(9, 52), 5 * 4), 0)
                << "the face shows where the mark stood at 0";
        }
    }
}

TEST_F(Placement, FeatheringLampsShowTheirImage) {
    panel::PlacedGauge* one = Place("feather1");
    panel::PlacedGauge* two = Place("feather2");
    ASSERT_TRUE(one && two);
    const ELEMENT_ICON* lamp1 = Element<ELEMENT_ICON>(one, 1);
    const ELEMENT_ICON* lamp2 = Element<ELEMENT_ICON>(two, 1);
    const HOST_IMAGE &unlit = lamp1->header.images[0], &lit = lamp1->header.images[1];
    ASSERT_NE(std::memcmp(unlit.pixels, lit.pixels, size_t(unlit.stride) * unlit.height), 0)
        << "the two lamp pictures must tell apart";
    Set(394, 0);     // lit
    Set(433, 1500);  // unlit
    panel_.Update();
    EXPECT_TRUE(DrawnAt(one->canvas, lamp1->header.images[1], 40, 33));
    EXPECT_TRUE(DrawnAt(two->canvas, lamp2->header.images[0], 40, 33));
}


TEST_F(Placement, BothTachometerHandsPointFromThePivot) {
    panel::PlacedGauge* g = Place("rpm1");
    ASSERT_NE(g, nullptr);
    const HOST_IMAGE& face = Element<ELEMENT_STATIC_IMAGE>(g, 0)->header.images[0];
    // 2000 rpm: the thousands hand (pivot (10, 10) in its picture) at digit
    // 2, the hundreds hand (pivot (13, 10)) at digit 0; 2750 rpm: between
    // digits 2 and 3, and three quarters of the way round to digit 7. Each
    // hand shows, pixel for pixel, as far from the pivot as its picture
    // reaches from its pivot offset, and nearly all of it.
    const Stroke thousands_picture = PictureStroke(Element<ELEMENT_NEEDLE>(g, 1)->header.images[0], 10, 10, 20);
    const Stroke hundreds_picture = PictureStroke(Element<ELEMENT_NEEDLE>(g, 2)->header.images[0], 13, 10, 20);
    ASSERT_GT(thousands_picture.pixels, 200u);
    ASSERT_GT(hundreds_picture.pixels, 200u);
    const struct {
        double speed;
        double thousands, hundreds;  // screen directions
    } cases[] = {
        {2000, DirectionTo(150, 150, 253, 117), ExpectedDirection(150, 150, kRpmHundreds, 2000)},
        {2750, ExpectedDirection(150, 150, kRpmThousands, 2750), ExpectedDirection(150, 150, kRpmHundreds, 2750)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.speed);
        Set(135, c.speed);
        Set(154, 65535);
        ASSERT_TRUE(Settle());
        const Stroke thousands = StrokeToward(g->canvas, face, 0, 150, 150, c.thousands, 20);
        const Stroke hundreds = StrokeToward(g->canvas, face, 0, 150, 150, c.hundreds, 20);
        EXPECT_GT(thousands.pixels, thousands_picture.pixels * 8 / 10);
        EXPECT_NEAR(TurnBetween(c.thousands, thousands.direction), 0, 1.5);
        EXPECT_NEAR(thousands.reach, thousands_picture.reach, 2);
        EXPECT_GT(hundreds.pixels, hundreds_picture.pixels * 8 / 10);
        EXPECT_NEAR(TurnBetween(c.hundreds, hundreds.direction), 0, 1.5);
        EXPECT_NEAR(hundreds.reach, hundreds_picture.reach, 2);
    }
}

TEST_F(Placement, FuelNeedlesTurnAboutTheirOwnPivots) {
    panel::PlacedGauge* g = Place("fuel1");
    ASSERT_NE(g, nullptr);
    const HOST_IMAGE& face = Element<ELEMENT_STATIC_IMAGE>(g, 0)->header.images[0];
    EXPECT_EQ(g->canvas.width, 9 + 156) << "the face stands 9 pixels in";
    Set(291, 8388606), Set(292, 24.1);  // port at 20: the point (17, 116), due left
    Set(297, 8388606), Set(298, 72.3);  // starboard at 60: the point (94, 91)
    ASSERT_TRUE(Settle());
    const double port_dir = DirectionTo(58, 116, 17, 116), stbd_dir = DirectionTo(121, 116, 94, 91);
    const Stroke port = StrokeToward(g->canvas, face, 9, 58, 116, port_dir, 5);
    const Stroke stbd = StrokeToward(g->canvas, face, 9, 121, 116, stbd_dir, 5);
    for (const Stroke& s : {port, stbd}) {
        EXPECT_GT(s.pixels, 40u);
        EXPECT_NEAR(s.reach, std::hypot(22 - 2, 2.5), 2);
    }
    EXPECT_NEAR(TurnBetween(port_dir, port.direction), 0, 3);
    EXPECT_NEAR(TurnBetween(stbd_dir, stbd.direction), 0, 3);
}

// The test module's "Good" gauge: a 40 x 30 face at its root. Placed so far
// out that the canvas would pass the largest a gauge may span, the gauge is
// refused by name and left uninstalled; just inside, it is placed.
TEST(PlacementLimits, ARootBeyondTheLargestCanvasIsRefused) {
    panel::Panel p;
    std::string err;
    panel::Module* m = p.LoadModule(TestModule("none"), &err);
    ASSERT_NE(m, nullptr) << err;
    ELEMENT_HEADER* face = m->FindGauge("Good")->roots.at(0);
    struct Restore {
        ELEMENT_HEADER* e;
        PIXPOINT at;
        ~Restore() { e->position = at; }
    } restore{face, face->position};
    const struct {
        PIXPOINT at;
        const char* where;
    } refused[] = {
        {{INT_MAX - 5, 0}, "(2147483642, 0)"},
        {{0, INT_MAX}, "(0, 2147483647)"},
        {{panel::kMaxCanvasSide - 39, 0}, "(16345, 0)"},
        {{-7, panel::kMaxCanvasSide - 29}, "(-7, 16355)"},
    };
    for (const auto& c : refused) {
        face->position = c.at;
        err.clear();
        EXPECT_EQ(p.Place(m, "Good", &err), nullptr) << c.where;
        EXPECT_EQ(err, "fault_none.gau: gauge \"Good\": root element at " + std::string(c.where) +
                           " with bitmap 100 reaches beyond the 16384 pixels a gauge may span");
        EXPECT_TRUE(p.gauges().empty());
        EXPECT_EQ(face->installed, 0u);
    }
    face->position = {panel::kMaxCanvasSide - 40, 0};
    panel::PlacedGauge* g = p.Place(m, "Good", &err);
    ASSERT_NE(g, nullptr) << err;
    EXPECT_EQ(g->canvas.width, panel::kMaxCanvasSide);
    p.Update();
    EXPECT_EQ(g->canvas.at(panel::kMaxCanvasSide - 1, 29)[3], 255);
}

}  // namespace
