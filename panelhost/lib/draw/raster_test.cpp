// The rasteriser on tiny asymmetric fixtures: exact pixels of a needle
// turned a quarter turn, clipping, no colour bleeding from see-through
// texels into filtered edges, masked blits and fills; blits by runs against
// the texel-by-texel blit; rectangles far off the canvas.
#include "draw/raster.h"

#include <gtest/gtest.h>

#include <array>
#include <climits>
#include <random>

namespace panel {
namespace {

using Px = std::array<uint8_t, 4>;

Px At(const Bitmap& b, int x, int y) {
    const uint8_t* p = b.at(x, y);
    return {p[0], p[1], p[2], p[3]};
}

void Put(Bitmap& b, int x, int y, Px c) {
    uint8_t* p = b.row(y) + x * 4;
    for (int k = 0; k < 4; ++k) p[k] = c[k];
}

// A 4 x 3 needle, every opaque texel its own colour, one see-through.
Bitmap Needle() {
    Bitmap b = Bitmap::Make(4, 3);
    for (int y = 0; y < 3; ++y)
        for (int x = 0; x < 4; ++x) Put(b, x, y, {uint8_t(10 + x * 40), uint8_t(10 + y * 80), 200, 255});
    Put(b, 3, 0, {0, 0, 0, 0});
    return b;
}

TEST(Raster, NeedleTurnedAQuarterTurnLandsTexelForTexel) {
    const Bitmap n = Needle();
    Bitmap canvas = Bitmap::Make(7, 7);
    // Pivot texel (1, 1) onto canvas (3, 3), turned clockwise 90 degrees:
    // pointing down. Texel (sx, sy) lands on (3 - (sy - 1), 3 + (sx - 1)).
    DrawRotated(canvas, canvas.bounds(), n, 1, 1, 3, 3, 90.0);
    for (int y = 0; y < 7; ++y)
        for (int x = 0; x < 7; ++x) {
            const int sx = y - 3 + 1, sy = 1 - (x - 3);
            const bool inside = sx >= 0 && sx < 4 && sy >= 0 && sy < 3;
            const Px want = inside ? At(n, sx, sy) : Px{0, 0, 0, 0};
            EXPECT_EQ(At(canvas, x, y), want) << "canvas (" << x << ", " << y << ")";
        }
}

TEST(Raster, SeeThroughTexelsDoNotDarkenFilteredEdges) {
    Bitmap red = Bitmap::Make(3, 3);
    Put(red, 1, 1, {255, 0, 0, 255});
    Put(red, 2, 1, {255, 0, 0, 255});
    Bitmap canvas = Bitmap::Make(9, 9);
    DrawRotated(canvas, canvas.bounds(), red, 1, 1, 4, 4, 37.0);
    int drawn = 0;
    for (int y = 0; y < 9; ++y)
        for (int x = 0; x < 9; ++x) {
            const Px p = At(canvas, x, y);
            if (p[3] == 0) continue;
            ++drawn;
            // Premultiplied: a partly covered pixel of pure red has r == a.
            EXPECT_NEAR(p[0], p[3], 1) << x << ", " << y;
            EXPECT_EQ(p[1], 0);
            EXPECT_EQ(p[2], 0);
        }
    EXPECT_GT(drawn, 2);
}

TEST(Raster, BlitsClampToSourceAndClip) {
    Bitmap src = Bitmap::Make(3, 2);
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 3; ++x) Put(src, x, y, {uint8_t(x + 1), uint8_t(y + 1), 9, 255});
    Put(src, 2, 1, {0, 0, 0, 0});

    Bitmap canvas = Bitmap::Make(4, 4);
    Put(canvas, 1, 0, {7, 7, 7, 255});
    BlitOver(canvas, {0, 0, 2, 2}, src, -1, -1);  // only src (1..2, 1) can land, inside the clip
    EXPECT_EQ(At(canvas, 0, 0), (Px{2, 2, 9, 255}));
    EXPECT_EQ(At(canvas, 1, 0), (Px{7, 7, 7, 255}));  // see-through leaves the canvas
    EXPECT_EQ(At(canvas, 2, 0), (Px{0, 0, 0, 0}));     // outside the clip
    EXPECT_EQ(At(canvas, 0, 1), (Px{0, 0, 0, 0}));     // below the source

    const Bitmap before = canvas;
    BlitOver(canvas, canvas.bounds(), src, 10, 10);
    BlitOver(canvas, {0, 0, 0, 0}, src, 0, 0);
    DrawRotated(canvas, {0, 0, 0, 0}, src, 0, 0, 1, 1, 45);
    DrawRotated(canvas, canvas.bounds(), src, 0, 0, -50, -50, 45);
    EXPECT_EQ(canvas.pixels, before.pixels);
}

TEST(Raster, MaskedBlitDrawsOnlyOverTheMasksVisibleTexels) {
    // Source 3 x 2: opaque texels, one see-through, one half covered.
    Bitmap src = Bitmap::Make(3, 2);
    Put(src, 0, 0, {11, 12, 13, 255});
    Put(src, 1, 0, {21, 22, 23, 255});
    Put(src, 2, 0, {0, 0, 0, 0});
    Put(src, 0, 1, {31, 32, 33, 255});
    Put(src, 1, 1, {40, 0, 0, 128});
    Put(src, 2, 1, {51, 52, 53, 255});
    // Mask 3 x 3 laid at (1, 0); "." is see-through, "#" visible:
    //   # . #
    //   # # #
    //   . # .
    Bitmap mask = Bitmap::Make(3, 3);
    for (auto [x, y] : {std::pair{0, 0}, {2, 0}, {0, 1}, {1, 1}, {2, 1}, {1, 2}}) Put(mask, x, y, {9, 9, 9, 255});

    const Px ground = {100, 100, 100, 255};
    Bitmap canvas = Bitmap::Make(5, 4);
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 5; ++x) Put(canvas, x, y, ground);
    // Source at (1, 1): texel (sx, sy) on canvas (1 + sx, 1 + sy), over
    // mask texel (sx, 1 + sy).
    BlitMasked(canvas, canvas.bounds(), src, 1, 1, mask, 1, 0);
    const Px g = ground;
    const Px half = {40 + (100 * 127 + 127) / 255, 50, 50, 255};  // source over ground
    const Px want[4][5] = {
        {g, g, g, g, g},  // above the source: the mask's first row is not drawn
        {g, {11, 12, 13, 255}, {21, 22, 23, 255}, g, g},  // a see-through source texel leaves the ground
        {g, g, half, g, g},  // (31, ...) and (51, ...) hidden by the mask
        {g, g, g, g, g},
    };
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 5; ++x) EXPECT_EQ(At(canvas, x, y), want[y][x]) << x << ", " << y;

    // Beyond the mask nothing shows: the mask at (3, 1) covers only the
    // source's last column.
    Bitmap blank = Bitmap::Make(5, 4);
    BlitMasked(blank, blank.bounds(), src, 1, 1, mask, 3, 1);
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 5; ++x) {
            const Px want_px = x == 3 && y == 2 ? Px{51, 52, 53, 255} : Px{0, 0, 0, 0};
            EXPECT_EQ(At(blank, x, y), want_px) << x << ", " << y;
        }

    // The clip narrows it further; empty overlaps draw nothing.
    Bitmap clipped = Bitmap::Make(5, 4);
    BlitMasked(clipped, {2, 1, 1, 3}, src, 1, 1, mask, 1, 0);
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 5; ++x) {
            const Px want_px = x == 2 && y == 1 ? Px{21, 22, 23, 255} : x == 2 && y == 2 ? Px{40, 0, 0, 128} : Px{};
            EXPECT_EQ(At(clipped, x, y), want_px) << x << ", " << y;
        }
    const Bitmap before = clipped;
    BlitMasked(clipped, clipped.bounds(), src, 1, 1, mask, 4, 3);     // mask beside the source
    BlitMasked(clipped, clipped.bounds(), src, -3, 1, mask, -3, 0);   // both left of the canvas
    BlitMasked(clipped, {0, 0, 0, 0}, src, 1, 1, mask, 1, 0);         // empty clip
    BlitMasked(clipped, clipped.bounds(), src, 1, 1, Bitmap{}, 1, 0);  // empty mask
    EXPECT_EQ(clipped.pixels, before.pixels);
}

TEST(Raster, FillSetsThePixelsWithinTheClip) {
    Bitmap canvas = Bitmap::Make(4, 3);
    const uint8_t blue[4] = {1, 2, 250, 255};
    Fill(canvas, {1, -1, 9, 2}, blue);
    for (int y = 0; y < 3; ++y)
        for (int x = 0; x < 4; ++x)
            EXPECT_EQ(At(canvas, x, y), (x >= 1 && y == 0 ? Px{1, 2, 250, 255} : Px{})) << x << ", " << y;
    const Bitmap before = canvas;
    Fill(canvas, {0, 3, 4, 5}, blue);
    EXPECT_EQ(canvas.pixels, before.pixels);
}

// One row of every kind: opaque, partly covered, see-through, in runs of
// each length.
TEST(Raster, RunsSortEachRowByCover) {
    Bitmap b = Bitmap::Make(7, 3);
    // Row 0: # # . ~ ~ # .   (# opaque, ~ partly covered, . see-through)
    for (int x : {0, 1, 5}) Put(b, x, 0, {9, 9, 9, 255});
    for (int x : {3, 4}) Put(b, x, 0, {5, 5, 5, 128});
    // Row 1 see-through whole; row 2 opaque whole.
    for (int x = 0; x < 7; ++x) Put(b, x, 2, {1, 2, 3, 255});
    const ImageRuns r = ImageRuns::Of(b);
    ASSERT_EQ(r.row_begin, (std::vector<uint32_t>{0, 3, 3, 4}));
    const struct {
        int x, length;
        bool opaque;
    } want[] = {{0, 2, true}, {3, 2, false}, {5, 1, true}, {0, 7, true}};
    ASSERT_EQ(r.runs.size(), std::size(want));
    for (size_t i = 0; i < r.runs.size(); ++i) {
        EXPECT_EQ(r.runs[i].x, want[i].x) << i;
        EXPECT_EQ(r.runs[i].length, want[i].length) << i;
        EXPECT_EQ(r.runs[i].opaque, want[i].opaque) << i;
    }
    EXPECT_TRUE(r.clean);
    Put(b, 2, 0, {7, 0, 0, 0});  // zero alpha with colour left in it
    EXPECT_FALSE(ImageRuns::Of(b).clean);
}

// Random pictures of every cover, drawn at places and clips that cut them
// every way: by runs, and as the first layer, they give the pixels of the
// texel-by-texel blit.
TEST(Raster, RunBlitsGiveTheTexelBlitsPixels) {
    std::mt19937 rng(17);
    std::uniform_int_distribution<int> byte(0, 255), kind(0, 3), place(-12, 20);
    for (int round = 0; round < 60; ++round) {
        // Every fourth picture is as wide as the canvas and laid at its left
        // edge, its rows and the canvas's back to back in memory.
        const bool full_width = round % 4 == 1;
        Bitmap src = Bitmap::Make(full_width ? 24 : 1 + byte(rng) % 17, 1 + byte(rng) % 9);
        for (int y = 0; y < src.height; ++y)
            for (int x = 0; x < src.width; ++x) {
                const int k = kind(rng);
                const int a = k == 0 ? 0 : k == 1 ? byte(rng) : 255;
                Put(src, x, y, {uint8_t(byte(rng) * a / 255), uint8_t(byte(rng) * a / 255), uint8_t(a / 2), uint8_t(a)});
            }
        if (round % 5 == 0) Put(src, 0, 0, {3, 0, 0, 0});  // not clean: the first layer cannot copy bytes
        const ImageRuns runs = ImageRuns::Of(src);
        Bitmap ground = Bitmap::Make(24, 16);
        for (auto& v : ground.pixels) v = uint8_t(byte(rng));
        const int x = full_width ? 0 : place(rng), y = place(rng);
        const Rect clip = full_width && round % 8 == 1
                              ? Rect{0, place(rng) / 2, 24, 4 + byte(rng) % 16}
                              : Rect{place(rng) / 2, place(rng) / 2, 4 + byte(rng) % 24, 4 + byte(rng) % 16};
        SCOPED_TRACE(::testing::Message() << "round " << round << " at " << x << ", " << y);

        Bitmap want = ground, got = ground;
        BlitOver(want, clip, src, x, y);
        BlitRuns(got, clip, src, runs, x, y);
        ASSERT_EQ(got.pixels, want.pixels);

        want = ground, got = ground;
        Clear(want, clip);
        BlitOver(want, clip, src, x, y);
        ClearAndBlit(got, clip, src, runs, x, y);
        ASSERT_EQ(got.pixels, want.pixels);

        // Runs made for another picture are never walked.
        const ImageRuns other = ImageRuns::Of(Bitmap::Make(src.width + 1, src.height));
        want = ground, got = ground;
        BlitOver(want, clip, src, x, y);
        BlitRuns(got, clip, src, other, x, y);
        ASSERT_EQ(got.pixels, want.pixels);
    }
}

TEST(Raster, PlacesAtTheEdgesOfTheIntRangeDrawNothing) {
    EXPECT_TRUE((Rect{INT_MAX - 2, 0, 10, 5}.Intersect({0, 0, 100, 100}).empty()));
    EXPECT_TRUE((Rect{INT_MIN, INT_MIN, INT_MAX, INT_MAX}.Intersect({0, 0, 100, 100}).empty()));
    EXPECT_EQ((Rect{-5, -5, INT_MAX, INT_MAX}.Intersect({0, 0, 100, 100})), (Rect{0, 0, 100, 100}));
    Bitmap src = Bitmap::Make(4, 4);
    for (auto& v : src.pixels) v = 255;
    const ImageRuns runs = ImageRuns::Of(src);
    Bitmap canvas = Bitmap::Make(8, 8);
    for (int x : {INT_MAX, INT_MAX - 3, INT_MIN, INT_MIN + 3}) {
        BlitOver(canvas, canvas.bounds(), src, x, 0);
        BlitRuns(canvas, canvas.bounds(), src, runs, 0, x);
        BlitMasked(canvas, canvas.bounds(), src, x, x, src, x, 0);
    }
    EXPECT_EQ(canvas.pixels, Bitmap::Make(8, 8).pixels);
    ClearAndBlit(canvas, canvas.bounds(), src, runs, INT_MAX - 1, INT_MIN);
    EXPECT_EQ(canvas.pixels, Bitmap::Make(8, 8).pixels);
}

}  // namespace
}  // namespace panel
