// Every shipped flight, recording and mapping, played through its panel:
// each needle, slider and moving image of every gauge moves at some update,
// unless the table below says why it stays; and no source leaves a gauge
// reading nothing that it feeds. A mapping that feeds a variable the wrong
// way round (the tachometers' scale factor that no logger writes, a tank
// capacity that no flight model streams) leaves needles at rest: this is
// where it shows.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <set>
#include <sstream>
#include <string>

#include "layout/layout.h"
#include "run_command.h"
#include "run/panel_run.h"
#include "source/dictionary.h"
#include "source/live_feed.h"
#include "source/recording.h"
#include "source/scenario.h"

namespace {

namespace fs = std::filesystem;
using panel::Dictionary;

const std::string kSource = SOURCE_DIR;
const std::string kModules = fs::path(KESTRIN_GAU).parent_path().string();

// Elements that stay still in a flight on purpose: (gauge, element index in
// drawing order from 1) and why.
struct Still {
    std::string gauge;
    int element;
    const char* why;
};

// What moved and what did not, element by element.
struct Motion {
    std::string gauge;
    int element = 0;
    const char* kind = "";
    double first_x = 0, first_y = 0;  // a needle's direction in x
    bool moved = false;
};

// Angles a and b apart, in degrees, the short way round.
double AngleApart(double a, double b) {
    const double d = std::fmod(std::abs(a - b), 360.0);
    return std::min(d, 360 - d);
}

// Watches every moving element of the panel after each update: a needle
// moves when its direction leaves its first by a degree, a slider or moving
// image when its reading on an axis that has a routine or variable leaves
// its first by a unit (a pixel, or a quarter pixel on the oil-pressure
// strip's scale).
class Watch {
public:
    explicit Watch(panel::PanelRun* run) : run_(run) {}
    void Look() {
        size_t k = 0;
        for (const panel::PanelGauge& g : run_->gauges()) {
            if (!g.placed) continue;
            int index = 0;
            for (const panel::ElementState* s : g.placed->elements) {
                ++index;
                const ELEMENT_HEADER* e = s->element;
                double x = 0, y = 0;
                const char* kind = nullptr;
                if (e->element_type == ELEMENT_TYPE_NEEDLE) {
                    kind = "needle";
                    x = reinterpret_cast<const ELEMENT_NEEDLE*>(e)->direction;
                } else if (e->element_type == ELEMENT_TYPE_SLIDER) {
                    kind = "slider";
                    auto* sl = reinterpret_cast<const ELEMENT_SLIDER*>(e);
                    x = sl->x.reading;
                    y = sl->y.reading;
                } else if (e->element_type == ELEMENT_TYPE_MOVING_IMAGE) {
                    kind = "moving image";
                    auto* m = reinterpret_cast<const ELEMENT_MOVING_IMAGE*>(e);
                    x = m->x.reading;
                    y = m->y.reading;
                } else {
                    continue;
                }
                if (k == motions_.size()) motions_.push_back({g.spec->gauge, index, kind, x, y, false});
                Motion& m = motions_[k++];
                const bool moved = std::string(kind) == "needle" ? AngleApart(x, m.first_x) >= 1
                                                               : std::abs(x - m.first_x) >= 1 || std::abs(y - m.first_y) >= 1;
                m.moved = m.moved || moved;
            }
        }
    }
    // Every element that did not move and is not listed, and every listed
    // one that moved after all (the list must not hide a mended fault).
    void Check(const std::string& flight, const std::vector<Still>& still) const {
        ASSERT_FALSE(motions_.empty()) << flight;
        for (const Motion& m : motions_) {
            const bool listed = std::any_of(still.begin(), still.end(), [&](const Still& s) {
                return s.gauge == m.gauge && s.element == m.element;
            });
            if (!m.moved && !listed) ADD_FAILURE() << flight << ": " << m.gauge << " element " << m.element << " (" << m.kind << ") never moves";
            if (m.moved && listed) ADD_FAILURE() << flight << ": " << m.gauge << " element " << m.element << " is listed as still but moves";
        }
    }

private:
    panel::PanelRun* run_;
    std::vector<Motion> motions_;
};

std::unique_ptr<panel::PanelRun> OpenPanel(const std::string& layout_name, panel::Layout* l) {
    std::string err;
    EXPECT_TRUE(panel::LoadLayout(kSource + "/panels/" + layout_name, l, &err)) << err;
    auto run = std::make_unique<panel::PanelRun>();
    EXPECT_TRUE(run->Open(*l, kModules, &err)) << err;
    EXPECT_TRUE(run->problems().empty()) << run->problems().front();
    return run;
}

// Runs the source to its end, looking after every update.
void Fly(panel::PanelRun* run, panel::DataSource* source, Watch* watch) {
    std::string err;
    ASSERT_TRUE(run->SetSource(source, &err)) << err;
    const double end = source->duration();
    while (run->next_update_time() <= end) {
        run->RunUntil(run->next_update_time());
        watch->Look();
    }
}

// The sight's marks follow the height, speed and temperature only while the
// angle selector stands at 20 to 60: a click sets it, and a recording has
// no clicks, so there the selector's needle stays at its first position;
// the second mark's column follows token 79, which no logger writes.
const std::vector<Still> kRecordedKestrin = {
    {"Switchbb", 2, "the angle selector's needle moves on clicks, and a recording has none"},
};

TEST(ShippedFlights, ScenariosMoveEveryGauge) {
    const struct { const char* layout; const char* flight; std::vector<Still> still; } cases[] = {
        {"kestrin.json", "kestrin_sortie.json", {}},
        {"brennox.json", "brennox_ferry.json", {}},
    };
    for (const auto& c : cases) {
        panel::Layout l;
        auto run = OpenPanel(c.layout, &l);
        std::string err;
        auto s = panel::Scenario::Load(kSource + "/flights/" + c.flight, Dictionary::Builtin(), &err);
        ASSERT_TRUE(s) << err;
        Watch watch(run.get());
        Fly(run.get(), s.get(), &watch);
        watch.Check(c.flight, c.still);
        EXPECT_TRUE(run->problems().empty()) << c.flight << ": " << run->problems().front();
    }
}

TEST(ShippedFlights, RecordingsMoveEveryGauge) {
    const struct { const char* layout; const char* csv; const char* mapping; std::vector<Still> still; } cases[] = {
        {"kestrin.json", "kestrin_logged.csv", "kestrin_logged.mapping.json", kRecordedKestrin},
        {"brennox.json", "brennox_recorded.csv", "", {}},
    };
    for (const auto& c : cases) {
        panel::Layout l;
        auto run = OpenPanel(c.layout, &l);
        std::string err;
        auto r = panel::Recording::Load(kSource + "/flights/" + c.csv, *c.mapping ? kSource + "/flights/" + c.mapping : "",
                                        Dictionary::Builtin(), &err);
        ASSERT_TRUE(r) << err;
        Watch watch(run.get());
        Fly(run.get(), r.get(), &watch);
        watch.Check(c.csv, c.still);
        // No warning of gauges left at rest.
        EXPECT_TRUE(run->problems().empty()) << c.csv << ": " << run->problems().front();
    }
}

// The live mapping, fed the logged flight's lines as a simulator sends
// them, one a datagram at its time, with no label line: the mapping lists
// the labels, as for a feed that began before panelhost.
TEST(ShippedFlights, TheLiveMappingMovesEveryGauge) {
    panel::Layout l;
    auto run = OpenPanel("kestrin.json", &l);
    std::string err;
    auto feed = panel::LiveFeed::Load(kSource + "/flights/kestrin_live.mapping.json", 2, Dictionary::Builtin(), &err);
    ASSERT_TRUE(feed) << err;
    ASSERT_TRUE(run->SetSource(feed.get(), &err)) << err;
    std::ifstream csv(kSource + "/flights/kestrin_logged.csv");
    std::string line;
    ASSERT_TRUE(std::getline(csv, line));  // the label line, not sent
    Watch watch(run.get());
    size_t sent = 0;
    while (std::getline(csv, line)) {
        const double t = std::stod(line);
        const std::string datagram = line + "\n";
        ASSERT_TRUE(feed->Take(datagram.data(), datagram.size(), t)) << feed->last_problem();
        ++sent;
        while (run->next_update_time() <= t) {
            run->RunUntil(run->next_update_time());
            watch.Look();
        }
    }
    EXPECT_EQ(feed->counts().good, sent);
    EXPECT_EQ(feed->counts().bad(), 0u);
    watch.Check("kestrin_live.mapping.json", kRecordedKestrin);
    EXPECT_TRUE(run->problems().empty()) << run->problems().front();
}

// What FlightGear 2020.3 sent through the shipped protocols flying the
// Cessna 172 for a minute (flights/flightgear_*_c172p.csv: its preamble,
// then one datagram a line, ten a second), fed to each panel through its
// shipped mapping as the datagrams came. A single-engine aircraft with two
// tanks moves less than the panels show: what stays, and why.
TEST(ShippedFlights, FlightGearsOutputThroughTheShippedMappings) {
    const std::string one_engine = "the Cessna 172 has one engine; FlightGear sends the second's idle values";
    const struct {
        const char* layout;
        const char* mapping;
        const char* capture;
        std::vector<Still> still;
        std::string warning;  // the gauges no field feeds
    } cases[] = {
        {"kestrin.json", "flightgear_kestrin.mapping.json", "flightgear_kestrin_c172p.csv",
         {{"Switchbb", 2, "the angle selector's needle moves on clicks, and a feed has none"},
          {"rpm2", 2, one_engine.c_str()}, {"rpm2", 3, one_engine.c_str()},
          {"oilpres2", 2, one_engine.c_str()}, {"boost2", 2, one_engine.c_str()},
          {"boost1", 2, "at 2000 rpm the engine's 16 inHg is below the dial's -6 lb/sq in"},
          {"Radtemp1", 2, "FlightGear's piston engines have no coolant"},
          {"Radtemp2", 2, "FlightGear's piston engines have no coolant"},
          {"brake", 2, "FlightGear has no brake supply pressure"},
          {"brake", 3, "nobody brakes in the air"}, {"brake", 4, "nobody brakes in the air"},
          {"fuel2", 2, "the Cessna 172 has two tanks"}, {"fuel2", 3, "the Cessna 172 has two tanks"},
          {"fuel3", 2, "the Cessna 172 has two tanks"}, {"fuel3", 3, "the Cessna 172 has two tanks"}},
         "warning: the data feeds no variable that these gauges read, so they stay at rest: "
         "Radtemp1 (reads coolant_temp_eng1); Radtemp2 (reads coolant_temp_eng2)"},
        {"brennox.json", "flightgear_brennox.mapping.json", "flightgear_brennox_c172p.csv",
         {{"Tachometer 1&2", 2, one_engine.c_str()}, {"Tachometer 3&4", 2, one_engine.c_str()},
          {"Manifold Pressure 3&4", 2, one_engine.c_str()}, {"Manifold Pressure 3&4", 3, one_engine.c_str()},
          {"Oil Pressure 1&2", 2, one_engine.c_str()}, {"Oil Pressure 3&4", 2, one_engine.c_str()},
          {"Oil Pressure 3&4", 3, one_engine.c_str()},
          {"Cyl Head Temperature 3&4", 2, one_engine.c_str()}, {"Cyl Head Temperature 3&4", 3, one_engine.c_str()},
          {"Radiator Coolant Temperature 1&2", 2, "FlightGear's piston engines have no coolant"},
          {"Radiator Coolant Temperature 1&2", 3, "FlightGear's piston engines have no coolant"},
          {"Radiator Coolant Temperature 3&4", 2, "FlightGear's piston engines have no coolant"},
          {"Radiator Coolant Temperature 3&4", 3, "FlightGear's piston engines have no coolant"}},
         "warning: the data feeds no variable that these gauges read, so they stay at rest: "
         "Radiator Coolant Temperature 1&2 (reads coolant_temp_eng2, coolant_temp_eng1); "
         "Radiator Coolant Temperature 3&4 (reads coolant_temp_eng4, coolant_temp_eng3)"},
    };
    for (const auto& c : cases) {
        panel::Layout l;
        auto run = OpenPanel(c.layout, &l);
        std::string err;
        auto feed = panel::LiveFeed::Load(kSource + "/flights/" + c.mapping, 2, Dictionary::Builtin(), &err);
        ASSERT_TRUE(feed) << err;
        ASSERT_TRUE(run->SetSource(feed.get(), &err)) << err;
        std::ifstream capture(kSource + "/flights/" + c.capture);
        std::string line;
        Watch watch(run.get());
        for (int i = 0; std::getline(capture, line); ++i) {
            const double t = i / 10.0;
            const std::string datagram = line + "\n";
            feed->Take(datagram.data(), datagram.size(), t);
            while (run->next_update_time() <= t) {
                run->RunUntil(run->next_update_time());
                watch.Look();
            }
        }
        EXPECT_GT(feed->counts().good, 500u) << c.capture;
        EXPECT_EQ(feed->counts().labels, 1u) << c.capture;
        EXPECT_EQ(feed->counts().bad(), 0u) << c.capture << ": " << feed->last_problem();
        EXPECT_EQ(feed->notices(), 0u) << c.capture;  // the preamble is the listed labels
        watch.Check(c.capture, c.still);
        if (c.warning.empty()) {
            EXPECT_TRUE(run->problems().empty()) << c.capture << ": " << run->problems().front();
        } else {
            ASSERT_EQ(run->problems().size(), 1u) << c.capture;
            EXPECT_EQ(run->problems()[0], c.warning);
        }
    }
}

// A recording or feed whose data moves none of the variables a gauge reads
// leaves that gauge at rest for the whole flight: one warning names every
// such gauge with what it reads, at the first update. Constants and
// defaults move nothing; gauges that read no variable (switches) and
// scenarios, written for their panel, are not warned of.
TEST(GaugesAtRest, AreNamedOnceWithWhatTheyRead) {
    const std::string dir = ::testing::TempDir() + "shipped_flights_test";
    fs::create_directories(dir);
    auto write = [&](const std::string& name, const std::string& text) {
        std::ofstream(dir + "/" + name) << text;
        return dir + "/" + name;
    };
    const std::string layout = write("rest_layout.json", R"({"size": [700, 400], "background": "#102030", "gauges": [
        {"module": "Kestrin.gau", "gauge": "Airspeed", "position": [0, 0]},
        {"module": "Kestrin.gau", "gauge": "rpm1", "position": [160, 0], "size": [150, 150]},
        {"module": "Kestrin.gau", "gauge": "fuel3", "position": [320, 0]},
        {"module": "Kestrin.gau", "gauge": "Switch", "position": [500, 0]}]})");
    const std::string csv = write("rest.csv", "t,ias,cap\n0,100,90\n1,120,90\n");
    const std::string mapping = write("rest_mapping.json", R"({"time": "t", "columns": {"ias": {"variable": "airspeed"}},
        "constants": {"fuel_capacity_centre_port": {"us_gallons": 90}}})");
    const std::string expected =
        "panelhost: warning: the data feeds no variable that these gauges read, so they stay at rest: "
        "rpm1 (reads engine_speed_eng1, engine_speed_scale_eng1); "
        "fuel3 (reads fuel_level_centre_port, fuel_capacity_centre_port, fuel_level_centre_stbd, fuel_capacity_centre_stbd)\n";
    const RunResult r = RunCommand(std::string(PANELHOST) + " video --modules " + kModules + " --panel " + layout +
                                       " --recording " + csv + " --mapping " + mapping + " --fps 10 --frames-dir " + dir + "/rest",
                                   dir + "/rest");
    ASSERT_EQ(r.exit_code, 0) << r.err;
    EXPECT_NE(r.err.find(expected), std::string::npos) << r.err;
    EXPECT_EQ(r.err.find("warning: the data"), r.err.rfind("warning: the data")) << r.err;  // once
    // The same panel fed live: the same warning, and with rpm and a fuel
    // level mapped, none.
    const struct { const char* name; std::string mapping; bool warned; } cases[] = {
        {"airspeed alone", R"({"fields": 2, "columns": {"1": {"variable": "airspeed"}}})", true},
        {"every gauge fed", R"({"fields": 3, "columns": {"1": {"variable": "engine_speed_eng1"},
                                                          "2": {"variable": "fuel_level_centre_stbd"},
                                                          "3": {"variable": "airspeed"}}})", false},
    };
    for (const auto& c : cases) {
        std::string err;
        auto feed = panel::LiveFeed::Load(write("rest_feed.json", c.mapping), 2, Dictionary::Builtin(), &err);
        ASSERT_TRUE(feed) << err;
        panel::Layout l;
        ASSERT_TRUE(panel::LoadLayout(layout, &l, &err)) << err;
        panel::PanelRun run;
        ASSERT_TRUE(run.Open(l, kModules, &err)) << err;
        ASSERT_TRUE(run.SetSource(feed.get(), &err)) << err;
        run.RunUntil(1);
        if (c.warned) {
            ASSERT_EQ(run.problems().size(), 1u) << c.name;
            EXPECT_EQ("panelhost: " + run.problems()[0] + "\n", expected) << c.name;
        } else {
            EXPECT_TRUE(run.problems().empty()) << c.name << ": " << run.problems().front();
        }
    }
}

}  // namespace
