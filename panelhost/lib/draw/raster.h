// The software rasteriser that draws gauges: keyed, masked and run-based
// blits, fills and turned, bilinear-filtered needles (draw/needle.h), onto an
// RGBA8888 premultiplied canvas.
//
// Sampling and rounding:
// - Pixel (x, y) covers [x, x+1) x [y, y+1); its centre is (x + 0.5, y + 0.5).
// - A needle's pivot on the face and its pivot offset in the bitmap both
//   name pixels; the rotation turns about those pixels' centres.
// - Angles are screen degrees clockwise, y growing downwards. A needle
//   bitmap points right (direction 90), so it is drawn turned by
//   direction - 90; a version-610 needle whose axis point says its bitmap
//   points elsewhere is turned by direction less that bitmap direction
//   (the panel's rule, panel.h). Whole quarter turns use exact sines, so they
//   land texel for texel.
// - Each canvas pixel centre is mapped back into the source, in texel-centre
//   coordinates (u, v) = (x - 0.5, y - 0.5) of the source point. u and v are
//   fixed point with 32 fraction bits, stepped along the row by the turn's
//   cosine and sine rounded to that precision; a pixel's (u, v) depends on
//   its own column and row only, so a clipped draw gives the same pixels as
//   a whole one.
// - The sample position is rounded to the nearest 1/128 texel (halves up),
//   and the four nearest texels are weighted by (128 - fx, fx) x (128 - fy,
//   fy), whose products sum to 16384. Each channel is the weighted sum of
//   the four taps plus 8192, shifted right by 14: rounded to nearest. Before
//   compositing, a channel is within 2 levels of exact bilinear filtering
//   rounded to nearest where neighbouring texels differ by 255, and closer
//   where they are alike.
// - Texels outside the source are transparent, and so are see-through (pure
//   black) texels: their colour never bleeds into the filtered edge, because
//   the colour key is turned into zero alpha when the bitmap is read and
//   filtering works on premultiplied values.
// - Only pixels within the turned outline of the needle's visible texels,
//   each grown by the filter's half-texel reach, are sampled; the others
//   would show nothing.
// - Results are composited "source over": d' = s + d x (255 - s.alpha) / 255,
//   rounded to nearest, and at most 255.
// - A mask is a bitmap laid on the canvas at its own place: a masked blit
//   draws a source texel only where the mask texel under that canvas pixel
//   has non-zero alpha. Zero alpha (pure black in a module bitmap) hides,
//   and so does every canvas pixel beyond the mask. The mask is never drawn.
// - Every blit clamps to its source (and to its mask), intersects the clip
//   and returns early when nothing is left. Rectangle arithmetic is done
//   wide enough that no position, however far off the canvas, overflows.
#pragma once

#include <cstdint>
#include <vector>

#include "draw/bitmap.h"

namespace panel {

void Clear(Bitmap& dst);
// Sets every pixel within the clip to transparent.
void Clear(Bitmap& dst, const Rect& clip);

// Draws src with its top-left corner at (x, y), source over.
void BlitOver(Bitmap& dst, const Rect& clip, const Bitmap& src, int x, int y);

// Draws src with its top-left corner at (x, y), source over, only where
// mask, with its top-left corner at (mask_x, mask_y), is not see-through.
void BlitMasked(Bitmap& dst, const Rect& clip, const Bitmap& src, int x, int y, const Bitmap& mask, int mask_x,
                int mask_y);

// Sets every pixel within the clip to one premultiplied colour.
void Fill(Bitmap& dst, const Rect& clip, const uint8_t rgba[4]);

// A bitmap's texels sorted once into runs along each row, so that drawing it
// copies opaque stretches whole and never looks at see-through ones.
struct ImageRuns {
    struct Run {
        int32_t x = 0, length = 0;
        bool opaque = false;  // every texel opaque; otherwise each partly covered
    };
    int width = 0, height = 0;
    std::vector<Run> runs;            // row by row, left to right; see-through texels in none
    std::vector<uint32_t> row_begin;  // row y's runs are [row_begin[y], row_begin[y + 1])
    // Every see-through texel is (0, 0, 0, 0), so that the bitmap drawn onto
    // a cleared canvas is the bitmap's bytes.
    bool clean = true;

    static ImageRuns Of(const Bitmap& src);
};

// BlitOver, with src's runs.
void BlitRuns(Bitmap& dst, const Rect& clip, const Bitmap& src, const ImageRuns& runs, int x, int y);

// Clear(dst, clip) then BlitRuns: the first layer of a drawing, written in
// one pass, whole rows copied where the bitmap covers them.
void ClearAndBlit(Bitmap& dst, const Rect& clip, const Bitmap& src, const ImageRuns& runs, int x, int y);

// Draws src turned by angle_deg (clockwise) about its pixel (src_px, src_py),
// which lands on the canvas pixel (dst_px, dst_py). Prepares the picture on
// every call: a needle drawn again and again keeps a NeedleImage instead.
void DrawRotated(Bitmap& dst, const Rect& clip, const Bitmap& src, int src_px, int src_py,
                 int dst_px, int dst_py, double angle_deg);

}  // namespace panel
