// PNG output through libpng's simplified API.
#include "draw/png_writer.h"

#include <png.h>

#include <vector>

namespace panel {

namespace {

std::vector<uint8_t> Straight(const Bitmap& b) {
    std::vector<uint8_t> straight(size_t(b.width) * size_t(b.height) * 4);
    for (int y = 0; y < b.height; ++y)
        for (int x = 0; x < b.width; ++x) {
            const uint8_t* s = b.at(x, y);
            uint8_t* d = &straight[(size_t(y) * size_t(b.width) + size_t(x)) * 4];
            const unsigned a = s[3];
            for (int k = 0; k < 3; ++k) d[k] = a == 0 ? 0 : uint8_t(std::min(255u, (s[k] * 255u + a / 2) / a));
            d[3] = uint8_t(a);
        }
    return straight;
}

}  // namespace

bool WritePng(const Bitmap& b, const std::string& path, std::string* err) {
    const std::vector<uint8_t> straight = Straight(b);
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    image.width = uint32_t(b.width);
    image.height = uint32_t(b.height);
    image.format = PNG_FORMAT_RGBA;
    if (!png_image_write_to_file(&image, path.c_str(), 0, straight.data(), b.width * 4, nullptr)) {
        *err = "cannot write " + path + ": " + image.message;
        return false;
    }
    return true;
}

bool EncodePng(const Bitmap& b, std::string* out, std::string* err) {
    const std::vector<uint8_t> straight = Straight(b);
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    image.width = uint32_t(b.width);
    image.height = uint32_t(b.height);
    image.format = PNG_FORMAT_RGBA;
    png_alloc_size_t size = 0;
    // Asked for its size first: libpng writes nothing when the room is short.
    if (!png_image_write_get_memory_size(image, size, 0, straight.data(), b.width * 4, nullptr)) {
        *err = std::string("cannot encode PNG: ") + image.message;
        return false;
    }
    out->resize(size);
    if (!png_image_write_to_memory(&image, out->data(), &size, 0, straight.data(), b.width * 4, nullptr)) {
        *err = std::string("cannot encode PNG: ") + image.message;
        return false;
    }
    out->resize(size);
    return true;
}

}  // namespace panel
