// What `panelhost list` shows of the built Brennox.gau and Vellard.gau, and
// what the host library holds of them: gauge tables, element chains,
// calibration records, mouse lists, bitmaps and version resources.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdio>
#include <fstream>
#include <map>
#include <nlohmann/json.hpp>
#include <set>
#include <sstream>

#include "brennox_tables.h"
#include "module/module.h"

namespace {

using nlohmann::json;
using namespace brennox_tables;

// Runs `panelhost list` on the module, sends its standard output to a temporary file and parses
// that file as JSON. Every call reuses the same file name, so each run overwrites the last. The
// exit-status check is a non-fatal expectation, so the output is still parsed after a failed run.
json List(const std::string& module) {
    const std::string out = ::testing::TempDir() + "module_list.json";
    const std::string cmd = std::string(PANELHOST) + " list " + module + " >" + out;
    const int status = std::system(cmd.c_str());
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << cmd;
    std::ifstream in(out);
    std::stringstream ss;
    ss << in.rdbuf();
    return json::parse(ss.str());
}

// Turns expected calibration entries into rows of [x, y, value, degrees], with degrees always 0.0.
// This lets a table compare directly with what Listed makes from the listing.
json Table(std::span<const CalEntry> t) {
    json out = json::array();
    for (const CalEntry& e : t) out.push_back({int(e.x), int(e.y), e.value, 0.0});
    return out;
}

// Reduces each listed calibration object to the same four-element row as Table. Order is kept, so
// comparing the arrays checks the count, the order and every field.
json Listed(const json& calibration) {
    json out = json::array();
    for (const json& e : calibration) out.push_back({e["point"][0], e["point"][1], e["value"], e["degrees"]});
    return out;
}

// The parent area with its help id, the end of the parent, the closing entry.
json MouseList(int help_id) {
    // Builds one record of the expected list: a zero box, cursor -1, no click flags, event or
    // routine. The kind ids are 1 for the parent, 3 for its end and 0 for the closing entry.
    auto entry = [](const char* kind, int id, int help) {
        return json{{"kind", kind}, {"kind_id", id},       {"box", {0, 0, 0, 0}}, {"cursor", -1},
                    {"help_id", help}, {"click_flags", 0}, {"event_id", 0},      {"routine", false}};
    };
    return json::array({entry("parent", 1, help_id), entry("parent_end", 3, 0), entry("end", 0, 0)});
}

// Keys the BITMAP resources of the listing by id. Every resource, bitmap or not, must carry
// language 0x0409. A repeated id keeps only its last record, so the map shrinks and the count
// checks made by callers catch it.
std::map<int, json> Bitmaps(const json& listing) {
    std::map<int, json> out;
    for (const json& r : listing["resources"]) {
        EXPECT_EQ(r["language"], 0x0409) << r.dump();
        if (r["type"] == "BITMAP") out[r["id"].get<int>()] = r;
    }
    return out;
}

// Besides the version resource, this also requires that the listing carries no warnings at all.
void ExpectVersion(const json& listing, const char* description) {
    EXPECT_EQ(listing["version"]["file_version"], "1.0.0.0");
    EXPECT_EQ(listing["version"]["product_version"], "1.0.0.0");
    EXPECT_EQ(listing["version"]["strings"]["FileDescription"], description);
    EXPECT_EQ(listing["version"]["strings"]["FileVersion"], "1.0.0");
    EXPECT_EQ(listing["version"]["strings"]["ProductVersion"], "1.0.0");
    EXPECT_EQ(listing["warnings"], json::array());
}

TEST(BrennoxList, TwelveGaugesWithTheirChainsInDrawingOrder) {
    const json j = List(BRENNOX_GAU);
    EXPECT_EQ(j["module_id"], 0x13);
    EXPECT_EQ(j["import_table"], json({{"panels_id", 15}, {"end_id", 0}}));
    ASSERT_EQ(j["gauges"].size(), 12u);
    for (size_t i = 0; i < 12; ++i) {
        const Gauge& want = kGauges[i];
        const Family& f = *want.family;
        const json& g = j["gauges"][i];
        SCOPED_TRACE(want.name);
        // The listing numbers gauges from 1, while kGauges counts from 0.
        EXPECT_EQ(g["index"], i + 1);
        EXPECT_EQ(g["name"], want.name);
        ASSERT_EQ(g["ok"], true) << g.value("error", "");
        EXPECT_EQ(g["header_version"], 700);
        EXPECT_EQ(g["size_x_mm"], 100);
        EXPECT_EQ(g["flags"], 0);
        // Every routine the listing names must be present. An empty routines object passes this
        // loop.
        for (const auto& [routine, set] : g["routines"].items()) EXPECT_EQ(set, true) << routine;
        EXPECT_EQ(g["gauge_callback"], false);
        EXPECT_EQ(g["help_id"], f.help_id);
        EXPECT_EQ(g["mouse"], MouseList(f.help_id));

        // The one failure list shared by every element: key 20 with the family's action first,
        // then key 10 with action 0, in that order.
        const json failures = {{{"key", 20}, {"action", f.key20_action}}, {{"key", 10}, {"action", 0}}};
        const json& el = g["elements"];
        // A family with a bezel adds a fourth element on top of the face and the two needles.
        ASSERT_EQ(el.size(), f.bezel ? 4u : 3u);
        for (size_t k = 0; k < el.size(); ++k) {
            EXPECT_EQ(el[k]["depth"], k) << k;  // one chain
            EXPECT_EQ(el[k]["failure_list"], "given") << k;
            EXPECT_EQ(el[k]["failures"], failures) << k;
        }
        EXPECT_EQ(el[0]["kind"], "static_image");
        EXPECT_EQ(el[0]["bitmap"], f.face);
        EXPECT_EQ(el[0]["image_flags"], f.face_flags);
        EXPECT_EQ(el[0]["position"], json({0, 0}));
        EXPECT_EQ(el[0]["pivot_offset"], json({0, 0}));
        // Pairs each needle's bitmap and token, taken from the gauge, with its pivot and table,
        // taken from the family. Element 1 is the even-engine needle and element 2 the odd-engine
        // one.
        const struct {
            int bitmap, token;
            Point pivot;
            std::span<const CalEntry> table;
        } needles[] = {{want.even_needle, want.even_token, f.even_pivot, f.even_table},
                       {want.odd_needle, want.odd_token, f.odd_pivot, f.odd_table}};
        for (size_t n = 0; n < 2; ++n) {
            const json& e = el[1 + n];
            SCOPED_TRACE(n == 0 ? "even-engine needle" : "odd-engine needle");
            EXPECT_EQ(e["kind"], "needle");
            EXPECT_EQ(e["bitmap"], needles[n].bitmap);
            EXPECT_EQ(e["image_flags"], 0x83);
            // The needle's position is the family's pivot for that engine, while the pivot offset
            // is shared by both needles.
            EXPECT_EQ(e["position"], json({needles[n].pivot.x, needles[n].pivot.y}));
            EXPECT_EQ(e["pivot_offset"], json({f.pivot_offset.x, f.pivot_offset.y}));
            EXPECT_EQ(e["source_token"], needles[n].token);
            EXPECT_EQ(e["value_routine"], false);
            EXPECT_EQ(e["max_degrees_per_tick"], 6);
            EXPECT_EQ(e["axis_point"], json({0, 0}));
            EXPECT_EQ(Listed(e["calibration"]), Table(needles[n].table));
        }
        // A zero bezel id means the family has none, and the element count was already checked as
        // 3.
        if (f.bezel) {
            EXPECT_EQ(el[3]["kind"], "static_image");
            EXPECT_EQ(el[3]["bitmap"], f.bezel);
            EXPECT_EQ(el[3]["image_flags"], 0x1);
            EXPECT_EQ(el[3]["position"], json({0, 0}));
        }
    }
}

// The twelve pictures, their sizes and the ids that show each.
const struct {
    int width, height;
    std::vector<int> ids;
} kBrennoxPictures[] = {
    {251, 251, {4096}},  // faces
    {251, 251, {4352}},
    {251, 251, {4608}},
    {251, 251, {4864}},
    {251, 251, {5120}},
    {251, 251, {5376}},
    {251, 251, {4611, 5123}},  // front bezel
    {126, 13, {4099, 4355, 4867, 5379}},  // centre needles 1 to 4
    {126, 13, {4102, 4358, 4870, 5382}},
    {126, 13, {4105, 4361, 4873, 5385}},
    {126, 13, {4108, 4364, 4876, 5388}},
    {78, 7, {4614, 4617, 4620, 4623, 5126, 5129, 5132, 5135}},  // side needle
};

TEST(BrennoxList, ThirtyTwoBitmapsAndTheVersion) {
    const json j = List(BRENNOX_GAU);
    const std::map<int, json> bitmaps = Bitmaps(j);
    EXPECT_EQ(bitmaps.size(), 32u);
    for (const auto& picture : kBrennoxPictures)
        for (int id : picture.ids) {
            SCOPED_TRACE(id);
            // This is fatal, so the width and height lookups below never run on a missing id.
            ASSERT_TRUE(bitmaps.count(id));
            EXPECT_EQ(bitmaps.at(id)["width"], picture.width);
            EXPECT_EQ(bitmaps.at(id)["height"], picture.height);
            EXPECT_EQ(bitmaps.at(id)["bits_per_pixel"], 8);
        }
    ExpectVersion(j, "Brennox Engine Gauges");
}

// Loads the module through the host library itself rather than the command line. A failed load
// stops the test in SetUp and reports the loader's message.
class BrennoxModule : public ::testing::Test {
protected:
    void SetUp() override {
        std::string err;
        module_ = panel::Module::Load(BRENNOX_GAU, nullptr, &err);
        ASSERT_NE(module_, nullptr) << err;
    }
    // Searches the resources in a straight line for one whose type and name are both numeric: the
    // bitmap type and the given id. String-named resources never match. It returns nullptr when
    // nothing matches. The pointer refers into module_ and is valid only while module_ lives.
    const std::vector<uint8_t>* BitmapBytes(int id) const {
        for (const panel::Resource& r : module_->resources())
            if (r.type.is_number && r.type.number == panel::kResourceBitmap && r.name.is_number && r.name.number == id)
                return &r.data;
        return nullptr;
    }
    std::unique_ptr<panel::Module> module_;
};

TEST_F(BrennoxModule, IdsOfOnePictureCarryTheSameBytesAndPicturesDiffer) {
    std::vector<const std::vector<uint8_t>*> pictures;
    for (const auto& picture : kBrennoxPictures) {
        const std::vector<int>& ids = picture.ids;
        const std::vector<uint8_t>* first = BitmapBytes(ids[0]);
        ASSERT_NE(first, nullptr) << ids[0];
        for (int id : ids) {
            const std::vector<uint8_t>* bytes = BitmapBytes(id);
            ASSERT_NE(bytes, nullptr) << id;
            EXPECT_EQ(*bytes, *first) << id << " shows the picture of " << ids[0];
        }
        // Compares the new picture against every earlier one, so all 12 pictures are checked
        // pairwise (66 comparisons).
        for (const std::vector<uint8_t>* other : pictures) EXPECT_NE(*other, *first) << ids[0];
        pictures.push_back(first);
    }
}

// Collects the distinct calibration table pointers of all needles. With 12 gauges of two needles
// each, 24 distinct pointers means no two needles share a table.
TEST_F(BrennoxModule, EveryNeedleHasItsOwnTableAndEachGaugeOneFailureList) {
    std::set<const NONLINEARITY*> tables;
    for (const panel::GaugeEntry& g : module_->gauges()) {
        ASSERT_TRUE(g.ok) << g.error;
        // The first element's failure-list pointer is the reference. Every element of the gauge
        // must point to the very same record, not merely to an equal one.
        const FAILURE_RECORD* failures = g.elements.at(0).element->failure_systems;
        for (const panel::ElementInfo& e : g.elements) {
            EXPECT_EQ(e.element->failure_systems, failures) << g.name;
            if (e.element->element_type == ELEMENT_TYPE_NEEDLE)
                tables.insert(reinterpret_cast<const ELEMENT_NEEDLE*>(e.element)->nonlinearity);
        }
    }
    EXPECT_EQ(tables.size(), 24u);
}

TEST(VellardList, OneVersion610GaugeWithItsChainAndThreeBitmaps) {
    const json j = List(VELLARD_GAU);
    EXPECT_EQ(j["module_id"], 0x13);
    ASSERT_EQ(j["gauges"].size(), 1u);
    const json& g = j["gauges"][0];
    EXPECT_EQ(g["name"], "Suction_Pressure_Gauge");
    ASSERT_EQ(g["ok"], true) << g.value("error", "");
    EXPECT_EQ(g["header_version"], 610);
    EXPECT_EQ(g["size_x_mm"], 57);
    for (const auto& [routine, set] : g["routines"].items()) EXPECT_EQ(set, true) << routine;
    EXPECT_EQ(g["gauge_callback"], false);
    // The version 610 header has no mouse list, so the listing gives no help id and an empty mouse
    // array.
    EXPECT_EQ(g["help_id"], nullptr) << "no mouse list in the header";
    EXPECT_EQ(g["mouse"], json::array());

    const json& el = g["elements"];
    ASSERT_EQ(el.size(), 3u);
    for (size_t k = 0; k < 3; ++k) {
        EXPECT_EQ(el[k]["depth"], k);
        EXPECT_EQ(el[k]["failure_list"], "none");
    }
    EXPECT_EQ(el[0]["kind"], "static_image");
    EXPECT_EQ(el[0]["bitmap"], 1000);
    EXPECT_EQ(el[0]["image_flags"], 0x1);
    EXPECT_EQ(el[0]["position"], json({0, 0}));

    EXPECT_EQ(el[1]["kind"], "icon");
    EXPECT_EQ(el[1]["bitmap"], 2000);
    EXPECT_EQ(el[1]["image_flags"], 0x4001);
    EXPECT_EQ(el[1]["position"], json({0, 0}));
    EXPECT_EQ(el[1]["source_token"], 0);
    EXPECT_EQ(el[1]["value_routine"], false);
    EXPECT_EQ(el[1]["switch_mode"], 0);
    EXPECT_EQ(el[1]["scale"], 0.0);
    EXPECT_EQ(el[1]["offset"], 0.0);
    EXPECT_EQ(el[1]["image_count"], 1);

    EXPECT_EQ(el[2]["kind"], "needle");
    EXPECT_EQ(el[2]["bitmap"], 3000);
    EXPECT_EQ(el[2]["image_flags"], 0x4003);
    EXPECT_EQ(el[2]["position"], json({103, 104}));
    EXPECT_EQ(el[2]["pivot_offset"], json({40, 10}));
    EXPECT_EQ(el[2]["axis_point"], json({112, 10}));
    EXPECT_EQ(el[2]["source_token"], 353);
    EXPECT_EQ(el[2]["value_routine"], true);
    EXPECT_EQ(el[2]["max_degrees_per_tick"], 6);
    // The four calibration points of the suction needle. As in Table, each listed degrees value
    // must be 0.0.
    constexpr CalEntry kSuction[] = {{71, 165, 0}, {34, 105, 2}, {63, 48, 4}, {137, 64, 10}};
    EXPECT_EQ(Listed(el[2]["calibration"]), Table(kSuction));

    const std::map<int, json> bitmaps = Bitmaps(j);
    EXPECT_EQ(bitmaps.size(), 3u);
    // Only the three ids used by the chain exist. The background's 208 × 208 is also the size the
    // install test sees when images are loaded.
    for (const auto& [id, w, h] : {std::tuple{1000, 208, 208}, {2000, 208, 208}, {3000, 120, 21}}) {
        ASSERT_TRUE(bitmaps.count(id)) << id;
        EXPECT_EQ(bitmaps.at(id)["width"], w) << id;
        EXPECT_EQ(bitmaps.at(id)["height"], h) << id;
        EXPECT_EQ(bitmaps.at(id)["bits_per_pixel"], 8) << id;
    }
    ExpectVersion(j, "Vellard Suction Gauge");
}

}  // namespace
