// PNG output through libpng's simplified API.
#include "draw/png_writer.h"

#include <png.h>

#include <csetjmp>

#include <vector>

#include "base/output_file.h"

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
    // Through our own file, not libpng's: its file writer removes the path
    // when a write fails, whatever the path is (a device, say).
    OutputFile out;
    if (!out.Open(path, OutputFile::kReplace, err)) return false;
    if (!png_image_write_to_stdio(&image, out.file(), 0, straight.data(), b.width * 4, nullptr)) {
        // The file's own error says more than libpng's "Write Error".
        if (out.Flush(err)) *err = "cannot write " + path + ": " + image.message;
        return false;
    }
    return out.Commit(err);
}

// Fast rather than small: a served panel is encoded every frame, and zlib
// at its lowest level with the Sub filter alone is several times quicker
// than the defaults for a little more size.
bool EncodePng(const Bitmap& b, std::string* out, std::string* err) {
    const std::vector<uint8_t> straight = Straight(b);
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png ? png_create_info_struct(png) : nullptr;
    if (!info) {
        png_destroy_write_struct(&png, nullptr);
        *err = "cannot encode PNG: out of memory";
        return false;
    }
    out->clear();
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        *err = "cannot encode PNG";
        return false;
    }
    png_set_write_fn(
        png, out,
        [](png_structp p, png_bytep data, png_size_t n) {
            static_cast<std::string*>(png_get_io_ptr(p))->append(reinterpret_cast<const char*>(data), n);
        },
        nullptr);
    png_set_compression_level(png, 1);
    png_set_filter(png, PNG_FILTER_TYPE_BASE, PNG_FILTER_SUB);
    png_set_IHDR(png, info, uint32_t(b.width), uint32_t(b.height), 8, PNG_COLOR_TYPE_RGBA, PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_BASE, PNG_FILTER_TYPE_BASE);
    png_write_info(png, info);
    for (int y = 0; y < b.height; ++y) png_write_row(png, &straight[size_t(y) * size_t(b.width) * 4]);
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    return true;
}

}  // namespace panel
