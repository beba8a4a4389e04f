// Golden images: gauges rendered in a few settled states, pixel for pixel
// against pictures kept in tests/golden. After a deliberate change
// to art or rasteriser, run with UPDATE_GOLDEN=1 to write them anew.
#include <gtest/gtest.h>
#include <png.h>

#include <cstdlib>
#include <cstring>

#include "panel/panel.h"
#include "draw/png_writer.h"

namespace {

// Decodes a PNG into 8-bit RGBA, four bytes per pixel, using libpng's simplified API. Returns
// false if either the begin or the finish step fails, and then leaves *w and *h untouched.
bool ReadPng(const std::string& path, int* w, int* h, std::vector<uint8_t>* px) {
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_file(&image, path.c_str())) return false;
    // The format must be set before PNG_IMAGE_SIZE, which sizes the buffer from the requested
    // format. This way both files compare as RGBA, whatever format each stores.
    image.format = PNG_FORMAT_RGBA;
    px->resize(PNG_IMAGE_SIZE(image));
    // A row stride of 0 means the rows lie packed with no padding.
    if (!png_image_finish_read(&image, nullptr, px->data(), 0, nullptr)) return false;
    *w = int(image.width);
    *h = int(image.height);
    return true;
}

// One rendering: a gauge placed alone, with its variables set by token before it settles.
struct Scene {
    const char* file;  // in the golden folder, without ".png"
    const char* gauge;
    std::vector<std::pair<uint32_t, double>> set;
};

const Scene kScenes[] = {
    {"airspeed_0", "Airspeed", {{61, 0}}},
    {"airspeed_150", "Airspeed", {{61, 150}}},
    {"airspeed_330", "Airspeed", {{61, 330}}},
    {"rpm1_2750", "rpm1", {{135, 2750}, {154, 65535}}},
    {"fuel1_20_60", "fuel1", {{291, 8388606}, {292, 24.1}, {297, 8388606}, {298, 72.3}}},
    {"brake_30_6_9", "brake", {{322, 8000}, {320, 16000}, {321, 24000}}},
    {"oilpres1_55", "oilpres1", {{148, 16386}}},
    {"feather1_lit", "feather1", {{394, 0}}},
};

TEST(Golden, GaugesInSettledStates) {
    // Any value of UPDATE_GOLDEN counts, even "0" or an empty string, because only its presence is
    // tested.
    const bool update = std::getenv("UPDATE_GOLDEN") != nullptr;
    for (const Scene& scene : kScenes) {
        SCOPED_TRACE(scene.file);
        panel::Panel p;
        std::string err;
        panel::Module* m = p.LoadModule(KESTRIN_GAU, &err);
        ASSERT_NE(m, nullptr) << err;
        panel::PlacedGauge* g = p.Place(m, scene.gauge, &err);
        ASSERT_NE(g, nullptr) << err;
        for (const auto& [token, value] : scene.set) p.variables().Set(token, value);
        size_t frames = 0;
        // Settling must finish within 10000 frames, or the test fails.
        ASSERT_TRUE(p.Settle(10000, &frames));

        const std::string golden = std::string(GOLDEN_DIR) + "/" + scene.file + ".png";
        const std::string actual = ::testing::TempDir() + scene.file + ".png";
        // In update mode the render overwrites the golden file and the comparison is skipped.
        ASSERT_TRUE(panel::WritePng(g->canvas, update ? golden : actual, &err)) << err;
        if (update) continue;
        int gw = 0, gh = 0, aw = 0, ah = 0;
        std::vector<uint8_t> want, got;
        ASSERT_TRUE(ReadPng(golden, &gw, &gh, &want)) << golden;
        ASSERT_TRUE(ReadPng(actual, &aw, &ah, &got));
        ASSERT_EQ(aw, gw);
        ASSERT_EQ(ah, gh);
        // The width and height already match and both files are decoded as RGBA, so the two
        // buffers are the same size and can be walked pixel by pixel.
        size_t differ = 0;
        for (size_t i = 0; i < want.size(); i += 4)
            if (std::memcmp(&want[i], &got[i], 4) != 0) ++differ;
        EXPECT_EQ(differ, 0u) << "pixels differ from " << golden << "; the render is at " << actual;
    }
}

}  // namespace
