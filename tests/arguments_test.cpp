// Every subcommand's arguments through the built panelhost: help for each,
// exit status 2 and one line for every bad argument, one reading of
// addresses, and the live feed spelt the same way in live, view and serve.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "run_command.h"
#include "test_dir.h"

namespace {

namespace fs = std::filesystem;
using test_dir::Dir;
using test_dir::Write;

// Each command here is checked for help in both tests below and for an unknown option.
const std::vector<std::string> kCommands = {"list", "probe", "render", "sheet", "vars", "video",
                                            "record", "live", "view", "serve", "lint"};

// Under a time limit: a hang shows as exit status -1. View runs without a
// display, drawing nowhere.
RunResult Panelhost(const std::string& args) {
    // The shell reports a process killed by SIGKILL as 128 + 9 = 137. That is mapped to -1 so a
    // hang cannot pass for a real exit status. Runs start in Dir()/run.
    RunResult r = RunCommand("timeout -s KILL 30 " + std::string(PANELHOST) + " " + args, Dir() + "/run",
                             "SDL_VIDEODRIVER=dummy");
    if (r.exit_code == 137) r.exit_code = -1;
    return r;
}

// The modules directory is the one holding the built Kestrin.gau.
const std::string kModules = " --modules " + fs::path(KESTRIN_GAU).parent_path().string();

// Writes a 200 by 200 panel with only the airspeed gauge and returns the file's path.
std::string Layout() {
    return Write("layout.json", R"({"size": [200, 200], "background": "#102030",
        "gauges": [{"module": "Kestrin.gau", "gauge": "Airspeed", "position": [0, 0]}]})");
}

// A live-feed mapping: field 1 carries airspeed in knots.
std::string Mapping() {
    return Write("mapping.json", R"({"fields": 1, "columns": {"1": {"variable": "airspeed", "unit": "knots"}}})");
}

size_t Lines(const std::string& text) { return size_t(std::count(text.begin(), text.end(), '\n')); }

// The general help must list each command on a line of its own. "help c" must begin with that
// command's usage line. --help or -h then prints the same text with exit status 0, even after a
// bogus option.
TEST(Arguments, EverySubcommandAnswersHelp) {
    const RunResult general = Panelhost("help");
    ASSERT_EQ(general.exit_code, 0) << general.err;
    EXPECT_EQ(general.err, "");
    for (const std::string& c : kCommands) {
        SCOPED_TRACE(c);
        EXPECT_NE(general.out.find("\n  panelhost " + c + " "), std::string::npos) << general.out;
        const RunResult help = Panelhost("help " + c);
        ASSERT_EQ(help.exit_code, 0) << help.err;
        EXPECT_EQ(help.err, "");
        EXPECT_EQ(help.out.rfind("usage: panelhost " + c + " ", 0), 0u) << help.out;
        // The same text however it is asked for, whatever else is given.
        for (const std::string& asked : {c + " --help", c + " -h", c + " --panel x.json --help", c + " --bogus 1 --help"}) {
            const RunResult r = Panelhost(asked);
            EXPECT_EQ(r.exit_code, 0) << asked << ": " << r.err;
            EXPECT_EQ(r.out, help.out) << asked;
            EXPECT_EQ(r.err, "") << asked;
        }
    }
    // Both forms of render.
    const RunResult render = Panelhost("render --help");
    // render has two usage lines, one for a single module and one for a panel layout.
    EXPECT_NE(render.out.find("usage: panelhost render MODULE"), std::string::npos) << render.out;
    EXPECT_NE(render.out.find("usage: panelhost render --panel LAYOUT"), std::string::npos) << render.out;

    const struct {
        std::string args;
        const char* err;
    } refused[] = {
        {"help fly", "panelhost: unknown command 'fly' (panelhost help lists them)\n"},
        {"help live view", "panelhost: bad argument 'view': help takes one COMMAND\n"},
        {"fly", "panelhost: unknown command 'fly' (panelhost help lists them)\n"},
    };
    // Refused requests exit with status 2, write the single line to stderr and nothing to stdout.
    for (const auto& k : refused) {
        const RunResult r = Panelhost(k.args);
        EXPECT_EQ(r.exit_code, 2) << k.args;
        EXPECT_EQ(r.err, k.err) << k.args;
        EXPECT_EQ(r.out, "") << k.args;
    }
    // No command at all: the general help, on stderr.
    const RunResult none = Panelhost("");
    // Without a command, the general help is the error: status 2, with the same text as "help" but
    // on stderr.
    EXPECT_EQ(none.exit_code, 2);
    EXPECT_EQ(none.err, general.out);
}

// docs/commands.md shows each command's help as panelhost prints it.
TEST(Arguments, TheCommandReferenceIsTheHelp) {
    const std::string doc = Slurp(std::string(SOURCE_DIR) + "/docs/commands.md");
    ASSERT_FALSE(doc.empty());
    // The empty entry checks the general help; each other entry checks one command's help.
    std::vector<std::string> asked = {""};
    for (const std::string& c : kCommands) asked.push_back(" " + c);
    for (const std::string& a : asked) {
        const RunResult help = Panelhost("help" + a);
        ASSERT_EQ(help.exit_code, 0) << help.err;
        // The text must appear verbatim in a text block headed by the command line that prints it,
        // so any change to a help text needs the same change in docs/commands.md.
        EXPECT_NE(doc.find("```text\n$ panelhost help" + a + "\n" + help.out + "```\n"), std::string::npos)
            << "docs/commands.md does not show what `panelhost help" << a << "` prints now:\n" << help.out;
    }
}

// Each bad argument, to any command, is exit status 2 and one line naming
// it, and nothing is run.
TEST(Arguments, BadArgumentsExitTwoWithOneLine) {
    const std::string layout = Layout(), mapping = Mapping(), module = KESTRIN_GAU;
    // The modules and panel options common to most of the cases.
    const std::string p = kModules + " --panel " + layout;
    const struct {
        std::string args;
        // The test adds the prefix and the newline itself, so the whole of stderr must be exactly
        // one line.
        std::string err;  // the line after "panelhost: "
    } cases[] = {
        // The live feed's address, however it is spelt and wherever it is given.
        {"live" + p + " --mapping " + mapping + " --listen nonsense -o x.png", "bad argument '--listen nonsense': needs ADDR:PORT"},
        {"live" + p + " --mapping " + mapping + " --feed nonsense -o x.png", "bad argument '--feed nonsense': needs ADDR:PORT"},
        {"view" + p + " --mapping " + mapping + " --feed nonsense", "bad argument '--feed nonsense': needs ADDR:PORT"},
        {"serve" + p + " --mapping " + mapping + " --feed nonsense", "bad argument '--feed nonsense': needs ADDR:PORT"},
        {"serve" + p + " --listen nonsense", "bad argument '--listen nonsense': needs ADDR:PORT"},
        {"serve" + p + " --http nonsense", "bad argument '--http nonsense': needs ADDR:PORT"},
        {"live" + p + " --mapping " + mapping + " --feed 127.0.0.1:0e0 -o x.png",
         "bad argument '--feed 127.0.0.1:0e0': needs ADDR:PORT with a port from 0 to 65535"},
        {"serve" + p + " --http 127.0.0.1:0e0",
         "bad argument '--http 127.0.0.1:0e0': needs ADDR:PORT with a port from 0 to 65535"},
        {"serve" + p + " --events-to nonsense", "bad argument '--events-to nonsense': needs ADDR:PORT"},
        // Options with their value after '=', and without one.
        {"render --panel= -o x.png", "bad argument '--panel=': needs a layout file"},
        {"live --panel", "bad argument '--panel': needs a layout file"},
        {"video" + p + " --fps=0 -o x.mp4", "bad argument '--fps=0': needs frames per second from 1 to 240"},
        {"vars --json=yes", "bad argument '--json=yes': --json takes no value"},
        // One command's options given to another.
        {"render" + p + " --feed 127.0.0.1:1 -o x.png",
         "bad argument '--feed': not an option of render --panel (live, view and serve take it)"},
        {"live" + p + " --mapping " + mapping + " --scenario s.json -o x.png",
         "bad argument '--scenario': not an option of live (render --panel, video, record, view and serve take it)"},
        {"video" + p + " --scenario s.json --http 127.0.0.1:0 --fps 1 -o x.mp4",
         "bad argument '--http': not an option of video (only serve takes it)"},
        {"list " + module + " --gauge Airspeed", "bad argument '--gauge': not an option of list (probe and render take it)"},
        // What goes together.
        {"render" + p + " --mapping " + mapping + " -o x.png", "--mapping goes with --recording"},
        {"view" + p + " --mapping " + mapping, "--mapping goes with --recording or --feed"},
        {"serve" + p + " --feed 127.0.0.1:0", "the live feed needs --mapping FILE: how its fields map to variables"},
        {"live" + p + " -o x.png", "the live feed needs --mapping FILE: how its fields map to variables"},
        {"view" + p + " --stale 1", "--stale goes with --feed"},
        {"serve" + p + " --events-to 127.0.0.1:9",
         "--events-to goes with --feed: key events go back to the simulator that feeds the panel"},
        {"video" + p + " --fps 10 -o x.mp4", "video needs a --scenario or --recording to film"},
        {"record" + p + " -o x.csv", "record needs a --scenario or --recording to record"},
        {"video --panel a.json --panel b.json", "bad argument '--panel b.json': --panel is given twice (first '--panel a.json')"},
        // Operands.
        {"list", "list needs a MODULE"},
        {"sheet " + module + " " + module + " -o x.png", "bad argument '" + module + "': a second MODULE; sheet takes one"},
        {"lint", "lint needs at least one MODULE"},
        {"record" + p + " flight.csv", "bad argument 'flight.csv': not an option; record takes options only"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.args);
        const RunResult r = Panelhost(c.args);
        EXPECT_EQ(r.exit_code, 2);
        EXPECT_EQ(r.err, "panelhost: " + c.err + "\n");
        EXPECT_EQ(r.out, "");
    }
    // An unknown option, to every command.
    for (const std::string& c : kCommands) {
        // The message for an unknown option points to that command's own help.
        const RunResult r = Panelhost(c + " --wobble");
        EXPECT_EQ(r.exit_code, 2) << c;
        EXPECT_EQ(r.err, "panelhost: bad argument '--wobble': unknown option (panelhost help " + c + " lists " + c +
                             "'s)\n");
    }
}

// Options take their value after '=' as after a space.
TEST(Arguments, ValuesAfterAnEqualsSign) {
    // A constant airspeed of 120 for one second. Both spellings render at 0.5 s, and the images
    // must be byte-identical.
    const std::string scenario = Write("still.json", R"({"duration": 1, "variables": {"airspeed": {"keys": [[0, 120]]}}})");
    const std::string spaced = Dir() + "/spaced.png", joined = Dir() + "/joined.png";
    const RunResult a = Panelhost("render" + kModules + " --panel " + Layout() + " --scenario " + scenario +
                                  " --at 0.5 -o " + spaced);
    const RunResult b = Panelhost("render --modules=" + fs::path(KESTRIN_GAU).parent_path().string() + " --panel=" +
                                  Layout() + " --scenario=" + scenario + " --at=0.5 -o " + joined);
    ASSERT_EQ(a.exit_code, 0) << a.err;
    ASSERT_EQ(b.exit_code, 0) << b.err;
    EXPECT_EQ(a.err, b.err);
    EXPECT_EQ(Slurp(spaced), Slurp(joined));
}

// An address one command takes, every command takes: a host name, for the
// feed and for browsers alike.
TEST(Arguments, AddressesByNameEverywhere) {
    // --seconds 0.3 ends each run on its own. Port 0 lets the system choose a port, which the
    // report then gives in brackets.
    const std::string p = kModules + " --panel " + Layout() + " --seconds 0.3";
    // The same host-name address goes to live, view and serve. Serve also gets it for --http and
    // --events-to.
    const std::string feed = " --mapping " + Mapping() + " --feed localhost:0";
    for (const std::string& args : {"live" + p + feed + " -o " + Dir() + "/named.png", "view" + p + feed,
                                    "serve" + p + feed + " --http localhost:0 --events-to localhost:9"}) {
        SCOPED_TRACE(args);
        const RunResult r = Panelhost(args);
        EXPECT_EQ(r.exit_code, 0) << r.err;
        EXPECT_NE(r.err.find("panelhost: live on localhost:0 (port "), std::string::npos) << r.err;
    }
    // Names under the .invalid domain never resolve, so this address fails every time.
    const RunResult nowhere = Panelhost("live" + p + " --mapping " + Mapping() + " --feed no.such.host.invalid:5 -o x.png");
    // An address that does not resolve is a failure at run time, status 1, not a bad argument with
    // status 2, and it is reported in one line.
    EXPECT_EQ(nowhere.exit_code, 1);
    EXPECT_EQ(nowhere.err.rfind("panelhost: no.such.host.invalid:5: no such address: ", 0), 0u) << nowhere.err;
    EXPECT_EQ(Lines(nowhere.err), 1u) << nowhere.err;
}

// The spellings of the live feed before it had one are still taken, each
// with a line saying what to give now.
TEST(Arguments, OldSpellingsRunWithANote) {
    // Each deprecated spelling must still run the feed, as shown by the listening and datagram
    // reports.
    const std::string p = kModules + " --panel " + Layout() + " --seconds 0.3";
    const std::string mapping = Mapping();
    const struct {
        std::string args;
        std::vector<std::string> notes;
    } cases[] = {
        {"live" + p + " --mapping " + mapping + " --listen 127.0.0.1:0 -o " + Dir() + "/old.png",
         {"'--listen 127.0.0.1:0' is deprecated: give '--feed 127.0.0.1:0' (the feed's address is --feed now)"}},
        {"view" + p + " --feed " + mapping + " --listen 127.0.0.1:0",
         {"'--feed " + mapping + "' is deprecated: give '--mapping " + mapping +
              "' (--feed takes the feed's ADDR:PORT now)",
          "'--listen 127.0.0.1:0' is deprecated: give '--feed 127.0.0.1:0' (the feed's address is --feed now)"}},
        {"serve" + p + " --feed 127.0.0.1:0 --mapping " + mapping + " --listen 127.0.0.1:0",
         {"'--listen 127.0.0.1:0' is deprecated: give '--http 127.0.0.1:0' (--listen meant the feed's address in live "
          "and view)"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.args);
        const RunResult r = Panelhost(c.args);
        ASSERT_EQ(r.exit_code, 0) << r.err;
        std::string notes;
        for (const std::string& n : c.notes) notes += "panelhost: warning: " + n + "\n";
        // rfind at position 0 checks that stderr begins with all the warnings, in the order given.
        EXPECT_EQ(r.err.rfind(notes, 0), 0u) << r.err;
        EXPECT_NE(r.err.find("panelhost: live on 127.0.0.1:0 (port "), std::string::npos) << r.err;
        EXPECT_NE(r.err.find("panelhost: datagrams: 0 good"), std::string::npos) << r.err;
    }
}

}  // namespace
