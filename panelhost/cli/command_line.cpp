// The table of panelhost's subcommands and options, the parser that reads
// every subcommand's arguments from it, and the help printed from it.
#include "command_line.h"

#include <algorithm>
#include <cmath>
#include <cctype>
#include <cstdio>
#include <sstream>

#include "base/quote.h"
#include "commands.h"
#include "session/address.h"

namespace panelhost {
namespace {

// Each group of commands, as Option::commands spells it.
constexpr const char* kScripted = " probe render ";
// Each group starts and ends with a space, as every commands list in the table does, because
// InList only counts an id with a space on both sides; without them the first and last ids of a
// list could never match.
constexpr const char* kPanels = " render-panel video record live view serve ";
// The commands that replay a scenario or recording after the fact, whose --mapping row speaks of
// the recording's columns alone.
constexpr const char* kReplayed = " render-panel video record ";
// The commands that run against the clock; --stale, --events-to and --seconds belong to these.
constexpr const char* kRealTime = " live view serve ";
// The commands that take --scenario and --recording. live is left out, since a live feed is its
// only source.
constexpr const char* kSourced = " render-panel video record view serve ";
// Every command except vars and lint: the commands that take --watchdog.
constexpr const char* kRunsModules = " list probe render render-panel sheet video record live view serve ";

}  // namespace

const std::vector<Option>& Options() {
    using K = Kind;
    // For view, --feed has a current ADDR:PORT row and an old FILE.json row. RowsFor puts the
    // current row first, so Read tries the address first. It falls back to the old row, and then
    // to --mapping, only when the value ends in .json and fails as an address.
    static const std::vector<Option> table = {
        // A scripted session of one module's gauges; the ops run in the order given.
        {.name = "--gauge", .value = "NAME", .kind = K::kText, .needs = "a gauge name",
         .help = "place this gauge before the ops; gauges run in the order placed", .commands = kScripted, .many = true},
        {.name = "--set", .value = "TOKEN=VALUE", .kind = K::kSetting, .needs = "TOKEN=VALUE",
         .help = "op: set a variable; TOKEN a number or a name from panelhost vars, VALUE decimal, nan, inf or -inf",
         .commands = kScripted, .many = true},
        {.name = "--frames", .value = "N", .kind = K::kWhole, .needs = "a whole number of frames",
         .help = "op: run N frames", .commands = kScripted, .min = 0, .max = 10000000, .many = true},
        {.name = "--settle", .value = nullptr, .kind = K::kFlag, .needs = "",
         .help = "op: run frames until every needle reaches its target", .commands = kScripted, .many = true},
        {.name = "--click", .value = "GAUGE@X,Y", .kind = K::kClick, .needs = "GAUGE@X,Y",
         .help = "op: click at pixel (X, Y) of the gauge", .commands = kScripted, .many = true},
        {.name = "--service", .value = "ID", .kind = K::kSigned, .needs = "a service id",
         .help = "op: one round of gauge callbacks with service id ID", .commands = kScripted, .many = true},
        {.name = "--fail", .value = "KEY", .kind = K::kWhole, .needs = "a failure key",
         .help = "op: switch a simulator failure on", .commands = kScripted, .min = 1, .max = 4294967295.0, .many = true},
        {.name = "--unfail", .value = "KEY", .kind = K::kWhole, .needs = "a failure key",
         .help = "op: switch it off", .commands = kScripted, .min = 1, .max = 4294967295.0, .many = true},
        {.name = "--remove", .value = "GAUGE", .kind = K::kText, .needs = "a gauge name",
         .help = "op: take a gauge off the panel; its module stays loaded", .commands = kScripted, .many = true},
        {.name = "--place", .value = "GAUGE", .kind = K::kText, .needs = "a gauge name",
         .help = "op: put a gauge (back) on the panel, last in frame order", .commands = kScripted, .many = true},
        {.name = "--trace-vars", .value = nullptr, .kind = K::kFlag, .needs = "",
         .help = "list every variable read, in order", .commands = " probe "},
        {.name = "--backdrop", .value = "COLOUR|FILE.png", .kind = K::kBackdrop,
         .needs = "a colour (#rrggbb or R,G,B) or a .png file",
         .help = "drawn under the gauge: #rrggbb, R,G,B, or a picture centred pixel for pixel", .commands = " render "},

        // Whole panels.
        {.name = "--panel", .value = "LAYOUT", .kind = K::kText, .needs = "a layout file",
         .help = "the panel's layout file (JSON)", .commands = kPanels},
        {.name = "--modules", .value = "DIR", .kind = K::kText, .needs = "a folder",
         .help = "where the layout's module files are when not beside it (default: modules beside panelhost's bin)",
         .commands = kPanels},
        {.name = "--scenario", .value = "FILE", .kind = K::kText, .needs = "a scenario file",
         .help = "run the panel by a scenario (JSON)", .commands = kSourced},
        {.name = "--recording", .value = "FILE.csv", .kind = K::kText, .needs = "a recorded flight",
         .help = "run the panel by a recorded flight (CSV)", .commands = kSourced},
        {.name = "--mapping", .value = "FILE", .kind = K::kText, .needs = "a mapping file",
         .help = "how the recording's columns map to variables (JSON); without it they name variables",
         .commands = kReplayed},
        {.name = "--mapping", .value = "FILE", .kind = K::kText, .needs = "a mapping file",
         .help = "how the recording's columns or the feed's fields map to variables (JSON)", .commands = " view serve "},
        {.name = "--mapping", .value = "FILE", .kind = K::kText, .needs = "a mapping file",
         .help = "how the feed's fields map to variables (JSON)", .commands = " live "},
        {.name = "--feed", .value = "ADDR:PORT", .kind = K::kAddress4, .needs = "ADDR:PORT",
         .help = "run the panel by a live feed: the address its UDP datagrams come to (with --mapping)",
         .commands = " view serve "},
        {.name = "--feed", .value = "ADDR:PORT", .kind = K::kAddress4, .needs = "ADDR:PORT",
         .help = "the address the feed's UDP datagrams come to (default 127.0.0.1:49003)", .commands = " live "},
        {.name = "--stale", .value = "SECONDS", .kind = K::kNumber, .needs = "seconds",
         .help = "the feed goes stale, and the panel is held, after this long without a good datagram (default 2)",
         .commands = kRealTime, .min = 0, .max = 3600, .above_min = true},
        {.name = "--events-to", .value = "ADDR:PORT", .kind = K::kAddress4, .needs = "ADDR:PORT",
         .help = "send the gauges' key events back to the simulator as UDP lines time,id,value (with --feed)",
         .commands = kRealTime},
        {.name = "--at", .value = "SECONDS", .kind = K::kNumber, .needs = "a time in seconds",
         .help = "the moment shown (default 0)", .commands = " render-panel ", .min = 0, .max = 86400},
        {.name = "--from", .value = "SECONDS", .kind = K::kNumber, .needs = "a time in seconds",
         .help = "film from this time (default 0)", .commands = " video ", .min = 0, .max = 86400},
        {.name = "--to", .value = "SECONDS", .kind = K::kNumber, .needs = "a time in seconds",
         .help = "film up to this time (default: the source's last data)", .commands = " video ", .min = 0, .max = 86400},
        {.name = "--to", .value = "SECONDS", .kind = K::kNumber, .needs = "a time in seconds",
         .help = "record up to this time (default: the source's last data)", .commands = " record ", .min = 0,
         .max = 86400},
        {.name = "--fps", .value = "N", .kind = K::kNumber, .needs = "frames per second",
         .help = "frames per second of the film", .commands = " video ", .min = 1, .max = 240},
        {.name = "--fps", .value = "N", .kind = K::kNumber, .needs = "frames per second",
         .help = "frames per second drawn (default 30)", .commands = " live ", .min = 1, .max = 240},
        {.name = "--fps", .value = "N", .kind = K::kNumber, .needs = "frames per second",
         .help = "frames per second sent (default: the layout's update rate, at most 60)", .commands = " serve ",
         .min = 1, .max = 240},
        {.name = "-o", .value = "FILE.png", .kind = K::kText, .needs = "an output file", .help = "the picture written",
         .commands = " render render-panel sheet "},
        {.name = "-o", .value = "FILE.mp4", .kind = K::kText, .needs = "an output file",
         .help = "the film, H.264 through ffmpeg", .commands = " video "},
        {.name = "-o", .value = "FILE.csv", .kind = K::kText, .needs = "an output file",
         .help = "the flight as the panel ran it, in the form --recording reads back", .commands = " record "},
        {.name = "-o", .value = "FILE.png", .kind = K::kText, .needs = "an output file",
         .help = "the panel, rewritten each second", .commands = " live "},
        {.name = "--frames-dir", .value = "DIR", .kind = K::kText, .needs = "a folder",
         .help = "every frame as a numbered PNG file in DIR, as well as or instead of -o", .commands = " video live "},
        {.name = "--window", .value = "WxH", .kind = K::kSize, .needs = "WIDTHxHEIGHT",
         .help = "the window's size (default: the panel's); the panel keeps its aspect", .commands = " view ",
         .min = 16, .max = 16384},
        {.name = "--screenshot", .value = "FILE.png", .kind = K::kText, .needs = "an output file",
         .help = "where the S key saves the panel (default panel-screenshot.png)", .commands = " view "},
        {.name = "--fullscreen", .value = nullptr, .kind = K::kFlag, .needs = "",
         .help = "fill the whole display (desktop fullscreen)", .commands = " view "},
        {.name = "--borderless", .value = nullptr, .kind = K::kFlag, .needs = "",
         .help = "a window without title bar or frame", .commands = " view "},
        {.name = "--display", .value = "N", .kind = K::kWhole, .needs = "a display number",
         .help = "the display the window opens on, counted from 0 (default 0)", .commands = " view ", .min = 0,
         .max = 63},
        {.name = "--http", .value = "ADDR:PORT", .kind = K::kAddress, .needs = "ADDR:PORT",
         .help = "where browsers connect (default 127.0.0.1:8080; port 0: any free one); the URL goes to stdout",
         .commands = " serve "},
        {.name = "--seconds", .value = "SECONDS", .kind = K::kNumber, .needs = "seconds",
         .help = "stop after this long (default: run until stopped)", .commands = kRealTime, .min = 0, .max = 86400,
         .zero = "until stopped"},
        {.name = "--key-log", .value = "FILE", .kind = K::kText, .needs = "an output file",
         .help = "the gauges' key events as JSON lines (time, frame, id, value)", .commands = kPanels},
        {.name = "--readings", .value = "FILE.csv", .kind = K::kText, .needs = "an output file",
         .help = "every element's reading at every update, as CSV", .commands = kPanels},
        {.name = "--watchdog", .value = "SECONDS", .kind = K::kNumber, .needs = "seconds",
         .help = "a module routine that runs longer ends panelhost, naming it (default 5)", .commands = kRunsModules,
         .min = 0, .max = 3600, .zero = "no limit"},
        {.name = "--json", .value = nullptr, .kind = K::kFlag, .needs = "", .help = "as JSON", .commands = " vars "},
        {.name = "--timeout", .value = "SECONDS", .kind = K::kWhole, .needs = "whole seconds",
         .help = "how long each gauge may run in its child process (default 120)", .commands = " lint ", .min = 1,
         .max = 3600},

        // Old spellings. --feed stands for the feed's address everywhere now.
        {.name = "--listen", .value = "ADDR:PORT", .kind = K::kAddress4, .needs = "ADDR:PORT",
         .help = "the feed's address is --feed now", .commands = " live view ", .now = "--feed"},
        {.name = "--feed", .value = "FILE.json", .kind = K::kJsonFile, .needs = "a .json mapping file",
         .help = "--feed takes the feed's ADDR:PORT now", .commands = " view ", .now = "--mapping"},
        {.name = "--listen", .value = "ADDR:PORT", .kind = K::kAddress, .needs = "ADDR:PORT",
         .help = "--listen meant the feed's address in live and view", .commands = " serve ", .now = "--http"},
    };
    return table;
}

// Each row holds a command's name, its id, its synopsis, its summary, its operands and its runner.
// Two rows share the name render; FindCommand picks between them by --panel. The rows' order is
// the order help prints them in.
const std::vector<Command>& Commands() {
    static const std::vector<Command> table = {
        {"list", "list", "list MODULE", "A module's records, gauges, elements, mouse areas and resources, as JSON.",
         "MODULE", RunList},
        {"probe", "probe", "probe MODULE --gauge NAME [--gauge NAME ...] [OPS...] [--trace-vars]",
         "A scripted session of a module's gauges, the ops applied in the order given; the panel's state as JSON.",
         "MODULE", RunProbe},
        {"render", "render", "render MODULE --gauge NAME [OPS...] [--backdrop COLOUR|FILE.png] -o FILE.png",
         "One gauge after a scripted session, as a PNG picture.", "MODULE", RunRender},
        {"render", "render-panel",
         "render --panel LAYOUT [--scenario FILE | --recording FILE.csv [--mapping FILE]] [--at SECONDS] -o FILE.png",
         "A whole panel at one moment of a flight, as a PNG picture.", nullptr, RunPanelRender},
        {"sheet", "sheet", "sheet MODULE -o FILE.png",
         "Every gauge of a module at its needles' low, middle and high readings, in one PNG picture.", "MODULE",
         RunSheet},
        {"vars", "vars", "vars [--json]", "The variables panelhost knows by name, their units, and the help texts.",
         nullptr, RunVars},
        {"video", "video",
         "video --panel LAYOUT (--scenario FILE | --recording FILE.csv [--mapping FILE]) --fps N "
         "(-o FILE.mp4 | --frames-dir DIR) [--from SECONDS] [--to SECONDS]",
         "A flight filmed: the panel frame by frame, as an MP4 video or PNG frames.", nullptr, RunVideo},
        {"record", "record",
         "record --panel LAYOUT (--scenario FILE | --recording FILE.csv [--mapping FILE]) [--to SECONDS] -o FILE.csv",
         "The variables a flight gives the panel, update by update, as a recorded flight.", nullptr, RunRecord},
        {"live", "live", "live --panel LAYOUT --mapping FILE [--feed ADDR:PORT] (-o FILE.png | --frames-dir DIR)",
         "The panel run in real time by a simulator's CSV-over-UDP feed, written as PNG.", nullptr, RunLive},
        {"view", "view",
         "view --panel LAYOUT [--scenario FILE | --recording FILE.csv [--mapping FILE] | --feed ADDR:PORT --mapping "
         "FILE] [--fullscreen] [--borderless] [--display N]",
         "The panel in a window, in real time, clicks going to its gauges.", nullptr, RunView},
        {"serve", "serve",
         "serve --panel LAYOUT [--scenario FILE | --recording FILE.csv [--mapping FILE] | --feed ADDR:PORT --mapping "
         "FILE] [--http ADDR:PORT]",
         "The panel in real time over HTTP, to any number of browsers, clicks going to its gauges.", nullptr, RunServe},
        {"lint", "lint", "lint [--timeout SECONDS] MODULE [MODULE ...]",
         "The conformance check of built modules, each gauge run in a child process; JSON on stdout.", "MODULE...",
         RunLint},
    };
    return table;
}

namespace {

// True only when id appears in list as a whole word with a space on each side. For example,
// "render" is found in " list probe render render-panel " but not in " render-panel video record
// ", where its only match is followed by '-'.
bool InList(const char* list, std::string_view id) {
    const std::string_view l(list);
    // After a partial match the search goes on from the next position, so a later whole-word match
    // is still found.
    for (size_t at = l.find(id); at != std::string_view::npos; at = l.find(id, at + 1))
        if (at > 0 && l[at - 1] == ' ' && at + id.size() < l.size() && l[at + id.size()] == ' ') return true;
    return false;
}

// A range's end as the messages show it: whole numbers without a point.
std::string Shown(double v) {
    // 32 bytes is enough here: %.0f only runs below 1e15, so at most 16 digits and a sign, and %g
    // stays short.
    char text[32];
    // Examples: 86400 shows as "86400", and 4294967295.0 as "4294967295" rather than
    // "4.29497e+09". A fraction such as 0.5 goes through %g and shows as "0.5".
    if (v == std::floor(v) && std::fabs(v) < 1e15) std::snprintf(text, sizeof text, "%.0f", v);
    else std::snprintf(text, sizeof text, "%g", v);
    return text;
}

// Checks one value against its option; the number read goes to *number.
bool Check(const Option& o, const std::string& v, double* number, std::string* why) {
    *why = Needs(o);
    // *why starts as the option's Needs text. Kinds whose parser has a more exact reason overwrite
    // it, and so do the IPv6 case of kAddress4 and kAddress's own parse failures.
    switch (o.kind) {
        // A flag has no value to check; Read never gives one a value.
        case Kind::kFlag: return true;
        // Any text but the empty string; whether the file exists is not checked here.
        case Kind::kText: return !v.empty();
        // The old --feed FILE.json row uses this kind. It needs at least one character before the
        // extension, so ".json" alone fails, as do mixed cases such as ".Json".
        case Kind::kJsonFile:
            return v.size() > 5 && (v.compare(v.size() - 5, 5, ".json") == 0 || v.compare(v.size() - 5, 5, ".JSON") == 0);
        // A decimal inside [min, max], or inside (min, max] when above_min is set. So --stale 0 is
        // refused while 0.1 is taken, and nan or inf are refused even though ParseValue may read
        // them.
        case Kind::kNumber: {
            double x = 0;
            if (!ParseValue(v, &x) || !std::isfinite(x) || x > o.max || x < o.min || (o.above_min && x == o.min))
                return false;
            *number = x;
            return true;
        }
        // ParseWhole is given the upper bound; the lower bound is checked here. --fail 0 therefore
        // fails against min 1. A max of 4294967295.0 converts exactly to uint64_t.
        case Kind::kWhole: {
            uint64_t x = 0;
            if (!ParseWhole(v, uint64_t(o.max), &x) || double(x) < o.min) return false;
            *number = double(x);
            return true;
        }
        // The table gives kSigned no range; Needs quotes the whole int32_t range for it.
        case Kind::kSigned: {
            int32_t x = 0;
            if (!ParseSigned(v, &x)) return false;
            *number = x;
            return true;
        }
        // The parsed address is dropped; only whether it parses matters to Check. kAddress4 rows
        // are the feed and events addresses, which refuse IPv6.
        case Kind::kAddress:
        case Kind::kAddress4: {
            panel::Address a;
            std::string reason;
            // A comma expression: it sets *why to the parser's reason, then returns false.
            if (!ParseAddress(v, &a, &reason)) return (*why = reason, false);
            if (o.kind == Kind::kAddress4 && a.ipv6)
                return (*why = "needs an IPv4 address or a host name with its port: the live feed has no IPv6", false);
            return true;
        }
        // Both sides are held to the option's min and max, for example 16 to 16384 for --window.
        // The parsed width and height are dropped here.
        case Kind::kSize: {
            int w = 0, h = 0;
            return ParseSize(v, int(o.min), int(o.max), &w, &h);
        }
        // An empty value fails before ParseBackdrop runs and keeps the Needs text as the reason.
        // Any other failure lets the parser set *why.
        case Kind::kBackdrop: {
            Backdrop b;
            return v.empty() ? false : ParseBackdrop(v, &b, why);
        }
        // The token and value read here are dropped; only whether the setting parses matters.
        case Kind::kSetting: {
            uint32_t token = 0;
            double value = 0;
            return ParseSetting(v, &token, &value, why);
        }
        // As for kBackdrop, an empty value keeps the Needs text, and any other failure takes
        // ParseClick's reason.
        case Kind::kClick: {
            std::string gauge;
            int x = 0, y = 0;
            if (v.empty()) return false;
            return ParseClick(v, &gauge, &x, &y, why);
        }
    }
    // Reached only by a kind the switch does not list; such a value never passes.
    return false;
}

// The rows for an option's name and a command, the current spelling first.
std::vector<const Option*> RowsFor(std::string_view name, const Command& c) {
    // Rows for this name are gathered in table order, and only those whose commands list holds the
    // command's id.
    std::vector<const Option*> rows;
    for (const Option& o : Options())
        if (name == o.name && InList(o.commands, c.id)) rows.push_back(&o);
    // stable_partition keeps table order within each part: current rows first, then old spellings.
    // Read tries them in this order, and takes the first failure's reason from the current row.
    std::stable_partition(rows.begin(), rows.end(), [](const Option* o) { return o->now == nullptr; });
    return rows;
}

// The first current row, or nullptr when the command knows the name only as an old spelling or not
// at all.
const Option* CurrentRow(std::string_view name, const Command& c) {
    for (const Option* o : RowsFor(name, c))
        if (!o->now) return o;
    return nullptr;
}

// "render --panel" for the panel form; the command's name for the others.
std::string Called(const Command& c) { return std::string(c.id) == "render-panel" ? "render --panel" : c.name; }

// The commands that take an option (under its current name), for a message.
std::string TakenBy(std::string_view name) {
    // The outer loop runs over Commands, so names come out in command-table order. Called keeps
    // render-panel apart from render as "render --panel", and the find check drops repeats.
    std::vector<std::string> names;
    for (const Command& c : Commands())
        for (const Option& o : Options())
            if (name == o.name && !o.now && InList(o.commands, c.id) &&
                std::find(names.begin(), names.end(), Called(c)) == names.end())
                names.push_back(Called(c));
    // Joined as in prose: one name alone, two joined by " and ", and three as "video, live and
    // serve", which is what --fps gives.
    std::string out;
    for (size_t i = 0; i < names.size(); ++i)
        out += (i == 0 ? "" : i + 1 == names.size() ? " and " : ", ") + names[i];
    return out;
}

}  // namespace

// Examples from the table: --stale gives "needs seconds above 0, up to 3600". --watchdog gives
// "needs seconds from 0 to 3600 (0: no limit)".
std::string Needs(const Option& o) {
    std::string n = "needs " + std::string(o.needs);
    switch (o.kind) {
        case Kind::kNumber:
            n += o.above_min ? " above " + Shown(o.min) + ", up to " + Shown(o.max)
                             : " from " + Shown(o.min) + " to " + Shown(o.max);
            if (o.zero) n += " (0: " + std::string(o.zero) + ")";
            return n;
        // --display, for example, gives "needs a display number from 0 to 63".
        case Kind::kWhole: return n + " from " + Shown(o.min) + " to " + Shown(o.max);
        case Kind::kSigned: return n + " from -2147483648 to 2147483647";
        case Kind::kSize: return n + ", each from " + Shown(o.min) + " to " + Shown(o.max);
        case Kind::kClick: return n + " with whole-number pixels";
        default: return n;
    }
}

// An argument that ShowsAsIs accepts within kLong comes back unchanged. Otherwise the first and
// last characters of panel::Quote's result are stripped, because every caller puts the text
// between its own single quotes.
std::string ShownArg(std::string_view arg) {
    constexpr size_t kLong = 4096;
    if (panel::ShowsAsIs(arg, kLong)) return std::string(arg);
    const std::string quoted = panel::Quote(arg, kLong);
    return quoted.substr(1, quoted.size() - 2);
}

// Every parse error takes this form: "bad argument 'X': why".
std::string BadArgument(std::string_view arg, const std::string& why) {
    return "bad argument '" + ShownArg(arg) + "': " + why;
}

// The first given with this name. Given::option is always a current row, so an argument written
// under an old spelling is found under its current name.
const Given* Args::Find(std::string_view name) const {
    for (const Given& g : given)
        if (name == g.option->name) return &g;
    return nullptr;
}

// The value as written, or otherwise when the option was not given.
std::string Args::Text(std::string_view name, const std::string& otherwise) const {
    const Given* g = Find(name);
    return g ? g->value : otherwise;
}

// The number that Check read, or otherwise when the option was not given.
double Args::Number(std::string_view name, double otherwise) const {
    const Given* g = Find(name);
    return g ? g->number : otherwise;
}

// Arguments after "--" are operands, so a "--panel" among them does not count.
const Command* FindCommand(std::string_view name, const std::vector<std::string>& args) {
    bool panel = false;
    for (const std::string& a : args) {
        if (a == "--") break;
        // Both "--panel LAYOUT" and "--panel=LAYOUT" select the panel form.
        panel = panel || a == "--panel" || a.rfind("--panel=", 0) == 0;
    }
    for (const Command& c : Commands())
        if (name == c.name && (name != "render" || panel == (std::string(c.id) == "render-panel"))) return &c;
    return nullptr;
}

// Only a current spelling counts; a command that knows a name only as an old spelling does not
// take it.
bool Takes(const Command& c, std::string_view option) { return CurrentRow(option, c) != nullptr; }

// Current rows in table order, which is also the order CommandHelp lists them in.
std::vector<const Option*> OptionsOf(const Command& c) {
    std::vector<const Option*> out;
    for (const Option& o : Options())
        if (!o.now && InList(o.commands, c.id)) out.push_back(&o);
    return out;
}

namespace {

// The index lives in *at, shared with ParseArgs. After a failed return it points at the argument
// that failed, or at the value just taken for it, and ParseArgs goes on scanning for --help from
// the next one.
bool Read(const Command& c, const std::vector<std::string>& args, Args* out, size_t* at, std::string* err) {
    out->command = &c;
    bool options_end = false;
    // i is a reference to *at, so every step, including the ++i that takes an option's value, is
    // seen by the caller.
    for (size_t& i = *at; i < args.size(); ++i) {
        const std::string& a = args[i];
        // An operand is anything after "--", an empty string, a lone "-", or any word that does
        // not start with '-'.
        if (options_end || a.empty() || a[0] != '-' || a == "-") {
            // Commands whose operands are null (render --panel, vars, video and the others) take
            // options only.
            if (!c.operands) return (*err = BadArgument(a, "not an option; " + Called(c) + " takes options only"), false);
            if (a.empty()) return (*err = BadArgument(a, "empty where a MODULE goes"), false);
            // "MODULE" means exactly one operand; "MODULE..." (lint) means one or more.
            const bool one = std::string(c.operands) == "MODULE";
            if (one && !out->operands.empty())
                return (*err = BadArgument(a, "a second MODULE; " + Called(c) + " takes one"), false);
            out->operands.push_back(a);
            continue;
        }
        // Everything after "--" is an operand, even when it starts with '-'.
        if (a == "--") {
            options_end = true;
            continue;
        }
        // Help ends the reading at once. The arguments after it go unchecked, and so does the
        // missing-MODULE check at the end.
        if (a == "--help" || a == "-h") {
            out->help = true;
            return true;
        }
        // --opt=VALUE for long options.
        const size_t eq = a.rfind("--", 0) == 0 ? a.find('=') : std::string::npos;
        // For "--fps=30" the name is "--fps" and the value "30". A short option has no = form:
        // "-o=x.png" is looked up whole and is unknown.
        const std::string name = a.substr(0, eq);
        // An empty rows means the option is unknown to this command, under any spelling.
        const std::vector<const Option*> rows = RowsFor(name, c);
        // When another command takes the name, the message says which. For example, --trace-vars
        // given to render reads "not an option of render (only probe takes it)".
        if (rows.empty()) {
            const std::string others = TakenBy(name);
            if (others.empty())
                return (*err = BadArgument(a, "unknown option (panelhost help " + std::string(c.name) + " lists " +
                                                  c.name + "'s)"),
                        false);
            // A list with no space in it is read as a single command, which gets the word "only".
            const bool one = others.find(' ') == std::string::npos;
            return (*err = BadArgument(name, "not an option of " + Called(c) + " (" + (one ? "only " : "") + others +
                                                 (one ? " takes it)" : " take it)")),
                    false);
        }
        Given g;
        // written keeps the spelling typed. option is set to the current row below, so old
        // spellings can still be told apart by their text.
        g.written = name;
        // The first row decides whether a value follows; it is the current row whenever the
        // command has one.
        const bool flag = rows.front()->kind == Kind::kFlag;
        if (flag) {
            // "--settle=1" is refused rather than ignored.
            if (eq != std::string::npos) return (*err = BadArgument(a, name + " takes no value"), false);
            g.shown = a;
        } else if (eq != std::string::npos) {
            // "--fps=" gives an empty value, which then goes through Check like any other value.
            g.value = a.substr(eq + 1);
            g.shown = a;
        } else {
            // An option last on the line with no value gets its first row's Needs text, for
            // example "needs frames per second from 1 to 240".
            if (i + 1 >= args.size()) return (*err = BadArgument(a, Needs(*rows.front())), false);
            // The next argument is taken as the value even when it starts with '-', so "--service
            // -5" reads -5.
            g.value = args[++i];
            g.shown = a + " " + g.value;
        }
        // The current spelling first; an old one when the value is of its kind.
        std::string why, first_why;
        // Rows are tried current first. An old spelling is used only when the value suits its kind
        // and fails the current one.
        const Option* row = nullptr;
        for (const Option* r : rows) {
            if (Check(*r, g.value, &g.number, &why)) {
                row = r;
                break;
            }
            // Only the first failure's reason is kept, so an error describes the current spelling,
            // not an old one.
            if (first_why.empty()) first_why = why;
        }
        // When an empty value was given as its own argument, the message shows the bare option
        // rather than the option with a trailing space.
        if (!row) return (*err = BadArgument(g.value.empty() && eq == std::string::npos ? a : g.shown, first_why), false);
        // Each old row in the table names a replacement taken by all the old row's commands, so
        // CurrentRow finds it. The value was checked only against the old row's kind.
        if (row->now) {
            const Option* now = CurrentRow(row->now, c);
            out->notes.push_back("'" + ShownArg(g.shown) + "' is deprecated: give '" + now->name + " " + ShownArg(g.value) +
                                 "' (" + row->help + ")");
            // From here on the argument counts as its current spelling, both for the duplicate
            // check and for Args::Find.
            row = now;
        }
        g.option = row;
        // Because old spellings are mapped first, view with "--feed a.json --mapping b.json" fails
        // here as --mapping given twice.
        if (!row->many && out->Has(row->name)) {
            const Given* before = out->Find(row->name);
            return (*err = BadArgument(g.shown, std::string(row->name) + " is given twice (first '" + ShownArg(before->shown) + "')"),
                    false);
        }
        // given keeps the command-line order, which is what lets ops such as --set and --frames
        // run in the order written.
        out->given.push_back(std::move(g));
    }
    // Reached only when no --help was seen: a command with operands needs at least one.
    if (c.operands && out->operands.empty())
        return (*err = Called(c) + " needs " + (std::string(c.operands) == "MODULE" ? "a MODULE" : "at least one MODULE"),
                false);
    return true;
}

}  // namespace

bool ParseArgs(const Command& c, const std::vector<std::string>& args, Args* out, std::string* err) {
    // at starts at the first argument; Read leaves it on the argument where reading stopped.
    size_t at = 0;
    // Help asked for after a mistake still wins. For example, "probe --bogus --help" fails at
    // --bogus, this scan then finds --help, and the call returns true. *err keeps its message, and
    // out keeps whatever was read before the failure.
    if (Read(c, args, out, &at, err)) return true;
    // Help asked for after a mistake is still help.
    for (size_t i = at + 1; i < args.size() && args[i] != "--"; ++i)
        if (args[i] == "--help" || args[i] == "-h") return (out->help = true);
    // Reached only when Read failed and no --help followed before a "--".
    return false;
}

namespace {

// Lines of help wrapped at this width, continuation lines indented.
constexpr size_t kWidth = 80;

// A synopsis's words, except that an option stays with its value and a
// bracketed group stays whole when it fits a line: a synopsis breaks
// between its options, not inside one.
std::vector<std::string> Units(const std::string& text, size_t room) {
    // A unit is either a single word, an option and its value, or a whole bracketed group.
    std::vector<std::string> units;
    std::string unit;
    // The bracket nesting depth; spaces inside a group do not split it.
    int depth = 0;
    // Runs one step past the end, with an imagined space, so that the last unit is pushed too.
    for (size_t i = 0; i <= text.size(); ++i) {
        const char c = i < text.size() ? text[i] : ' ';
        // True when the unit so far is a single option word and an uppercase word follows. So "-o
        // FILE.png" and "--gauge NAME" stay together, while "--json]" does not.
        const bool value_follows = unit.size() > 1 && unit[0] == '-' && unit.find(' ') == std::string::npos &&
                                   i + 1 < text.size() && std::isupper(static_cast<unsigned char>(text[i + 1]));
        // Units split only at top-level spaces that do not separate an option from its value.
        if (c == ' ' && depth == 0 && !value_follows) {
            if (!unit.empty()) units.push_back(unit);
            unit.clear();
            continue;
        }
        // Each opening bracket adds one to the depth and each closing one takes one away.
        depth += (c == '[' || c == '(') - (c == ']' || c == ')');
        unit += c;
    }
    std::vector<std::string> out;
    for (const std::string& u : units) {
        // A unit wider than the room left after the indent is broken into its words. An example is
        // a bracketed group over 63 characters in a usage line, which would not fit a line as one
        // piece.
        if (u.size() <= room || u.find(' ') == std::string::npos) {
            out.push_back(u);
            continue;
        }
        std::istringstream words(u);
        for (std::string w; words >> w;) out.push_back(w);
    }
    return out;
}

// Text wrapped at kWidth, continuation lines indented; a synopsis by its
// units, other text by its words.
std::string Wrap(const std::string& text, size_t indent, size_t column, bool synopsis = false) {
    // column is where the text starts on its first line, after whatever prefix the caller has
    // already written.
    std::vector<std::string> units;
    if (synopsis) {
        units = Units(text, kWidth - indent);
    } else {
        std::istringstream words(text);
        for (std::string w; words >> w;) units.push_back(w);
    }
    std::string out;
    for (const std::string& unit : units) {
        // The first unit goes in without a space and is never moved down a line. A unit longer
        // than a line stays whole, even past kWidth.
        if (!out.empty()) {
            // Moves the unit down when, with its leading space, it would pass column 80; the next
            // line starts at the indent.
            if (column + 1 + unit.size() > kWidth) {
                out += "\n" + std::string(indent, ' ');
                column = indent;
            } else {
                out += ' ';
                ++column;
            }
        }
        out += unit;
        column += unit.size();
    }
    return out;
}

}  // namespace

// Lists every command's synopsis, then the general notes on option syntax and exit status.
std::string GeneralHelp() {
    std::string out = "usage: panelhost COMMAND [ARGUMENTS]\n\ncommands:\n";
    // "  panelhost " is 12 characters, so text starts at column 12. Continuation lines are
    // indented 14, two more, to set them off under the command.
    for (const Command& c : Commands()) out += "  panelhost " + Wrap(c.synopsis, 14, 12, true) + "\n";
    out += "\n" +
           Wrap("panelhost help COMMAND, or panelhost COMMAND --help, tells what a command does and lists its "
                "options. An option takes its value as --option VALUE or --option=VALUE.",
                0, 0) +
           "\n" +
           Wrap("Exit status: 0 done; 1 something given could not be used (a module, a file, an address); 2 a bad "
                "argument.",
                0, 0) +
           "\n";
    return out;
}

// Every row with this name is printed, so "help render" shows both the render and render --panel
// forms, separated by a blank line.
std::string CommandHelp(std::string_view name) {
    std::string out;
    for (const Command& c : Commands()) {
        if (name != c.name) continue;
        // "usage: panelhost " is 17 characters, so continuation lines line up under the synopsis's
        // first word.
        out += std::string(out.empty() ? "" : "\n") + "usage: panelhost " + Wrap(c.synopsis, 17, 17, true) + "\n\n";
        out += Wrap(c.summary, 0, 0) + "\n";
        const std::vector<const Option*> options = OptionsOf(c);
        // A command with no options, such as list, gets only its usage and summary.
        if (options.empty()) continue;
        out += "\noptions:\n";
        for (const Option* o : options) {
            // The option's name and value placeholder, such as "  --frames-dir DIR".
            std::string left = "  " + std::string(o->name) + (o->value ? " " + std::string(o->value) : "");
            constexpr size_t kColumn = 26;
            // Help text starts at column 26. A left part too long to leave two spaces before it,
            // such as "  --backdrop COLOUR|FILE.png" at 28 characters, puts the help on the next
            // line. "  --gauge NAME" is padded out to 26 instead.
            if (left.size() + 2 > kColumn) left += "\n" + std::string(kColumn, ' ');
            else left += std::string(kColumn - left.size(), ' ');
            // The help wraps with continuation lines indented to column 26, under the first line's
            // text.
            out += left + Wrap(o->help, kColumn, kColumn) + "\n";
        }
    }
    return out;
}

}  // namespace panelhost
