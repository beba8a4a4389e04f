// The bomb sight of the built Kestrin.gau and the three switch panels
// around it, driven through the panel host library: the angle selector's
// clicks and key events, the buttons and the AP switch, the edge distance
// and impact row worked out here from the sight's geometry, the second
// mark, inputs that are not finite numbers, and state that outlives a
// gauge's removal or lasts until the module is unloaded.
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <limits>
#include <numbers>
#include <vector>

#include "layout/layout.h"
#include "run/panel_run.h"
#include "panel/panel.h"
#include "source/dictionary.h"
#include "source/scenario.h"

namespace {

constexpr double kNan = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();

// Simulator variables the gauges read.
constexpr uint32_t kGround = 2;          // 1/256 metre
constexpr uint32_t kMach = 64;           // Mach x 65532 / 3.2
constexpr uint32_t kMarkOffset = 65;     // cubed after / 300: rows
constexpr uint32_t kAltitude = 73;       // metres
constexpr uint32_t kMarkAngle = 79;      // degrees, above 180 negative
constexpr uint32_t kTemperature = 341;   // degrees Celsius

// ---- The sight's geometry, worked out independently of the module ----

constexpr double kR = 6400000.0;  // earth radius, metres

double Radians(double degrees) { return degrees * std::numbers::pi / 180.0; }

// Angle from the downward vertical of the line from h metres up to the
// ground point s metres ahead along the sphere.
double FromVertical(double s, double h) {
    return std::atan(std::sin(s / kR) * kR / ((1.0 - std::cos(s / kR)) * kR + h));
}

// The ground distance at which the line of sight is `angle` from the
// vertical, by bisection (the angle grows with the distance).
double DistanceAt(double angle, double h) {
    double lo = 0, hi = 1e6;
    for (int i = 0; i < 200; ++i) {
        const double mid = (lo + hi) / 2;
        (FromVertical(mid, h) < angle ? lo : hi) = mid;
    }
    return (lo + hi) / 2;
}

// Where the lower edge of the view, 18.3 degrees below its centre line,
// meets the ground.
double EdgeDistance(int angle, double h) { return DistanceAt(Radians(90 - angle - 18.3), h); }

// The corrected distance to the impact point, metres along the ground.
double ImpactDistance(int angle, double h, double celsius, double mach_raw) {
    const double knots = 39.0 * std::sqrt(celsius + 273.15) * (mach_raw * 3.2 / 65532);
    const double v = knots * 0.51444444;
    const double fall = std::sqrt(2 * h / 9.81) * v;
    struct Fit {
        int angle;
        double factor_slope, factor, offset_slope, offset;
    };
    constexpr Fit kFits[] = {{20, 0.00002, 1.2033, 0.2457, 155.95},
                             {30, -0.00001, 1.2051, 0.1328, 214.33},
                             {40, 0.000009, 1.1498, 0.1456, 197.86},
                             {50, 0.00002, 1.1117, 0.2138, 0.0},
                             {60, 0.000001, 1.249, 0.2106, 240.44}};
    for (const Fit& f : kFits)
        if (f.angle == angle) return fall * (f.factor + f.factor_slope * h) - (f.offset + f.offset_slope * h);
    ADD_FAILURE() << "no fit for angle " << angle;
    return kNan;
}

double ClampRow(double row) { return row > 512 ? 512 : row >= 0 ? row : 0; }

// The row of the impact mark: the centre line on row 256, the edge line on
// row 512, rows in proportion to the sine of the angle off the centre line.
double ExpectedRow(int angle, double h, double celsius, double mach_raw, double edge) {
    if (angle == 70) return 0;
    const double centre = Radians(90 - angle);
    const double off = FromVertical(ImpactDistance(angle, h, celsius, mach_raw), h) - centre;
    const double edge_off = FromVertical(edge, h) - centre;
    return ClampRow(256 + 256 * std::sin(off) / std::sin(edge_off));
}

// The edge distance that the sight used for a row it showed: the same
// relation solved for the edge line's angle.
double EdgeBehindRow(int angle, double h, double celsius, double mach_raw, double row) {
    const double centre = Radians(90 - angle);
    const double off = FromVertical(ImpactDistance(angle, h, celsius, mach_raw), h) - centre;
    const double edge_off = std::asin(std::sin(off) * 256 / (row - 256));
    return DistanceAt(edge_off + centre, h);
}

// The selector's pointer: pivot and the calibration point of each angle.
double PointerDirection(int angle) {
    const int points[][2] = {{199, 15}, {214, 34}, {226, 53}, {226, 77}, {217, 98}, {199, 114}};
    const int* p = points[(angle - 20) / 10];
    const double d = std::atan2(p[0] - 170.0, 65.0 - p[1]) * 180 / std::numbers::pi;
    return d < 0 ? d + 360 : d;
}

uint32_t AngleEvent(int angle) { return 66187 - uint32_t(angle - 20) / 10; }

// ---- The panel ----

class BombSight : public ::testing::Test {
protected:
    void SetUp() override {
        std::string err;
        module_ = panel_.LoadModule(KESTRIN_GAU, &err);
        ASSERT_NE(module_, nullptr) << err;
        SetFlight(1000, 0, 15, 6144);
    }

    panel::PlacedGauge* Place(const char* name) {
        std::string err;
        panel::PlacedGauge* g = panel_.Place(module_, name, &err);
        EXPECT_NE(g, nullptr) << err;
        return g;
    }

    void SetFlight(double altitude, double ground_raw, double celsius, double mach_raw) {
        panel_.variables().Set(kAltitude, altitude);
        panel_.variables().Set(kGround, ground_raw);
        panel_.variables().Set(kTemperature, celsius);
        panel_.variables().Set(kMach, mach_raw);
    }

    // Key event ids logged from index `mark` on; every value must be 0.
    std::vector<uint32_t> KeysSince(size_t mark) const {
        std::vector<uint32_t> ids;
        for (size_t i = mark; i < panel_.key_events().size(); ++i) {
            EXPECT_EQ(panel_.key_events()[i].value, 0u) << "event " << panel_.key_events()[i].id;
            ids.push_back(panel_.key_events()[i].id);
        }
        return ids;
    }

    // Points inside the selector's two areas.
    panel::ClickResult Upper(panel::PlacedGauge* selector) { return panel_.Click(selector, 171, 43); }
    panel::ClickResult Lower(panel::PlacedGauge* selector) { return panel_.Click(selector, 171, 104); }

    // Drives the angle from wherever it stands: down to 20, then up.
    void SelectAngle(panel::PlacedGauge* selector, int angle) {
        for (int i = 0; i < 5; ++i) Upper(selector);
        for (int a = 20; a < angle; a += 10) Lower(selector);
    }

    static ELEMENT_NEEDLE* Pointer(panel::PlacedGauge* selector) {
        return reinterpret_cast<ELEMENT_NEEDLE*>(selector->elements.at(1)->element);
    }
    static ELEMENT_ICON* ApSwitch(panel::PlacedGauge* strip) {
        return reinterpret_cast<ELEMENT_ICON*>(strip->elements.at(1)->element);
    }
    static ELEMENT_MOVING_IMAGE* ImpactMark(panel::PlacedGauge* sight) {
        return reinterpret_cast<ELEMENT_MOVING_IMAGE*>(sight->elements.at(1)->element);
    }
    static ELEMENT_MOVING_IMAGE* SecondMark(panel::PlacedGauge* sight) {
        return reinterpret_cast<ELEMENT_MOVING_IMAGE*>(sight->elements.at(2)->element);
    }
    static double Row(panel::PlacedGauge* sight) { return ImpactMark(sight)->y.reading; }

    panel::Panel panel_;
    panel::Module* module_ = nullptr;
};

// The Mach reading per angle that keeps the impact mark inside the frame
// at 1000 m and 15 degrees Celsius, and the edge distance there.
struct EdgeCase {
    int angle;
    double mach_raw, edge;
};
constexpr EdgeCase kEdgeCases[] = {
    {20, 6144, 1266.38}, {30, 6144, 891.02}, {40, 6144, 617.63}, {50, 6144, 397.95}, {60, 4000, 207.09},
};

TEST(SightGeometry, EdgeDistancesWorkedOutHereMatchTheDesignFigures) {
    const std::pair<int, double> figures[] = {{20, 1266.38}, {30, 891.02}, {40, 617.63},
                                              {50, 397.95},  {60, 207.09}, {70, 29.68}};
    for (const auto& [angle, edge] : figures) EXPECT_NEAR(EdgeDistance(angle, 1000), edge, 0.005) << angle;
}

// ---- Definitions as the host installed them ----

std::vector<std::pair<uint32_t, uint32_t>> Failures(const ELEMENT_HEADER* e) {
    std::vector<std::pair<uint32_t, uint32_t>> out;
    for (const FAILURE_RECORD* f = e->failure_systems; f && f->key; ++f) out.emplace_back(f->key, f->action);
    return out;
}

TEST_F(BombSight, ElementsAndMouseAreasAsDeclared) {
    using Fails = std::vector<std::pair<uint32_t, uint32_t>>;
    const Fails none, hit21 = {{21, 2}};
    struct Element {
        uint32_t kind, bitmap;
        int x, y;
        uint32_t flags;
        Fails failures;
    };
    struct Area {
        int x, y, w, h, cursor;
    };
    const struct {
        const char* name;
        std::vector<Element> elements;
        uint32_t help;
        std::vector<Area> children;
        bool callback;
    } gauges[] = {
        {"Switch", {{ELEMENT_TYPE_STATIC_IMAGE, 16384, 0, 0, 1, hit21}}, 43163, {{2, 2, 86, 86, 5}}, false},
        {"Switchb",
         {{ELEMENT_TYPE_STATIC_IMAGE, 16448, 0, 0, 1, hit21}, {ELEMENT_TYPE_ICON, 16453, 3, 90, 7, none}},
         43163,
         {{2, 2, 75, 75, 5}, {3, 90, 80, 25, 5}, {3, 150, 80, 25, 5}},
         false},
        {"Switchbb",
         {{ELEMENT_TYPE_STATIC_IMAGE, 16512, 0, 0, 1, none}, {ELEMENT_TYPE_NEEDLE, 16517, 170, 65, 3, none}},
         0,
         {{151, 23, 40, 40, 1}, {151, 84, 40, 40, 2}},
         true},
        {"Sight",
         {{ELEMENT_TYPE_STATIC_IMAGE, 16640, 0, 0, 1, none},
          {ELEMENT_TYPE_MOVING_IMAGE, 17152, 0, 0, 3, hit21},
          {ELEMENT_TYPE_MOVING_IMAGE, 16896, 0, 0, 3, hit21}},
         43163,
         {},
         true},
    };
    for (const auto& want : gauges) {
        SCOPED_TRACE(want.name);
        panel::PlacedGauge* g = Place(want.name);
        ASSERT_NE(g, nullptr);
        EXPECT_EQ(g->header->gauge_callback != nullptr, want.callback);
        ASSERT_EQ(g->elements.size(), want.elements.size());
        for (size_t i = 0; i < want.elements.size(); ++i) {
            const ELEMENT_HEADER* e = g->elements[i]->element;
            EXPECT_EQ(e->element_type, want.elements[i].kind) << i;
            EXPECT_EQ(e->resource_id, want.elements[i].bitmap) << i;
            EXPECT_EQ(e->position.x, want.elements[i].x) << i;
            EXPECT_EQ(e->position.y, want.elements[i].y) << i;
            EXPECT_EQ(e->image_flags, want.elements[i].flags) << i;
            EXPECT_EQ(Failures(e), want.elements[i].failures) << i;
        }
        const MOUSERECT* m = g->header->mouse_rect;
        EXPECT_EQ(m[0].kind, MOUSE_KIND_PARENT);
        EXPECT_EQ(m[0].help_id, want.help);
        EXPECT_EQ(m[0].cursor, -1);
        for (size_t i = 0; i < want.children.size(); ++i) {
            const MOUSERECT& c = m[1 + i];
            const Area& a = want.children[i];
            EXPECT_EQ(c.kind, MOUSE_KIND_CHILD) << i;
            EXPECT_EQ((std::vector<int>{c.box.x, c.box.y, c.box.width, c.box.height, c.cursor}),
                      (std::vector<int>{a.x, a.y, a.w, a.h, a.cursor}))
                << i;
            EXPECT_EQ(c.help_id, 0u);
            EXPECT_EQ(c.click_flags, 0x20000000u);
            EXPECT_EQ(c.event_id, 0u);
            EXPECT_NE(c.routine, nullptr);
        }
        EXPECT_EQ(m[1 + want.children.size()].kind, MOUSE_KIND_PARENT_END);
        EXPECT_EQ(m[2 + want.children.size()].kind, MOUSE_KIND_END);
    }

    // Per-kind details the host took over.
    const auto* pointer = Pointer(panel_.gauges()[2].get());
    EXPECT_EQ(pointer->header.pivot_offset.x, 39);
    EXPECT_EQ(pointer->header.pivot_offset.y, 39);
    EXPECT_EQ(pointer->source_var.id, 0u);
    EXPECT_EQ(pointer->max_degrees_per_tick, 27u);
    ASSERT_EQ(pointer->nonlinearity_count, 6u);
    for (int i = 0; i < 6; ++i) EXPECT_EQ(pointer->nonlinearity[i].value, 20 + 10 * i);
    const auto* ap = ApSwitch(panel_.gauges()[1].get());
    EXPECT_EQ(ap->source_var.id, 0u);
    EXPECT_EQ(ap->switch_mode, 3u);
    EXPECT_EQ(ap->image_count, 2u);
    EXPECT_EQ(ap->header.images[1].resource_id, 16454u);
    for (const ELEMENT_MOVING_IMAGE* mark : {ImpactMark(panel_.gauges()[3].get()), SecondMark(panel_.gauges()[3].get())}) {
        EXPECT_EQ((std::vector<double>{mark->x.min, mark->x.max, mark->y.min, mark->y.max}),
                  (std::vector<double>{0, 384, 22, 490}));
        EXPECT_EQ(mark->x.source_var.id, 0u);
        EXPECT_EQ(mark->y.source_var.id, 0u);
        EXPECT_EQ(mark->header.images[1].resource_id, mark->header.resource_id + 1);
    }
    EXPECT_TRUE(panel_.diagnostics().empty());
}

// ---- Clicks ----

TEST_F(BombSight, SelectorStepsOneMarkPerClickAndSendsTheNewAngle) {
    panel::PlacedGauge* selector = Place("Switchbb");
    ASSERT_NE(selector, nullptr);
    SelectAngle(selector, 20);
    const struct {
        bool lower;
        int angle_after;
        std::vector<uint32_t> keys;
    } steps[] = {
        {false, 20, {}},  // already at the top mark
        {true, 30, {65908, 66186, 65908}},
        {true, 40, {65908, 66185, 65908}},
        {true, 50, {65908, 66184, 65908}},
        {true, 60, {65908, 66183, 65908}},
        {true, 70, {65908, 66182, 65908}},  // the mark labelled 90
        {true, 70, {}},
        {false, 60, {65908, 66183, 65908}},
        {false, 50, {65908, 66184, 65908}},
        {false, 40, {65908, 66185, 65908}},
        {false, 30, {65908, 66186, 65908}},
        {false, 20, {65908, 66187, 65908}},
        {false, 20, {}},
    };
    int n = 0;
    for (const auto& step : steps) {
        SCOPED_TRACE(testing::Message() << "step " << n++);
        const size_t mark = panel_.key_events().size();
        const panel::ClickResult r = step.lower ? Lower(selector) : Upper(selector);
        EXPECT_TRUE(r.hit);
        EXPECT_EQ(r.result, 1);
        EXPECT_EQ(KeysSince(mark), step.keys);
        size_t frames = 0;
        ASSERT_TRUE(panel_.Settle(100, &frames));
        EXPECT_EQ(Pointer(selector)->reading, step.angle_after);
        EXPECT_NEAR(Pointer(selector)->direction, PointerDirection(step.angle_after), 1e-9);
    }
}

TEST_F(BombSight, BombButtonSendsTheCurrentAngleAndLeavesIt) {
    panel::PlacedGauge* selector = Place("Switchbb");
    panel::PlacedGauge* button = Place("Switch");
    ASSERT_NE(selector, nullptr);
    ASSERT_NE(button, nullptr);
    for (int angle = 20; angle <= 70; angle += 10) {
        SCOPED_TRACE(angle);
        SelectAngle(selector, angle);
        const size_t mark = panel_.key_events().size();
        const panel::ClickResult r = panel_.Click(button, 45, 45);
        EXPECT_TRUE(r.hit);
        EXPECT_EQ(r.result, 1);
        EXPECT_EQ(KeysSince(mark), (std::vector<uint32_t>{AngleEvent(angle), 65908, 65550}));
        panel_.Update();
        EXPECT_EQ(Pointer(selector)->reading, angle);
    }
    SelectAngle(selector, 40);
    const size_t mark = panel_.key_events().size();
    panel_.Click(button, 2, 2);
    panel_.Click(button, 87, 87);
    EXPECT_EQ(KeysSince(mark), (std::vector<uint32_t>{66185, 65908, 65550, 66185, 65908, 65550}));
}

TEST_F(BombSight, ApSwitchAndPushButton) {
    panel::PlacedGauge* strip = Place("Switchb");
    ASSERT_NE(strip, nullptr);
    panel_.Click(strip, 40, 160);  // off, whatever an earlier panel left
    const struct {
        int x, y;
        std::vector<uint32_t> keys;
        uint32_t image;  // 0 lever down, 1 lever up
    } clicks[] = {
        {3, 90, {65809, 65808, 65580}, 1},  // on
        {82, 114, {}, 1},                   // on again
        {2, 2, {65908, 65906}, 1},          // push button, switch on
        {3, 150, {65580}, 0},               // off
        {82, 174, {}, 0},                   // off again
        {76, 76, {65908, 65906}, 0},        // push button, switch off
        {40, 100, {65809, 65808, 65580}, 1},
    };
    int n = 0;
    for (const auto& c : clicks) {
        SCOPED_TRACE(testing::Message() << "click " << n++);
        const size_t mark = panel_.key_events().size();
        const panel::ClickResult r = panel_.Click(strip, c.x, c.y);
        EXPECT_TRUE(r.hit);
        EXPECT_EQ(r.result, 0);
        EXPECT_EQ(KeysSince(mark), c.keys);
        panel_.Update();
        EXPECT_EQ(ApSwitch(strip)->reading, c.image);
        EXPECT_EQ(ApSwitch(strip)->image_index, c.image);
    }
}

TEST_F(BombSight, ClicksOutsideTheAreasReachNoRoutine) {
    const struct {
        const char* gauge;
        int x, y;
    } misses[] = {
        {"Switch", 1, 40},    {"Switch", 88, 40},   {"Switchb", 77, 40},   {"Switchb", 40, 130},
        {"Switchb", 83, 100}, {"Switchb", 40, 175}, {"Switchbb", 150, 40}, {"Switchbb", 191, 40},
        {"Switchbb", 170, 70}, {"Switchbb", 170, 124}, {"Sight", 187, 256},
    };
    for (const auto& m : misses) {
        panel::PlacedGauge* g = nullptr;
        for (const auto& placed : panel_.gauges())
            if (placed->entry->name == m.gauge) g = placed.get();
        if (!g) g = Place(m.gauge);
        ASSERT_NE(g, nullptr);
        EXPECT_FALSE(panel_.Click(g, m.x, m.y).hit) << m.gauge << " " << m.x << "," << m.y;
    }
    EXPECT_TRUE(panel_.key_events().empty());
}

// ---- Edge distance and impact row ----

TEST_F(BombSight, EdgeDistanceAtEachAngleShowsInTheRows) {
    // The selector runs first in each frame, so the sight sees this frame's
    // edge distance.
    panel::PlacedGauge* selector = Place("Switchbb");
    panel::PlacedGauge* sight = Place("Sight");
    ASSERT_NE(sight, nullptr);
    for (const EdgeCase& c : kEdgeCases) {
        SCOPED_TRACE(c.angle);
        SelectAngle(selector, c.angle);
        SetFlight(1000, 0, 15, c.mach_raw);
        panel_.Update();
        const double row = Row(sight);
        ASSERT_GT(row, 0);
        ASSERT_LT(row, 512);
        EXPECT_NEAR(EdgeBehindRow(c.angle, 1000, 15, c.mach_raw, row), c.edge, 0.005);
    }

    // At 70 the sight parks its mark, so step back to 60 and let the sight
    // run alone on the edge distance that the selector left at 70.
    SelectAngle(selector, 70);
    panel_.Update();
    EXPECT_EQ(Row(sight), 0);
    Upper(selector);
    panel_.Remove(selector);
    panel_.Update();
    EXPECT_NEAR(EdgeBehindRow(60, 1000, 15, 4000, Row(sight)), 29.68, 0.005);
}

TEST_F(BombSight, OtherServiceIdsLeaveTheEdgeDistance) {
    panel::PlacedGauge* selector = Place("Switchbb");
    panel::PlacedGauge* sight = Place("Sight");
    ASSERT_NE(sight, nullptr);
    SelectAngle(selector, 40);
    panel_.Update();  // edge distance for 1000 m
    SetFlight(2000, 0, 15, 6144);
    for (int32_t id : {0, 1, 2, 3, 4, 5, 7, 8, 9, 10, 11, 12, 13, -1, 106}) panel_.ServiceRound(id);
    panel_.Remove(selector);
    panel_.Update();  // the sight alone, at 2000 m
    EXPECT_NEAR(EdgeBehindRow(40, 2000, 15, 6144, Row(sight)), EdgeDistance(40, 1000), 1e-6);
    EXPECT_GT(std::abs(EdgeDistance(40, 2000) - EdgeDistance(40, 1000)), 500);
}

TEST_F(BombSight, ImpactRowFromSpeedHeightAndAngle) {
    panel::PlacedGauge* selector = Place("Switchbb");
    panel::PlacedGauge* sight = Place("Sight");
    ASSERT_NE(sight, nullptr);
    const struct {
        int angle;
        double altitude, ground_raw, celsius, mach_raw;
        double figure;  // the design figure, where there is one
    } cases[] = {
        {40, 1000, 0, 15, 6144, 207.51},  // the worked case
        {20, 1000, 0, 15, 6144, 478.97},
        {30, 1000, 0, 15, 6144, 335.71},
        {50, 1000, 0, 15, 6144, 42.68},
        {60, 1000, 0, 15, 6144, 0},          // above the frame, clamped
        {70, 1000, 0, 15, 6144, 0},          // the mark "90": parked
        {70, 3000, 0, -40, 2000, 0},
        {40, 10, 0, 15, 6144, 512},          // short of the lower edge
        {40, 2000, 256000, 15, 6144, 207.51},  // 1000 m over ground 1000 m up
        {20, 0, 0, 15, 6144, 0},             // on the ground
        {40, 0, 0, 15, 6144, 0},
        {60, 300, 76800, 15, 6144, 0},
        {40, 500, 256000, 15, 6144, 0},      // below the ground
        {30, 2500, 12800, -20, 9000, kNan},
        {60, 800, 0, 30, 3000, kNan},
        {50, 4000, 0, -10, 5000, kNan},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.angle << " deg, " << c.altitude << " m, ground " << c.ground_raw);
        SelectAngle(selector, c.angle);
        SetFlight(c.altitude, c.ground_raw, c.celsius, c.mach_raw);
        panel_.Update();
        const double h = c.altitude - c.ground_raw / 256;
        const double edge = h > 0 ? EdgeDistance(c.angle, h) : 0;
        const double want = ExpectedRow(c.angle, h, c.celsius, c.mach_raw, edge);
        EXPECT_NEAR(Row(sight), want, 1e-6);
        if (!std::isnan(c.figure)) {
            EXPECT_NEAR(Row(sight), c.figure, 0.005);
        }
        EXPECT_EQ(ImpactMark(sight)->x.reading, 187);
    }
}

TEST_F(BombSight, SecondMarkStandsOffTheImpactMark) {
    panel::PlacedGauge* selector = Place("Switchbb");
    panel::PlacedGauge* sight = Place("Sight");
    ASSERT_NE(sight, nullptr);
    SelectAngle(selector, 40);
    const double impact = ExpectedRow(40, 1000, 15, 6144, EdgeDistance(40, 1000));

    const std::pair<double, double> columns[] = {
        {0, 187}, {3, 142}, {355, 312}, {350, 384}, {181, 384}, {10, 0}, {180, 0}, {-3, 232}, {360, 187},
    };
    for (const auto& [angle, column] : columns) {
        panel_.variables().Set(kMarkAngle, angle);
        panel_.Update();
        EXPECT_EQ(SecondMark(sight)->x.reading, column) << angle;
    }

    const std::pair<double, double> rows[] = {
        {0, impact}, {600, impact + 8}, {-1500, impact - 125}, {3000, 512}, {-3000, 0},
    };
    for (const auto& [offset, row] : rows) {
        panel_.variables().Set(kMarkOffset, offset);
        for (int i = 0; i < 2; ++i) panel_.Update();  // nothing builds up frame to frame
        EXPECT_NEAR(Row(sight), impact, 1e-6) << offset;
        EXPECT_NEAR(SecondMark(sight)->y.reading, row, 1e-6) << offset;
    }

    SelectAngle(selector, 70);  // the impact mark parked at row 0
    panel_.variables().Set(kMarkOffset, 600);
    panel_.Update();
    EXPECT_NEAR(SecondMark(sight)->y.reading, 8, 1e-9);
}

TEST_F(BombSight, NonFiniteAndHugeInputsStayWithinTheClamps) {
    panel::PlacedGauge* selector = Place("Switchbb");
    panel::PlacedGauge* sight = Place("Sight");
    ASSERT_NE(sight, nullptr);
    const struct {
        uint32_t token;
        double normal;
    } tokens[] = {{kGround, 0}, {kAltitude, 1000}, {kMach, 6144}, {kTemperature, 15}, {kMarkOffset, 600},
                  {kMarkAngle, 3}};
    const double values[] = {kNan, kInf, -kInf, 1e300, -1e300, std::numeric_limits<double>::denorm_min()};
    panel_.variables().Set(kMarkOffset, 600);
    panel_.variables().Set(kMarkAngle, 3);
    for (int angle = 20; angle <= 70; angle += 10) {
        SelectAngle(selector, angle);
        const double normal_row = ExpectedRow(angle, 1000, 15, 6144, EdgeDistance(angle, 1000));
        for (const auto& t : tokens) {
            for (double v : values) {
                SCOPED_TRACE(testing::Message() << angle << " deg, token " << t.token << " = " << v);
                panel_.variables().Set(t.token, v);
                panel_.Update();
                const ELEMENT_MOVING_IMAGE* second = SecondMark(sight);
                EXPECT_TRUE(Row(sight) >= 0 && Row(sight) <= 512) << Row(sight);
                EXPECT_TRUE(second->x.reading >= 0 && second->x.reading <= 384) << second->x.reading;
                EXPECT_TRUE(second->y.reading >= 0 && second->y.reading <= 512) << second->y.reading;
                EXPECT_EQ(Pointer(selector)->reading, angle);
                if (std::isnan(v)) {
                    // Not a number ends as 0 through the final clamp.
                    const bool feeds_row = t.token != kMarkOffset && t.token != kMarkAngle;
                    EXPECT_NEAR(Row(sight), feeds_row ? 0 : normal_row, 1e-6);
                    EXPECT_EQ(second->x.reading, t.token == kMarkAngle ? 0 : 142);
                    EXPECT_NEAR(second->y.reading, t.token == kMarkOffset ? 0 : ClampRow(Row(sight) + 8), 1e-9);
                }
                // Nothing of it stays behind in the module's state.
                panel_.variables().Set(t.token, t.normal);
                panel_.Update();
                EXPECT_NEAR(Row(sight), normal_row, 1e-6);
                EXPECT_EQ(second->x.reading, 142);
                EXPECT_NEAR(second->y.reading, ClampRow(normal_row + 8), 1e-6);
            }
        }
    }
}

// ---- The shipped twin-engine panel ----

// The panel as shipped, flying `flight`: the update of a click on the
// selector shows the new angle's impact row, worked out with the edge
// distance of that angle at that update's height; so does the very first
// update, before any click.
class ShippedPanel : public ::testing::Test {
protected:
    void Fly(const std::string& flight) {
        std::string err;
        ASSERT_TRUE(panel::LoadLayout(std::string(SOURCE_DIR) + "/panels/kestrin.json", &layout_, &err)) << err;
        ASSERT_TRUE(run_.Open(layout_, std::filesystem::path(KESTRIN_GAU).parent_path().string(), &err)) << err;
        scenario_ = panel::Scenario::Load(flight, panel::Dictionary::Builtin(), &err);
        ASSERT_TRUE(scenario_) << err;
        ASSERT_TRUE(run_.SetSource(scenario_.get(), &err)) << err;
        for (const panel::PanelGauge& g : run_.gauges())
            if (g.spec->gauge == "Sight") sight_ = g.placed;
        ASSERT_NE(sight_, nullptr);
    }
    // The sight's row at the update of time t, and the row the sight's and
    // the selector's formulas give for the flight's values then.
    std::pair<double, double> RowAt(double t, int angle) {
        run_.RunUntil(t);
        std::vector<double> v;
        scenario_->ValuesAt(t, &v);
        double altitude = 0, ground = 0, celsius = 0, mach = 0;
        for (size_t i = 0; i < v.size(); ++i) {
            const uint32_t token = scenario_->tokens()[i];
            if (token == kAltitude) altitude = v[i];
            if (token == kGround) ground = v[i];
            if (token == kTemperature) celsius = v[i];
            if (token == kMach) mach = v[i];
        }
        const double h = altitude - ground / 256;
        const double shown = reinterpret_cast<const ELEMENT_MOVING_IMAGE*>(sight_->elements.at(1)->element)->y.reading;
        return {shown, ExpectedRow(angle, h, celsius, mach, h > 0 ? EdgeDistance(angle, h) : 0)};
    }

    panel::Layout layout_;
    panel::PanelRun run_;
    std::unique_ptr<panel::Scenario> scenario_;
    panel::PlacedGauge* sight_ = nullptr;
};

TEST_F(ShippedPanel, TheSelectorRunsBeforeTheSightInEachUpdate) {
    // Level at 1000 m over the sea, 15 degrees, Mach reading 6144; a click
    // on the selector's lower area each second.
    const std::string flight = ::testing::TempDir() + "sight_steady.json";
    std::ofstream(flight) << R"({"duration": 5,
        "variables": {"altitude": 1000, "ground_elevation": 0, "outside_air_temp": 15, "mach": 6144},
        "clicks": [{"at": 1, "gauge": "Switchbb", "x": 171, "y": 104},
                   {"at": 2, "gauge": "Switchbb", "x": 171, "y": 104},
                   {"at": 3, "gauge": "Switchbb", "x": 171, "y": 104}]})";
    Fly(flight);
    // The design figures for these conditions, at 20 (the first update),
    // then at each click's own update.
    const struct {
        double t;
        int angle;
        double figure;
    } updates[] = {{0, 20, 478.97}, {1, 30, 335.71}, {2, 40, 207.51}, {3, 50, 42.68}};
    for (const auto& u : updates) {
        SCOPED_TRACE(testing::Message() << "t " << u.t << ", angle " << u.angle);
        const auto [shown, want] = RowAt(u.t, u.angle);
        EXPECT_NEAR(shown, want, 1e-6);
        EXPECT_NEAR(shown, u.figure, 0.005);
    }
    EXPECT_TRUE(run_.problems().empty()) << run_.problems().front();
}

TEST_F(ShippedPanel, TheDemoFlightsBombRunShowsEachAngleAtItsClick) {
    Fly(std::string(SOURCE_DIR) + "/flights/kestrin_sortie.json");
    // The flight's clicks: lower area at 60, 64 and 68 s, upper at 74 s.
    const struct {
        double t;
        int angle;
        double figure;
    } clicks[] = {{60, 30, 375.12}, {64, 40, 245.89}, {68, 50, 86.11}, {74, 40, 267.32}};
    for (const auto& c : clicks) {
        SCOPED_TRACE(testing::Message() << "t " << c.t << ", angle " << c.angle);
        const auto [shown, want] = RowAt(c.t, c.angle);
        EXPECT_NEAR(shown, want, 1e-6);
        EXPECT_NEAR(shown, c.figure, 0.005);
    }
}

// The window between the border strips is the sight's canvas: where the
// panel's background shows through within the strips' and the sight's
// span, it does so inside the canvas only, so a reticle is never cut off
// inside the window; at its middle rows the window reaches the canvas's
// edges (above and below, the strips' oval narrows it).
TEST_F(ShippedPanel, TheWindowEndsWhereTheSightsCanvasEnds) {
    const std::string flight = ::testing::TempDir() + "sight_window.json";
    std::ofstream(flight) << R"({"duration": 1, "variables": {"altitude": 1000, "mach": 6144, "outside_air_temp": 15}})";
    Fly(flight);
    run_.RunUntil(0.5);
    const panel::Bitmap& image = run_.Compose();
    int left = INT32_MAX, right = INT32_MIN, top = INT32_MAX, bottom = INT32_MIN, sight_x = 0, sight_w = 0;
    for (const panel::PanelGauge& g : run_.gauges()) {
        const std::string& name = g.spec->gauge;
        if (name != "Switchb" && name != "Switchbb" && name != "Sight") continue;
        left = std::min(left, g.spec->x), right = std::max(right, g.spec->x + g.width);
        top = std::min(top, g.spec->y), bottom = std::max(bottom, g.spec->y + g.height);
        if (name == "Sight") sight_x = g.spec->x, sight_w = g.width;
    }
    ASSERT_GT(sight_w, 0);
    const uint8_t* bg = layout_.colour;
    auto background = [&](int x, int y) {
        const uint8_t* q = image.at(x, y);
        return q[0] == bg[0] && q[1] == bg[1] && q[2] == bg[2];
    };
    int outside = 0;
    for (int y = top; y < bottom; ++y)
        for (int x = left; x < right; ++x)
            if (background(x, y) && (x < sight_x || x >= sight_x + sight_w) && ++outside <= 5)
                ADD_FAILURE() << "the panel shows through at " << x << ", " << y << ", beside the sight's canvas";
    EXPECT_EQ(outside, 0);
    const int middle = (top + bottom) / 2;
    for (int y = middle - 4; y <= middle + 4; y += 2) {
        EXPECT_TRUE(background(sight_x + 1, y)) << "row " << y << ": the window stops short of the canvas's left edge";
        EXPECT_TRUE(background(sight_x + sight_w - 2, y)) << "row " << y << ": ... of its right edge";
    }
}

// The reticles' vertical strokes lie on the aiming line, columns 187 and
// 188 of the sight, when the marks stand on the aiming column; their
// horizontal strokes on the row of their reading.
TEST(SightMarks, ReticlesLieOnTheAimingLine) {
    panel::Panel p;
    std::string err;
    panel::Module* m = p.LoadModule(KESTRIN_GAU, &err);
    ASSERT_NE(m, nullptr) << err;
    panel::PlacedGauge* sight = p.Place(m, "Sight", &err);
    ASSERT_NE(sight, nullptr) << err;
    p.variables().Set(kAltitude, 1000);
    p.variables().Set(kMach, 6144);
    p.variables().Set(kTemperature, 15);
    p.Update();
    const auto* impact = reinterpret_cast<const ELEMENT_MOVING_IMAGE*>(sight->elements.at(1)->element);
    const auto* second = reinterpret_cast<const ELEMENT_MOVING_IMAGE*>(sight->elements.at(2)->element);
    ASSERT_EQ(impact->x.reading, 187);
    ASSERT_EQ(second->x.reading, 187);  // token 79 at 0
    const double reading = impact->y.reading;
    const int row = int(reading);
    ASSERT_GT(row, 60);
    // The second mark lies on the impact mark (token 65 at 0), drawn over
    // it; both are one picture in two colours. Their arms reach from the
    // ring (radius 16) 21 pixels out from the centre.
    const panel::Bitmap& canvas = sight->canvas;
    for (int dy : {-20, -18, 18, 20}) {  // the arms above and below the ring
        std::vector<int> columns;
        for (int x = 150; x < 230; ++x)
            if (canvas.at(x, row + dy)[3] == 255) columns.push_back(x);
        EXPECT_EQ(columns, (std::vector<int>{187, 188})) << "row " << row + dy;
    }
    for (int dx : {-20, -18, 18, 20}) {  // the arms left and right of it
        const int x = dx < 0 ? 188 + dx : 187 + dx;
        std::vector<int> rows;
        for (int y = row - 40; y < row + 40; ++y)
            if (canvas.at(x, y)[3] == 255) rows.push_back(y);
        ASSERT_FALSE(rows.empty()) << "column " << x;
        EXPECT_LE(rows.size(), 2u) << "column " << x;
        double mean = 0;
        for (int y : rows) mean += y + 0.5;
        EXPECT_LE(std::abs(mean / double(rows.size()) - reading), 1.0) << "column " << x;
    }
}

// ---- State over the module's lifetime ----

TEST_F(BombSight, StateOutlivesRemovingAndPlacingTheGauges) {
    panel::PlacedGauge* selector = Place("Switchbb");
    panel::PlacedGauge* strip = Place("Switchb");
    panel::PlacedGauge* sight = Place("Sight");
    ASSERT_NE(sight, nullptr);
    SelectAngle(selector, 50);
    panel_.Click(strip, 40, 160);  // off
    panel_.Click(strip, 40, 100);  // on
    panel_.Update();
    const double edge = EdgeDistance(50, 1000);
    EXPECT_NEAR(Row(sight), ExpectedRow(50, 1000, 15, 6144, edge), 1e-6);

    panel_.Remove(sight);
    panel_.Remove(strip);
    panel_.Remove(selector);
    SetFlight(1500, 0, 15, 6144);
    sight = Place("Sight");
    ASSERT_NE(sight, nullptr);
    panel_.Update();  // no selector on the panel: the last edge distance holds
    EXPECT_NEAR(Row(sight), ExpectedRow(50, 1500, 15, 6144, edge), 1e-6);

    selector = Place("Switchbb");
    strip = Place("Switchb");
    ASSERT_NE(strip, nullptr);
    panel_.Update();
    EXPECT_EQ(Pointer(selector)->reading, 50);
    EXPECT_EQ(ApSwitch(strip)->image_index, 1u);
    panel_.Update();  // the sight now sees the selector's edge for 1500 m
    EXPECT_NEAR(Row(sight), ExpectedRow(50, 1500, 15, 6144, EdgeDistance(50, 1500)), 1e-6);

    const size_t mark = panel_.key_events().size();
    panel_.Click(strip, 40, 100);  // already on
    Upper(selector);
    EXPECT_EQ(KeysSince(mark), (std::vector<uint32_t>{65908, 66185, 65908}));
}

// A module loaded afresh starts at 20 degrees with no edge distance; this
// holds only if closing the last panel really unloads the library, which is
// checked first.
TEST(BombSightFreshModule, StartsAt20WithNoEdgeDistance) {
    {
        panel::Panel earlier;
        std::string err;
        panel::Module* m = earlier.LoadModule(KESTRIN_GAU, &err);
        ASSERT_NE(m, nullptr) << err;
        panel::PlacedGauge* selector = earlier.Place(m, "Switchbb", &err);
        ASSERT_NE(selector, nullptr) << err;
        earlier.variables().Set(kAltitude, 1000);
        earlier.Click(selector, 171, 104);
        earlier.Update();
    }
    void* resident = dlopen(KESTRIN_GAU, RTLD_NOW | RTLD_NOLOAD);
    if (resident) dlclose(resident);
    ASSERT_EQ(resident, nullptr) << "Kestrin.gau stayed loaded after its panel closed";

    panel::Panel p;
    std::string err;
    panel::Module* m = p.LoadModule(KESTRIN_GAU, &err);
    ASSERT_NE(m, nullptr) << err;
    // The sight first in each frame: in the first one no selector has run.
    panel::PlacedGauge* sight = p.Place(m, "Sight", &err);
    panel::PlacedGauge* selector = p.Place(m, "Switchbb", &err);
    ASSERT_NE(selector, nullptr) << err;
    p.variables().Set(kAltitude, 1000);
    p.variables().Set(kTemperature, 15);
    p.variables().Set(kMach, 6144);

    const panel::ClickResult r = p.Click(selector, 171, 43);  // already at the top mark
    EXPECT_TRUE(r.hit);
    EXPECT_EQ(r.result, 1);
    EXPECT_TRUE(p.key_events().empty());

    p.Update();
    const auto* pointer = reinterpret_cast<const ELEMENT_NEEDLE*>(selector->elements.at(1)->element);
    EXPECT_EQ(pointer->reading, 20);
    // With no edge distance the edge line's angle is minus the centre
    // line's, so the row scales with the sine of the centre line's angle.
    const double row = reinterpret_cast<const ELEMENT_MOVING_IMAGE*>(sight->elements.at(1)->element)->y.reading;
    const double off = FromVertical(ImpactDistance(20, 1000, 15, 6144), 1000) - Radians(70);
    EXPECT_NEAR(row, 256 - 256 * std::sin(off) / std::sin(Radians(70)), 1e-6);
    EXPECT_NEAR(row, ExpectedRow(20, 1000, 15, 6144, 0), 1e-9);
    EXPECT_NEAR(row, 330.51, 0.005);
}

}  // namespace
