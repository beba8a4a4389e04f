// Where a needle's picture lands on a rendered canvas, worked out here on
// its own: the picture turned about its pivot offset, which sits on the
// pivot pixel, so that the direction its picture points in becomes the
// needle's direction.
#pragma once

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <numbers>

#include "draw/bitmap.h"

// Whether texel (x, y) and its eight neighbours are one opaque colour: a
// canvas pixel that samples anywhere among them can only show that colour.
inline bool UniformAround(const panel::Bitmap& b, int x, int y) {
    if (x < 1 || y < 1 || x + 1 >= b.width || y + 1 >= b.height || b.at(x, y)[3] != 255) return false;
    for (int dy = -1; dy <= 1; ++dy)
        for (int dx = -1; dx <= 1; ++dx)
            if (std::memcmp(b.at(x + dx, y + dy), b.at(x, y), 4) != 0) return false;
    return true;
}

// The picture's texels with a uniform neighbourhood: the ones MatchNeedle
// can hold the canvas to.
inline int UniformTexels(const panel::Bitmap& b) {
    int n = 0;
    for (int y = 0; y < b.height; ++y)
        for (int x = 0; x < b.width; ++x) n += UniformAround(b, x, y);
    return n;
}

struct NeedlePlacement {
    int pivot_x, pivot_y;       // on the canvas
    int offset_x, offset_y;     // the pivot within the picture
    double picture_direction;   // where the unturned picture points: 90 is right
    double direction;           // where the drawn needle points
};

// Counts the picture's texels with a uniform neighbourhood whose canvas
// pixel shows exactly that texel, and those whose pixel does not.
struct TexelMatch {
    int matched = 0;
    int missed = 0;
};

inline TexelMatch MatchNeedle(const panel::Bitmap& canvas, const panel::Bitmap& picture, const NeedlePlacement& at) {
    TexelMatch m;
    const double a = (at.direction - at.picture_direction) * std::numbers::pi / 180;
    const double c = std::cos(a), s = std::sin(a);
    for (int y = 0; y < picture.height; ++y)
        for (int x = 0; x < picture.width; ++x) {
            if (!UniformAround(picture, x, y)) continue;
            const double u = x - at.offset_x, v = y - at.offset_y;
            const int cx = int(std::floor(at.pivot_x + 0.5 + u * c - v * s));
            const int cy = int(std::floor(at.pivot_y + 0.5 + u * s + v * c));
            if (cx < 0 || cy < 0 || cx >= canvas.width || cy >= canvas.height) continue;
            if (std::memcmp(canvas.at(cx, cy), picture.at(x, y), 4) == 0)
                ++m.matched;
            else
                ++m.missed;
        }
    return m;
}
