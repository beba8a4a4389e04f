// The fixed-point needle rasteriser held to the float one it replaced
// (float_needle.h): every needle of Kestrin.gau, turned to all 360 whole
// degrees over its own face and over nothing, stays within 3 levels per
// channel, and both inner loops give the same bytes.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <random>

#include "full_run.h"
#include "draw/needle.h"
#include "draw/raster.h"
#include "float_needle.h"
#include "panel/panel.h"

namespace {

using panel::Bitmap;

struct Difference {
    int max = 0;       // largest channel difference
    int pixels = 0;    // pixels that differ at all
    int worst_x = -1, worst_y = -1;
};

Difference Compare(const Bitmap& a, const Bitmap& b) {
    Difference d;
    for (int y = 0; y < a.height; ++y)
        for (int x = 0; x < a.width; ++x) {
            int m = 0;
            for (int k = 0; k < 4; ++k) m = std::max(m, std::abs(int(a.at(x, y)[k]) - int(b.at(x, y)[k])));
            if (m == 0) continue;
            ++d.pixels;
            if (m > d.max) d.max = m, d.worst_x = x, d.worst_y = y;
        }
    return d;
}

struct RealNeedle {
    std::string gauge;
    const Bitmap* picture;
    const Bitmap* face;
    int face_x, face_y, pivot_x, pivot_y, x, y;
};

// Every needle element of every gauge of the module, with its gauge's face.
std::vector<RealNeedle> NeedlesOf(panel::Panel& p, panel::Module* m) {
    std::vector<RealNeedle> out;
    std::string err;
    for (const auto& entry : m->gauges()) {
        panel::PlacedGauge* g = p.Place(m, entry.name, &err);
        EXPECT_NE(g, nullptr) << err;
        if (!g || g->elements.empty()) continue;
        const ELEMENT_HEADER* face = g->elements[0]->element;
        for (const panel::ElementState* s : g->elements) {
            const ELEMENT_HEADER* e = s->element;
            if (e->element_type != ELEMENT_TYPE_NEEDLE) continue;
            out.push_back({entry.name, s->bitmaps[0], g->elements[0]->bitmaps[0], face->position.x, face->position.y,
                           e->pivot_offset.x, e->pivot_offset.y, e->position.x, e->position.y});
        }
    }
    return out;
}

// Every whole degree under PANEL_FULL_TESTS=1; by default every fifth, each
// needle starting one degree on from the one before, so that the needles
// between them still meet every degree.
TEST(NeedleRaster, EveryKestrinNeedleAllRoundStaysWithinThreeLevelsOfTheFloatPath) {
    panel::Panel p;
    std::string err;
    panel::Module* m = p.LoadModule(KESTRIN_GAU, &err);
    ASSERT_NE(m, nullptr) << err;
    const std::vector<RealNeedle> needles = NeedlesOf(p, m);
    ASSERT_GE(needles.size(), 20u);
    int worst = 0;
    const int step = FullTests() ? 1 : 5;
    int first = 0;
    for (const RealNeedle& n : needles) {
        SCOPED_TRACE(n.gauge);
        panel::NeedleImage prepared;
        ASSERT_TRUE(prepared.Prepare(*n.picture, &err)) << err;
        // A window of the gauge around the pivot, large enough for the needle
        // at any turn, keeps the canvases small.
        const int r = int(std::hypot(n.picture->width, n.picture->height)) + 4;
        const int wx = n.x - r, wy = n.y - r, x = n.x - wx, y = n.y - wy;
        Bitmap face = Bitmap::Make(2 * r + 1, 2 * r + 1);
        panel::BlitOver(face, face.bounds(), *n.face, n.face_x - wx, n.face_y - wy);
        const Bitmap clear = Bitmap::Make(face.width, face.height);
        for (int degrees = first++ % step; degrees < 360; degrees += step) {
            const panel::NeedlePose pose{n.pivot_x, n.pivot_y, x, y, double(degrees)};
            const Bitmap* const bases[] = {&face, &clear};
            for (const Bitmap* base : bases) {
                Bitmap want = *base, got = *base;
                panel::reference::FloatDrawRotated(want, want.bounds(), *n.picture, n.pivot_x, n.pivot_y, x, y,
                                                   degrees);
                panel::DrawNeedle(got, got.bounds(), prepared, pose);
                const Difference d = Compare(want, got);
                worst = std::max(worst, d.max);
                ASSERT_LE(d.max, 3) << degrees << " degrees " << (base == &face ? "over the face" : "over nothing")
                                    << ": pixel " << d.worst_x << ", " << d.worst_y << " of " << d.pixels
                                    << " differing";
                ASSERT_NE(want.pixels, base->pixels) << degrees << " degrees: the needle drew nothing";
#if defined(PANEL_NEEDLE_SSE2)
                Bitmap plain = *base;
                panel::DrawNeedlePlain(plain, plain.bounds(), prepared, pose);
                ASSERT_EQ(plain.pixels, got.pixels) << degrees << " degrees: the plain loop differs";
#endif
            }
        }
    }
    std::printf("largest channel difference from the float path: %d\n", worst);
}

// A picture whose visible texels reach every edge: the frame, not the
// picture's own texels, must hold the filter's taps beyond them.
TEST(NeedleRaster, PictureFilledToItsEdgesIsDrawnWhole) {
    std::mt19937 rng(1);
    std::uniform_int_distribution<int> byte(1, 255);
    Bitmap picture = Bitmap::Make(23, 6);
    for (int y = 0; y < picture.height; ++y)
        for (int x = 0; x < picture.width; ++x) {
            uint8_t* t = picture.row(y) + size_t(x) * 4;
            for (int k = 0; k < 3; ++k) t[k] = uint8_t(byte(rng));
            t[3] = 255;
        }
    panel::NeedleImage prepared;
    std::string err;
    ASSERT_TRUE(prepared.Prepare(picture, &err)) << err;
    for (double degrees = 0; degrees < 360; degrees += 2.5) {
        for (const auto& [px, py] : {std::pair{0, 0}, {22, 5}, {11, 3}}) {
            Bitmap want = Bitmap::Make(64, 64), got = Bitmap::Make(64, 64);
            panel::reference::FloatDrawRotated(want, want.bounds(), picture, px, py, 32, 32, degrees);
            panel::DrawNeedle(got, got.bounds(), prepared, {px, py, 32, 32, degrees});
            const Difference d = Compare(want, got);
            ASSERT_LE(d.max, 3) << degrees << " degrees about " << px << ", " << py << ": pixel " << d.worst_x
                                << ", " << d.worst_y;
        }
    }
}

}  // namespace
