// Once a gauge is installed, an update (callback, elements, drawing)
// allocates nothing, and neither does the live feed taking a datagram: every
// allocation in this program is counted.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <fstream>
#include <new>
#include <string>
#include <vector>

#include "panel/panel.h"
#include "source/dictionary.h"
#include "source/live_feed.h"

namespace {
std::atomic<long> allocations{0};
}

// Instrumented builds let GCC see the free() inside operator delete and take
// it for a mismatch with operator new; both are replaced here, as a pair.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
#endif

void* operator new(std::size_t n) {
    ++allocations;
    if (void* p = std::malloc(n ? n : 1)) return p;
    throw std::bad_alloc();
}
// The nothrow form too (std::stable_sort's buffer takes it), so that every
// operator new of the program pairs with the operator delete below.
void* operator new(std::size_t n, const std::nothrow_t&) noexcept {
    ++allocations;
    return std::malloc(n ? n : 1);
}
void operator delete(void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }

namespace {

TEST(Update, AllocatesNothingOnceInstalled) {
    panel::Panel p;
    std::string err;
    panel::Module* m = p.LoadModule(KESTRIN_GAU, &err);
    ASSERT_NE(m, nullptr) << err;
    // Every gauge of the module, with moving needles, marks, lamps, clicks,
    // key events and failures coming and going.
    for (const auto& entry : m->gauges()) ASSERT_NE(p.Place(m, entry.name, &err), nullptr) << err;
    const uint32_t tokens[] = {61, 416, 455, 417, 456, 148, 183, 152, 187, 135, 170, 320, 321, 322, 353,
                               291, 293, 297, 299, 289, 383, 394, 433, 73, 64, 65, 79};
    for (uint32_t t : {154u, 189u, 292u, 294u, 298u, 300u, 290u, 384u}) p.variables().Set(t, 65535);
    p.variables().Set(341, 15);
    auto vary = [&](int i) {
        for (uint32_t t : tokens) p.variables().Set(t, (i * 37 + t) % 500 * 10.0);
    };
    vary(0);
    p.Update();
    p.SetFailure(20, true);  // the set's storage grows here, outside the updates
    p.SetFailure(20, false);
    const long before = allocations;
    for (int i = 0; i < 200; ++i) {
        vary(i);
        if (i % 50 == 10) p.SetFailure(20, true);
        if (i % 50 == 30) p.SetFailure(20, false);
        if (i % 40 == 0) p.Click(p.gauges()[19].get(), 50, 50);  // feather1
        p.Update();
    }
    EXPECT_EQ(allocations - before, 0);
    EXPECT_FALSE(p.key_events().empty());
}

// Datagrams of every kind, good and malformed, relabelling the fields or
// not, once the feed has seen each.
TEST(LiveFeed, TakesDatagramsWithoutAllocating) {
    const std::string mapping = ::testing::TempDir() + "update_alloc_mapping.json";
    std::ofstream(mapping) << R"({"columns": {"ias": {"variable": "airspeed", "unit": "knots"},
                                             "oat": {"variable": "outside_air_temp"}}})";
    std::string err;
    auto feed = panel::LiveFeed::Load(mapping, 2, panel::Dictionary::Builtin(), &err);
    ASSERT_TRUE(feed) << err;
    const std::string datagrams[] = {"ias,oat\n120,5\n", "130,6\r\n", "oat,ias\n1,2\n", "1;2\n", "x,y\n1,2\n",
                                     "nan,1\n", std::string(5000, '1'), "", " \n", "1,2,3\n", "ias,oat\n",
                                     "ias,oat\n" + std::string(3000, 'q') + ",1\n", "1e400,1\n", "2,3\n",
                                     // a flight model's marked label line, then padded data of one field fewer
                                     "<LABELS>,ias,oat\n", "   1.5  ,   2.5   \n"};
    std::vector<double> values;
    for (const std::string& d : datagrams) feed->Take(d.data(), d.size(), 0);
    feed->ValuesAt(0, &values);
    const long before = allocations;
    for (int round = 0; round < 50; ++round) {
        for (const std::string& d : datagrams) feed->Take(d.data(), d.size(), round);
        feed->ValuesAt(round, &values);
    }
    EXPECT_EQ(allocations - before, 0);
    EXPECT_EQ(feed->counts().good, 51u * 5);
    EXPECT_EQ(feed->notices(), 1u);  // the marker, said once
}

// Listed labels: label lines as listed, behind a marker, differing or cut,
// and data without any.
TEST(LiveFeed, TakesDatagramsAgainstListedLabelsWithoutAllocating) {
    const std::string mapping = ::testing::TempDir() + "update_alloc_listed.json";
    std::ofstream(mapping) << R"({"labels": ["t", "ias", "oat"],
                                 "columns": {"ias": {"variable": "airspeed"}, "oat": {"variable": "outside_air_temp"}}})";
    std::string err;
    auto feed = panel::LiveFeed::Load(mapping, 2, panel::Dictionary::Builtin(), &err);
    ASSERT_TRUE(feed) << err;
    const std::string datagrams[] = {"1,120,5\n", "t,ias,oat\n", "<LABELS>,t,ias,oat\n  2,  130,  6\n",
                                     "t,ias,outside\n3,140,7\n", "t,i\n", "4,150\n"};
    std::vector<double> values;
    for (const std::string& d : datagrams) feed->Take(d.data(), d.size(), 0);
    feed->ValuesAt(0, &values);
    const long before = allocations;
    for (int round = 0; round < 50; ++round) {
        for (const std::string& d : datagrams) feed->Take(d.data(), d.size(), round);
        feed->ValuesAt(round, &values);
    }
    EXPECT_EQ(allocations - before, 0);
    EXPECT_EQ(feed->counts().good, 51u * 3);
    EXPECT_EQ(feed->notices(), 2u);  // the marker, and the difference
}

}  // namespace
