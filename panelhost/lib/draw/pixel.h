// Premultiplied pixels back to straight alpha, as image files keep them.
// Header only, so that the art generator shares the one rounding rule.
#pragma once

#include <cstdint>

namespace panel {

// A premultiplied channel c of a pixel of alpha a, straight again, rounded
// to nearest; 0 where the pixel is see-through.
inline uint8_t Unpremultiply(unsigned c, unsigned a) {
    if (a == 0) return 0;
    const unsigned v = (c * 255u + a / 2) / a;
    return uint8_t(v > 255 ? 255 : v);
}

// `width` RGBA pixels, premultiplied at `in`, written straight to `out`.
inline void StraightRow(const uint8_t* in, int width, uint8_t* out) {
    for (int x = 0; x < width; ++x, in += 4, out += 4) {
        const unsigned a = in[3];
        // Opaque pixels, a panel's all, are already straight: the rule
        // gives (c * 255 + 127) / 255 = c, without the divisions.
        if (a == 255) {
            out[0] = in[0], out[1] = in[1], out[2] = in[2], out[3] = 255;
            continue;
        }
        for (int k = 0; k < 3; ++k) out[k] = Unpremultiply(in[k], a);
        out[3] = uint8_t(a);
    }
}

}  // namespace panel
