// The needle rasteriser on synthetic pictures: both inner loops give the
// same bytes, a clipped draw gives the very pixels of a whole one, nothing
// is written outside the needle's box, and bad poses or pictures draw
// nothing instead of reading out of bounds.
#include "draw/needle.h"

#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <cstring>
#include <limits>
#include <random>

#include "draw/random_picture.h"
#include "draw/raster.h"

namespace panel {
namespace {

Bitmap RandomCanvas(int w, int h, std::mt19937& rng) {
    Bitmap b = Bitmap::Make(w, h);
    std::uniform_int_distribution<int> byte(0, 255);
    for (auto& v : b.pixels) v = uint8_t(byte(rng));
    return b;
}

NeedleImage Prepared(const Bitmap& picture) {
    NeedleImage n;
    std::string err;
    EXPECT_TRUE(n.Prepare(picture, &err)) << err;
    return n;
}

// Angles: whole degrees, quarter turns, negative and beyond a turn, and
// fractions that put samples between the weight steps.
std::vector<double> Angles() {
    std::vector<double> a;
    for (int i = -10; i < 370; i += 7) a.push_back(i);
    for (double f : {0.0078125, 0.3, 45.5, 89.999, 90.001, 179.5, 271.25, -0.4, 1e-9, 720.0, -450.0}) a.push_back(f);
    return a;
}

#if defined(PANEL_NEEDLE_SSE2)
TEST(Needle, BothInnerLoopsGiveTheSameBytes) {
    std::mt19937 rng(7);
    struct Case {
        int w, h, pivot_x, pivot_y;
    };
    // Sizes below and above the four-pixel step, pivots inside and outside.
    const Case cases[] = {{1, 1, 0, 0}, {3, 2, 1, 1}, {17, 5, 2, 2}, {40, 9, 30, 4}, {31, 31, 15, 15}, {12, 7, -6, 20}};
    for (const Case& c : cases) {
        const Bitmap picture = RandomPicture(c.w, c.h, rng);
        const NeedleImage n = Prepared(picture);
        const Bitmap ground = RandomCanvas(61, 53, rng);
        for (double angle : Angles()) {
            const NeedlePose pose{c.pivot_x, c.pivot_y, 30, 26, angle};
            Bitmap plain = ground, sse2 = ground;
            DrawNeedlePlain(plain, plain.bounds(), n, pose);
            DrawNeedleSse2(sse2, sse2.bounds(), n, pose);
            ASSERT_EQ(plain.pixels, sse2.pixels) << c.w << " x " << c.h << " at " << angle;
            // A clip that cuts spans at every offset within the four-pixel step.
            for (int x0 = 20; x0 < 24; ++x0) {
                const Rect clip{x0, 10, 13, 30};
                Bitmap p2 = ground, s2 = ground;
                DrawNeedlePlain(p2, clip, n, pose);
                DrawNeedleSse2(s2, clip, n, pose);
                ASSERT_EQ(p2.pixels, s2.pixels) << c.w << " x " << c.h << " at " << angle << ", clip from " << x0;
            }
        }
    }
}
#endif

TEST(Needle, ClippedDrawsGiveTheWholeDrawsPixels) {
    std::mt19937 rng(11);
    const Bitmap picture = RandomPicture(45, 11, rng);
    const NeedleImage n = Prepared(picture);
    const Bitmap ground = RandomCanvas(96, 96, rng);
    for (double angle : Angles()) {
        const NeedlePose pose{9, 5, 48, 47, angle};
        Bitmap whole = ground;
        DrawNeedle(whole, whole.bounds(), n, pose);
        // Tiles of every size from one pixel up, so that spans start and end
        // anywhere.
        for (int tile : {1, 5, 16, 37}) {
            Bitmap tiled = ground;
            for (int y = 0; y < 96; y += tile)
                for (int x = 0; x < 96; x += tile) DrawNeedle(tiled, {x, y, tile, tile}, n, pose);
            ASSERT_EQ(tiled.pixels, whole.pixels) << "angle " << angle << ", tiles of " << tile;
        }
    }
}

TEST(Needle, WritesOnlyWithinItsBoxAndTheClip) {
    std::mt19937 rng(3);
    const Bitmap picture = RandomPicture(30, 8, rng);
    const NeedleImage n = Prepared(picture);
    const Bitmap ground = RandomCanvas(80, 70, rng);
    const Rect clips[] = {ground.bounds(), {10, 12, 25, 30}, {-5, -5, 30, 200}};
    for (const Rect& clip : clips) {
        for (double angle : Angles()) {
            const NeedlePose pose{4, 3, 40, 33, angle};
            Bitmap canvas = ground;
            DrawNeedle(canvas, clip, n, pose);
            const Rect box = NeedleBox(n, pose, clip);
            int changed = 0;
            for (int y = 0; y < canvas.height; ++y)
                for (int x = 0; x < canvas.width; ++x) {
                    if (std::memcmp(canvas.at(x, y), ground.at(x, y), 4) == 0) continue;
                    ++changed;
                    ASSERT_TRUE(box.Intersect({x, y, 1, 1}).width == 1) << x << ", " << y << " at " << angle;
                }
            if (clip.width == ground.width) {
                EXPECT_GT(changed, 0) << angle;
            }
        }
    }
}

TEST(Needle, OutlineHoldsEveryVisibleTexelsReach) {
    // One visible texel in a see-through picture: its reach is its square
    // grown by half a texel, nothing more.
    Bitmap picture = Bitmap::Make(9, 7);
    uint8_t* p = picture.row(4) + 6 * 4;
    p[0] = p[3] = 255;
    const NeedleImage n = Prepared(picture);
    ASSERT_EQ(n.outline.size(), 4u);
    double x0 = 1e9, x1 = -1e9, y0 = 1e9, y1 = -1e9;
    for (const auto& q : n.outline) x0 = std::min(x0, q.x), x1 = std::max(x1, q.x), y0 = std::min(y0, q.y), y1 = std::max(y1, q.y);
    EXPECT_EQ(x0, 5.5);
    EXPECT_EQ(x1, 7.5);
    EXPECT_EQ(y0, 3.5);
    EXPECT_EQ(y1, 5.5);
    // Unturned, pivot (6, 4) on canvas (2, 2): the texel lands on (2, 2), its
    // neighbours within reach get nothing at exact texel centres.
    EXPECT_EQ(NeedleBox(n, {6, 4, 2, 2, 0}, {0, 0, 100, 100}), (Rect{1, 1, 3, 3}));
    Bitmap canvas = Bitmap::Make(5, 5);
    DrawNeedle(canvas, canvas.bounds(), n, {6, 4, 2, 2, 0});
    for (int y = 0; y < 5; ++y)
        for (int x = 0; x < 5; ++x) EXPECT_EQ(canvas.at(x, y)[3], x == 2 && y == 2 ? 255 : 0) << x << ", " << y;
}

TEST(Needle, BadPosesAndPicturesDrawNothing) {
    std::mt19937 rng(5);
    const NeedleImage n = Prepared(RandomPicture(20, 6, rng));
    const Bitmap ground = RandomCanvas(40, 40, rng);
    const double inf = std::numeric_limits<double>::infinity(), nan = std::numeric_limits<double>::quiet_NaN();
    const NeedlePose poses[] = {
        {3, 3, 20, 20, nan},
        {3, 3, 20, 20, inf},
        {3, 3, 20, 20, -inf},
        {3, 3, INT_MAX, 20, 30},
        {3, 3, 20, INT_MIN, 30},
        {INT_MIN, 3, 20, 20, 30},
        {3, INT_MAX, 20, 20, 30},
        {3, 3, kMaxReach + 1, kMaxReach + 1, 45},
        {3, 3, -5000, 20, 10},  // far off the canvas, within reach
    };
    for (const NeedlePose& pose : poses) {
        Bitmap canvas = ground;
        DrawNeedle(canvas, canvas.bounds(), n, pose);
        EXPECT_EQ(canvas.pixels, ground.pixels) << pose.x << ", " << pose.y << " pivot " << pose.pivot_x << ", "
                                                << pose.pivot_y << " angle " << pose.angle;
        EXPECT_TRUE(NeedleBox(n, pose, canvas.bounds()).empty());
    }
    // A pivot far outside the picture still turns it about that point.
    Bitmap canvas = ground;
    DrawNeedle(canvas, canvas.bounds(), n, {-1000000, 3, -1000000 + 10, 20, 0});
    EXPECT_NE(canvas.pixels, ground.pixels);

    // A picture with nothing visible, an empty one, and one too large.
    NeedleImage blank = Prepared(Bitmap::Make(8, 8));
    EXPECT_TRUE(blank.outline.empty());
    NeedleImage none = Prepared(Bitmap{});
    for (const NeedleImage* e : {&blank, &none}) {
        Bitmap c = ground;
        DrawNeedle(c, c.bounds(), *e, {0, 0, 20, 20, 33});
        EXPECT_EQ(c.pixels, ground.pixels);
    }
    NeedleImage big;
    std::string err;
    Bitmap wide;
    wide.width = NeedleImage::kMaxSide + 1;
    wide.height = 1;
    EXPECT_FALSE(big.Prepare(wide, &err));
    EXPECT_EQ(err, "needle picture 16385 x 1 is larger than 16384 on a side");
}

}  // namespace
}  // namespace panel
