// The built Brennox.gau and Vellard.gau as files: what they export, their
// Linkage, and what their gauge routines ask of the host, driven through a
// recording services table.
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <limits>
#include <string>
#include <vector>

#include "gauge_interface.h"
#include "recording_panels.h"

namespace {

// Open, not SetUp, takes the path, so each test picks its module. RTLD_NOW resolves every symbol
// at load. The pristine import table and linkage are checked before the panels slot is pointed at
// this fixture's recorder. After that, the shared call log is cleared and image loading is turned
// back on.
class ModuleFile : public ::testing::Test {
protected:
    void Open(const char* path) {
        dl_ = dlopen(path, RTLD_NOW | RTLD_LOCAL);
        ASSERT_NE(dl_, nullptr) << dlerror();
        table_ = static_cast<IMPORT_TABLE*>(dlsym(dl_, "ImportTable"));
        linkage_ = static_cast<GAUGESLINKAGE*>(dlsym(dl_, "Linkage"));
        ASSERT_NE(table_, nullptr);
        ASSERT_NE(linkage_, nullptr);
        EXPECT_EQ(table_->panels.id, 0x0Fu);
        EXPECT_EQ(table_->panels.panels, nullptr);
        EXPECT_EQ(table_->end.id, 0u);
        EXPECT_EQ(table_->end.panels, nullptr);
        EXPECT_EQ(linkage_->module_id, 0x13u);
        EXPECT_EQ(linkage_->flags, 0u);
        EXPECT_EQ(linkage_->module_version, 0u);
        EXPECT_EQ(linkage_->reserved, 0u);
        table_->panels.panels = &panels_;
        calls.clear();
        load_images = true;
    }
    // Clears the slot before closing, so a module image that stays mapped holds no pointer to this
    // fixture's table.
    void TearDown() override {
        if (table_) table_->panels.panels = nullptr;
        if (dl_) dlclose(dl_);
    }
    // Calls made through this table are recorded as table 1, which the swap test at 381 relies on.
    PANELS panels_ = Recorder<1>::Make();
    void* dl_ = nullptr;
    IMPORT_TABLE* table_ = nullptr;
    GAUGESLINKAGE* linkage_ = nullptr;
};

// The comparison is against an ordered vector, so the dynamic symbols must be exactly these two,
// in this order.
TEST(ModuleExports, EachModuleExportsExactlyItsTwoRecords) {
    for (const char* path : {BRENNOX_GAU, VELLARD_GAU})
        EXPECT_EQ(ExportedSymbols(path), (std::vector<std::string>{"ImportTable", "Linkage"})) << path;
}

TEST_F(ModuleFile, BrennoxListsTwelveGaugesAndOneEmptyModuleRoutine) {
    Open(BRENNOX_GAU);
    EXPECT_NE(linkage_->module_init, nullptr);
    // Both slots hold one function, and calling it records no service.
    EXPECT_EQ(linkage_->module_init, linkage_->module_deinit);
    linkage_->module_init();
    const char* names[] = {"Manifold Pressure 1&2",    "Manifold Pressure 3&4",
                           "Tachometer 1&2",           "Tachometer 3&4",
                           "Oil Pressure 1&2",         "Oil Pressure 3&4",
                           "Oil Temperature 1&2",      "Oil Temperature 3&4",
                           "Cyl Head Temperature 1&2", "Cyl Head Temperature 3&4",
                           "Radiator Coolant Temperature 1&2", "Radiator Coolant Temperature 3&4"};
    for (size_t i = 0; i < 12; ++i) {
        ASSERT_NE(linkage_->gauges[i], nullptr) << i;
        EXPECT_STREQ(linkage_->gauges[i]->gauge_name, names[i]);
    }
    // The null entry after the twelfth header ends the gauge table.
    EXPECT_EQ(linkage_->gauges[12], nullptr);
    EXPECT_TRUE(calls.empty()) << "the module routine calls no service";
}

TEST_F(ModuleFile, BrennoxRoutinesActOnTheFirstGaugesTreeWhicheverHeaderNamesThem) {
    Open(BRENNOX_GAU);
    ELEMENT_HEADER* manifold_face = linkage_->gauges[0]->elements_list[0];
    const char* order[] = {"query", "install", "initialize", "update", "generate", "plot", "kill"};
    // The last header, the first, and one between; the handle and the phase
    // pass unchanged, zero included.
    for (const auto& [index, handle, phase] : {std::tuple{11, uintptr_t{0xB0B}, 77u}, {0, 0, 0}, {6, 0x55, 0}}) {
        SCOPED_TRACE(linkage_->gauges[index]->gauge_name);
        const GAUGEHDR* h = linkage_->gauges[index];
        calls.clear();
        h->query_routine();
        h->install_routine(reinterpret_cast<RESOURCE_HANDLE>(handle));
        h->initialize_routine();
        h->update_routine();
        h->generate_routine(phase);
        h->draw_routine();
        h->kill_routine();
        // draw_routine is recorded as "plot". Index 1 is install and index 4 is generate, which
        // the two argument checks below depend on.
        ASSERT_EQ(calls.size(), 7u);
        for (size_t i = 0; i < 7; ++i) {
            EXPECT_EQ(calls[i].service, order[i]);
            EXPECT_EQ(calls[i].subject, manifold_face);
        }
        EXPECT_EQ(calls[1].arg, handle);
        EXPECT_EQ(calls[4].arg, phase);
    }
    // The services table is read at each call.
    PANELS second = Recorder<2>::Make();
    calls.clear();
    linkage_->gauges[11]->update_routine();
    table_->panels.panels = &second;
    linkage_->gauges[11]->update_routine();
    ASSERT_EQ(calls.size(), 2u);
    EXPECT_EQ(calls[0].table, 1);
    EXPECT_EQ(calls[1].table, 2);
}

class Vellard : public ModuleFile {
protected:
    // The fixture opens the module here, then keeps the only gauge header and the root of its
    // element tree.
    void SetUp() override {
        Open(VELLARD_GAU);
        ASSERT_NE(linkage_->gauges[0], nullptr);
        gauge_ = linkage_->gauges[0];
        root_ = gauge_->elements_list[0];
    }
    GAUGEHDR* gauge_ = nullptr;
    ELEMENT_HEADER* root_ = nullptr;
};

TEST_F(Vellard, LinkageHoldsOneVersion610GaugeAndTwoEmptyModuleRoutines) {
    ASSERT_NE(linkage_->module_init, nullptr);
    ASSERT_NE(linkage_->module_deinit, nullptr);
    EXPECT_NE(linkage_->module_init, linkage_->module_deinit);
    linkage_->module_init();
    linkage_->module_deinit();
    EXPECT_TRUE(calls.empty());
    EXPECT_EQ(linkage_->gauges[1], nullptr);
    EXPECT_STREQ(gauge_->gauge_name, "Suction_Pressure_Gauge");
    EXPECT_EQ(gauge_->gauge_header_version, 610u);
    EXPECT_EQ(gauge_->size_x_mm, 57u);
    EXPECT_EQ(gauge_->mouse_rect, nullptr);
    EXPECT_EQ(gauge_->gauge_callback, nullptr);
    EXPECT_EQ(gauge_->elements_list[1], nullptr);
}

// The same sequence runs with and without images. The mouse list is sized and registered after
// install and unregistered before kill.
TEST_F(Vellard, InstallSizesRegistersAndKillUnregistersTheMouseListFirst) {
    for (const bool loads : {true, false}) {
        SCOPED_TRACE(loads ? "the host loads the background" : "the host loads nothing");
        load_images = loads;
        calls.clear();
        gauge_->install_routine(reinterpret_cast<RESOURCE_HANDLE>(uintptr_t{0x6A}));
        gauge_->kill_routine();
        ASSERT_EQ(Services(), (std::vector<std::string>{"install", "mouse_install", "mouse_register",
                                                        "mouse_unregister", "kill"}));
        EXPECT_EQ(calls[0].subject, root_);
        EXPECT_EQ(calls[0].arg, 0x6Au);
        // Sized by the background as just loaded; no image, no size.
        EXPECT_EQ(calls[1].size.x, loads ? 208 : 0);
        EXPECT_EQ(calls[1].size.y, loads ? 208 : 0);
        // The mouse-list pointer is taken from the sizing call. Registration and unregistration
        // must pass that same list, each with the gauge header's address as the argument.
        const auto* list = static_cast<const MOUSERECT*>(calls[1].subject);
        for (size_t i = 1; i <= 3; ++i) {
            EXPECT_EQ(calls[i].subject, list) << calls[i].service;
            EXPECT_EQ(calls[i].arg, reinterpret_cast<uintptr_t>(gauge_)) << calls[i].service;
        }
        EXPECT_EQ(calls[4].subject, root_);
        // Parent with the help id, end of the parent, closing entry.
        const uint32_t kinds[] = {MOUSE_KIND_PARENT, MOUSE_KIND_PARENT_END, MOUSE_KIND_END};
        for (size_t i = 0; i < 3; ++i) {
            EXPECT_EQ(list[i].kind, kinds[i]);
            EXPECT_EQ(list[i].cursor, MOUSE_CURSOR_NONE);
            // Only the parent entry carries a help id, 41014; the other two carry 0.
            EXPECT_EQ(list[i].help_id, i == 0 ? 41014u : 0u);
            EXPECT_EQ(list[i].routine, nullptr);
            EXPECT_EQ(list[i].box.width, 0);
        }
    }
}

// generate is called twice, so the phases 0 and 12345 can be seen passing through unchanged.
TEST_F(Vellard, OtherRoutinesPassTheRootOnToOneServiceEach) {
    gauge_->query_routine();
    gauge_->initialize_routine();
    gauge_->update_routine();
    gauge_->generate_routine(0);
    gauge_->generate_routine(12345);
    gauge_->draw_routine();
    ASSERT_EQ(Services(), (std::vector<std::string>{"query", "initialize", "update", "generate", "generate", "plot"}));
    for (const Call& c : calls) EXPECT_EQ(c.subject, root_) << c.service;
    EXPECT_EQ(calls[3].arg, 0u);
    EXPECT_EQ(calls[4].arg, 12345u);
}

// Walks root, then overlay, then needle through each first child. The cases clamp to [0, 4.2]:
// 4.2000001 and +inf give 4.2, while -1e-12, -inf and NaN give 0.
TEST_F(Vellard, ValueRoutineIsGivenTheSourceVariableAndClampsTo0Through4Point2) {
    ELEMENT_HEADER* overlay = root_->next_element[0];
    auto* needle = reinterpret_cast<ELEMENT_NEEDLE*>(overlay->next_element[0]);
    ASSERT_EQ(needle->header.element_type, ELEMENT_TYPE_NEEDLE);
    ASSERT_NE(needle->callback.of_var, nullptr);
    const double nan = std::numeric_limits<double>::quiet_NaN(), inf = std::numeric_limits<double>::infinity();
    const struct {
        double value, reading;
    } cases[] = {{0, 0}, {2, 2}, {4, 4}, {4.2, 4.2}, {4.2000001, 4.2}, {5, 4.2}, {inf, 4.2},
                 {-1, 0}, {-1e-12, 0}, {-inf, 0}, {nan, 0}, {0.001, 0.001}};
    for (const auto& c : cases) {
        MODULE_VAR var = {.id = 353, .refreshed = 1, .value = c.value};
        EXPECT_EQ(needle->callback.of_var(&var), c.reading) << c.value;
    }
    MODULE_VAR minus_zero = {.id = 353, .refreshed = 1, .value = -0.0};
    // -0.0 lies inside the range, and the reading must keep its negative sign.
    EXPECT_TRUE(std::signbit(needle->callback.of_var(&minus_zero))) << "0 of either sign passes unchanged";
    // The value routine reads only the variable it is handed and calls no lookup service.
    EXPECT_TRUE(calls.empty()) << "reads only the variable it is given";
}

}  // namespace
