// Modules with one deliberate fault each: the faulty gauge is rejected with
// an error naming module, gauge and element, and the good gauge beside it
// still loads and works.
#include <gtest/gtest.h>

#include "panel/panel.h"
#include "test_paths.h"

namespace {

// Each case pairs a fault module from TestModule with a part of the error its broken gauge must
// carry. The match is on a substring, so a case may leave out the module or gauge prefix. The full
// messages show the file name as fault_<fault>.gau.
TEST(BrokenModules, EachFaultIsNamedAndTheGoodGaugeStillWorks) {
    const struct {
        const char* fault;
        const char* error;
    } cases[] = {
        {"version", "fault_version.gau: gauge \"Broken\" (#2): header version 650 is not 700 or 610"},
        {"kind", "gauge \"Broken\" (#2): element 2 (unknown, bitmap 101): element kind 2 is unknown"},
        {"table_order", "element 2 (needle, bitmap 101): calibration entry 2 breaks the table's rising order"},
        {"table_empty", "element 2 (needle, bitmap 101): calibration table count 0 is not between 1 and 64"},
        {"mouse_shape", "gauge \"Broken\" (#2): mouse area 1: kind 0 where a child area or the end of the parent belongs"},
        {"bitmap", "element 2 (needle, bitmap 999): bitmap 999 is not in the module's resources"},
        {"cycle", "element 3 (needle, bitmap 101): is reached twice"},
        {"name", "gauge #2: name has a character that is not printable"},
        {"failure_list", "element 1 (static_image, bitmap 100): failure list entry 1 has key 0 but is not all zero"},
        {"outside_name", "gauge #2: name is missing, outside the module or longer than 64 characters"},
        {"data_routine", "gauge \"Broken\" (#2): kill routine points outside the module's code"},
        {"far_position", "fault_far_position.gau: gauge \"Broken\" (#2): element 2 (needle, bitmap 101): position "
                         "(100000000, 100000) lies beyond the 1048576 pixels either side of 0 a gauge may use"},
        {"edge_position", "gauge \"Broken\" (#2): element 1 (static_image, bitmap 100): position (2147483642, 0) lies beyond"},
        {"mouse_box", "gauge \"Broken\" (#2): mouse area 1: box (2147483000, 5, 1000, 10) lies beyond the 1048576 pixels"},
        {"calibration_span", "element 2 (needle, bitmap 101): calibration entry 0 has value -1e+308, beyond the 1e+15 "
                             "a table may hold either side of 0"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.fault);
        // A fresh Panel for each case, so no loaded module or variable value carries over into the
        // next case.
        panel::Panel p;
        std::string err;
        // Loading still succeeds: a fault inside one gauge marks only that gauge's entry, and the
        // module is returned.
        panel::Module* m = p.LoadModule(TestModule(c.fault), &err);
        ASSERT_NE(m, nullptr) << err;
        // Each module holds four gauges, and the faulty one is the second, index 1, which is why
        // the errors say "#2".
        ASSERT_EQ(m->gauges().size(), 4u);
        const panel::GaugeEntry& broken = m->gauges()[1];
        EXPECT_FALSE(broken.ok);
        EXPECT_NE(broken.error.find(c.error), std::string::npos) << broken.error;
        // Place refuses an entry that is not ok, and returns nullptr.
        EXPECT_EQ(p.Place(m, "Broken", &err), nullptr);

        panel::PlacedGauge* good = p.Place(m, "Good", &err);
        ASSERT_NE(good, nullptr) << err;
        // The needle of the Good gauge reads variable 61. Setting it to 50 and updating once
        // should give a reading of 50 and a direction above 0, which shows the good gauge is drawn
        // from live data.
        p.variables().Set(61, 50);
        p.Update();
        // The cast takes it that the element at index 1 of the Good gauge is a needle.
        const auto* needle = reinterpret_cast<const ELEMENT_NEEDLE*>(good->elements.at(1)->element);
        EXPECT_EQ(needle->reading, 50);
        EXPECT_GT(needle->direction, 0);
    }
}

TEST(BrokenModules, ABrokenModuleRecordFailsTheWholeModule) {
    panel::Panel p;
    std::string err;
    // A fault in the module record itself fails the whole load: nullptr comes back, and err holds
    // exactly this one line.
    EXPECT_EQ(p.LoadModule(TestModule("module_id"), &err), nullptr);
    EXPECT_EQ(err, "fault_module_id.gau: Linkage module id is 20, not 19 (0x13)");
    // Only the "cannot open" prefix is checked for a file that is not there.
    EXPECT_EQ(p.LoadModule(TestModule("no_such_fault"), &err), nullptr);
    EXPECT_NE(err.find("fault_no_such_fault.gau: cannot open"), std::string::npos) << err;
}

TEST(BrokenModules, AModuleWithoutResourcesLoadsButItsGaugesFail) {
    const std::string bare = ::testing::TempDir() + "bare.gau";
    // objcopy writes a copy of the fault-free module with its .gaures section removed, and must
    // exit with 0.
    const std::string cmd = "objcopy --remove-section .gaures " + TestModule("none") + " " + bare;
    ASSERT_EQ(std::system(cmd.c_str()), 0);
    panel::Panel p;
    std::string err;
    panel::Module* m = p.LoadModule(bare, &err);
    ASSERT_NE(m, nullptr) << err;
    // Having no resources gives the module one warning instead of a failure. Every gauge then
    // fails on bitmap 100.
    ASSERT_EQ(m->warnings().size(), 1u);
    EXPECT_NE(m->warnings()[0].find("bare.gau: no resources:"), std::string::npos) << m->warnings()[0];
    for (const panel::GaugeEntry& g : m->gauges()) {
        EXPECT_FALSE(g.ok) << g.name;
        EXPECT_NE(g.error.find("bitmap 100 is not in the module's resources"), std::string::npos) << g.error;
    }
}

TEST(BrokenModules, AnUnknownTokenReadsZeroAndIsReportedOnce) {
    panel::Panel p;
    std::string err;
    panel::Module* m = p.LoadModule(TestModule("none"), &err);
    ASSERT_NE(m, nullptr) << err;
    // Module "none" holds a Broken gauge that places, one whose needle reads token 70000, which no
    // variable knows.
    panel::PlacedGauge* g = p.Place(m, "Broken", &err);  // sound in this build
    ASSERT_NE(g, nullptr) << err;
    // Three updates still give one diagnostic, stamped update 1: the unknown token is reported the
    // first time it is read, not on each update.
    for (int i = 0; i < 3; ++i) p.Update();
    const auto* needle = reinterpret_cast<const ELEMENT_NEEDLE*>(g->elements.at(1)->element);
    EXPECT_EQ(needle->reading, 0);
    ASSERT_EQ(p.diagnostics().size(), 1u);
    EXPECT_EQ(p.diagnostics()[0].message, "unknown variable token 70000 reads 0");
    EXPECT_EQ(p.diagnostics()[0].update, 1u);
}

}  // namespace
