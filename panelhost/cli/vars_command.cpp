// panelhost vars: the variable dictionary, as a table or as JSON.
#include <cstdio>

#include "base/output_file.h"
#include "commands.h"
#include "report/report.h"
#include "source/dictionary.h"

namespace panelhost {

// Prints the built-in dictionary to stdout, as JSON with --json or else as a fixed-width table.
// Returns 0, or 1 with the error on stderr when stdout cannot be written.
int RunVars(const Args& args) {
    const bool json = args.Has("--json");
    const panel::Dictionary& d = panel::Dictionary::Builtin();
    std::string text;
    if (json) {
        // help starts as an empty object, so the key is there even when the dictionary has no help
        // entries.
        panel::Json out = {{"variables", panel::Json::array()}, {"help", panel::Json::object()}};
        for (const auto& v : d.entries()) {
            panel::Json units = panel::Json::object();
            for (const auto& u : v.units) {
                units[u.name] = {{"scale", u.scale}, {"offset", u.offset}};
                // by_density is added only when true, so other units lack the key instead of
                // carrying false.
                if (u.by_density) units[u.name]["by_density"] = true;
            }
            out["variables"].push_back(
                {{"token", v.token}, {"name", v.name}, {"meaning", v.meaning}, {"raw", v.raw}, {"units", units}});
            // back() is the entry just pushed, so default is attached only to this variable, and
            // only when it has one.
            if (v.has_default) out["variables"].back()["default"] = v.default_value;
        }
        out["fuel_density"] = d.fuel_density();
        // JSON object keys are strings, so the numeric help ids become text keys.
        for (const auto& [id, help] : d.help()) out["help"][std::to_string(id)] = help;
        text = panel::ReportText(out) + "\n";
    } else {
        char line[512];
        std::snprintf(line, sizeof line, "%-6s %-26s %s\n", "token", "name", "units (raw = value x scale + offset)");
        text += line;
        for (const auto& v : d.entries()) {
            std::string units;
            for (const auto& u : v.units) units += (units.empty() ? "" : ", ") + u.name;
            // snprintf cuts this part at 511 characters. Meaning, raw and help are appended as
            // std::string and have no such limit.
            std::snprintf(line, sizeof line, "%-6u %-26s ", v.token, v.name.c_str());
            text += line + (units.empty() ? std::string("raw only") : units) + "\n";
            text += "       " + v.meaning + "\n";
            text += "       raw: " + v.raw + "\n";
            if (v.has_default) {
                // %.17g gives enough digits to read back the exact double.
                std::snprintf(line, sizeof line, "       default %.17g: held when nothing feeds it\n", v.default_value);
                text += line;
            }
        }
        std::snprintf(line, sizeof line, "\nfuel given in pounds: %g lb per US gallon unless a mapping gives its \"density\"\n",
                      d.fuel_density());
        text += line;
        text += "\nhelp id  text\n";
        for (const auto& [id, help] : d.help()) {
            std::snprintf(line, sizeof line, "%-8u ", id);
            text += line + help + "\n";
        }
    }
    std::string err;
    // PrintStdout flushes stdio first, then writes all of the text with write(), retrying on
    // EINTR.
    if (!panel::PrintStdout(text, &err)) {
        std::fprintf(stderr, "panelhost: %s\n", err.c_str());
        return 1;
    }
    return 0;
}

}  // namespace panelhost
