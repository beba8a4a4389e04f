// The pictures of the three built modules as resources: ids that show one
// picture carry the same bytes, the suction face overlay is the dial face of
// its background, and pure black (see-through) lies only where nothing is
// drawn.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <map>
#include <numbers>
#include <set>
#include <string>
#include <vector>

#include "panel/panel.h"

namespace {

class Pictures : public ::testing::Test {
protected:
    const panel::Module* Load(const char* path) {
        std::string err;
        const panel::Module* m = panel_.LoadModule(path, &err);
        EXPECT_NE(m, nullptr) << err;
        return m;
    }
    static std::vector<uint8_t> Bytes(const panel::Module* m, uint32_t id) {
        for (const panel::Resource& r : m->resources())
            if (r.type.is_number && r.type.number == panel::kResourceBitmap && r.name.is_number && r.name.number == id)
                return r.data;
        ADD_FAILURE() << m->file_name() << ": no bitmap " << id;
        return {};
    }
    static bool SeeThrough(const panel::Bitmap& b, int x, int y) { return b.at(x, y)[3] == 0; }

    panel::Panel panel_;
};

// Each group shows one picture, byte for byte.
TEST_F(Pictures, IdsThatShowOnePictureCarryTheSameBytes) {
    const struct {
        const char* module;
        std::vector<std::vector<uint32_t>> groups;
        std::vector<uint32_t> distinct;  // one id of each picture that must differ from the others
    } modules[] = {
        {KESTRIN_GAU,
         {
             // The engine-2 gauges copy engine 1's pictures.
             {6144, 6480}, {6512, 6528}, {6517, 6533}, {8192, 8528}, {8560, 8576}, {8565, 8581},
             {10240, 12544}, {10496, 12800}, {12288, 13056},
             {6400, 6496, 8448, 8544},              // oil and radiator temperature needles
             {9216, 8960},                          // brake port and starboard needles
             {5376, 5456, 5488, 5504, 5648, 5664},  // fuel needles
             {17664, 17920}, {17665, 17921}, {17666, 17922},  // feathering buttons
             {16897, 17153},                        // the sight's two companions
         },
         {6144, 8192, 8560, 17665, 17666, 16896, 17152}},
        {BRENNOX_GAU,
         {
             {4611, 5123},                    // front bezel
             {4099, 4355, 4867, 5379},        // centre needle 1
             {4102, 4358, 4870, 5382},        // centre needle 2
             {4105, 4361, 4873, 5385},        // centre needle 3
             {4108, 4364, 4876, 5388},        // centre needle 4
             {4614, 4617, 4620, 4623, 5126, 5129, 5132, 5135},  // side needle
         },
         // The twelve distinct pictures.
         {4096, 4352, 4608, 4864, 5120, 5376, 4611, 4099, 4102, 4105, 4108, 4614}},
        {VELLARD_GAU, {}, {1000, 2000, 3000}},
    };
    for (const auto& mod : modules) {
        SCOPED_TRACE(mod.module);
        const panel::Module* m = Load(mod.module);
        ASSERT_NE(m, nullptr);
        for (const auto& group : mod.groups)
            for (uint32_t id : group) EXPECT_EQ(Bytes(m, id), Bytes(m, group[0])) << id << " and " << group[0];
        for (size_t i = 0; i < mod.distinct.size(); ++i)
            for (size_t j = i + 1; j < mod.distinct.size(); ++j)
                EXPECT_NE(Bytes(m, mod.distinct[i]), Bytes(m, mod.distinct[j]))
                    << mod.distinct[i] << " and " << mod.distinct[j];
    }
    // Brennox: 32 ids in all over those twelve pictures.
    const panel::Module* b = Load(BRENNOX_GAU);
    ASSERT_NE(b, nullptr);
    std::set<std::vector<uint8_t>> pictures;
    size_t ids = 0;
    for (const panel::Resource& r : b->resources())
        if (r.type.is_number && r.type.number == panel::kResourceBitmap) {
            pictures.insert(r.data);
            ++ids;
        }
    EXPECT_EQ(ids, 32u);
    EXPECT_EQ(pictures.size(), 12u);
}

// 2000 is 1000's dial face pixel for pixel, see-through where 1000 shows
// bezel or screws. The face is round about the pivot (103, 104).
TEST_F(Pictures, SuctionOverlayIsTheDialFaceOfTheBackground) {
    const panel::Module* m = Load(VELLARD_GAU);
    ASSERT_NE(m, nullptr);
    const panel::Bitmap& whole = m->FindBitmap(1000)->bitmap;
    const panel::Bitmap& face = m->FindBitmap(2000)->bitmap;
    ASSERT_EQ(whole.width, face.width);
    ASSERT_EQ(whole.height, face.height);
    int face_pixels = 0;
    for (int y = 0; y < face.height; ++y)
        for (int x = 0; x < face.width; ++x) {
            const double r = std::hypot(x - 103, y - 104);
            if (!SeeThrough(face, x, y)) {
                ++face_pixels;
                EXPECT_EQ(std::memcmp(face.at(x, y), whole.at(x, y), 4), 0) << x << ", " << y;
            }
            if (r < 80) {
                EXPECT_FALSE(SeeThrough(face, x, y)) << x << ", " << y;  // the dial
            }
            if (r > 100) {
                EXPECT_TRUE(SeeThrough(face, x, y)) << x << ", " << y;  // bezel and screws
            }
        }
    EXPECT_GT(face_pixels, int(std::numbers::pi * 80 * 80));
    // The four screws and the bezel show in 1000 only.
    for (const auto& [x, y] : {std::pair{19, 19}, {188, 19}, {19, 188}, {188, 188}, {103, 6}, {4, 104}}) {
        EXPECT_FALSE(SeeThrough(whole, x, y)) << x << ", " << y;
        EXPECT_TRUE(SeeThrough(face, x, y)) << x << ", " << y;
    }
}

// Pure black only where see-through, at places the descriptions fix.
TEST_F(Pictures, SeeThroughWhereNothingIsDrawnAndNowhereElse) {
    const struct {
        const char* module;
        uint32_t id;
        int x, y;
        bool see_through;
    } cases[] = {
        // Brennox circular faces: round, in a round bezel.
        {BRENNOX_GAU, 4096, 0, 0, true}, {BRENNOX_GAU, 4096, 250, 250, true}, {BRENNOX_GAU, 4096, 126, 126, false},
        {BRENNOX_GAU, 4352, 250, 0, true}, {BRENNOX_GAU, 4352, 126, 60, false}, {BRENNOX_GAU, 4864, 0, 250, true},
        {BRENNOX_GAU, 4864, 126, 10, false}, {BRENNOX_GAU, 5376, 250, 250, true}, {BRENNOX_GAU, 5376, 126, 126, false},
        // Twin-scale faces fill their bezel's plate, whose rounded corners
        // are see-through.
        {BRENNOX_GAU, 4608, 126, 126, false}, {BRENNOX_GAU, 4608, 0, 0, true}, {BRENNOX_GAU, 4608, 250, 250, true},
        {BRENNOX_GAU, 4608, 8, 8, false}, {BRENNOX_GAU, 5120, 126, 126, false}, {BRENNOX_GAU, 5120, 0, 250, true},
        {BRENNOX_GAU, 5120, 250, 0, true}, {BRENNOX_GAU, 5120, 242, 242, false},
        // The front bezel: a window in the middle, hubs on the side pivots.
        {BRENNOX_GAU, 4611, 126, 126, true}, {BRENNOX_GAU, 4611, 100, 60, true}, {BRENNOX_GAU, 4611, 160, 190, true},
        {BRENNOX_GAU, 4611, 40, 126, false}, {BRENNOX_GAU, 4611, 211, 126, false}, {BRENNOX_GAU, 4611, 126, 8, false},
        {BRENNOX_GAU, 4611, 126, 242, false}, {BRENNOX_GAU, 4611, 10, 10, false},
        // Needles: hub drawn, the picture's far corners clear.
        {BRENNOX_GAU, 4099, 32, 6, false}, {BRENNOX_GAU, 4099, 125, 0, true}, {BRENNOX_GAU, 4099, 0, 12, true},
        {BRENNOX_GAU, 4614, 3, 3, false}, {BRENNOX_GAU, 4614, 40, 3, false}, {BRENNOX_GAU, 4614, 77, 0, true},
        {BRENNOX_GAU, 4614, 77, 6, true},
        // Vellard: square bezel with rounded corners; the needle along row 10
        // from its hub (40, 10) to its tip (112, 10), nothing beyond.
        {VELLARD_GAU, 1000, 103, 104, false}, {VELLARD_GAU, 1000, 0, 0, true}, {VELLARD_GAU, 1000, 207, 207, true},
        {VELLARD_GAU, 3000, 40, 10, false}, {VELLARD_GAU, 3000, 112, 10, false}, {VELLARD_GAU, 3000, 113, 10, true},
        {VELLARD_GAU, 3000, 119, 0, true}, {VELLARD_GAU, 3000, 80, 0, true}, {VELLARD_GAU, 3000, 80, 20, true},
        // Kestrin: the sight's reticle on pure black; the border strips
        // see-through in a crescent along their inner edges, widest at the
        // middle row and closing at the top and bottom; the sight frame's
        // open field.
        {KESTRIN_GAU, 17152, 0, 0, true}, {KESTRIN_GAU, 17152, 47, 44, true}, {KESTRIN_GAU, 16448, 200, 500, false},
        {KESTRIN_GAU, 16448, 245, 511, true}, {KESTRIN_GAU, 16448, 266, 511, true}, {KESTRIN_GAU, 16448, 266, 0, false},
        {KESTRIN_GAU, 16448, 266, 1022, false}, {KESTRIN_GAU, 16512, 21, 511, true}, {KESTRIN_GAU, 16512, 0, 511, true},
        {KESTRIN_GAU, 16512, 60, 511, false}, {KESTRIN_GAU, 16512, 0, 0, false},
        {KESTRIN_GAU, 16640, 187, 256, true}, {KESTRIN_GAU, 4096, 79, 77, false},
    };
    std::map<std::string, const panel::Module*> modules;
    for (const auto& c : cases) {
        const panel::Module*& m = modules[c.module];
        if (!m) m = Load(c.module);
        ASSERT_NE(m, nullptr);
        const panel::ModuleBitmap* b = m->FindBitmap(c.id);
        ASSERT_NE(b, nullptr) << c.id;
        EXPECT_EQ(SeeThrough(b->bitmap, c.x, c.y), c.see_through)
            << m->file_name() << " bitmap " << c.id << " at " << c.x << ", " << c.y;
    }
}

// Pure black fills the corners of every picture of Brennox.gau: a gauge
// drawn with its face and front bezel shows nothing there either.
TEST_F(Pictures, BrennoxPicturesAreSeeThroughInTheirCorners) {
    const panel::Module* m = Load(BRENNOX_GAU);
    ASSERT_NE(m, nullptr);
    size_t pictures = 0;
    for (const auto& [id, b] : m->bitmaps()) {
        const int w = b.bitmap.width - 1, h = b.bitmap.height - 1;
        for (const auto& [x, y] : {std::pair{0, 0}, {w, 0}, {0, h}, {w, h}})
            EXPECT_TRUE(SeeThrough(b.bitmap, x, y)) << "bitmap " << id << " at " << x << ", " << y;
        ++pictures;
    }
    EXPECT_EQ(pictures, 32u);
    panel::Panel p;
    std::string err;
    panel::Module* brennox = p.LoadModule(BRENNOX_GAU, &err);
    ASSERT_NE(brennox, nullptr) << err;
    for (const char* name : {"Oil Temperature 1&2", "Cyl Head Temperature 3&4"}) {
        panel::PlacedGauge* g = p.Place(brennox, name, &err);
        ASSERT_NE(g, nullptr) << err;
        p.Update();
        for (const auto& [x, y] : {std::pair{0, 0}, {250, 0}, {0, 250}, {250, 250}, {2, 1}, {1, 248}})
            EXPECT_EQ(g->canvas.at(x, y)[3], 0) << name << " at " << x << ", " << y;
    }
}

// Over every gauge: the pixel of a needle picture at its pivot offset is
// drawn, and so is the face under the needle's pivot; a needle points right,
// so the far corners of any needle picture taller than a bar are clear.
// 24-bit pictures carry no palette.
TEST_F(Pictures, NeedleHubsAndFacesUnderThemAreDrawnTheirTipCornersClear) {
    for (const char* path : {KESTRIN_GAU, BRENNOX_GAU, VELLARD_GAU}) {
        const panel::Module* m = Load(path);
        ASSERT_NE(m, nullptr);
        for (const auto& [id, b] : m->bitmaps())
            if (b.info.bits_per_pixel == 24) {
                EXPECT_EQ(b.info.palette_size, 0u) << m->file_name() << " " << id;
            }
        for (const panel::GaugeEntry& e : m->gauges()) {
            if (!e.ok) continue;
            const ELEMENT_HEADER* face = e.elements.front().element;
            const panel::ModuleBitmap* face_picture = m->FindBitmap(face->resource_id);
            for (const panel::ElementInfo& info : e.elements) {
                if (info.element->element_type != ELEMENT_TYPE_NEEDLE) continue;
                const ELEMENT_HEADER* n = info.element;
                SCOPED_TRACE(m->file_name() + " \"" + e.name + "\" needle " + std::to_string(n->resource_id));
                const panel::Bitmap& pic = m->FindBitmap(n->resource_id)->bitmap;
                EXPECT_FALSE(SeeThrough(pic, n->pivot_offset.x, n->pivot_offset.y));
                if (pic.height >= 7) {
                    EXPECT_TRUE(SeeThrough(pic, pic.width - 1, 0));
                    EXPECT_TRUE(SeeThrough(pic, pic.width - 1, pic.height - 1));
                }
                const int fx = n->position.x - face->position.x, fy = n->position.y - face->position.y;
                EXPECT_FALSE(SeeThrough(face_picture->bitmap, fx, fy)) << "face at " << fx << ", " << fy;
            }
        }
    }
}

// The generator draws the same bytes every run, palettes included, and the
// modules carry exactly what it drew (a bitmap resource is its file less
// the 14-byte file header).
TEST_F(Pictures, TheGeneratorDrawsTheSameBytesEveryRunAndTheModulesCarryThem) {
    const struct {
        const char* mode;
        const char* module;
        std::vector<std::pair<const char*, uint32_t>> files;  // one id showing each
    } cases[] = {
        {"brennox", BRENNOX_GAU, {{"manifold_face", 4096}, {"oiltemp_face", 4608}, {"front_bezel", 5123},
                                  {"centre_needle_3", 4873}, {"side_needle", 5135}}},
        {"vellard", VELLARD_GAU, {{"suction_instrument", 1000}, {"suction_face", 2000}, {"suction_needle", 3000}}},
    };
    auto slurp = [](const std::string& path) {
        std::ifstream in(path, std::ios::binary);
        return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.mode);
        const panel::Module* m = Load(c.module);
        ASSERT_NE(m, nullptr);
        std::vector<std::string> dirs;
        for (const char* run : {"a", "b"}) {
            const std::string dir = ::testing::TempDir() + "artgen_" + c.mode + "_" + run;
            const std::string cmd = "mkdir -p " + dir + " && " + ARTGEN + " " + c.mode + " " + dir + " --font-dir " +
                                    DEJAVU_FONT_DIR;
            ASSERT_EQ(std::system(cmd.c_str()), 0) << cmd;
            dirs.push_back(dir);
        }
        for (const auto& [file, id] : c.files) {
            const std::vector<uint8_t> a = slurp(dirs[0] + "/" + file + ".bmp"), b = slurp(dirs[1] + "/" + file + ".bmp");
            ASSERT_GT(a.size(), 14u) << file;
            EXPECT_EQ(a, b) << file;
            EXPECT_EQ(std::vector<uint8_t>(a.begin() + 14, a.end()), Bytes(m, id)) << file << " as " << id;
        }
    }
}

}  // namespace
