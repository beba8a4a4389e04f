// The patch stream's messages byte by byte on a small picture: the head,
// each patch's place and size, PNGs that decode to the picture's pixels
// (RGB where opaque, straight RGBA where not); and the changed boxes found
// by comparing with what was sent.
#include "patch_stream.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "draw/png_reader.h"

namespace {

using panel::Bitmap;
using panel::Rect;
using panelhost::ChangedWithin;
using panelhost::PatchWriter;

uint32_t Be32(const std::string& s, size_t at) {
    return uint32_t(uint8_t(s[at])) << 24 | uint32_t(uint8_t(s[at + 1])) << 16 | uint32_t(uint8_t(s[at + 2])) << 8 |
           uint32_t(uint8_t(s[at + 3]));
}

void Set(Bitmap* b, int x, int y, uint8_t r, uint8_t g, uint8_t bl, uint8_t a) {
    uint8_t* p = b->row(y) + size_t(x) * 4;
    p[0] = r, p[1] = g, p[2] = bl, p[3] = a;
}

// A 5x4 opaque picture whose every pixel differs: R = 10 x, G = 10 y, B = 7.
Bitmap Fixture() {
    Bitmap b = Bitmap::Make(5, 4);
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 5; ++x) Set(&b, x, y, uint8_t(10 * x), uint8_t(10 * y), 7, 255);
    return b;
}

Bitmap Decode(const std::string& png) {
    const std::string path = (std::filesystem::temp_directory_path() /
                              ("patch_stream_test_" + std::to_string(getpid()) + ".png")).string();
    std::ofstream(path, std::ios::binary) << png;
    Bitmap b;
    std::string err;
    EXPECT_TRUE(panel::ReadPng(path, &b, &err)) << err;
    std::filesystem::remove(path);
    return b;
}

TEST(PatchStream, MessageHeadAndPatchesAtTheirPlaces) {
    const Bitmap image = Fixture();
    PatchWriter w;
    std::string msg, err;
    w.Begin(&msg, 5, 4, 77, panelhost::kPatchHeld);
    ASSERT_TRUE(w.Add(&msg, image, {1, 2, 3, 2}, &err)) << err;
    ASSERT_TRUE(w.Add(&msg, image, {4, 0, 1, 1}, &err)) << err;
    // Clipped to the picture: (3, 3) and (4, 3) of this box lie on it.
    ASSERT_TRUE(w.Add(&msg, image, {3, 3, 9, 9}, &err)) << err;
    // Wholly off it: no patch.
    ASSERT_TRUE(w.Add(&msg, image, {6, 0, 2, 2}, &err)) << err;
    w.End(&msg);

    ASSERT_GE(msg.size(), 22u);
    EXPECT_EQ(Be32(msg, 0), msg.size() - 4);
    EXPECT_EQ(msg[4], 'P');
    EXPECT_EQ(msg[5], 2);  // held, not whole
    EXPECT_EQ(Be32(msg, 6), 5u);
    EXPECT_EQ(Be32(msg, 10), 4u);
    EXPECT_EQ(Be32(msg, 14), 77u);
    ASSERT_EQ(Be32(msg, 18), 3u);
    const Rect expected[] = {{1, 2, 3, 2}, {4, 0, 1, 1}, {3, 3, 2, 1}};
    size_t at = 22;
    for (const Rect& box : expected) {
        SCOPED_TRACE(::testing::Message() << "patch at " << box.x << "," << box.y);
        ASSERT_LE(at + 20, msg.size());
        EXPECT_EQ(Be32(msg, at), uint32_t(box.x));
        EXPECT_EQ(Be32(msg, at + 4), uint32_t(box.y));
        EXPECT_EQ(Be32(msg, at + 8), uint32_t(box.width));
        EXPECT_EQ(Be32(msg, at + 12), uint32_t(box.height));
        const uint32_t bytes = Be32(msg, at + 16);
        ASSERT_LE(at + 20 + bytes, msg.size());
        const std::string png = msg.substr(at + 20, bytes);
        ASSERT_EQ(png.compare(0, 8, "\x89PNG\r\n\x1a\n"), 0);
        EXPECT_EQ(png[25], 2) << "an opaque patch is RGB";
        const Bitmap b = Decode(png);
        ASSERT_EQ(b.width, box.width);
        ASSERT_EQ(b.height, box.height);
        for (int y = 0; y < box.height; ++y)
            for (int x = 0; x < box.width; ++x) {
                const uint8_t* p = b.at(x, y);
                EXPECT_EQ(p[0], 10 * (box.x + x));
                EXPECT_EQ(p[1], 10 * (box.y + y));
                EXPECT_EQ(p[2], 7);
                EXPECT_EQ(p[3], 255);
            }
        at += 20 + bytes;
    }
    EXPECT_EQ(at, msg.size());
}

// A patch with see-through pixels is RGBA, straight: premultiplied
// (64, 32, 0, 128) is (64 * 255 / 128, 32 * 255 / 128, 0) = (127.5, 63.75, 0),
// rounded (128, 64, 0); read back premultiplied, (64, 32, 0, 128) again.
TEST(PatchStream, SeeThroughPixelsKeepTheirAlpha) {
    Bitmap image = Fixture();
    Set(&image, 0, 0, 64, 32, 0, 128);
    Set(&image, 1, 0, 0, 0, 0, 0);
    PatchWriter w;
    std::string msg, err;
    w.Begin(&msg, 5, 4, 0, panelhost::kPatchWhole);
    ASSERT_TRUE(w.Add(&msg, image, image.bounds(), &err)) << err;
    w.End(&msg);
    EXPECT_EQ(msg[5], 1);
    const std::string png = msg.substr(42, Be32(msg, 38));
    EXPECT_EQ(png[25], 6) << "a patch with see-through pixels is RGBA";
    // The straight value as written in the file: IDAT is compressed, so the
    // check goes through the reader, which premultiplies again.
    const Bitmap b = Decode(png);
    ASSERT_EQ(b.width, 5);
    EXPECT_EQ(b.at(0, 0)[0], 64);
    EXPECT_EQ(b.at(0, 0)[1], 32);
    EXPECT_EQ(b.at(0, 0)[3], 128);
    EXPECT_EQ(b.at(1, 0)[3], 0);
    EXPECT_EQ(b.at(2, 1)[0], 20);
    EXPECT_EQ(b.at(2, 1)[1], 10);
    EXPECT_EQ(b.at(2, 1)[3], 255);
}

// One writer, many messages: each decodes alone (the deflate stream is
// started afresh for every patch).
TEST(PatchStream, AWriterUsedAgainWritesWholePngs) {
    const Bitmap image = Fixture();
    PatchWriter w;
    std::string msg, err;
    for (int i = 0; i < 3; ++i) {
        w.Begin(&msg, 5, 4, uint32_t(i), 0);
        ASSERT_TRUE(w.Add(&msg, image, {i, 0, 2, 4}, &err)) << err;
        w.End(&msg);
        EXPECT_EQ(Be32(msg, 14), uint32_t(i));
        const Bitmap b = Decode(msg.substr(42, Be32(msg, 38)));
        ASSERT_EQ(b.width, 2);
        EXPECT_EQ(b.at(1, 3)[0], 10 * (i + 1));
        EXPECT_EQ(b.at(1, 3)[1], 30);
    }
}

TEST(PatchStream, ChangedBoxesShrinkToWhatDiffers) {
    struct Case {
        const char* what;
        std::vector<std::pair<int, int>> changed;  // pixels that differ
        std::vector<Rect> boxes;                   // where the run says it drew
        std::vector<Rect> expected;
    } cases[] = {
        {"nothing differs", {}, {{0, 0, 5, 4}}, {}},
        {"one pixel", {{2, 1}}, {{0, 0, 5, 4}}, {{2, 1, 1, 1}}},
        {"two pixels span their bounds", {{1, 3}, {3, 0}}, {{0, 0, 5, 4}}, {{1, 0, 3, 4}}},
        {"a change outside every box is not looked for", {{4, 3}}, {{0, 0, 2, 2}}, {}},
        {"each box on its own", {{0, 0}, {4, 3}}, {{0, 0, 2, 2}, {3, 2, 2, 2}}, {{0, 0, 1, 1}, {4, 3, 1, 1}}},
        {"a box partly off the picture", {{4, 3}}, {{3, 3, 10, 10}}, {{4, 3, 1, 1}}},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        const Bitmap before_image = Fixture();
        Bitmap now = Fixture(), before = Fixture();
        for (auto [x, y] : k.changed) Set(&now, x, y, 200, 201, 202, 255);
        std::vector<Rect> out;
        ChangedWithin(now, &before, k.boxes, &out);
        EXPECT_EQ(out, k.expected);
        // What was looked at is now what was sent; nothing else moved.
        for (int y = 0; y < 4; ++y)
            for (int x = 0; x < 5; ++x) {
                bool inside = false;
                for (const Rect& b : k.boxes)
                    inside = inside || (x >= b.x && x < b.x + b.width && y >= b.y && y < b.y + b.height);
                const Bitmap& want = inside ? now : before_image;
                EXPECT_EQ(std::memcmp(before.at(x, y), want.at(x, y), 4), 0) << x << "," << y;
            }
        // A second look finds nothing.
        ChangedWithin(now, &before, k.boxes, &out);
        EXPECT_TRUE(out.empty());
    }
}

}  // namespace
