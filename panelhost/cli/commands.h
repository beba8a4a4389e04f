// The subcommands of panelhost and the parsing of their arguments.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "call/watchdog.h"

namespace panelhost {

// Prints "panelhost: MESSAGE" as one line on stderr and returns code, the
// exit status of a subcommand that fails: 1 for what cannot be used, 2 for a
// bad argument.
int Fail(const std::string& message, int code = 1);

// Where module files named in layouts are looked for after the layout's own
// folder: build/modules beside build/bin/panelhost.
std::string DefaultModulesDir();

// One step of a scripted session, applied in command-line order.
struct Op {
    enum Kind { kSet, kFrames, kSettle, kClick, kService, kFail, kUnfail, kRemove, kPlace };
    explicit Op(Kind k) : kind(k) {}
    Kind kind;
    uint32_t token = 0;  // kSet; the failure key for kFail, kUnfail
    double value = 0;    // kSet
    uint64_t count = 0;  // kFrames
    std::string gauge;   // kClick, kRemove, kPlace
    int x = 0, y = 0;    // kClick
    int32_t service = 0; // kService
    std::string arg;     // kClick, kRemove, kPlace: the option and its value as given
};

// What render draws under the gauge, so that its see-through parts show.
struct Backdrop {
    enum Kind { kNone, kColour, kPicture };
    Kind kind = kNone;
    uint8_t rgb[3] = {0, 0, 0};  // kColour
    std::string path;            // kPicture: a PNG file, centred on the gauge
};

struct Session {
    std::string module;
    std::vector<std::string> gauges;  // placed before the ops, in this order
    std::vector<Op> ops;
    std::string output;  // render: -o FILE.png
    Backdrop backdrop;   // render
    bool trace_vars = false;
    double watchdog = panel::kDefaultWatchdogSeconds;  // seconds one module routine may run; 0: no limit
};

// A --backdrop value: #rrggbb, or R,G,B in decimal from 0 to 255, or the
// path of a .png file (not read here).
bool ParseBackdrop(const std::string& text, Backdrop* out, std::string* why);

// A simulator value as --set takes it: an optional sign, decimal digits with
// an optional point and fraction, and an optional exponent (12, -0, .5, 5.,
// +1e-3); or nan; or inf with an optional sign. Nothing else: no hexadecimal,
// no "infinity", no spaces. A finite number too large for a double is
// refused, not made infinite.
bool ParseValue(const std::string& text, double* out);

// A --watchdog value: how long one module routine may run, in seconds from
// 0 to 3600, 0 for no limit; false with the reason.
bool ParseWatchdog(const std::string& text, double* seconds, std::string* why);

// Parses "probe"/"render" arguments after the subcommand name. Clicks,
// --remove and --place are checked against the gauges on the panel at
// their point in the script; render's gauge must be on it at the end.
bool ParseSession(const std::vector<std::string>& args, bool want_output, Session* out, std::string* err);

// Each returns the process exit code; output goes to stdout, errors to
// stderr as one line.
int RunList(const std::vector<std::string>& args);
int RunProbe(const std::vector<std::string>& args);
int RunRender(const std::vector<std::string>& args);
// sheet_command.cpp: every gauge of a module at a few readings, in one PNG.
int RunSheet(const std::vector<std::string>& args);
// panel_commands.cpp: whole panels from layout files, driven by a scenario
// or a recorded flight; and the variable dictionary.
int RunVars(const std::vector<std::string>& args);
int RunPanelRender(const std::vector<std::string>& args);
int RunVideo(const std::vector<std::string>& args);
int RunRecord(const std::vector<std::string>& args);
// live_command.cpp: a layout driven in real time by a simulator's UDP feed.
int RunLive(const std::vector<std::string>& args);
// view_command.cpp: a layout in a window, played in real time, clicks going
// to the gauges.
int RunView(const std::vector<std::string>& args);
// panelhost serve: the panel over HTTP, clicks on the page to its gauges.
int RunServe(const std::vector<std::string>& args);
int RunLint(const std::vector<std::string>& args);  // lint_command.cpp

struct Command {
    const char* name;
    const char* usage;
    int (*run)(const std::vector<std::string>& args);
};
const std::vector<Command>& Commands();

}  // namespace panelhost
