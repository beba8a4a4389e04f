// The live UDP feed: datagrams sent on loopback to the feed as a simulator
// sends them, good and malformed, a burst, silence marking the panel stale
// on a driven clock, key events coming back out, and the live command.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <iomanip>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "draw/png_reader.h"
#include "layout/layout.h"
#include "run/panel_run.h"
#include "run_command.h"
#include "test_dir.h"
#include "source/dictionary.h"
#include "source/live_feed.h"

namespace {

namespace fs = std::filesystem;
using test_dir::Dir;
using test_dir::Write;
using panel::Dictionary;
using panel::LiveFeed;

// A UDP socket on loopback: sends to a port, or receives on its own.
struct Udp {
    int fd = socket(AF_INET, SOCK_DGRAM, 0);
    ~Udp() { close(fd); }
    void SendTo(uint16_t port, const std::string& data) const {
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_port = htons(port);
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        ASSERT_EQ(sendto(fd, data.data(), data.size(), 0, reinterpret_cast<sockaddr*>(&a), sizeof a), ssize_t(data.size()));
    }
    uint16_t Bind() {
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        EXPECT_EQ(bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
        socklen_t len = sizeof a;
        getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len);
        return ntohs(a.sin_port);
    }
    // Every datagram waiting, without blocking.
    std::vector<std::string> Drain() const {
        std::vector<std::string> out;
        char buf[512];
        for (ssize_t n; (n = recv(fd, buf, sizeof buf, MSG_DONTWAIT)) >= 0;) out.emplace_back(buf, size_t(n));
        return out;
    }
};

// Airspeed in knots is its own raw value; Celsius goes to raw Rankine as
// c x 1.8 + 491.67.
const char* kPositionMapping = R"({"fields": 3, "columns": {
    "1": {"variable": "airspeed", "unit": "knots"},
    "3": {"variable": "oil_temp_eng1", "unit": "celsius"}}})";

std::unique_ptr<LiveFeed> OpenFeed(const std::string& mapping_text, const std::string& name) {
    std::string err;
    auto feed = LiveFeed::Open(Write(name, mapping_text), "127.0.0.1:0", 2, Dictionary::Builtin(), &err);
    EXPECT_TRUE(feed) << err;
    return feed;
}

// Each kind of datagram a simulator may send, good and bad, one after the
// other on one feed: a bad one is counted under its kind and leaves the
// values of the last good one.
TEST(LiveFeed, TakesWhatSimulatorsSendAndCountsWhatIsMalformed) {
    auto feed = OpenFeed(kPositionMapping, "position.json");
    ASSERT_TRUE(feed);
    Udp out;
    std::string long_line = "1";
    while (long_line.size() <= LiveFeed::kMaxLine) long_line += ",1";
    const struct {
        const char* name;
        std::string datagram;
        bool good;
        double ias, oil_c;    // the values after it
        std::string problem;  // what the feed says was wrong
    } cases[] = {
        {"plain", "120,5,80\n", true, 120, 80, ""},
        {"spaces and CR LF", "  130 , 5 ,\t90 \r\n", true, 130, 90, ""},
        {"no final LF", "131,5,91", true, 131, 91, ""},
        {"several lines, the last counts", "1,2,3\n4,5,6\r\n140,5,100\n", true, 140, 100, ""},
        {"labels first", "ias,rpm,oil\n150,0,110\n", true, 150, 110, ""},
        {"exponent and sign", "1.6e2,-5,-1.5\n", true, 160, -1.5, ""},
        {"too few fields", "170,5\n", false, 160, -1.5, "2 fields where 3 are expected"},
        {"too many fields", "170,5,1,2\n", false, 160, -1.5, "4 fields where 3"},
        {"not a number", "170,abc,120\n", false, 160, -1.5, "field 2: \"abc\" is not a decimal number"},
        {"nan", "170,5,nan\n", false, 160, -1.5, "field 3: \"nan\""},
        {"empty field", "170,,120\n", false, 160, -1.5, "field 2: \"\""},
        {"over-long line", long_line + "\n", false, 160, -1.5, "over 4096"},
        {"last line bad", "170,5,120\n170,5\n", false, 160, -1.5, "2 fields where 3"},
        {"blank lines only", "\r\n\n  \n", false, 160, -1.5, "empty datagram"},
        {"good again", "180,5,0\n", true, 180, 0, ""},
    };
    uint64_t good = 0;
    std::vector<double> v;
    for (const auto& c : cases) {
        out.SendTo(feed->port(), c.datagram);
        EXPECT_EQ(feed->Poll(1), c.good ? 1u : 0u) << c.name;
        good += c.good;
        EXPECT_EQ(feed->counts().good, good) << c.name;
        feed->ValuesAt(0, &v);
        ASSERT_EQ(v.size(), 2u);
        EXPECT_DOUBLE_EQ(v[0], c.ias) << c.name;
        EXPECT_NEAR(v[1], c.oil_c * 1.8 + 491.67, 1e-9) << c.name;
        if (!c.good) {
            EXPECT_NE(feed->last_problem().find(c.problem), std::string::npos) << c.name << ": " << feed->last_problem();
        }
    }
    // An empty datagram.
    out.SendTo(feed->port(), "");
    feed->Poll(1);
    const panel::LiveCounts& n = feed->counts();
    EXPECT_EQ(n.wrong_count, 3u);  // too few, too many, last line short
    EXPECT_EQ(n.not_number, 3u);
    EXPECT_EQ(n.too_long, 1u);
    EXPECT_EQ(n.empty, 2u);
}

// Every datagram is counted once, under one kind, with what was wrong
// said in one line, the fields quoted as data; a good one wins whole. The
// four without a number anywhere are the sort a wrong separator gives.
TEST(LiveFeed, CountsEachDatagramOnceUnderOneKind) {
    auto feed = OpenFeed(kPositionMapping, "kinds.json");
    ASSERT_TRUE(feed);
    enum Kind { kGood, kLabels, kWrongCount, kNotNumber, kNoNumber };
    const struct {
        const char* name;
        std::string datagram;
        Kind kind;
        std::string problem;
    } cases[] = {
        {"good", "120,5,80\n", kGood, ""},
        {"commas only", ",,\n", kNoNumber, "no numeric field; is the separator a comma?"},
        {"semicolons", "1;2;3\n", kNoNumber, "no numeric field; is the separator a comma?"},
        {"spaces", "1 2 3\n", kNoNumber, "no numeric field"},
        {"nan everywhere", "nan,nan,nan\n", kNotNumber, "field 1: \"nan\" is not a decimal number"},
        {"hexadecimal", "0x10,0x20,0x30\n", kNotNumber, "field 1: \"0x10\" is not a decimal number"},
        {"one hexadecimal", "120,0x10,80\n", kNotNumber, "field 2: \"0x10\" is not a decimal number"},
        {"inf", "120,5,-inf\n", kNotNumber, "field 3: \"-inf\" is not a decimal number"},
        {"too large", "120,5,1e400\n", kNotNumber, "field 3: \"1e400\" is too large for a double"},
        {"underflow is a number", "1e-320,5,-1e-400\n", kGood, ""},
        {"labels alone", "ias,rpm,oil\n", kLabels, ""},
        {"labels and data", "ias,rpm,oil\n130,5,90\n", kGood, ""},
        {"escape codes quoted", "120,\x1b[2J\r\x1b[31m,80\n", kNotNumber, "field 2: \"\\x1b[2J\\r\\x1b[31m\""},
        {"long field cut", "120," + std::string(4000, 'x') + "9,80\n", kNotNumber,
         "field 2: \"" + std::string(60, 'x') + "\xE2\x80\xA6\" is not a decimal number"},
    };
    uint64_t taken = 0;
    for (const auto& c : cases) {
        const panel::LiveCounts before = feed->counts();
        const bool good = feed->Take(c.datagram.data(), c.datagram.size(), 1);
        const panel::LiveCounts& after = feed->counts();
        EXPECT_EQ(after.taken(), ++taken) << c.name;
        EXPECT_EQ(good, c.kind == kGood) << c.name;
        EXPECT_EQ(after.good - before.good, c.kind == kGood ? 1u : 0u) << c.name;
        EXPECT_EQ(after.labels - before.labels, c.kind == kLabels ? 1u : 0u) << c.name;
        EXPECT_EQ(after.not_number - before.not_number, c.kind == kNotNumber ? 1u : 0u) << c.name;
        EXPECT_EQ(after.no_number - before.no_number, c.kind == kNoNumber ? 1u : 0u) << c.name;
        if (!c.problem.empty()) {
            EXPECT_NE(feed->last_problem().find(c.problem), std::string::npos) << c.name << ": " << feed->last_problem();
            for (char ch : feed->last_problem()) EXPECT_GE(static_cast<unsigned char>(ch), 0x20) << c.name;
            EXPECT_LT(feed->last_problem().size(), 200u) << c.name;
        }
    }
    std::vector<double> v;
    feed->ValuesAt(0, &v);
    EXPECT_DOUBLE_EQ(v[0], 130);
    // The underflowing datagram was read as the numbers it holds.
    const std::string tiny = "1e-320,5,0\n";
    ASSERT_TRUE(feed->Take(tiny.data(), tiny.size(), 1));
    feed->ValuesAt(0, &v);
    EXPECT_EQ(v[0], 1e-320);
    // A wrong separator is named when the command ends, too.
    const std::string layout_path = Write("sep_layout.json", R"({"size": [200, 200], "background": "#102030",
        "gauges": [{"module": "Kestrin.gau", "gauge": "Airspeed", "position": [0, 0]}]})");
    uint16_t port = 0;
    {
        Udp probe;
        port = probe.Bind();
    }
    RunResult r;
    std::atomic<bool> finished{false};
    std::thread host([&] {
        r = RunCommand(std::string(PANELHOST) + " live --modules " + fs::path(KESTRIN_GAU).parent_path().string() +
                           " --panel " + layout_path + " --mapping " + Write("sep.json", kPositionMapping) +
                           " --feed 127.0.0.1:" + std::to_string(port) + " --seconds 1.5 -o " + Dir() + "/sep.png",
                       Dir() + "/sep");
        finished = true;
    });
    Udp sim;
    for (int i = 0; !finished && i < 2000; ++i) {
        sim.SendTo(port, "150;0;20\n");
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    host.join();
    ASSERT_EQ(r.exit_code, 0) << r.err;
    EXPECT_NE(r.err.find("datagram skipped: no numeric field; is the separator a comma?"), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("datagrams: 0 good,"), std::string::npos) << r.err;
    EXPECT_EQ(r.err.find(" 0 no numeric field"), std::string::npos) << r.err;
}

// A label line that lacks a label the mapping names leaves the mapping as
// it was, and so does the datagram it comes in, data and all; the data
// after it is read through the positions of the last good labels, the
// datagram counted once.
TEST(LiveFeed, ALabelLineLackingAMappedLabelChangesNothing) {
    auto feed = OpenFeed(R"({"columns": {"alpha": {"variable": "airspeed", "unit": "knots"},
                                        "zulu": {"variable": "altitude"}}})",
                         "relabel.json");
    ASSERT_TRUE(feed);
    auto take = [&](const std::string& d) { return feed->Take(d.data(), d.size(), 1); };
    std::vector<double> v;
    ASSERT_TRUE(take("alpha,zulu\n100,2000\n"));
    // alpha would move to the fourth field, but zulu is missing.
    EXPECT_FALSE(take("w,x,y,alpha\n"));
    EXPECT_EQ(feed->last_problem(), "the label line has no field \"zulu\" that the mapping names");
    EXPECT_FALSE(take("w,x,y,alpha\n5,6,7,8\n"));
    EXPECT_FALSE(take("w,x,y,alpha,zulu\nw,x,y,alpha\n5,6,7,8,9\n"));  // the last label line counts
    feed->ValuesAt(0, &v);
    EXPECT_EQ(v, (std::vector<double>{100, 2000}));
    ASSERT_TRUE(take("110,2100\n"));
    feed->ValuesAt(0, &v);
    EXPECT_EQ(v, (std::vector<double>{110, 2100}));
    // Good labels with bad data: neither is taken.
    EXPECT_FALSE(take("zulu,alpha,x\n1,2\n"));
    ASSERT_TRUE(take("120,2200\n"));
    feed->ValuesAt(0, &v);
    EXPECT_EQ(v, (std::vector<double>{120, 2200}));
    const panel::LiveCounts& n = feed->counts();
    EXPECT_EQ(n.good, 3u);
    EXPECT_EQ(n.bad_labels, 3u);
    EXPECT_EQ(n.wrong_count, 1u);
    EXPECT_EQ(n.taken(), 7u);
    // A label line of another count than "fields" is refused the same way.
    auto counted = OpenFeed(R"({"fields": 2, "columns": {"a": {"variable": "airspeed"}}})", "counted.json");
    ASSERT_TRUE(counted);
    const std::string three = "a,b,c\n1,2,3\n";
    EXPECT_FALSE(counted->Take(three.data(), three.size(), 1));
    EXPECT_EQ(counted->last_problem(), "a label line of 3 labels where \"fields\" is 2");
    const std::string early = "1,2\n";
    EXPECT_FALSE(counted->Take(early.data(), early.size(), 1));
    EXPECT_NE(counted->last_problem().find("data before any label line"), std::string::npos);
}

// A flight-model program as it speaks on its socket (JSBSim's, as Debian's
// flightgear package ships it, sends exactly this): its label line once, as
// the output opens, led by a marker that is no column, then data lines of
// one field fewer, every number right-aligned in twelve places with seven
// significant digits; one line a datagram.
struct FlightModelSender {
    std::vector<std::string> labels;
    std::string LabelLine() const {
        std::string line = "<LABELS> ";
        for (const std::string& l : labels) line += "," + l;
        return line + "\n";
    }
    static std::string DataLine(const std::vector<double>& values) {
        std::ostringstream out;
        for (size_t i = 0; i < values.size(); ++i) {
            if (i) out << ',';
            out << std::setw(12) << std::setprecision(7) << values[i];
        }
        out << '\n';
        return out.str();
    }
};

// Airspeed in knots is raw; the oil temperature in Celsius goes to raw
// Rankine as c x 1.8 + 491.67.
double Rankine(double c) { return c * 1.8 + 491.67; }

// The marker is dropped and said once, whether the mapping lists the labels
// or takes them from the label line; a feed that began before the panel
// (no label line seen) maps by the listed labels; every datagram is good.
TEST(LiveFeed, TakesAFlightModelsMarkedLabelLineAndPaddedValues) {
    const FlightModelSender sim{{"Time", "Altitude ASL (ft)", "airspeed_kt", "oil_temp_c"}};
    const std::string columns = R"("columns": {"airspeed_kt": {"variable": "airspeed", "unit": "knots"},
                                               "oil_temp_c": {"variable": "oil_temp_eng1", "unit": "celsius"}})";
    const std::string listed = R"j("labels": ["Time", "Altitude ASL (ft)", "airspeed_kt", "oil_temp_c"], )j";
    const struct {
        const char* name;
        std::string mapping;
        bool label_line_sent;  // false: the panel started after it went out
        bool marker_said;
    } cases[] = {
        {"labels from the line", "{" + columns + "}", true, true},
        {"labels listed, line seen", "{" + listed + columns + "}", true, true},
        {"labels listed, line missed", "{" + listed + columns + "}", false, false},
    };
    for (const auto& c : cases) {
        auto feed = OpenFeed(c.mapping, std::string("model_") + std::to_string(&c - cases) + ".json");
        ASSERT_TRUE(feed) << c.name;
        Udp out;
        if (c.label_line_sent) out.SendTo(feed->port(), sim.LabelLine());
        std::vector<double> v;
        for (int i = 0; i < 20; ++i) {
            const std::string line = FlightModelSender::DataLine({i / 120.0, 3000 + i * 1.25, 100.5 + i, 85.25});
            ASSERT_NE(line.find("   "), std::string::npos);  // padded
            out.SendTo(feed->port(), line);
        }
        feed->Poll(1);
        EXPECT_EQ(feed->counts().good, 20u) << c.name << ": " << feed->last_problem();
        EXPECT_EQ(feed->counts().bad(), 0u) << c.name << ": " << feed->last_problem();
        feed->ValuesAt(0, &v);
        ASSERT_EQ(v.size(), 2u);
        EXPECT_DOUBLE_EQ(v[0], 119.5) << c.name;
        EXPECT_NEAR(v[1], Rankine(85.25), 1e-9) << c.name;
        ASSERT_EQ(feed->notices(), c.marker_said ? 1u : 0u) << c.name;
        if (c.marker_said) {
            EXPECT_NE(feed->notice(0).find("\"<LABELS>\", the label line's first field"), std::string::npos) << feed->notice(0);
            EXPECT_NE(feed->notice(0).find("taken as a marker and dropped"), std::string::npos) << feed->notice(0);
        }
        // The label line again, later: the marker is said, once in all.
        for (int i = 0; i < 2; ++i) {
            out.SendTo(feed->port(), sim.LabelLine());
            out.SendTo(feed->port(), FlightModelSender::DataLine({1, 3000, 130, 90}));
        }
        feed->Poll(2);
        EXPECT_EQ(feed->counts().good, 22u) << c.name;
        EXPECT_EQ(feed->counts().bad(), 0u) << c.name;
        EXPECT_EQ(feed->notices(), 1u) << c.name;
    }
    // Without the listed labels, data before the label line has nothing to
    // map it by, and is counted as that.
    auto late = OpenFeed("{" + columns + "}", "model_late.json");
    ASSERT_TRUE(late);
    const std::string data = FlightModelSender::DataLine({1, 3000, 130, 90});
    EXPECT_FALSE(late->Take(data.data(), data.size(), 1));
    EXPECT_EQ(late->counts().no_labels, 1u);
    EXPECT_NE(late->last_problem().find("list them in its \"labels\""), std::string::npos) << late->last_problem();
}

// Listed labels stay in force: a label line that differs is said once,
// with where it parts from them, and is not a skipped datagram; a label line
// cut short (as a simulator's output buffer cuts a long one) likewise.
TEST(LiveFeed, ListedLabelsStayAndADifferentLabelLineIsSaidOnce) {
    auto feed = OpenFeed(R"({"labels": ["t", "ias", "alt", "oat"],
                             "columns": {"ias": {"variable": "airspeed"}, "oat": {"variable": "outside_air_temp", "unit": "kelvin"}}})",
                         "listed.json");
    ASSERT_TRUE(feed);
    auto take = [&](const std::string& d) { return feed->Take(d.data(), d.size(), 1); };
    std::vector<double> v;
    EXPECT_TRUE(take("0.1, 150, 900, 280\n"));
    EXPECT_FALSE(take("t,ias,alt,oat\n"));  // as listed: nothing said
    EXPECT_EQ(feed->notices(), 0u);
    EXPECT_TRUE(take("t,ias,altitude,oat\n0.2,160,950,281\n"));
    ASSERT_EQ(feed->notices(), 1u);
    EXPECT_EQ(feed->notice(0),
              "the label line differs from the mapping's \"labels\", which stay in force: label 3 is \"altitude\" where they have \"alt\"");
    EXPECT_FALSE(take("t,ias,al\n"));  // cut short
    EXPECT_TRUE(take("0.3,170,1000,282\n"));
    EXPECT_EQ(feed->notices(), 1u);  // once
    feed->ValuesAt(0, &v);
    EXPECT_DOUBLE_EQ(v[0], 170);
    EXPECT_NEAR(v[1], 282 - 273.15, 1e-9);
    EXPECT_EQ(feed->counts().bad(), 0u);
    EXPECT_EQ(feed->counts().labels, 2u);
    // A cut label line first says so with the counts.
    auto cut = OpenFeed(R"({"labels": ["t", "ias", "alt", "oat"], "columns": {"ias": {"variable": "airspeed"}}})", "cut.json");
    ASSERT_TRUE(cut);
    const std::string line = "t,ias,al\n";
    EXPECT_FALSE(cut->Take(line.data(), line.size(), 1));
    ASSERT_EQ(cut->notices(), 1u);
    EXPECT_EQ(cut->notice(0),
              "the label line differs from the mapping's \"labels\", which stay in force: 3 labels where they list 4; "
              "label 3 is \"al\" where they have \"alt\"");
}

// The tachometers divide by a scale factor that no feed sends and the fuel
// gauges multiply by capacities that no flight model streams: the scale
// factor's default, or a constant of the mapping, and the capacities as
// constants (in pounds, over the mapping's density), drive both. Readings
// by the tachometer's rule (rpm = speed x factor / 65535, clamped to
// 0..5000) and the fuel gauge's (contents = level / 8388606 x capacity;
// reading 0.83 of it).
TEST(LiveFeed, ConstantsDriveTachometersAndFuelGaugesFromAFeedCarryingNeither) {
    const std::string layout_path = Write("const_layout.json", R"({"size": [600, 400], "background": "#102030",
        "gauges": [{"module": "Kestrin.gau", "gauge": "rpm1", "position": [0, 0]},
                   {"module": "Kestrin.gau", "gauge": "fuel1", "position": [310, 0]}]})");
    const std::string fields = R"("labels": ["rpm", "fuel_l", "fuel_r"],
        "columns": {"rpm": {"variable": "engine_speed_eng1", "unit": "rpm"},
                    "fuel_l": {"variable": "fuel_level_inner_port", "unit": "fraction"},
                    "fuel_r": {"variable": "fuel_level_inner_stbd", "unit": "percent"}})";
    const struct {
        const char* name;
        std::string mapping;
        double factor;            // the scale factor, 65535 standing for 1
        double port_gal, stbd_gal;  // the capacities in US gallons
    } cases[] = {
        {"default scale, capacities in US and imperial gallons",
         "{" + fields + R"(, "constants": {"fuel_capacity_inner_port": {"us_gallons": 150},
                                           "fuel_capacity_inner_stbd": {"imperial_gallons": 100}}})",
         65535, 150, 100 * 4.54609 / 3.785411784},
        {"scale as a constant, capacities in pounds at 6.7 lb per US gallon",
         "{" + fields + R"(, "density": 6.7, "constants": {"engine_speed_scale_eng1": {"factor": 0.5},
             "fuel_capacity_inner_port": {"pounds": 1005}, "fuel_capacity_inner_stbd": {"pounds": 670}}})",
         0.5 * 65535, 150, 100},
        {"pounds at the dictionary's 6 lb per US gallon, litres",
         "{" + fields + R"(, "constants": {"fuel_capacity_inner_port": {"pounds": 600},
                                           "fuel_capacity_inner_stbd": {"litres": 200}}})",
         65535, 100, 200 / 3.785411784},
    };
    for (const auto& c : cases) {
        auto feed = OpenFeed(c.mapping, std::string("const_") + std::to_string(&c - cases) + ".json");
        ASSERT_TRUE(feed) << c.name;
        panel::Layout layout;
        std::string err;
        ASSERT_TRUE(panel::LoadLayout(layout_path, &layout, &err)) << err;
        panel::PanelRun run;
        ASSERT_TRUE(run.Open(layout, fs::path(KESTRIN_GAU).parent_path().string(), &err)) << err;
        ASSERT_TRUE(run.SetSource(feed.get(), &err)) << err;
        const std::string datagram = "2400, 0.5, 75\n";
        ASSERT_TRUE(feed->Take(datagram.data(), datagram.size(), 0)) << feed->last_problem();
        run.RunUntil(3);  // the needles settle
        EXPECT_TRUE(run.problems().empty()) << c.name << ": " << run.problems().front();
        auto reading = [&](const std::string& gauge, int element) {
            for (const panel::PanelGauge& g : run.gauges())
                if (g.spec->gauge == gauge)
                    return reinterpret_cast<const ELEMENT_NEEDLE*>(g.placed->elements[size_t(element - 1)]->element)->reading;
            ADD_FAILURE() << gauge;
            return 0.0;
        };
        const double rpm = std::min(5000.0, 2400 / (65535 / c.factor));
        EXPECT_NEAR(reading("rpm1", 2), rpm, 1e-9) << c.name;
        EXPECT_NEAR(reading("rpm1", 3), rpm, 1e-9) << c.name;
        // fuel1: element 2 the starboard needle, 3 the port needle.
        EXPECT_NEAR(reading("fuel1", 3), std::min(160.0, 0.5 * 8388606 / 8388606 * c.port_gal * 0.83), 1e-6) << c.name;
        EXPECT_NEAR(reading("fuel1", 2), std::min(160.0, 0.75 * c.stbd_gal * 0.83), 1e-6) << c.name;
    }
}

// A flood of datagrams of many lines: one poll takes only as many lines as
// its bound lets it (a datagram begun is taken whole), and the next polls
// take the rest, every one counted.
TEST(LiveFeed, APollTakesABoundedShareOfAFlood) {
    auto feed = OpenFeed(kPositionMapping, "flood.json");
    ASSERT_TRUE(feed);
    Udp out;
    std::string datagram;
    for (size_t i = 0; i + 1 < LiveFeed::kMaxPollLines / 2; ++i) datagram += "1\n";
    datagram += "120,5,80\n";  // kMaxPollLines / 2 lines, the last good
    for (int i = 0; i < 6; ++i) out.SendTo(feed->port(), datagram);
    std::vector<uint64_t> taken;
    for (int poll = 0; poll < 5; ++poll) {
        const uint64_t before = feed->counts().taken();
        feed->Poll(1);
        taken.push_back(feed->counts().taken() - before);
    }
    EXPECT_EQ(taken, (std::vector<uint64_t>{2, 2, 2, 0, 0}));
    EXPECT_EQ(feed->counts().good, 6u);
    EXPECT_EQ(feed->lines(), 6 * LiveFeed::kMaxPollLines / 2);
}

// Fields named by the labels of a first line: the positions come from the
// labels, wherever they stand, and hold for the datagrams after; data before
// any labels has nothing to map it.
TEST(LiveFeed, MapsFieldsByLabel) {
    // The outside air temperature's raw value is in Celsius: kelvin less 273.15.
    auto feed = OpenFeed(R"({"columns": {"oat": {"variable": "outside_air_temp", "unit": "kelvin"},
                                        "ias": {"variable": "airspeed", "unit": "knots"}}})",
                         "labels.json");
    ASSERT_TRUE(feed);
    Udp out;
    out.SendTo(feed->port(), "1,2,3\n");
    EXPECT_EQ(feed->Poll(0), 0u);
    EXPECT_EQ(feed->counts().no_labels, 1u);
    EXPECT_EQ(feed->counts().wrong_count, 0u);
    out.SendTo(feed->port(), "time, ias , oat\r\n0.5, 130, 20\r\n");
    EXPECT_EQ(feed->Poll(0), 1u);
    out.SendTo(feed->port(), "0.6,140,-10\n");
    EXPECT_EQ(feed->Poll(0), 1u);
    std::vector<double> v;
    feed->ValuesAt(0, &v);
    ASSERT_EQ(feed->tokens().size(), 2u);
    for (size_t i = 0; i < 2; ++i) {
        const auto* e = Dictionary::Builtin().ByToken(feed->tokens()[i]);
        ASSERT_TRUE(e);
        if (e->name == "airspeed") EXPECT_DOUBLE_EQ(v[i], 140);
        else EXPECT_NEAR(v[i], -10 - 273.15, 1e-9);
    }
    // Labels that move the fields.
    out.SendTo(feed->port(), "oat,ias\n5,150\n");
    EXPECT_EQ(feed->Poll(0), 1u);
    feed->ValuesAt(0, &v);
    for (size_t i = 0; i < 2; ++i)
        EXPECT_NEAR(v[i], Dictionary::Builtin().ByToken(feed->tokens()[i])->name == "airspeed" ? 150 : 5 - 273.15, 1e-9);
}

// A burst of 100 000 datagrams, one in ten malformed, drained as they come
// in pieces small enough for the socket's queue: every one is counted, and
// the newest wins.
TEST(LiveFeed, TakesABurstOfAHundredThousand) {
    auto feed = OpenFeed(kPositionMapping, "burst.json");
    ASSERT_TRUE(feed);
    Udp out;
    constexpr int kTotal = 100000, kPiece = 100;
    for (int i = 0; i < kTotal; i += kPiece) {
        for (int k = i; k < i + kPiece; ++k)
            out.SendTo(feed->port(), k % 10 == 9 ? std::to_string(k) + ",x\n" : std::to_string(k) + ",0," + std::to_string(k % 7) + "\n");
        feed->Poll(double(i) / kTotal);
    }
    EXPECT_EQ(feed->counts().good, uint64_t(kTotal * 9 / 10));
    EXPECT_EQ(feed->counts().wrong_count, uint64_t(kTotal / 10));
    std::vector<double> v;
    feed->ValuesAt(0, &v);
    EXPECT_DOUBLE_EQ(v[0], kTotal - 2);  // the last good one
    EXPECT_NEAR(v[1], ((kTotal - 2) % 7) * 1.8 + 491.67, 1e-9);
}

// The feed's stale time on its driven clock: stale until the first good
// datagram, then from 2 s after the last; malformed ones do not count.
TEST(LiveFeed, GoesStaleAfterTheSetTimeOfSilence) {
    auto feed = OpenFeed(kPositionMapping, "stale.json");
    ASSERT_TRUE(feed);
    Udp out;
    EXPECT_TRUE(feed->stale(0));
    out.SendTo(feed->port(), "100,0,0\n");
    feed->Poll(10);
    out.SendTo(feed->port(), "100,0\n");
    feed->Poll(11);
    const struct { double now; bool stale; } cases[] = {{10, false}, {11.5, false}, {11.999, false}, {12, true}, {30, true}};
    for (const auto& c : cases) EXPECT_EQ(feed->stale(c.now), c.stale) << c.now;
    out.SendTo(feed->port(), "100,0,0\n");
    feed->Poll(30);
    EXPECT_FALSE(feed->stale(30));
}

bool Amber(const panel::Bitmap& b, int x, int y) {
    const uint8_t* p = b.at(x, y);
    return p[0] == 255 && p[1] == 170 && p[2] == 0;
}

// A panel on the feed with a driven clock. The feathering button, once
// clicked, sends 66006 at every update while the propeller turns: the key
// events show which updates ran gauges. While the feed is stale the panel
// is held and marked, the click still reaches the button, and no key event
// goes out; the next good datagram clears the mark and the events flow.
TEST(LiveFeed, StalePanelHoldsIsMarkedAndStillTakesClicks) {
    const std::string layout_path = Write("layout.json", R"({"size": [400, 300], "background": "#102030", "rate": 30,
        "gauges": [{"module": "Kestrin.gau", "gauge": "Airspeed", "position": [0, 0]},
                   {"module": "Kestrin.gau", "gauge": "feather1", "position": [200, 180]}]})");
    auto feed = OpenFeed(R"({"fields": 2, "columns": {"1": {"variable": "airspeed", "unit": "knots"},
                                                   "2": {"variable": "propeller_eng1"}}})",
                         "panel.json");
    ASSERT_TRUE(feed);
    Udp bridge;
    std::string err;
    ASSERT_TRUE(feed->SendEventsTo("127.0.0.1:" + std::to_string(bridge.Bind()), &err)) << err;
    panel::Layout layout;
    ASSERT_TRUE(panel::LoadLayout(layout_path, &layout, &err)) << err;
    panel::PanelRun run;
    ASSERT_TRUE(run.Open(layout, fs::path(KESTRIN_GAU).parent_path().string(), &err)) << err;
    ASSERT_TRUE(run.SetSource(feed.get(), &err)) << err;
    ASSERT_TRUE(run.problems().empty()) << run.problems()[0];
    Udp sim;
    // One step of the host's loop at time now.
    auto step = [&](double now) {
        feed->Poll(now);
        run.Hold(feed->stale(now));
        run.RunUntil(now);
        return run.Compose();
    };
    sim.SendTo(feed->port(), "120,1\n");
    panel::Bitmap live = step(0);
    EXPECT_FALSE(run.held());
    EXPECT_FALSE(Amber(live, 1, 1));
    EXPECT_FALSE(Amber(live, 201, 181));
    step(1.9);
    EXPECT_TRUE(bridge.Drain().empty());  // nothing clicked yet
    // Silence past 2 s: held and marked over both gauges.
    panel::Bitmap stale = step(2.5);
    EXPECT_TRUE(run.held());
    EXPECT_TRUE(Amber(stale, 1, 1));
    EXPECT_TRUE(Amber(stale, 201, 181));
    const panel::PanelGauge* g = nullptr;
    int gx = 0, gy = 0;
    ASSERT_TRUE(run.GaugeAt(250, 230, &g, &gx, &gy));
    ASSERT_EQ(g->spec->gauge, "feather1");
    EXPECT_TRUE(run.panel().Click(g->placed, gx, gy).hit);
    step(3);
    step(4);
    EXPECT_TRUE(bridge.Drain().empty()) << "a key event went out while the feed was stale";
    // Data again: unmarked, and the click taken while stale now sends its
    // events, one an update, as "time,id,value" lines.
    sim.SendTo(feed->port(), "121,1\n");
    panel::Bitmap back = step(4.5);
    EXPECT_FALSE(run.held());
    EXPECT_FALSE(Amber(back, 1, 1));
    // The updates held to 4 s were counted; those at k/30 s for k = 121..135
    // ran now, each sending one.
    const std::vector<std::string> events = bridge.Drain();
    ASSERT_EQ(events.size(), 15u);
    for (size_t i = 0; i < events.size(); ++i) {
        const std::string& e = events[i];
        double t = 0;
        unsigned id = 0, value = 0;
        ASSERT_EQ(std::sscanf(e.c_str(), "%lf,%u,%u\n", &t, &id, &value), 3) << e;
        EXPECT_EQ(id, 66006u) << e;
        EXPECT_NEAR(t, double(121 + i) / 30, 1e-6) << e;
        EXPECT_EQ(e.back(), '\n');
    }
    EXPECT_EQ(feed->events_sent(), events.size());
}

// Broken mapping files and addresses: one line naming the file, the line
// and the field, or the address.
TEST(LiveFeed, BadMappingsAndAddressesAreNamed) {
    const struct { const char* name; std::string text; std::string expect; } cases[] = {
        {"no_fields", R"({"columns": {"1": {"variable": "airspeed"}}})", "fields: missing"},
        {"mixed", "{\"fields\": 2, \"columns\": {\"1\": {\"variable\": \"airspeed\"}, \"ias\": {\"variable\": \"altitude\"}}}",
         "not both"},
        {"past", "{\"fields\": 2, \"columns\": {\n \"3\": {\"variable\": \"airspeed\"}}}", ":2: columns.3: position 3 is past"},
        {"unknown", "{\"fields\": 2, \"columns\": {\n \"1\": {\"variable\": \"nowhere\"}}}", ":2: columns.1.variable: no variable"},
        {"unit", "{\"fields\": 2, \"columns\": {\"1\": {\"variable\": \"airspeed\",\n \"unit\": \"furlongs\"}}}",
         ":2: columns.1.unit: unknown unit"},
        {"constant_twice", "{\"fields\": 2, \"columns\": {\"1\": {\"variable\": \"engine_speed_scale_eng1\"}},\n"
                           " \"constants\": {\"154\": 65535}}",
         ":2: constants.154: variable engine_speed_scale_eng1 is fed by field \"1\" and held by a constant"},
        {"constant_unknown", "{\"fields\": 2, \"columns\": {\"1\": {\"variable\": \"airspeed\"}},\n"
                             " \"constants\": {\"fuel_capacity\": 1}}",
         ":2: constants.fuel_capacity: no variable is named \"fuel_capacity\""},
        {"constant_unit", "{\"fields\": 2, \"columns\": {\"1\": {\"variable\": \"airspeed\"}},\n"
                          " \"constants\": {\"fuel_capacity_inner_port\": {\"barrels\": 1}}}",
         ":2: constants.fuel_capacity_inner_port.barrels: unknown unit \"barrels\" (units of fuel_capacity_inner_port: gallons, imperial_gallons"},
        {"density", "{\"fields\": 2, \"columns\": {\"1\": {\"variable\": \"airspeed\"}},\n \"density\": 0}",
         ":2: density: pounds per US gallon, from 1 to 20"},
        {"labels_by_position", "{\"fields\": 2, \"labels\": [\"a\", \"b\"],\n \"columns\": {\"1\": {\"variable\": \"airspeed\"}}}",
         ": labels: labels go with fields named by label"},
        {"label_not_listed", "{\"labels\": [\"a\", \"b\"], \"columns\": {\n \"c\": {\"variable\": \"airspeed\"}}}",
         ":2: columns.c: the label \"c\" is not in \"labels\""},
        {"label_twice", "{\"labels\": [\"a\",\n \"a\"], \"columns\": {\"a\": {\"variable\": \"airspeed\"}}}",
         ":2: labels[1]: \"a\" is listed twice"},
        {"label_padded", "{\"labels\": [\"a\", \" b\"], \"columns\": {\"a\": {\"variable\": \"airspeed\"}}}",
         ":1: labels[1]: a label holds a letter"},
    };
    for (const auto& c : cases) {
        const std::string path = Write(std::string(c.name) + ".json", c.text);
        std::string err;
        EXPECT_FALSE(LiveFeed::Open(path, "127.0.0.1:0", 2, Dictionary::Builtin(), &err)) << c.name;
        EXPECT_NE(err.find(c.expect), std::string::npos) << c.name << ": " << err;
        EXPECT_EQ(err.find(path), 0u) << c.name << ": " << err;
    }
    // The shipped example maps the labels of the logged flight's lines, 27
    // fields, and holds the six tank capacities as constants.
    {
        std::string err;
        auto feed = LiveFeed::Open(std::string(SOURCE_DIR) + "/flights/kestrin_live.mapping.json", "127.0.0.1:0", 2,
                                   Dictionary::Builtin(), &err);
        ASSERT_TRUE(feed) << err;
        EXPECT_EQ(feed->tokens().size(), 33u);
        EXPECT_EQ(feed->data_tokens()->size(), 27u);
    }
    const std::string ok = Write("ok.json", kPositionMapping);
    for (const std::string addr : {"127.0.0.1", "127.0.0.1:99999", "localhost:5000", ":5000"}) {
        std::string err;
        EXPECT_FALSE(LiveFeed::Open(ok, addr, 2, Dictionary::Builtin(), &err)) << addr;
        EXPECT_NE(err.find(addr), std::string::npos) << err;
    }
}

// The command: a short bounded run with no data writes the panel, marked
// stale, and says what came in.
TEST(LiveCommand, RunsBoundedAndWritesTheMarkedPanel) {
    const std::string layout_path = Write("cmd_layout.json", R"({"size": [200, 200], "background": "#102030",
        "gauges": [{"module": "Kestrin.gau", "gauge": "Airspeed", "position": [0, 0]}]})");
    const std::string mapping = Write("cmd_mapping.json", kPositionMapping);
    const std::string png = Dir() + "/live.png";
    fs::remove(png);
    const RunResult r = RunCommand(std::string(PANELHOST) + " live --modules " + fs::path(KESTRIN_GAU).parent_path().string() +
                                       " --panel " + layout_path + " --mapping " + mapping +
                                       " --feed 127.0.0.1:0 --seconds 0.3 -o " + png,
                                   Dir() + "/cmd");
    ASSERT_EQ(r.exit_code, 0) << r.err;
    EXPECT_NE(r.err.find("datagrams: 0 good, 0 skipped"), std::string::npos) << r.err;
    panel::Bitmap b;
    std::string err;
    ASSERT_TRUE(panel::ReadPng(png, &b, &err)) << err;
    EXPECT_TRUE(Amber(b, 1, 1));
    const RunResult bad = RunCommand(std::string(PANELHOST) + " live --panel " + layout_path + " --mapping " + mapping +
                                         " --stale 0 -o " + png,
                                     Dir() + "/bad");
    EXPECT_EQ(bad.exit_code, 2);
    EXPECT_NE(bad.err.find("--stale 0"), std::string::npos) << bad.err;
}

// The command fed as a simulator feeds it: datagrams keep coming while it
// runs, so it ends live, having taken them, with the panel unmarked.
TEST(LiveCommand, TakesAFeedAndEndsUnmarked) {
    const std::string layout_path = Write("feed_layout.json", R"({"size": [200, 200], "background": "#102030",
        "gauges": [{"module": "Kestrin.gau", "gauge": "Airspeed", "position": [0, 0]}]})");
    const std::string mapping = Write("feed_mapping.json", kPositionMapping);
    const std::string png = Dir() + "/fed.png";
    fs::remove(png);
    // A free port: taken from the system, then let go for the command.
    uint16_t port = 0;
    {
        Udp probe;
        port = probe.Bind();
    }
    RunResult r;
    std::atomic<bool> finished{false};
    std::thread host([&] {
        r = RunCommand(std::string(PANELHOST) + " live --modules " + fs::path(KESTRIN_GAU).parent_path().string() +
                           " --panel " + layout_path + " --mapping " + mapping + " --feed 127.0.0.1:" +
                           std::to_string(port) + " --seconds 2 -o " + png,
                       Dir() + "/fed");
        finished = true;
    });
    Udp sim;
    for (int i = 0; !finished && i < 2000; ++i) {  // at most 100 s
        sim.SendTo(port, "150,0,20\r\n");
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    host.join();
    ASSERT_EQ(r.exit_code, 0) << r.err;
    EXPECT_NE(r.err.find("feed live"), std::string::npos) << r.err;
    unsigned long long good = 0, skipped = 0;
    const size_t at = r.err.find("datagrams: ");
    ASSERT_NE(at, std::string::npos) << r.err;
    ASSERT_EQ(std::sscanf(r.err.c_str() + at, "datagrams: %llu good, %llu skipped", &good, &skipped), 2) << r.err;
    EXPECT_GT(good, 0u);
    EXPECT_EQ(skipped, 0u);
    panel::Bitmap b;
    std::string err;
    ASSERT_TRUE(panel::ReadPng(png, &b, &err)) << err;
    EXPECT_FALSE(Amber(b, 1, 1));
}

// live, view and serve take the feed by the same options and say the same
// about it: when it goes live, why a datagram was skipped, and the counts
// at the end.
TEST(LiveCommand, EveryCommandThatTakesTheFeedReportsItAlike) {
    const std::string layout_path = Write("alike_layout.json", R"({"size": [200, 200], "background": "#102030",
        "gauges": [{"module": "Kestrin.gau", "gauge": "Airspeed", "position": [0, 0]}]})");
    const std::string mapping = Write("alike_mapping.json", kPositionMapping);
    const struct {
        const char* command;
        std::string extra;
        const char* prefix;
    } commands[] = {
        {"live", "-o " + Dir() + "/alike.png", ""},
        {"view", "", "SDL_VIDEODRIVER=dummy"},  // runs without a display, drawing nowhere
        {"serve", "--http 127.0.0.1:0", ""},
    };
    std::vector<std::string> skipped_lines;
    for (const auto& c : commands) {
        SCOPED_TRACE(c.command);
        uint16_t port = 0;
        {
            Udp probe;
            port = probe.Bind();
        }
        RunResult r;
        std::atomic<bool> finished{false};
        std::thread host([&] {
            r = RunCommand(std::string(PANELHOST) + " " + c.command + " --modules " +
                               fs::path(KESTRIN_GAU).parent_path().string() + " --panel " + layout_path + " --mapping " +
                               mapping + " --feed 127.0.0.1:" + std::to_string(port) +
                               " --events-to 127.0.0.1:9 --seconds 1.5 " + c.extra,
                           Dir() + "/alike", c.prefix);
            finished = true;
        });
        Udp sim;
        for (int i = 0; !finished && i < 2000; ++i) {  // at most 100 s
            sim.SendTo(port, i % 4 == 3 ? "150,0\n" : "150,0,20\n");
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        host.join();
        ASSERT_EQ(r.exit_code, 0) << r.err;
        EXPECT_NE(r.err.find("panelhost: live on 127.0.0.1:" + std::to_string(port) + " (port " + std::to_string(port) +
                             "), stale after 2s\n"),
                  std::string::npos)
            << r.err;
        EXPECT_NE(r.err.find(": feed live\n"), std::string::npos) << r.err;
        const size_t skipped = r.err.find(": datagram skipped: ");
        ASSERT_NE(skipped, std::string::npos) << r.err;
        skipped_lines.push_back(r.err.substr(skipped, r.err.find('\n', skipped) - skipped));
        // The counts are the last line.
        const size_t at = r.err.rfind("panelhost: datagrams: ");
        ASSERT_NE(at, std::string::npos) << r.err;
        EXPECT_EQ(r.err.find('\n', at), r.err.size() - 1) << r.err;
        unsigned long long good = 0, bad = 0, wrong_count = 0;
        ASSERT_EQ(std::sscanf(r.err.c_str() + at, "panelhost: datagrams: %llu good, %llu skipped (%llu wrong field count",
                              &good, &bad, &wrong_count),
                  3)
            << r.err;
        EXPECT_GT(good, 0u);
        EXPECT_GT(bad, 0u);
        EXPECT_EQ(wrong_count, bad);
    }
    ASSERT_EQ(skipped_lines.size(), 3u);
    EXPECT_EQ(skipped_lines[1], skipped_lines[0]);
    EXPECT_EQ(skipped_lines[2], skipped_lines[0]);
}

}  // namespace
