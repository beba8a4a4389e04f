// The scaler on tiny pictures worked out by hand, and on random ones: both
// loops give the same bytes, a changed box makes again exactly the part of
// the target it reaches, with the pixels scaling the whole picture gives.
#include "draw/scale.h"

#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "draw/random_picture.h"

namespace panel {
namespace {

using Pixel = std::vector<uint8_t>;

Bitmap Picture(int w, int h, const std::vector<Pixel>& pixels) {
    Bitmap b = Bitmap::Make(w, h);
    for (size_t i = 0; i < pixels.size(); ++i) std::memcpy(b.pixels.data() + i * 4, pixels[i].data(), 4);
    return b;
}

Pixel At(const Bitmap& b, int x, int y) { return Pixel(b.at(x, y), b.at(x, y) + 4); }

// Each case's target pixels, from the triangle filter's weights worked out
// by hand (target pixel d's centre at (d + 0.5) * src / dst - 0.5, taps
// beyond the edge folded onto it), rounded half up.
TEST(Scaler, TinyPicturesByHand) {
    const Pixel blue = {0, 40, 200, 255}, amber = {255, 120, 0, 255};
    struct Case {
        const char* what;
        int sw, sh, dw, dh;
        std::vector<Pixel> src, want;
    } cases[] = {
        // Centres -0.25, 0.25, 0.75, 1.25: weights (1), (3/4, 1/4), (1/4, 3/4), (1).
        {"2x1 to 4x1", 2, 1, 4, 1, {blue, amber}, {blue, {64, 60, 150, 255}, {191, 100, 50, 255}, amber}},
        {"1x2 to 1x4", 1, 2, 1, 4, {blue, amber}, {blue, {64, 60, 150, 255}, {191, 100, 50, 255}, amber}},
        // Halving: taps within 2 of centres 0.5 and 2.5, weights (1/2, 3/8, 1/8)
        // from the left edge and (1/8, 3/8, 1/2) to the right one.
        {"4x1 to 2x1", 4, 1, 2, 1,
         {{8, 200, 255, 255}, {16, 100, 0, 255}, {32, 0, 64, 255}, {64, 0, 128, 255}},
         {{14, 138, 136, 255}, {46, 13, 88, 255}}},
        // 2x2 to 1: the mean of four, see-through and partly covered texels
        // among them, premultiplied; down the columns first, each rounded.
        {"2x2 to 1x1", 2, 2, 1, 1,
         {{255, 0, 0, 255}, {0, 0, 0, 0}, {0, 0, 80, 80}, {0, 60, 0, 60}},
         {{64, 15, 20, 99}}},
    };
    for (const Case& c : cases) {
        const Bitmap src = Picture(c.sw, c.sh, c.src);
        Scaler plain(c.sw, c.sh, c.dw, c.dh), best(c.sw, c.sh, c.dw, c.dh);
        Bitmap a, b;
        plain.ApplyPlain(src, src.bounds(), &a);
        best.Apply(src, &b);
        ASSERT_EQ(a.width, c.dw) << c.what;
        ASSERT_EQ(a.height, c.dh) << c.what;
        for (int i = 0; i < c.dw * c.dh; ++i) {
            EXPECT_EQ(At(a, i % c.dw, i / c.dw), c.want[size_t(i)]) << c.what << ", plain, pixel " << i;
            EXPECT_EQ(At(b, i % c.dw, i / c.dw), c.want[size_t(i)]) << c.what << ", " << Scaler::LoopName() << ", pixel " << i;
        }
    }
}

// Sizes: enlarging and shrinking, by whole and odd steps, one pixel wide or
// high, narrower than a 16-byte block, and the panel's own (the sight and
// the rpm gauges).
struct Sizes {
    int sw, sh, dw, dh;
};
const Sizes kSizes[] = {{1, 1, 3, 5},     {5, 3, 2, 7},      {3, 2, 1, 1},       {7, 9, 3, 2},
                        {17, 9, 40, 23},  {40, 23, 17, 9},   {64, 1, 21, 1},     {1, 64, 1, 21},
                        {33, 31, 32, 30}, {90, 70, 200, 80}, {300, 300, 200, 200}, {275, 375, 360, 480}};

// Random boxes of the source, some empty, some reaching past its edges.
std::vector<Rect> RandomBoxes(int w, int h, std::mt19937& rng) {
    std::vector<Rect> boxes = {{0, 0, w, h}, {0, 0, 1, 1}, {w - 1, h - 1, 1, 1}, {-5, -5, 3, 3}, {w / 2, 0, 0, h}};
    std::uniform_int_distribution<int> x(-2, w), y(-2, h), side(1, 12);
    for (int i = 0; i < 12; ++i) boxes.push_back({x(rng), y(rng), side(rng), side(rng)});
    return boxes;
}

#if defined(PANEL_SCALE_SSE2)
TEST(Scaler, BothLoopsGiveTheSameBytes) {
    std::mt19937 rng(7);
    for (const Sizes& s : kSizes) {
        const Bitmap src = RandomPicture(s.sw, s.sh, rng);
        Scaler plain(s.sw, s.sh, s.dw, s.dh), sse2(s.sw, s.sh, s.dw, s.dh);
        Bitmap a, b;
        for (const Rect& box : RandomBoxes(s.sw, s.sh, rng)) {
            plain.ApplyPlain(src, box, &a);
            sse2.ApplySse2(src, box, &b);
            ASSERT_TRUE(a.pixels == b.pixels) << s.sw << "x" << s.sh << " to " << s.dw << "x" << s.dh << ", box at "
                                              << box.x << ", " << box.y;
        }
    }
}
#endif

// A changed box makes again all of the target it reaches, as scaling the
// whole picture makes it, and nothing else.
TEST(Scaler, AChangedBoxRedoesWhatItReaches) {
    std::mt19937 rng(11);
    for (const Sizes& s : kSizes) {
        const Bitmap before = RandomPicture(s.sw, s.sh, rng);
        for (const Rect& box : RandomBoxes(s.sw, s.sh, rng)) {
            // The picture changes inside the box only.
            Bitmap after = before;
            const Bitmap noise = RandomPicture(s.sw, s.sh, rng);
            const Rect inside = box.Intersect(before.bounds());
            for (int y = inside.y; y < inside.y + inside.height; ++y)
                std::memcpy(after.row(y) + size_t(inside.x) * 4, noise.at(inside.x, y), size_t(inside.width) * 4);
            Scaler scaler(s.sw, s.sh, s.dw, s.dh), whole(s.sw, s.sh, s.dw, s.dh);
            Bitmap partial, want;
            scaler.Apply(before, &partial);
            const Bitmap kept = partial;
            scaler.Apply(after, box, &partial);
            whole.Apply(after, &want);
            const Rect reach = scaler.Reach(box);
            const std::string what = std::to_string(s.sw) + "x" + std::to_string(s.sh) + " to " + std::to_string(s.dw) +
                                     "x" + std::to_string(s.dh) + ", box at " + std::to_string(box.x) + ", " +
                                     std::to_string(box.y);
            for (int y = 0; y < s.dh; ++y)
                for (int x = 0; x < s.dw; ++x) {
                    const bool reached = !reach.Intersect({x, y, 1, 1}).empty();
                    // Outside the reach the old pixels stay; inside, they are the new whole.
                    ASSERT_EQ(At(partial, x, y), At(reached ? want : kept, x, y)) << what << ": " << x << ", " << y;
                    // And the reach holds every pixel that differs.
                    if (!reached) {
                        ASSERT_EQ(At(want, x, y), At(kept, x, y)) << what << ": " << x << ", " << y;
                    }
                }
        }
    }
}

}  // namespace
}  // namespace panel
