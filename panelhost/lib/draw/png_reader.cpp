// PNG input through libpng's simplified API.
#include "draw/png_reader.h"

#include <png.h>

#include <cstdio>

namespace panel {

bool ReadPng(const std::string& path, Bitmap* out, std::string* err) {
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_file(&image, path.c_str())) {
        // libpng's own words for a file of another kind are "Read Error" and
        // the like; say what it is.
        unsigned char head[8] = {};
        FILE* f = std::fopen(path.c_str(), "rb");
        const bool png = f && std::fread(head, 1, sizeof head, f) == sizeof head && png_sig_cmp(head, 0, 8) == 0;
        if (f) std::fclose(f);
        *err = "cannot read " + path + ": " + (f && !png ? "not a PNG file" : image.message);
        return false;
    }
    if (image.width == 0 || image.height == 0 || image.width > uint32_t(kMaxPngSide) ||
        image.height > uint32_t(kMaxPngSide)) {
        *err = path + ": " + std::to_string(image.width) + " x " + std::to_string(image.height) +
               " pixels; at most " + std::to_string(kMaxPngSide) + " on a side";
        png_image_free(&image);
        return false;
    }
    image.format = PNG_FORMAT_RGBA;
    Bitmap b = Bitmap::Make(int(image.width), int(image.height));
    if (!png_image_finish_read(&image, nullptr, b.pixels.data(), b.stride, nullptr)) {
        *err = "cannot read " + path + ": " + image.message;
        return false;
    }
    // Straight alpha in the file, premultiplied on the canvas.
    for (size_t i = 0; i < b.pixels.size(); i += 4) {
        const unsigned a = b.pixels[i + 3];
        if (a == 255) continue;
        for (int k = 0; k < 3; ++k) b.pixels[i + k] = uint8_t((b.pixels[i + k] * a + 127) / 255);
    }
    *out = std::move(b);
    return true;
}

}  // namespace panel
