// Reading PNG files: pixels back exactly as written, premultiplied, and
// files that are missing, not PNG, or too large refused with their name.
#include "draw/png_reader.h"

#include <gtest/gtest.h>
#include <png.h>

#include <fstream>

#include "draw/png_writer.h"

namespace panel {
namespace {

std::string Temp(const std::string& name) { return ::testing::TempDir() + "png_reader_" + name; }

// Writes straight RGBA pixels as they are.
bool WriteStraight(const std::string& path, int w, int h, const std::vector<uint8_t>& px) {
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    image.width = uint32_t(w);
    image.height = uint32_t(h);
    image.format = PNG_FORMAT_RGBA;
    return png_image_write_to_file(&image, path.c_str(), 0, px.data(), w * 4, nullptr) != 0;
}

TEST(PngReader, ReadsPixelsPremultiplied) {
    // 3 x 2, every pixel its own, one see-through and one half covered.
    const std::vector<uint8_t> straight = {
        10, 20, 30, 255,  40, 50, 60, 255,  0, 0, 0, 0,
        200, 100, 50, 128, 1, 2, 3, 255,   255, 255, 255, 255,
    };
    const std::string path = Temp("rgba.png");
    ASSERT_TRUE(WriteStraight(path, 3, 2, straight));
    Bitmap b;
    std::string err;
    ASSERT_TRUE(ReadPng(path, &b, &err)) << err;
    ASSERT_EQ(b.width, 3);
    ASSERT_EQ(b.height, 2);
    const std::vector<uint8_t> want = {
        10, 20, 30, 255,  40, 50, 60, 255,  0, 0, 0, 0,
        100, 50, 25, 128, 1, 2, 3, 255,     255, 255, 255, 255,  // 200 x 128 / 255 = 100.4
    };
    EXPECT_EQ(b.pixels, want);

    // What the host writes, it reads back.
    const std::string again = Temp("again.png");
    ASSERT_TRUE(WritePng(b, again, &err)) << err;
    Bitmap c;
    ASSERT_TRUE(ReadPng(again, &c, &err)) << err;
    EXPECT_EQ(c.pixels, b.pixels);
}

TEST(PngReader, RefusesWhatItCannotUseNamingTheFile) {
    const std::string text = Temp("text.png");
    std::ofstream(text) << "not a picture\n";
    const std::string wide = Temp("wide.png");
    ASSERT_TRUE(WriteStraight(wide, kMaxPngSide + 1, 1, std::vector<uint8_t>(size_t(kMaxPngSide + 1) * 4, 9)));
    const struct {
        std::string path, says;
    } cases[] = {
        {Temp("missing.png"), "cannot read " + Temp("missing.png")},
        {text, "cannot read " + text + ": not a PNG file"},
        {wide, wide + ": 16385 x 1 pixels; at most 16384 on a side"},
    };
    for (const auto& c : cases) {
        Bitmap b;
        std::string err;
        EXPECT_FALSE(ReadPng(c.path, &b, &err)) << c.path;
        EXPECT_NE(err.find(c.says), std::string::npos) << err;
        EXPECT_EQ(b.width, 0);
    }
}

}  // namespace
}  // namespace panel
