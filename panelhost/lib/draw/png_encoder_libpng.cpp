// PNG bytes through libpng, a row at a time.
#include "draw/png_writer.h"

#include <png.h>

#include <csetjmp>
#include <vector>

#include "draw/pixel.h"

namespace panel {

bool EncodePng(const Bitmap& b, std::string* out, std::string* err, PngEffort effort) {
    // One row of straight RGBA, width × 4 bytes, reused for every row that StraightRow converts
    // from the premultiplied bitmap.
    std::vector<uint8_t> row(size_t(b.width) * 4);
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png ? png_create_info_struct(png) : nullptr;
    // A null info covers both failures, since a null png struct yields a null info.
    if (!info) {
        png_destroy_write_struct(&png, nullptr);
        *err = "cannot encode PNG: out of memory";
        return false;
    }
    out->clear();
    // Any later libpng error jumps back here. Both structs are freed and false is returned, and
    // out may already hold some appended bytes.
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        *err = "cannot encode PNG";
        return false;
    }
    png_set_write_fn(
        png, out,
        [](png_structp p, png_bytep data, png_size_t n) {
            // Each block of encoded bytes libpng emits is appended to the string given as the io
            // pointer.
            static_cast<std::string*>(png_get_io_ptr(p))->append(reinterpret_cast<const char*>(data), n);
        },
        nullptr);
    // kFast lowers the zlib level to 1 and allows only the Sub filter; kSmall keeps libpng's
    // defaults.
    if (effort == PngEffort::kFast) {
        png_set_compression_level(png, 1);
        png_set_filter(png, PNG_FILTER_TYPE_BASE, PNG_FILTER_SUB);
    }
    png_set_IHDR(png, info, uint32_t(b.width), uint32_t(b.height), 8, PNG_COLOR_TYPE_RGBA, PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_BASE, PNG_FILTER_TYPE_BASE);
    // The header must be written before any row.
    png_write_info(png, info);
    for (int y = 0; y < b.height; ++y) {
        StraightRow(b.row(y), b.width, row.data());
        png_write_row(png, row.data());
    }
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    return true;
}

}  // namespace panel
