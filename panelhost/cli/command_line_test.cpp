// The command line's table and the parser that reads every subcommand's
// arguments from it, without running anything.
#include "command_line.h"

#include <gtest/gtest.h>

#include <set>
#include <sstream>

#include "commands.h"

namespace panelhost {
namespace {

// Looks the command up the way main does. When none is found, the EXPECT fails and a static
// placeholder row is returned, so a caller can still read its fields; the placeholder's id "none"
// also fails the caller's own comparison.
const Command& Named(const std::string& name, const std::vector<std::string>& args = {}) {
    const Command* c = FindCommand(name, args);
    EXPECT_NE(c, nullptr) << name;
    static const Command none = {"none", "none", "", "", nullptr, nullptr};
    return c ? *c : none;
}

// Parses a command line as main does: the command, then its arguments.
bool Parse(const std::vector<std::string>& line, Args* out, std::string* err) {
    // The line must hold at least the command's name. The rest goes to FindCommand as well as to
    // ParseArgs, because render becomes render-panel only when those arguments give --panel.
    const std::vector<std::string> rest(line.begin() + 1, line.end());
    const Command* c = FindCommand(line[0], rest);
    // The comma expression sets the message and then yields false.
    if (!c) return (*err = "no command " + line[0], false);
    return ParseArgs(*c, rest, out, err);
}

// Splits on whitespace. This serves Option::commands, whose ids stand between spaces, and
// synopses, whose words are then checked one by one.
std::vector<std::string> Words(const std::string& text) {
    std::istringstream in(text);
    std::vector<std::string> out;
    for (std::string w; in >> w;) out.push_back(w);
    return out;
}

// Each id must be unique and each synopsis must begin with its command's name. Every option row
// needs a help line, a value exactly when it is not a flag, known command ids and min below max
// for ranged kinds.
TEST(CommandTable, EveryRowIsWhole) {
    std::set<std::string> ids;
    for (const Command& c : Commands()) {
        // set::insert returns false in .second for an id already seen.
        EXPECT_TRUE(ids.insert(c.id).second) << c.id << " twice";
        // rfind(name, 0) == 0 holds only when the synopsis starts with the name, e.g. "render
        // --panel ..." for render-panel, whose name is "render".
        EXPECT_EQ(std::string(c.synopsis).rfind(c.name, 0), 0u) << c.synopsis;
        EXPECT_NE(c.run, nullptr) << c.id;
    }
    for (const Option& o : Options()) {
        SCOPED_TRACE(o.name);
        EXPECT_EQ(o.name[0], '-');
        EXPECT_NE(std::string(o.help), "");
        EXPECT_EQ((o.value == nullptr), (o.kind == Kind::kFlag));
        // Works only because every id was collected by the loop above before any option is
        // checked.
        for (const std::string& id : Words(o.commands)) EXPECT_TRUE(ids.count(id)) << "unknown command " << id;
        if (o.kind == Kind::kNumber || o.kind == Kind::kWhole || o.kind == Kind::kSize) {
            EXPECT_LT(o.min, o.max);
        }
        // An old spelling stands for an option the same commands take now.
        if (o.now)
            for (const std::string& id : Words(o.commands)) {
                // Matched by id rather than by name, since render and render-panel share the name
                // "render".
                const Command* c = nullptr;
                for (const Command& k : Commands())
                    if (id == k.id) c = &k;
                EXPECT_TRUE(c && Takes(*c, o.now)) << id << " has no " << o.now;
            }
    }
    // One current row for an option in a command: help and the parser
    // would otherwise disagree on what it means there.
    for (const Command& c : Commands()) {
        std::set<std::string> names;
        // OptionsOf gives current names, so an old spelling and its current row count as one name
        // here.
        for (const Option* o : OptionsOf(c)) EXPECT_TRUE(names.insert(o->name).second) << c.id << " " << o->name;
    }
}

TEST(CommandTable, SynopsesNameOnlyTheCommandsOwnOptions) {
    for (const Command& c : Commands()) {
        for (std::string w : Words(c.synopsis)) {
            // Strips the brackets and parentheses that wrap a word, so "[--fps" and "N]" become
            // "--fps" and "N".
            w.erase(0, w.find_first_not_of("[("));
            w.erase(w.find_last_not_of("])") + 1);
            // A lone "-" is skipped. Any other word starting with '-' must be an option the
            // command takes.
            if (w.size() > 1 && w[0] == '-') {
                EXPECT_TRUE(Takes(c, w)) << c.synopsis << ": " << w;
            }
        }
    }
}

TEST(CommandHelp, ListsEveryOptionOfTheCommand) {
    for (const Command& c : Commands()) {
        const std::string help = CommandHelp(c.name);
        SCOPED_TRACE(c.id);
        // For render-panel c.name is "render", so its help must also start "usage: panelhost
        // render".
        EXPECT_EQ(help.rfind(std::string("usage: panelhost ") + c.name, 0), 0u) << help;
        // Each option appears at the start of a line after two spaces, with its value placeholder,
        // e.g. "\n  --fps N".
        for (const Option* o : OptionsOf(c))
            EXPECT_NE(help.find("\n  " + std::string(o->name) + (o->value ? " " + std::string(o->value) : "")),
                      std::string::npos)
                << o->name;
        std::istringstream lines(help);
        // No help line may exceed 80 columns.
        for (std::string line; std::getline(lines, line);) EXPECT_LE(line.size(), 80u) << line;
        EXPECT_NE(GeneralHelp().find(std::string("panelhost ") + c.name), std::string::npos);
    }
}

TEST(ParseArgs, ValuesAfterASpaceOrAnEqualsSign) {
    for (const std::vector<std::string>& line :
         {std::vector<std::string>{"video", "--panel", "p.json", "--fps", "25", "-o", "f.mp4"},
          std::vector<std::string>{"video", "--panel=p.json", "--fps=25", "-o", "f.mp4"}}) {
        Args a;
        std::string err;
        ASSERT_TRUE(Parse(line, &a, &err)) << err;
        EXPECT_STREQ(a.command->id, "video");
        EXPECT_EQ(a.Text("--panel"), "p.json");
        // Number holds the value the parser read, so "25" yields 25 whether it came after a space
        // or after '='.
        EXPECT_EQ(a.Number("--fps", 0), 25);
        EXPECT_EQ(a.Text("-o"), "f.mp4");
        // None of these spellings is an old one, so the parser adds no note.
        EXPECT_TRUE(a.notes.empty());
    }
    // A value holding '=' keeps all after the first.
    Args a;
    std::string err;
    // The value is split at the first '=' only, so "--set=61=3" gives --set the value "61=3".
    ASSERT_TRUE(Parse({"probe", "M.gau", "--gauge", "fuel1", "--set=61=3"}, &a, &err)) << err;
    EXPECT_EQ(a.given.back().value, "61=3");
}

// Each case pairs a command line with the exact one-line error; an empty error means the line is
// accepted. These cases cover several rules. An empty value counts as a missing one. --listen in
// live is an old spelling of --feed, so giving both counts as giving it twice. A wrong command's
// option names the commands that take it. An unknown option is shown escaped, while a gauge name
// is taken as written.
TEST(ParseArgs, BadArgumentsAreNamedInOneLine) {
    const struct {
        std::vector<std::string> line;
        std::string err;
    } cases[] = {
        {{"video", "--panel"}, "bad argument '--panel': needs a layout file"},
        {{"video", "--panel="}, "bad argument '--panel=': needs a layout file"},
        {{"video", "--panel", ""}, "bad argument '--panel': needs a layout file"},
        {{"live", "--help=1"}, "bad argument '--help=1': unknown option (panelhost help live lists live's)"},
        {{"vars", "--json=yes"}, "bad argument '--json=yes': --json takes no value"},
        {{"vars", "--csv"}, "bad argument '--csv': unknown option (panelhost help vars lists vars's)"},
        {{"render", "--panel", "p", "--fps", "3"},
         "bad argument '--fps': not an option of render --panel (video, live and serve take it)"},
        {{"render", "--panel", "p", "--feed", "127.0.0.1:1"},
         "bad argument '--feed': not an option of render --panel (live, view and serve take it)"},
        {{"live", "--scenario", "s.json"},
         "bad argument '--scenario': not an option of live (render --panel, video, record, view and serve take it)"},
        {{"video", "--panel", "a", "--panel", "b"}, "bad argument '--panel b': --panel is given twice (first '--panel a')"},
        {{"live", "--listen", "127.0.0.1:1", "--feed", "127.0.0.1:2"},
         "bad argument '--feed 127.0.0.1:2': --feed is given twice (first '--listen 127.0.0.1:1')"},
        {{"video", "p.json"}, "bad argument 'p.json': not an option; video takes options only"},
        {{"render", "--panel", "p", "x"}, "bad argument 'x': not an option; render --panel takes options only"},
        {{"list"}, "list needs a MODULE"},
        {{"probe", "", "--gauge", "A"}, "bad argument '': empty where a MODULE goes"},
        {{"list", "A.gau", "B.gau"}, "bad argument 'B.gau': a second MODULE; list takes one"},
        {{"lint", "--timeout", "3"}, "lint needs at least one MODULE"},
        {{"probe", "M.gau", "--frames", "-3"}, "bad argument '--frames -3': needs a whole number of frames from 0 to 10000000"},
        {{"probe", "M.gau", "--frames"}, "bad argument '--frames': needs a whole number of frames from 0 to 10000000"},
        {{"probe", "M.gau", "--service", "6x"}, "bad argument '--service 6x': needs a service id from -2147483648 to 2147483647"},
        {{"probe", "M.gau", "--set", "x=1"}, "bad argument '--set x=1': no variable is named \"x\" (panelhost vars lists them)"},
        {{"probe", "M.gau", "--click", "A@1"}, "bad argument '--click A@1': needs GAUGE@X,Y with whole-number pixels"},
        {{"render", "--panel", "p", "--at", "nan"}, "bad argument '--at nan': needs a time in seconds from 0 to 86400"},
        {{"live", "--stale", "0"}, "bad argument '--stale 0': needs seconds above 0, up to 3600"},
        {{"serve", "--seconds", "-1"}, "bad argument '--seconds -1': needs seconds from 0 to 86400 (0: until stopped)"},
        {{"view", "--watchdog", "1e9"}, "bad argument '--watchdog 1e9': needs seconds from 0 to 3600 (0: no limit)"},
        {{"view", "--window", "8x8"}, "bad argument '--window 8x8': needs WIDTHxHEIGHT, each from 16 to 16384"},
        {{"lint", "--timeout", "0", "M.gau"}, "bad argument '--timeout 0': needs whole seconds from 1 to 3600"},
        {{"live", "--feed", "nonsense"}, "bad argument '--feed nonsense': needs ADDR:PORT"},
        {{"live", "--listen", "nonsense"}, "bad argument '--listen nonsense': needs ADDR:PORT"},
        {{"serve", "--http", "nonsense"}, "bad argument '--http nonsense': needs ADDR:PORT"},
        {{"serve", "--http", "127.0.0.1:0e0"}, "bad argument '--http 127.0.0.1:0e0': needs ADDR:PORT with a port from 0 to 65535"},
        {{"view", "--feed", "127.0.0.1"}, "bad argument '--feed 127.0.0.1': needs ADDR:PORT"},
        {{"serve", "--feed", "[::1]:5000"},
         "bad argument '--feed [::1]:5000': needs an IPv4 address or a host name with its port: the live feed has no IPv6"},
        {{"live", "--events-to", "host:99999"}, "bad argument '--events-to host:99999': needs ADDR:PORT with a port from 0 to 65535"},
        {{"probe", "M.gau", "--gauge", "a\x1b[2Jb"}, ""},  // accepted: a gauge's name is the module's business
        {{"probe", "M.gau", "--wobble\x1b[2J"}, "bad argument '--wobble\\x1b[2J': unknown option (panelhost help probe lists probe's)"},
    };
    for (const auto& c : cases) {
        std::string line;
        // Rebuilds the line as text, only for the trace.
        for (const std::string& w : c.line) line += " " + w;
        SCOPED_TRACE(line);
        Args a;
        std::string err;
        // Parse must succeed exactly when no error is expected, and success must also leave err
        // empty.
        EXPECT_EQ(Parse(c.line, &a, &err), c.err.empty());
        EXPECT_EQ(err, c.err);
    }
}

TEST(ParseArgs, HelpStopsTheReading) {
    for (const std::vector<std::string>& line :
         {std::vector<std::string>{"live", "--help"}, {"live", "--panel", "p", "-h", "--bogus"}, {"lint", "--help"}}) {
        Args a;
        std::string err;
        ASSERT_TRUE(Parse(line, &a, &err)) << err;
        EXPECT_TRUE(a.help);
    }
    // As a value it is a value.
    Args a;
    std::string err;
    // --help right after --panel is read as the value of --panel, not as a request for help.
    ASSERT_TRUE(Parse({"video", "--panel", "--help"}, &a, &err)) << err;
    EXPECT_FALSE(a.help);
    EXPECT_EQ(a.Text("--panel"), "--help");
}

TEST(ParseArgs, OperandsAfterTwoDashes) {
    Args a;
    std::string err;
    // After "--" every word is an operand, even "-odd.gau" and "--help".
    ASSERT_TRUE(Parse({"lint", "--timeout", "5", "--", "-odd.gau", "--help"}, &a, &err)) << err;
    EXPECT_EQ(a.operands, (std::vector<std::string>{"-odd.gau", "--help"}));
    EXPECT_FALSE(a.help);
}

TEST(ParseArgs, RenderIsThePanelFormWithPanel) {
    // Only a --panel before "--" selects render-panel; after "--" it would be an operand.
    EXPECT_STREQ(Named("render", {"K.gau", "--gauge", "A", "-o", "a.png"}).id, "render");
    EXPECT_STREQ(Named("render", {"--panel", "p.json", "-o", "a.png"}).id, "render-panel");
    EXPECT_STREQ(Named("render", {"--panel=p.json", "-o", "a.png"}).id, "render-panel");
    EXPECT_STREQ(Named("render", {"--", "--panel"}).id, "render");
}

// The feed's address is --feed and its mapping --mapping in live, view and
// serve; the spellings before that are taken with a note.
TEST(ParseArgs, OldSpellingsAreTakenWithANote) {
    const struct {
        std::vector<std::string> line;
        const char* option;  // what it stands for now
        const char* value;
        const char* note;
    } cases[] = {
        {{"live", "--listen", "127.0.0.1:5000"}, "--feed", "127.0.0.1:5000",
         "'--listen 127.0.0.1:5000' is deprecated: give '--feed 127.0.0.1:5000' (the feed's address is --feed now)"},
        {{"view", "--listen=127.0.0.1:5000"}, "--feed", "127.0.0.1:5000",
         "'--listen=127.0.0.1:5000' is deprecated: give '--feed 127.0.0.1:5000' (the feed's address is --feed now)"},
        {{"view", "--feed", "m.json"}, "--mapping", "m.json",
         "'--feed m.json' is deprecated: give '--mapping m.json' (--feed takes the feed's ADDR:PORT now)"},
        {{"serve", "--listen", "127.0.0.1:0"}, "--http", "127.0.0.1:0",
         "'--listen 127.0.0.1:0' is deprecated: give '--http 127.0.0.1:0' (--listen meant the feed's address in live and "
         "view)"},
        {{"view", "--feed", "127.0.0.1:5000"}, "--feed", "127.0.0.1:5000", nullptr},
        {{"serve", "--feed", "localhost:5000"}, "--feed", "localhost:5000", nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.line[1]);
        Args a;
        std::string err;
        ASSERT_TRUE(Parse(c.line, &a, &err)) << err;
        EXPECT_EQ(a.Text(c.option), c.value);
        EXPECT_EQ(a.Find(c.option)->written, c.line[1].substr(0, c.line[1].find('=')));
        if (c.note) {
            EXPECT_EQ(a.notes, std::vector<std::string>{c.note});
        } else {
            EXPECT_TRUE(a.notes.empty());
        }
    }
}

}  // namespace
}  // namespace panelhost
