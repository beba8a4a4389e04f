// The subcommands of panelhost and the parsing of their arguments.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "call/watchdog.h"
#include "command_line.h"

namespace panel {
struct PanelSessionSetup;
class PanelSession;
}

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

struct Script {
    std::string module;
    std::vector<std::string> gauges;  // placed before the ops, in this order
    std::vector<Op> ops;
    std::string output;  // render: -o FILE.png
    Backdrop backdrop;   // render
    bool trace_vars = false;
    double watchdog = panel::kDefaultWatchdogSeconds;  // seconds one module routine may run; 0: no limit
};

// The values options take, each false on text that is not one; those with
// `why` say what is wrong with it.
//
// A --backdrop value: #rrggbb, or R,G,B in decimal from 0 to 255, or the
// path of a .png file (not read here).
bool ParseBackdrop(const std::string& text, Backdrop* out, std::string* why);

// A simulator value as --set takes it: an optional sign, decimal digits with
// an optional point and fraction, and an optional exponent (12, -0, .5, 5.,
// +1e-3); or nan; or inf with an optional sign. Nothing else: no hexadecimal,
// no "infinity", no spaces. A finite number too large for a double is
// refused, not made infinite.
bool ParseValue(const std::string& text, double* out);

// A whole number up to max, in decimal or hexadecimal with 0x; never octal,
// so 010 is ten.
bool ParseWhole(const std::string& text, uint64_t max, uint64_t* out);
// The same with an optional minus sign, within 32 bits.
bool ParseSigned(const std::string& text, int32_t* out);
// WIDTHxHEIGHT in decimal, each from min to max.
bool ParseSize(const std::string& text, int min, int max, int* width, int* height);
// --set's TOKEN=VALUE: the token a whole number from 1 to 4294967295 or a
// variable's name from the dictionary, the value as ParseValue takes it.
bool ParseSetting(const std::string& text, uint32_t* token, double* value, std::string* why);
// --click's GAUGE@X,Y, the pixels whole numbers.
bool ParseClick(const std::string& text, std::string* gauge, int* x, int* y, std::string* why);

// Reads "probe"/"render" arguments after the subcommand name into the
// script they give (ReadScript: arguments read against the table already).
// Clicks, --remove and --place are checked against the gauges on the panel
// at their point in the script; render's gauge must be on it at the end.
bool ParseScript(const std::vector<std::string>& args, bool want_output, Script* out, std::string* err);
bool ReadScript(const Args& args, bool want_output, Script* out, std::string* err);

// The whole-panel options (layout, source, feed, logs) into what opens a
// panel session, with the checks between them: one source, a mapping only
// with a recording or a feed. False with the line to print, exit status 2.
// panel_commands.cpp.
bool ReadPanelSession(const Args& args, panel::PanelSessionSetup* out, std::string* err);
// Once a panel that no source moves begins to run: a warning that every
// variable stays 0.
void WarnWithoutSource(const Args& args, const panel::PanelSession& session);

// Each returns the process exit code; output goes to stdout, errors to
// stderr as one line. Their arguments are read already, against the table.
int RunList(const Args& args);
int RunProbe(const Args& args);
int RunRender(const Args& args);
// sheet_command.cpp: every gauge of a module at a few readings, in one PNG.
int RunSheet(const Args& args);
int RunVars(const Args& args);  // vars_command.cpp: the variable dictionary
// panel_commands.cpp: whole panels from layout files, driven by a scenario
// or a recorded flight.
int RunPanelRender(const Args& args);
int RunVideo(const Args& args);
int RunRecord(const Args& args);
// live_command.cpp: a layout driven in real time by a simulator's UDP feed.
int RunLive(const Args& args);
// view_command.cpp: a layout in a window, played in real time, clicks going
// to the gauges.
int RunView(const Args& args);
// panelhost serve: the panel over HTTP, clicks on the page to its gauges.
int RunServe(const Args& args);
int RunLint(const Args& args);  // lint_command.cpp

}  // namespace panelhost
