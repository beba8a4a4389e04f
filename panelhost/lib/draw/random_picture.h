// Random premultiplied pictures for the rasteriser's tests: opaque, partly
// covered and see-through texels mixed, so that blending is exercised on
// every channel.
#pragma once

#include <cstdint>
#include <random>

#include "draw/bitmap.h"

namespace panel {

inline Bitmap RandomPicture(int w, int h, std::mt19937& rng) {
    Bitmap b = Bitmap::Make(w, h);
    std::uniform_int_distribution<int> byte(0, 255), kind(0, 3);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            uint8_t* p = b.row(y) + size_t(x) * 4;
            const int k = kind(rng);
            const int a = k == 0 ? 0 : k == 1 ? byte(rng) : 255;
            for (int c = 0; c < 3; ++c) p[c] = uint8_t(a == 0 ? 0 : byte(rng) * a / 255);
            p[3] = uint8_t(a);
        }
    return b;
}

}  // namespace panel
