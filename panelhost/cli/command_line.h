// panelhost's command line in one table: every subcommand, and every option
// with the kind and range of its value, its help line and the subcommands
// that take it. One parser reads every subcommand's arguments from it, and
// each subcommand's help is printed from it.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace panelhost {

// What an option's value is, and so how it is checked.
enum class Kind {
    kFlag,      // no value
    kText,      // any text but the empty one: a file, a folder, a gauge name
    kJsonFile,  // a file whose name ends in .json
    kNumber,    // a decimal number from min to max (above min when above_min)
    kWhole,     // a whole number from min to max, in decimal or 0x hexadecimal
    kSigned,    // a whole number that fits 32 bits with its sign
    kAddress,   // ADDR:PORT: an IPv4 address, a host name or [an IPv6 address]
    kAddress4,  // ADDR:PORT: an IPv4 address or a host name
    kSize,      // WIDTHxHEIGHT, each from min to max
    kBackdrop,  // #rrggbb, R,G,B or FILE.png
    kSetting,   // TOKEN=VALUE, the token a number or a variable's name
    kClick,     // GAUGE@X,Y
};

struct Option {
    const char* name;   // "--fps", "-o"
    const char* value;  // its value as help shows it ("N", "FILE.png"); null for a flag
    Kind kind;
    // What a value must be, as "needs ..." says it. For numbers the unit
    // ("frames per second"), the range following from min and max.
    const char* needs;
    const char* help;      // one line
    const char* commands;  // the subcommands that take it, each with a space on either side
    double min = 0, max = 0;
    bool above_min = false;       // kNumber: min itself is refused
    const char* zero = nullptr;   // kNumber: what 0 means, when it means something of its own
    bool many = false;            // may be given more than once (the ops of a scripted session)
    // An old spelling, still taken for a while: the option it stands for
    // now, and a note is printed when it is used.
    const char* now = nullptr;
};

class Args;

struct Command {
    const char* name;      // as typed
    const char* id;        // in Option::commands; "render-panel" is render --panel
    const char* synopsis;  // after "panelhost "
    const char* summary;   // one line
    const char* operands;  // "MODULE" (exactly one), "MODULE..." (one or more), or null (none)
    int (*run)(const Args& args);
};

// The tables. Options stand in the order help lists them; a name may stand
// twice, for different commands.
const std::vector<Option>& Options();
const std::vector<Command>& Commands();

// The command of that name; render is render --panel when the arguments
// give --panel. Null when there is none.
const Command* FindCommand(std::string_view name, const std::vector<std::string>& args);

// One option as given.
struct Given {
    const Option* option;  // its row; for an old spelling, the row of what it stands for now
    std::string value;     // empty for a flag
    double number = 0;     // kNumber, kWhole, kSigned: the value read
    std::string written;   // the option's name as written
    std::string shown;     // the argument as written, for messages: "--fps 0", "--fps=0"
};

class Args {
public:
    const Command* command = nullptr;
    std::vector<Given> given;           // in command-line order
    std::vector<std::string> operands;  // in order
    std::vector<std::string> notes;     // one line each: old spellings used
    bool help = false;                  // --help or -h

    // The option given under that name (an option given once), or null.
    const Given* Find(std::string_view name) const;
    bool Has(std::string_view name) const { return Find(name) != nullptr; }
    std::string Text(std::string_view name, const std::string& otherwise = "") const;
    double Number(std::string_view name, double otherwise) const;
};

// Reads a command's arguments: options as --opt VALUE or --opt=VALUE,
// anywhere among the operands. False with one line naming the argument and
// what is wrong with it; --help or -h (where an option may stand, even after
// a mistake) stops the reading, with help set.
bool ParseArgs(const Command& command, const std::vector<std::string>& args, Args* out, std::string* err);

// "needs ..." for an option's value: what a value must be.
std::string Needs(const Option& option);

// Help, from the tables: every command's synopsis; and one command's
// synopsis (both forms of render), summary and options.
std::string GeneralHelp();
std::string CommandHelp(std::string_view name);

// An argument as messages show it: as it is, or escaped when it holds what
// a terminal would not show as itself (it is the user's own, but may come
// from a script's variables).
std::string ShownArg(std::string_view arg);
// "bad argument 'ARG': WHY".
std::string BadArgument(std::string_view arg, const std::string& why);

// The options a command takes, by their current names, in table order.
std::vector<const Option*> OptionsOf(const Command& command);
bool Takes(const Command& command, std::string_view option);

}  // namespace panelhost
