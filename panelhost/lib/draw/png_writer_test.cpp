// Writing PNG files and bytes: premultiplied pixels stored straight by the
// one rounding rule, the same pixels whatever the effort, and a file that
// cannot be written named.
#include "draw/png_writer.h"

#include <gtest/gtest.h>
#include <png.h>

#include <string>
#include <vector>

#include "draw/pixel.h"
#include "draw/png_reader.h"

namespace panel {
namespace {

// The straight RGBA bytes a PNG holds, as libpng reads them.
std::vector<uint8_t> Straight(const std::string& png, int* w, int* h) {
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_memory(&image, png.data(), png.size())) return {};
    image.format = PNG_FORMAT_RGBA;
    std::vector<uint8_t> px(PNG_IMAGE_SIZE(image));
    if (!png_image_finish_read(&image, nullptr, px.data(), 0, nullptr)) return {};
    *w = int(image.width);
    *h = int(image.height);
    return px;
}

TEST(PngWriter, StoresPremultipliedPixelsStraight) {
    // Premultiplied pixels and the straight ones they stand for: opaque,
    // see-through with stray colour, the least cover, half cover rounding
    // to nearest, and a channel above its alpha kept at 255.
    const struct {
        uint8_t premultiplied[4], straight[4];
    } cases[] = {
        {{10, 20, 30, 255}, {10, 20, 30, 255}}, {{7, 8, 9, 0}, {0, 0, 0, 0}},
        {{1, 0, 1, 1}, {255, 0, 255, 1}},       {{100, 50, 25, 128}, {199, 100, 50, 128}},
        {{200, 0, 0, 100}, {255, 0, 0, 100}},
    };
    Bitmap b = Bitmap::Make(int(std::size(cases)), 1);
    for (size_t i = 0; i < std::size(cases); ++i)
        for (int k = 0; k < 4; ++k) b.row(0)[i * 4 + size_t(k)] = cases[i].premultiplied[k];
    for (PngEffort effort : {PngEffort::kFast, PngEffort::kSmall}) {
        std::string png, err;
        ASSERT_TRUE(EncodePng(b, &png, &err, effort)) << err;
        int w = 0, h = 0;
        const std::vector<uint8_t> px = Straight(png, &w, &h);
        ASSERT_EQ(w, b.width);
        ASSERT_EQ(h, 1);
        for (size_t i = 0; i < std::size(cases); ++i)
            for (int k = 0; k < 4; ++k)
                EXPECT_EQ(px[i * 4 + size_t(k)], cases[i].straight[k]) << "pixel " << i << " channel " << k;
    }
}

TEST(PngWriter, WritesAFileOrNamesIt) {
    Bitmap b = Bitmap::Make(5, 3);
    b.row(1)[7] = 255;
    const std::string path = ::testing::TempDir() + "png_writer_test.png";
    std::string err;
    ASSERT_TRUE(WritePng(b, path, &err)) << err;
    Bitmap back;
    ASSERT_TRUE(ReadPng(path, &back, &err)) << err;
    EXPECT_EQ(back.pixels, b.pixels);
    const std::string nowhere = ::testing::TempDir() + "no_such_folder/x.png";
    EXPECT_FALSE(WritePng(b, nowhere, &err));
    EXPECT_NE(err.find(nowhere), std::string::npos) << err;
}

}  // namespace
}  // namespace panel
