// The built Kestrin.gau as a file: what it exports, its gauge table, and
// the generic gauge routines that every header names, driven through a
// recording services table.
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <tuple>
#include <string>
#include <vector>

#include "gauge_interface.h"
#include "panel/panel.h"
#include "recording_panels.h"

namespace {

class KestrinFile : public ::testing::Test {
protected:
    void SetUp() override {
        dl_ = dlopen(KESTRIN_GAU, RTLD_NOW | RTLD_LOCAL);
        ASSERT_NE(dl_, nullptr) << dlerror();
        table_ = static_cast<IMPORT_TABLE*>(dlsym(dl_, "ImportTable"));
        linkage_ = static_cast<GAUGESLINKAGE*>(dlsym(dl_, "Linkage"));
        ASSERT_NE(table_, nullptr);
        ASSERT_NE(linkage_, nullptr);
        calls.clear();
        load_images = false;  // the generic routines read nothing back
    }
    void TearDown() override {
        if (table_) table_->panels.panels = nullptr;
        if (dl_) dlclose(dl_);
    }
    // Calls all seven routines of a header.
    static void CallAll(const GAUGEHDR* h, RESOURCE_HANDLE handle, uint32_t phase) {
        h->query_routine();
        h->install_routine(handle);
        h->initialize_routine();
        h->update_routine();
        h->generate_routine(phase);
        h->draw_routine();
        h->kill_routine();
    }
    void* dl_ = nullptr;
    IMPORT_TABLE* table_ = nullptr;
    GAUGESLINKAGE* linkage_ = nullptr;
};

TEST_F(KestrinFile, ExportsExactlyTheTwoRecords) {
    EXPECT_EQ(ExportedSymbols(KESTRIN_GAU), (std::vector<std::string>{"ImportTable", "Linkage"}));
}

TEST_F(KestrinFile, RecordsAsPublished) {
    EXPECT_EQ(table_->panels.id, 0x0Fu);
    EXPECT_EQ(table_->panels.panels, nullptr);
    EXPECT_EQ(table_->end.id, 0u);
    EXPECT_EQ(linkage_->module_id, 0x13u);
    EXPECT_EQ(linkage_->flags, 0u);
    EXPECT_EQ(linkage_->module_version, 0u);
    const char* names[] = {"Airspeed", "fuel1",    "fuel2",   "fuel3",    "oiltemp1", "oiltemp2",
                           "oilpres1", "oilpres2", "Radtemp1", "Radtemp2", "boost1",   "boost2",
                           "brake",    "rpm2",     "rpm1",    "suction",  "Switch",   "Switchb",
                           "Switchbb", "feather1", "feather2", "Sight"};
    for (size_t i = 0; i < 22; ++i) {
        const GAUGEHDR* h = linkage_->gauges[i];
        ASSERT_NE(h, nullptr) << i;
        EXPECT_STREQ(h->gauge_name, names[i]);
        EXPECT_EQ(h->gauge_header_version, 700u);
        EXPECT_EQ(h->size_x_mm, 100u);
        ASSERT_NE(h->elements_list[0], nullptr);
        EXPECT_EQ(h->elements_list[1], nullptr) << "one root per gauge";
    }
    EXPECT_EQ(linkage_->gauges[22], nullptr);
}

TEST_F(KestrinFile, GenericRoutinesActOnTheFirstGaugesChain) {
    PANELS panels = Recorder<1>::Make();
    table_->panels.panels = &panels;
    ELEMENT_HEADER* airspeed_face = linkage_->gauges[0]->elements_list[0];
    for (size_t g = 0; g < 22; ++g) {
        calls.clear();
        const uintptr_t handle = g == 3 ? 0 : 0x1000 + g;  // zero passes unchanged too
        CallAll(linkage_->gauges[g], reinterpret_cast<RESOURCE_HANDLE>(handle), uint32_t(g == 5 ? 0 : 77 + g));
        const char* order[] = {"query", "install", "initialize", "update", "generate", "plot", "kill"};
        ASSERT_EQ(calls.size(), 7u) << g;
        for (size_t i = 0; i < 7; ++i) {
            EXPECT_EQ(calls[i].service, order[i]);
            EXPECT_EQ(calls[i].subject, airspeed_face) << linkage_->gauges[g]->gauge_name;
        }
        EXPECT_EQ(calls[1].arg, handle);
        EXPECT_EQ(calls[4].arg, g == 5 ? 0u : 77 + g);
    }
}

TEST_F(KestrinFile, RoutinesReadLinkageAndTheServicesTableAtEachCall) {
    PANELS first = Recorder<1>::Make(), second = Recorder<2>::Make();
    table_->panels.panels = &first;
    linkage_->gauges[0]->update_routine();
    table_->panels.panels = &second;
    linkage_->gauges[0]->update_routine();
    ASSERT_EQ(calls.size(), 2u);
    EXPECT_EQ(calls[0].table, 1);
    EXPECT_EQ(calls[1].table, 2);

    // Reordered, the table's new first gauge is the one acted on.
    std::swap(linkage_->gauges[0], linkage_->gauges[1]);
    linkage_->gauges[5]->install_routine(nullptr);
    std::swap(linkage_->gauges[0], linkage_->gauges[1]);
    ASSERT_EQ(calls.size(), 3u);
    EXPECT_EQ(calls[2].subject, linkage_->gauges[1]->elements_list[0]);  // fuel1's background
}

// Ids that show one picture carry it byte for byte: the engine-2 gauges
// copy engine 1's, the temperature needles share one, all six fuel needles
// one, the brake's side needles one, and the two feathering buttons theirs.
TEST(KestrinPictures, IdsSharingAPictureCarryTheSameBytes) {
    panel::Panel p;
    std::string err;
    const panel::Module* m = p.LoadModule(KESTRIN_GAU, &err);
    ASSERT_NE(m, nullptr) << err;
    auto bytes = [m](uint32_t id) {
        for (const panel::Resource& r : m->resources())
            if (r.type.is_number && r.type.number == panel::kResourceBitmap && r.name.is_number && r.name.number == id)
                return r.data;
        ADD_FAILURE() << "no bitmap " << id;
        return std::vector<uint8_t>{};
    };
    const std::vector<std::vector<uint32_t>> shared = {
        {6144, 6480},  {6400, 6496, 8448, 8544},         {6512, 6528},   {6517, 6533}, {8192, 8528},
        {8560, 8576},  {8565, 8581},                      {10240, 12544}, {12288, 13056}, {10496, 12800},
        {5376, 5456, 5488, 5504, 5648, 5664},            {9216, 8960},   {17664, 17920}, {17665, 17921},
        {17666, 17922}, {17153, 16897},
    };
    for (const auto& group : shared)
        for (uint32_t id : group) EXPECT_EQ(bytes(id), bytes(group[0])) << id << " and " << group[0];
    // And pictures that differ do.
    EXPECT_NE(bytes(17665), bytes(17666));
    EXPECT_NE(bytes(6144), bytes(8192));
}

// The sight's frame and its marks' fields are exact pictures: pixel for
// pixel what the aiming geometry expects.
TEST(KestrinPictures, SightFrameAndFieldsHoldTheirMarks) {
    panel::Panel p;
    std::string err;
    const panel::Module* m = p.LoadModule(KESTRIN_GAU, &err);
    ASSERT_NE(m, nullptr) << err;
    using Rgba = std::array<uint8_t, 4>;
    auto at = [m](uint32_t id, int x, int y) {
        const uint8_t* q = m->FindBitmap(id)->bitmap.at(x, y);
        return Rgba{q[0], q[1], q[2], q[3]};
    };
    const Rgba clear{0, 0, 0, 0}, faint{2, 2, 2, 255}, field{1, 1, 1, 255};
    // Frame: see-through but for the index marks, faint and within columns
    // 169 to 206, rows 0 to 25 and 483 to 511: wedges as wide as those
    // columns at the frame's edges, pointing at the aiming line, columns
    // 187 and 188, at their inner rows.
    const panel::Bitmap& frame = m->FindBitmap(16640)->bitmap;
    for (int y = 0; y < frame.height; ++y)
        for (int x = 0; x < frame.width; ++x) {
            const bool box = x >= 169 && x <= 206 && (y <= 25 || y >= 483);
            const Rgba px = at(16640, x, y);
            if (px != clear && (!box || px != faint)) {
                ADD_FAILURE() << "frame pixel " << x << ", " << y;
                return;
            }
        }
    for (const auto& [x, y, want] : {std::tuple{169, 0, faint}, {206, 0, faint}, {169, 511, faint}, {206, 511, faint},
                                     {187, 25, faint}, {188, 25, faint}, {186, 25, clear}, {189, 25, clear},
                                     {187, 483, faint}, {188, 483, faint}, {186, 483, clear}, {189, 483, clear},
                                     {169, 25, clear}, {206, 483, clear}, {187, 256, clear}})
        EXPECT_EQ(at(16640, x, y), want) << x << ", " << y;
    // Fields: the yellow aiming line in columns 187 and 188, rows 40 to 471.
    for (uint32_t id : {17153u, 16897u})
        for (const auto& [x, y, line] : {std::tuple{187, 40, true}, {188, 471, true}, {186, 256, false},
                                         {189, 256, false}, {187, 39, false}, {188, 472, false}}) {
            const Rgba px = at(id, x, y);
            EXPECT_EQ(px[0] > 200 && px[1] > 150 && px[2] < 50, line) << id << " at " << x << ", " << y;
        }
    for (const auto& [x, y, want] : {std::tuple{143, 0, faint}, {232, 39, faint}, {143, 511, faint},
                                     {142, 0, field}, {233, 39, field}, {100, 256, field}, {383, 511, field}})
        EXPECT_EQ(at(17153, x, y), want) << x << ", " << y;
}

}  // namespace
