// End-to-end runs of the built panelhost binary on the built Kestrin.gau:
// list, probe and render, and how bad arguments are refused.
#include <gtest/gtest.h>
#include <png.h>
#include <sys/wait.h>

#include <cmath>
#include <cstdio>
#include <fstream>
#include <nlohmann/json.hpp>
#include <numbers>
#include <sstream>

#include "run_command.h"
#include "panel/panel.h"
#include "test_paths.h"

namespace {

using nlohmann::json;

// Every run here starts in the same temporary directory and gets no extra environment variables.
RunResult Panelhost(const std::string& args) {
    return RunCommand(std::string(PANELHOST) + " " + args, ::testing::TempDir() + "panelhost_cli");
}

const std::string kKestrin = std::string(KESTRIN_GAU);

// Checks the JSON from list against the known contents of Kestrin.gau: all 22 gauges in table
// order, Airspeed's needle, every bitmap resource, and the version block.
TEST(PanelhostList, ShowsTheGaugeTableAndEveryBitmap) {
    const RunResult r = Panelhost("list " + kKestrin);
    ASSERT_EQ(r.exit_code, 0) << r.err;
    const json j = json::parse(r.out);
    EXPECT_EQ(j["module_id"], 0x13);
    // The gauge table: name, help id, gauge callback, child mouse areas, and
    // the background's bitmap, position and failure list.
    const struct {
        const char* name;
        int help_id;
        bool callback;
        size_t children;
        int face, face_x;
        // "none" stands for a missing failure list, which list reports differently from an empty
        // one; the last test in this group checks that distinction.
        const char* failures;  // JSON, or "none" for no list at all
    } gauges[] = {
        {"Airspeed", 43778, false, 0, 4096, 0, R"([{"key":21,"action":2}])"},
        {"fuel1", 43814, true, 0, 5120, 9, R"([{"key":20,"action":2},{"key":10,"action":1}])"},
        {"fuel2", 43814, true, 0, 5472, 9, R"([{"key":20,"action":2},{"key":10,"action":1}])"},
        {"fuel3", 43814, true, 0, 5632, 9, R"([{"key":20,"action":2},{"key":10,"action":1}])"},
        {"oiltemp1", 40994, false, 0, 6144, 0, R"([{"key":20,"action":2}])"},
        {"oiltemp2", 40994, false, 0, 6480, 0, R"([{"key":20,"action":2}])"},
        {"oilpres1", 40995, false, 0, 6512, 0, R"([{"key":20,"action":2}])"},
        {"oilpres2", 40995, false, 0, 6528, 0, R"([{"key":20,"action":2}])"},
        {"Radtemp1", 43811, false, 0, 8192, 0, R"([{"key":20,"action":2}])"},
        {"Radtemp2", 43811, false, 0, 8528, 0, R"([{"key":20,"action":2}])"},
        {"boost1", 43024, false, 0, 8560, 0, R"([{"key":20,"action":2}])"},
        {"boost2", 43024, false, 0, 8576, 0, R"([{"key":20,"action":2}])"},
        {"brake", 43593, false, 0, 8704, 0, R"([{"key":20,"action":2}])"},
        {"rpm2", 40992, false, 0, 10240, 0, R"([{"key":20,"action":2},{"key":2,"action":2}])"},
        {"rpm1", 40992, false, 0, 12544, 0, R"([{"key":20,"action":2},{"key":2,"action":2}])"},
        {"suction", 43878, false, 0, 9728, 0, R"([{"key":20,"action":2}])"},
        {"Switch", 43163, false, 1, 16384, 0, R"([{"key":21,"action":2}])"},
        {"Switchb", 43163, false, 3, 16448, 0, R"([{"key":21,"action":2}])"},
        {"Switchbb", 0, true, 2, 16512, 0, "none"},
        {"feather1", 44289, true, 1, 17664, 0, R"([{"key":21,"action":2}])"},
        {"feather2", 44289, true, 1, 17920, 0, R"([{"key":21,"action":2}])"},
        {"Sight", 43163, true, 0, 16640, 0, "none"},
    };
    // The loop walks this table by index, so the module's order must match it row for row.
    ASSERT_EQ(j["gauges"].size(), 22u);
    for (size_t i = 0; i < 22; ++i) {
        const json& g = j["gauges"][i];
        const auto& want = gauges[i];
        SCOPED_TRACE(want.name);
        EXPECT_EQ(g["name"], want.name);
        EXPECT_EQ(g["ok"], true) << g.value("error", "");
        EXPECT_EQ(g["help_id"], want.help_id);
        EXPECT_EQ(g["header_version"], 700);
        EXPECT_EQ(g["size_x_mm"], 100);
        const json& face = g["elements"][0];
        EXPECT_EQ(face["kind"], "static_image");
        EXPECT_EQ(face["depth"], 0);
        EXPECT_EQ(face["bitmap"], want.face);
        EXPECT_EQ(face["position"], json::array({want.face_x, 0}));
        EXPECT_EQ(face["image_flags"], 1);
        EXPECT_EQ(g["gauge_callback"], want.callback);
        // Each mouse list holds the parent area, its children, the parent's end marker and the
        // closing entry. Switchb, with 3 children, therefore has 6 entries.
        ASSERT_EQ(g["mouse"].size(), want.children + 3) << "parent, children, end of parent, closing entry";
        for (size_t c = 1; c <= want.children; ++c) EXPECT_EQ(g["mouse"][c]["kind"], "child");
        // A missing list must show failure_list "none". A given list shows "given" together with
        // its key and action pairs.
        if (std::string(want.failures) == "none") {
            EXPECT_EQ(face["failure_list"], "none");
        } else {
            EXPECT_EQ(face["failure_list"], "given");
            EXPECT_EQ(face["failures"], json::parse(want.failures));
        }
    }
    // Airspeed's second element is the needle: its source is token 61, and it turns at most 6
    // degrees per tick. The rate-limit test below depends on that 6.
    const json& needle = j["gauges"][0]["elements"][1];
    EXPECT_EQ(needle["kind"], "needle");
    EXPECT_EQ(needle["source_token"], 61);
    EXPECT_EQ(needle["value_routine"], true);
    EXPECT_EQ(needle["max_degrees_per_tick"], 6);
    EXPECT_EQ(needle["calibration"].size(), 12u);
    EXPECT_EQ(needle["failures"], json::parse(R"([{"key": 21, "action": 2}])"));

    // id, width, height, bits per pixel
    const int bitmaps[][4] = {
        {4096, 156, 156, 8}, {4352, 86, 15, 8},    {5120, 156, 196, 8},  {5376, 22, 5, 24},   {5456, 22, 5, 24},
        {5472, 156, 196, 8}, {5488, 22, 5, 24},    {5504, 22, 5, 24},    {5632, 156, 196, 8}, {5648, 22, 5, 24},
        {5664, 22, 5, 24},   {6144, 156, 156, 8},  {6400, 59, 9, 8},     {6480, 156, 156, 8}, {6496, 59, 9, 8},
        {6512, 35, 67, 8},   {6517, 5, 1, 8},      {6528, 35, 67, 8},    {6533, 5, 1, 8},     {8192, 156, 156, 8},
        {8448, 59, 9, 8},    {8528, 156, 156, 8},  {8544, 59, 9, 8},     {8560, 151, 151, 8}, {8565, 59, 9, 8},
        {8576, 151, 151, 8}, {8581, 59, 9, 8},     {8704, 154, 154, 8},  {9472, 66, 20, 8},   {9216, 66, 20, 8},
        {8960, 66, 20, 8},   {10240, 302, 302, 8}, {12288, 90, 20, 8},   {10496, 132, 21, 8}, {12544, 302, 302, 8},
        {13056, 90, 20, 8},  {12800, 132, 21, 8},  {9728, 151, 151, 8},  {9984, 45, 10, 8},   {16384, 92, 94, 8},
        {16448, 267, 1023, 8}, {16453, 78, 78, 8}, {16454, 78, 78, 8},   {16512, 267, 1023, 8}, {16517, 78, 78, 24},
        {17664, 100, 100, 8}, {17665, 18, 18, 8},  {17666, 18, 18, 8},   {17920, 100, 100, 8}, {17921, 18, 18, 8},
        {17922, 18, 18, 8},  {16640, 384, 512, 8}, {17152, 48, 45, 8},   {16896, 48, 45, 8},  {17153, 384, 512, 8},
        {16897, 384, 512, 8}};
    // Keyed by resource id. With 56 bitmap entries listed and all 56 table ids found among them,
    // the listed set and the table hold the same bitmaps.
    std::map<int, json> listed;
    for (const json& res : j["resources"]) {
        // Every resource, bitmap or not, must carry language 0x0409. Only bitmaps go on to the
        // size checks.
        EXPECT_EQ(res["language"], 0x0409) << res.dump();
        if (res["type"] == "BITMAP") listed[res["id"].get<int>()] = res;
    }
    EXPECT_EQ(listed.size(), 56u);
    for (const auto& b : bitmaps) {
        ASSERT_TRUE(listed.count(b[0])) << b[0];
        EXPECT_EQ(listed[b[0]]["width"], b[1]) << b[0];
        EXPECT_EQ(listed[b[0]]["height"], b[2]) << b[0];
        EXPECT_EQ(listed[b[0]]["bits_per_pixel"], b[3]) << b[0];
    }
    EXPECT_EQ(j["version"]["file_version"], "1.0.0.0");
    EXPECT_EQ(j["version"]["product_version"], "1.0.0.0");
    EXPECT_EQ(j["version"]["strings"]["FileDescription"], "Kestrin Panel Gauges");
    EXPECT_EQ(j["version"]["strings"]["FileVersion"], "1.0.0");
    EXPECT_EQ(j["version"]["strings"]["ProductVersion"], "1.0.0");
    // A clean module yields no warnings in the list output.
    EXPECT_EQ(j["warnings"].size(), 0u);
}

// 450 lies beyond the calibration's top, so the reading is clamped to 400. The expected direction
// is atan2(38, -11) in degrees, about 106.14, and it must match to 1e-9. After --settle the needle
// has reached its target turn.
TEST(PanelhostProbe, ScriptedSessionReportsNeedleAndNumbersReadBackExactly) {
    const RunResult r = Panelhost("probe " + kKestrin + " --gauge Airspeed --set 61=450 --settle");
    ASSERT_EQ(r.exit_code, 0) << r.err;
    const json j = json::parse(r.out);
    const json& needle = j["gauges"][0]["elements"][1];
    EXPECT_EQ(needle["reading"], 400.0);
    const double towards = std::atan2(117.0 - 79.0, 77.0 - 88.0) * 180 / std::numbers::pi;
    EXPECT_NEAR(needle["direction"].get<double>(), towards, 1e-9);
    EXPECT_EQ(needle["current_turn"], needle["target_turn"]);
    EXPECT_EQ(j["settles"][0]["settled"], true);

    // Shortest round-trip numbers; not-a-number in, clamped reading out.
    const RunResult r2 = Panelhost("probe " + kKestrin + " --gauge Airspeed --set 61=0.1 --frames 1");
    ASSERT_EQ(r2.exit_code, 0) << r2.err;
    EXPECT_NE(r2.out.find("\"reading\": 0.1,"), std::string::npos) << r2.out;
    // The token may be given in hex (0x3d is 61), and nan and -inf are accepted as values, both
    // clamping the reading to 0. The frame count is 2 + 1 = 3; --service -1 adds no frame.
    const RunResult r3 = Panelhost("probe " + kKestrin +
                                   " --gauge Airspeed --set 61=nan --frames 2 --set 0x3d=-inf --frames 1 --service -1");
    ASSERT_EQ(r3.exit_code, 0) << r3.err;
    EXPECT_EQ(json::parse(r3.out)["gauges"][0]["elements"][1]["reading"], 0.0);
    EXPECT_EQ(json::parse(r3.out)["frame"], 3);
}

// The needle starts from 0 and sets out towards more than 646 degrees of turn. At 6 degrees per
// tick, 10 updates bring it to 10 x 6 = 60, so current_turn lags target_turn.
TEST(PanelhostProbe, RateLimitShowsOverUpdates) {
    const RunResult r = Panelhost("probe " + kKestrin + " --gauge Airspeed --frames 1 --set 61=400 --frames 10");
    ASSERT_EQ(r.exit_code, 0) << r.err;
    const json j = json::parse(r.out);
    const json& needle = j["gauges"][0]["elements"][1];
    EXPECT_EQ(needle["current_turn"], 60.0);
    EXPECT_GT(needle["target_turn"].get<double>(), 646.0);
}

// The PNG takes the face bitmap's 156 x 156 size. It is read back as straight RGBA with libpng's
// simplified API.
TEST(PanelhostRender, WritesThePictureOfTheGauge) {
    const std::string png = ::testing::TempDir() + "airspeed.png";
    std::remove(png.c_str());
    const RunResult r = Panelhost("render " + kKestrin + " --gauge Airspeed --set 61=0 --settle -o " + png);
    ASSERT_EQ(r.exit_code, 0) << r.err;
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    ASSERT_TRUE(png_image_begin_read_from_file(&image, png.c_str()));
    image.format = PNG_FORMAT_RGBA;
    std::vector<uint8_t> px(PNG_IMAGE_SIZE(image));
    ASSERT_TRUE(png_image_finish_read(&image, nullptr, px.data(), 0, nullptr));
    EXPECT_EQ(image.width, 156u);
    EXPECT_EQ(image.height, 156u);
    // At 0 knots the white pointer runs straight down from the pivot (79, 77).
    for (int y : {100, 110, 120}) {
        // Column 79 of rows 100, 110 and 120, at 4 bytes per pixel, lies below the pivot (79, 77).
        // Each of those pixels must be near white and fully opaque.
        const uint8_t* p = &px[(size_t(y) * 156 + 79) * 4];
        EXPECT_GT(p[0], 200) << y;
        EXPECT_GT(p[1], 200) << y;
        EXPECT_EQ(p[3], 255) << y;
    }
}

// Usage mistakes exit 2, inputs that cannot be used (a missing gauge, a missing bitmap, an
// unopenable file) exit 1. In each case stderr names the offending argument and stdout stays
// empty. Note the refused values: 1e999 overflows a double, 0x10 is hex in a value although tokens
// take hex, "infinity" is refused although "-inf" is accepted, and a click needs both x and y.
TEST(PanelhostArguments, BadInputGetsOneLineNamingIt) {
    const struct {
        std::string args, says;
        int code;
    } cases[] = {
        {"probe " + kKestrin + " --gauge Airspeed --set 61=fast", "bad argument '--set 61=fast'", 2},
        {"probe " + kKestrin + " --gauge Airspeed --set x=1", "bad argument '--set x=1'", 2},
        {"probe " + kKestrin + " --gauge Airspeed --frames -3", "bad argument '--frames -3'", 2},
        {"probe " + kKestrin + " --gauge Airspeed --set 61=1e999", "bad argument '--set 61=1e999'", 2},
        {"probe " + kKestrin + " --gauge Airspeed --set 61=", "bad argument '--set 61='", 2},
        {"probe " + kKestrin + " --gauge Airspeed --set 61=0x10", "bad argument '--set 61=0x10'", 2},
        {"probe " + kKestrin + " --gauge Airspeed --set 61=infinity", "bad argument '--set 61=infinity'", 2},
        {"probe " + kKestrin + " --gauge Airspeed --fail 0", "bad argument '--fail 0'", 2},
        {"probe " + kKestrin + " --gauge Airspeed --service 6x", "bad argument '--service 6x'", 2},
        {"probe " + kKestrin + " --gauge Airspeed --click Airspeed@1", "bad argument '--click Airspeed@1'", 2},
        {"probe " + kKestrin + " --gauge Airspeed --click fuel1@1,2", "gauge \"fuel1\" is not placed", 2},
        {"probe " + kKestrin + " --gauge Airspeed --wobble", "bad argument '--wobble'", 2},
        {"render " + kKestrin + " --gauge Airspeed", "no -o FILE.png given", 2},
        {"probe " + kKestrin + " --gauge Altimeter", "Kestrin.gau: no gauge named \"Altimeter\"", 1},
        {"probe " + TestModule("bitmap") + " --gauge Broken", "bitmap 999 is not in the module's resources", 1},
        {"list /nonexistent/None.gau", "None.gau: cannot open", 1},
        {"fly", "unknown command 'fly'", 2},
    };
    for (const auto& c : cases) {
        const RunResult r = Panelhost(c.args);
        EXPECT_EQ(r.exit_code, c.code) << c.args;
        EXPECT_NE(r.err.find(c.says), std::string::npos) << c.args << "\n" << r.err;
        EXPECT_EQ(r.out, "") << c.args;
    }
}

// Failure keys 10 and 20 are set, then 20 is cleared, leaving only 10 active. Setting 292 to 50
// afterwards does not move fuel1's third element, which key 10 freezes at 83.
TEST(PanelhostProbe, FailuresTracesAndWhatLiesUnderEachClick) {
    const RunResult r = Panelhost("probe " + kKestrin +
                                  " --gauge fuel1 --gauge feather1 --trace-vars --set 291=8388606 --set 292=100"
                                  " --frames 1 --fail 10 --fail 20 --unfail 20 --set 292=50 --frames 1"
                                  " --click feather1@50,50 --click feather1@1,1 --click feather1@100,5");
    ASSERT_EQ(r.exit_code, 0) << r.err;
    const json j = json::parse(r.out);
    EXPECT_EQ(j["active_failures"], json::array({10}));
    const json& port = j["gauges"][0]["elements"][2];
    EXPECT_EQ(port["reading"], 83.0) << "frozen by key 10";
    EXPECT_EQ(port["failure"], json::parse(R"({"key": 10, "action": 1})"));
    EXPECT_FALSE(j["gauges"][0]["elements"][0].contains("failure")) << "a background is never affected";
    EXPECT_FALSE(j["gauges"][1]["elements"][1].contains("failure"));

    // Each frame: the fuel callback's four lookups, then the host's refresh
    // of the two needles' own variables; then the feathering callback's.
    const json& reads = j["variable_reads"];
    // 2 frames of 7 reads each. Per frame: the fuel1 callback reads 291, 292, 297 and 298; the
    // host refreshes the needle sources 297 and 291; then the feather1 callback reads 394.
    ASSERT_EQ(reads.size(), 14u);
    const int order[] = {291, 292, 297, 298, 297, 291, 394};
    for (size_t i = 0; i < 14; ++i) {
        EXPECT_EQ(reads[i]["token"], order[i % 7]) << i;
        EXPECT_EQ(reads[i]["frame"], 1 + i / 7) << i;
        EXPECT_EQ(reads[i]["by"], i % 7 == 4 || i % 7 == 5 ? "source_refresh" : "lookup_var") << i;
        EXPECT_EQ(reads[i]["gauge"], i % 7 == 6 ? "feather1" : "fuel1") << i;
    }

    // The push area, the parent's margin (the child's help id 0 falls back
    // to the parent's), and a point outside the gauge.
    const json want = json::parse(R"([
        {"hit": true, "area": 1, "cursor": 5, "cursor_name": "hand", "help_id": 44289, "result": 1},
        {"hit": false, "area": 0, "cursor": -1, "cursor_name": "none", "help_id": 44289},
        {"hit": false}])");
    // The gauge, x, y and frame fields are removed before comparing, so only what lies under each
    // click is checked. The third click, outside the gauge, carries nothing but hit: false.
    ASSERT_EQ(j["clicks"].size(), 3u);
    for (size_t i = 0; i < 3; ++i) {
        json got = j["clicks"][i];
        for (const char* where : {"gauge", "x", "y", "frame"}) got.erase(where);
        EXPECT_EQ(got, want[i]) << i;
    }
}

// The test module's Good gauge has an empty failure list on its face and no list on its second
// element. Both print an empty failures array, and only failure_list tells them apart.
TEST(PanelhostList, TellsAnEmptyFailureListFromNone) {
    const RunResult r = Panelhost("list " + TestModule("none"));
    ASSERT_EQ(r.exit_code, 0) << r.err;
    const json j = json::parse(r.out);
    const json& good = j["gauges"][0];
    ASSERT_EQ(good["name"], "Good");
    EXPECT_EQ(good["elements"][0]["failure_list"], "given");
    EXPECT_EQ(good["elements"][0]["failures"], json::array());
    EXPECT_EQ(good["elements"][1]["failure_list"], "none");
    EXPECT_EQ(good["elements"][1]["failures"], json::array());
}

}  // namespace

// ---- Several gauges, taking gauges off and putting them back, backdrops ----

namespace {

// Straight RGBA pixels, as in a PNG file.
struct Picture {
    // Row-major with no row padding, 4 bytes per pixel, matching what ReadPicture and WritePicture
    // pass to libpng with a stride of 0 or width * 4.
    int width = 0, height = 0;
    std::vector<uint8_t> px;
    // No bounds check: callers keep 0 <= x < width and 0 <= y < height.
    const uint8_t* at(int x, int y) const { return &px[(size_t(y) * size_t(width) + size_t(x)) * 4]; }
    uint8_t* at(int x, int y) { return &px[(size_t(y) * size_t(width) + size_t(x)) * 4]; }
};

bool ReadPicture(const std::string& path, Picture* out) {
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    // The format is set only after the header is read, so libpng converts any stored format to
    // RGBA on finish_read.
    if (!png_image_begin_read_from_file(&image, path.c_str())) return false;
    image.format = PNG_FORMAT_RGBA;
    out->width = int(image.width);
    out->height = int(image.height);
    out->px.resize(PNG_IMAGE_SIZE(image));
    return png_image_finish_read(&image, nullptr, out->px.data(), 0, nullptr) != 0;
}

bool WritePicture(const std::string& path, const Picture& p) {
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    image.width = uint32_t(p.width);
    image.height = uint32_t(p.height);
    image.format = PNG_FORMAT_RGBA;
    return png_image_write_to_file(&image, path.c_str(), 0, p.px.data(), p.width * 4, nullptr) != 0;
}

// Formats a pixel as "R,G,B,A" so that a mismatch prints readable bytes.
std::string Bytes(const uint8_t* p) {
    return std::to_string(p[0]) + "," + std::to_string(p[1]) + "," + std::to_string(p[2]) + "," + std::to_string(p[3]);
}

// 1000 m over the ground at 15 degrees Celsius, Mach reading 6144.
const std::string kFlight = " --set 73=1000 --set 2=0 --set 341=15 --set 64=6144";
// A click on the Switchbb selector. Each click steps its reading by 10: 20 to 30, then 30 to 40 in
// the tests below.
const std::string kLowerArea = "Switchbb@171,104";  // a step towards "90"

// When the gauge is missing, records a test failure and returns a shared empty object instead.
const json& GaugeNamed(const json& probe, const std::string& name) {
    for (const json& g : probe["gauges"])
        if (g["name"] == name) return g;
    static const json none = json::object();
    ADD_FAILURE() << "no gauge " << name << " on the panel";
    return none;
}

// Names in the order the probe lists the gauges, which is the order they run in.
std::vector<std::string> GaugeNames(const json& probe) {
    std::vector<std::string> names;
    for (const json& g : probe["gauges"]) names.push_back(g["name"]);
    return names;
}

// The row of the Sight's impact mark, which is its element 1.
double ImpactRow(const json& probe) { return GaugeNamed(probe, "Sight")["elements"][1]["position"][1].get<double>(); }

TEST(PanelhostProbe, GaugesRunOncePerUpdateEachInTheOrderGiven) {
    // What each gauge reads in a frame: the selector's callback the altitude
    // and the ground; the sight's the temperature, the Mach number, the
    // ground and the altitude, then its second mark's column and row
    // routines their two variables.
    const std::map<std::string, std::vector<int>> reads = {{"Switchbb", {73, 2}}, {"Sight", {341, 64, 2, 73, 79, 65}}};
    const struct {
        std::vector<std::string> order;
        int frames;
        double row;
    } cases[] = {
        // At 20 degrees the sight shows row 478.97 with the selector's edge
        // distance of the same frame.
        {{"Switchbb", "Sight"}, 1, 478.97},
        // The sight first: in frame 1 no edge distance exists yet, and the
        // row is the one the sight shows while no selector has run, 330.51.
        {{"Sight", "Switchbb"}, 1, 330.51},
        {{"Sight", "Switchbb"}, 2, 478.97},
    };
    for (const auto& c : cases) {
        const std::string args = "probe " + kKestrin + " --gauge " + c.order[0] + " --gauge " + c.order[1] + kFlight +
                                 " --set 79=0 --set 65=0 --trace-vars --frames " + std::to_string(c.frames);
        SCOPED_TRACE(args);
        const RunResult r = Panelhost(args);
        ASSERT_EQ(r.exit_code, 0) << r.err;
        const json j = json::parse(r.out);
        EXPECT_EQ(GaugeNames(j), c.order);
        // The expected trace is built frame by frame, then gauge by gauge in the order given, then
        // token by token. This shows each gauge runs exactly once per update, in placement order.
        json want = json::array();
        for (int frame = 1; frame <= c.frames; ++frame)
            for (const std::string& gauge : c.order)
                for (int token : reads.at(gauge))
                    want.push_back({{"token", token}, {"frame", frame}, {"by", "lookup_var"}, {"gauge", gauge}});
        EXPECT_EQ(j["variable_reads"], want);
        // The second case differs from the first only in order: the Sight running first sees no
        // selector output in frame 1. By frame 2 it shows 478.97.
        EXPECT_NEAR(ImpactRow(j), c.row, 0.005);
        EXPECT_EQ(j["diagnostics"], json::array());
    }
}

// Clicking the selector, removing it, and placing it again must keep the module's state. The
// second click then steps 30 to 40 rather than 20 to 30.
TEST(PanelhostProbe, ModuleStateOutlivesRemovingAndPlacingAGauge) {
    // 20 -> 30, the selector taken off and put back, then 30 -> 40: the
    // second step sends 40's event only if the module kept 30.
    const RunResult r = Panelhost("probe " + kKestrin + " --gauge Switchbb --gauge Sight" + kFlight +
                                  " --set 79=0 --set 65=0 --click " + kLowerArea +
                                  " --frames 1 --remove Switchbb --frames 1 --place Switchbb --click " + kLowerArea +
                                  " --frames 2");
    ASSERT_EQ(r.exit_code, 0) << r.err;
    const json j = json::parse(r.out);
    EXPECT_EQ(GaugeNames(j), (std::vector<std::string>{"Sight", "Switchbb"})) << "placed again, the selector runs last";
    json keys = json::array();
    // The first click's three events fall in frame 0, before any update. The second click comes
    // after two --frames 1 steps, so its events fall in frame 2. The middle event of each group is
    // what distinguishes the 20 -> 30 step from the 30 -> 40 step.
    for (const auto& [id, frame] : {std::pair{65908, 0}, {66186, 0}, {65908, 0}, {65908, 2}, {66185, 2}, {65908, 2}})
        keys.push_back({{"id", id}, {"value", 0}, {"frame", frame}});
    EXPECT_EQ(j["key_events"], keys);
    ASSERT_EQ(j["clicks"].size(), 2u);
    for (const json& c : j["clicks"]) {
        EXPECT_EQ(c["hit"], true);
        EXPECT_EQ(c["result"], 1);
    }
    EXPECT_EQ(GaugeNamed(j, "Switchbb")["elements"][1]["reading"], 40.0);
    EXPECT_NEAR(ImpactRow(j), 207.51, 0.005);  // the worked case at 40 degrees
    // The frame count is 1 + 1 + 2 = 4; --remove, --place and --click add no frames.
    EXPECT_EQ(j["frame"], 4);
    EXPECT_EQ(j["diagnostics"], json::array());

    // Taken off at the end, the selector is not listed.
    const RunResult off = Panelhost("probe " + kKestrin + " --gauge Switchbb --gauge Sight --remove Switchbb");
    ASSERT_EQ(off.exit_code, 0) << off.err;
    EXPECT_EQ(GaugeNames(json::parse(off.out)), (std::vector<std::string>{"Sight"}));
}

// The second mark's offsets come from the two values set here. Token 79 = 3 gives 5 x 3 x 3 = 45
// columns, so 187 - 45 = 142. Token 65 = -1500 gives -125 rows, so 207.51 - 125 = 82.51.
TEST(PanelhostRender, TheSightOverABackdropWithBothMarksInPlace) {
    // Angle 40 in the worked case: the impact mark centred on (187, 207.51);
    // the second mark 3 degrees off, 5 x 3 x 3 pixels left of the aiming
    // column, and (-1500 / 300)^3 = -125 rows off the impact mark.
    const std::string script = " --gauge Sight --place Switchbb" + kFlight + " --set 79=3 --set 65=-1500 --click " +
                               kLowerArea + " --click " + kLowerArea + " --frames 2";
    const RunResult probe = Panelhost("probe " + kKestrin + script);
    ASSERT_EQ(probe.exit_code, 0) << probe.err;
    const json marks = GaugeNamed(json::parse(probe.out), "Sight")["elements"];
    EXPECT_EQ(marks[1]["position"][0], 187.0);
    EXPECT_NEAR(marks[1]["position"][1].get<double>(), 207.51, 0.005);
    EXPECT_EQ(marks[2]["position"][0], 142.0);
    EXPECT_NEAR(marks[2]["position"][1].get<double>(), 207.51 - 125, 0.005);

    // The pictures, straight from the module: the frame, then each 48 x 45
    // reticle with its top-left corner at its centre less (24, 22.5), to the
    // nearest pixel.
    panel::Panel p;
    std::string err;
    const panel::Module* m = p.LoadModule(kKestrin, &err);
    ASSERT_NE(m, nullptr) << err;
    // 16640 is the 384 x 512 frame; 17152 and 16896 are the 48 x 45 reticles.
    const panel::Bitmap& frame = m->FindBitmap(16640)->bitmap;
    const panel::Bitmap& impact = m->FindBitmap(17152)->bitmap;
    const panel::Bitmap& second = m->FindBitmap(16896)->bitmap;
    // Top-left corners are the centre less (24, 22.5), rounded. Impact: 187 - 24 = 163 and 207.51
    // - 22.5 = 185.01, giving 185. Second: 142 - 24 = 118 and 82.51 - 22.5 = 60.01, giving 60. The
    // corners are written as 187 - 24 and 142 - 24.
    const struct {
        const panel::Bitmap* card;
        int x, y;
    } layers[] = {{&second, 142 - 24, 60}, {&impact, 187 - 24, 185}};  // top layer first

    // A 500 x 600 gradient where red follows x and green follows y, so a backdrop that is
    // misplaced or scaled shows up as wrong bytes.
    Picture sky{500, 600, {}};
    sky.px.resize(size_t(500) * 600 * 4);
    for (int y = 0; y < 600; ++y)
        for (int x = 0; x < 500; ++x) {
            uint8_t* q = sky.at(x, y);
            q[0] = uint8_t(x / 4), q[1] = uint8_t(100 + y / 6), q[2] = 230, q[3] = 255;
        }
    const std::string sky_png = ::testing::TempDir() + "sky_view.png";
    ASSERT_TRUE(WritePicture(sky_png, sky));

    // #87ceeb in decimal. The hex form is quoted because the command goes through a shell, where #
    // would start a comment.
    const uint8_t sky_blue[4] = {135, 206, 235, 255};
    for (const std::string& backdrop : {std::string("135,206,235"), std::string("'#87ceeb'"), sky_png}) {
        SCOPED_TRACE(backdrop);
        // A picture backdrop is centred on the gauge, pixel for pixel.
        auto view = [&](int x, int y) -> const uint8_t* {
            // Centred pixel for pixel: (500 - 384) / 2 = 58 columns and (600 - 512) / 2 = 44 rows
            // are cut from each side.
            return backdrop == sky_png ? sky.at(x + (500 - 384) / 2, y + (600 - 512) / 2) : sky_blue;
        };
        const std::string out = ::testing::TempDir() + "sight_over_backdrop.png";
        std::remove(out.c_str());
        const RunResult r = Panelhost("render " + kKestrin + script + " --backdrop " + backdrop + " -o " + out);
        ASSERT_EQ(r.exit_code, 0) << r.err;
        Picture got;
        ASSERT_TRUE(ReadPicture(out, &got));
        ASSERT_EQ(got.width, 384);
        ASSERT_EQ(got.height, 512);
        // The frame is see-through but for its two faint index marks, so
        // the view shows all round the reticles; drawn over the gauge
        // instead of under it, the backdrop would hide marks and reticles.
        int wrong = 0;
        for (int y = 0; y < 512; ++y)
            for (int x = 0; x < 384; ++x) {
                // An opaque frame texel wins; anything else shows the backdrop. An opaque reticle
                // texel then overrides both. Layers are checked top first and stop at the first
                // hit, so the second mark lies over the impact mark where they overlap.
                const uint8_t* want = frame.at(x, y)[3] == 255 ? frame.at(x, y) : view(x, y);
                // A reticle's see-through texels show what lies under them.
                for (const auto& l : layers)
                    if (x >= l.x && x < l.x + l.card->width && y >= l.y && y < l.y + l.card->height &&
                        l.card->at(x - l.x, y - l.y)[3] == 255) {
                        want = l.card->at(x - l.x, y - l.y);
                        break;
                    }
                // Only the first 5 wrong pixels are reported, so a badly placed layer does not
                // flood the log. The total still fails the test.
                if (std::memcmp(got.at(x, y), want, 4) != 0 && ++wrong <= 5)
                    ADD_FAILURE() << "pixel " << x << ", " << y << ": " << Bytes(got.at(x, y)) << ", want "
                                  << Bytes(want);
            }
        EXPECT_EQ(wrong, 0);
    }
}

// The test module's Parts gauge, rendered at 40 x 30 with these readings, leaves only the window
// clear. Each backdrop must fill exactly that window and leave every other pixel as it was without
// a backdrop.
TEST(PanelhostRender, ABackdropShowsThroughTheGaugesSeeThroughParts) {
    // The test module's face is see-through over (12, 24, 8, 4) and nothing
    // else is drawn there with these readings.
    const int wx = 12, wy = 24, ww = 8, wh = 4;
    auto in_window = [&](int x, int y) { return x >= wx && x < wx + ww && y >= wy && y < wy + wh; };
    const std::string script = " --gauge Parts --set 61=0 --set 64=0 --set 65=20 --set 79=12";
    auto render = [&](const std::string& extra, Picture* out) {
        const std::string png = ::testing::TempDir() + "parts_over_backdrop.png";
        std::remove(png.c_str());
        const RunResult r = Panelhost("render " + TestModule("none") + script + extra + " -o " + png);
        ASSERT_EQ(r.exit_code, 0) << extra << "\n" << r.err;
        ASSERT_TRUE(ReadPicture(png, out));
        ASSERT_EQ(out->width, 40);
        ASSERT_EQ(out->height, 30);
    };
    Picture plain;
    render("", &plain);
    // The reference render has no backdrop: alpha 0 inside the window, 255 everywhere else.
    for (int y = 0; y < 30; ++y)
        for (int x = 0; x < 40; ++x) ASSERT_EQ(plain.at(x, y)[3], in_window(x, y) ? 0 : 255) << x << ", " << y;

    // Pictures whose every pixel tells where it came from.
    auto picture = [](int w, int h) {
        Picture p{w, h, std::vector<uint8_t>(size_t(w) * size_t(h) * 4)};
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) {
                uint8_t* q = p.at(x, y);
                q[0] = uint8_t(5 * x), q[1] = uint8_t(7 * y), q[2] = uint8_t(200 - x - y), q[3] = 255;
            }
        return p;
    };
    const Picture larger = picture(45, 33), smaller = picture(10, 7);
    const std::string larger_png = ::testing::TempDir() + "larger_view.png";
    const std::string smaller_png = ::testing::TempDir() + "smaller_view.png";
    ASSERT_TRUE(WritePicture(larger_png, larger));
    ASSERT_TRUE(WritePicture(smaller_png, smaller));

    const uint8_t sky[4] = {135, 206, 235, 255};
    const struct {
        std::string backdrop;
        const Picture* picture;
        int left, top;  // the picture's top-left corner on the gauge
    } cases[] = {
        {"135,206,235", nullptr, 0, 0},
        {"'#87CEEB'", nullptr, 0, 0},
        // Centred pixel for pixel: floor((40 - 45) / 2) = -3, floor((30 - 33) / 2) = -2.
        {larger_png, &larger, -3, -2},
        // floor((40 - 10) / 2) = 15, floor((30 - 7) / 2) = 11: short of the window.
        {smaller_png, &smaller, 15, 11},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.backdrop);
        Picture got;
        render(" --backdrop " + c.backdrop, &got);
        for (int y = 0; y < 30; ++y)
            for (int x = 0; x < 40; ++x) {
                const uint8_t clear[4] = {0, 0, 0, 0};
                const uint8_t* want = plain.at(x, y);
                // Window pixels with a plain colour become that colour. A picture contributes its
                // pixel at the offset position, and a window pixel the picture does not reach
                // stays fully clear.
                if (in_window(x, y)) {
                    if (!c.picture) {
                        want = sky;
                    } else {
                        // For the smaller picture, rows 11 to 17 never reach window rows 24 to 27,
                        // so the whole window stays {0, 0, 0, 0}.
                        const int px = x - c.left, py = y - c.top;
                        const bool covered = px >= 0 && py >= 0 && px < c.picture->width && py < c.picture->height;
                        want = covered ? c.picture->at(px, py) : clear;
                    }
                }
                EXPECT_EQ(Bytes(got.at(x, y)), Bytes(want)) << "pixel " << x << ", " << y;
            }
    }
}

// Each refusal must exit with its code, put exactly one line on stderr and nothing on stdout, and
// leave no output PNG. This covers misuse of --place and --remove, clicks on gauges that are not
// on the panel, backdrops given to probe, and bad colours and files.
TEST(PanelhostArguments, GaugesOffThePanelAndBadBackdropsAreRefused) {
    const std::string text_png = ::testing::TempDir() + "not_a_picture.png";
    // Text with a .png name: it passes the name check but fails as a PNG when read.
    std::ofstream(text_png) << "a view\n";
    const std::string out = ::testing::TempDir() + "never_written.png";
    const std::string render = "render " + kKestrin + " --gauge Sight -o " + out + " --backdrop ";
    const std::string probe = "probe " + kKestrin + " --gauge Sight ";
    const struct {
        std::string args, says;
        int code;
    } cases[] = {
        {probe + "--remove Switchbb", "bad argument '--remove Switchbb': gauge \"Switchbb\" is not placed", 2},
        {probe + "--remove Sight --click Sight@1,1",
         "bad argument '--click Sight@1,1': gauge \"Sight\" is not on the panel at this point", 2},
        {probe + "--remove Sight --frames 1 --remove Sight",
         "bad argument '--remove Sight': gauge \"Sight\" is not on the panel at this point", 2},
        {probe + "--place Sight", "bad argument '--place Sight': gauge \"Sight\" is already on the panel", 2},
        {probe + "--remove Sight --place Sight --place Sight",
         "bad argument '--place Sight': gauge \"Sight\" is already on the panel", 2},
        {probe + "--click Switchbb@171,104 --place Switchbb", "bad argument '--click Switchbb@171,104'", 2},
        {probe + "--remove", "bad argument '--remove': needs a gauge name", 2},
        {probe + "--place", "bad argument '--place': needs a gauge name", 2},
        {probe + "--place Altimeter", "--place Altimeter: Kestrin.gau: no gauge named \"Altimeter\"", 1},
        {probe + "--backdrop 1,2,3", "bad argument '--backdrop': not an option of probe (only render takes it)", 2},
        {"render " + kKestrin + " --gauge Sight --remove Sight -o " + out,
         "render: gauge \"Sight\" is not on the panel at the end", 2},
        {render + "'#87ceeg'", "bad argument '--backdrop #87ceeg': a colour is #rrggbb or R,G,B", 2},
        {render + "'#87ceeb0'", "bad argument '--backdrop #87ceeb0': a colour", 2},
        {render + "'#'", "bad argument '--backdrop #': a colour", 2},
        {render + "135,206", "bad argument '--backdrop 135,206': a colour", 2},
        {render + "135,206,256", "bad argument '--backdrop 135,206,256': a colour", 2},
        {render + "1,2,3,4", "bad argument '--backdrop 1,2,3,4': a colour", 2},
        {render + ",1,2", "bad argument '--backdrop ,1,2': a colour", 2},
        {render + "0x10,0,0", "bad argument '--backdrop 0x10,0,0': neither a colour (#rrggbb or R,G,B) nor a .png", 2},
        {render + "sky.jpg", "bad argument '--backdrop sky.jpg': neither a colour", 2},
        {render + "''", "bad argument '--backdrop': needs a colour (#rrggbb or R,G,B) or a .png file", 2},
        {"render " + kKestrin + " --gauge Sight -o " + out + " --backdrop",
         "bad argument '--backdrop': needs a colour", 2},
        {render + "/nonexistent/sky.png", "--backdrop: cannot read /nonexistent/sky.png", 1},
        {render + text_png, "--backdrop: cannot read " + text_png + ": not a PNG file", 1},
    };
    for (const auto& c : cases) {
        // The output is deleted before each case, so the final check sees only what this run
        // wrote.
        std::remove(out.c_str());
        const RunResult r = Panelhost(c.args);
        EXPECT_EQ(r.exit_code, c.code) << c.args;
        EXPECT_NE(r.err.find(c.says), std::string::npos) << c.args << "\n" << r.err;
        // Exactly one newline: the refusal is a single line.
        EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
        EXPECT_EQ(r.out, "") << c.args;
        EXPECT_FALSE(std::ifstream(out).good()) << c.args << ": wrote " << out;
    }
}

}  // namespace
