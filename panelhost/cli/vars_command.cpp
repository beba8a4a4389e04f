// panelhost vars: the variable dictionary, as a table or as JSON.
#include <cstdio>
#include <iostream>

#include <nlohmann/json.hpp>

#include "commands.h"
#include "source/dictionary.h"

namespace panelhost {

int RunVars(const std::vector<std::string>& args) {
    const bool json = args.size() == 1 && args[0] == "--json";
    if (!args.empty() && !json) {
        std::fprintf(stderr, "panelhost: bad argument '%s': vars takes only --json\n", args[0].c_str());
        return 2;
    }
    const panel::Dictionary& d = panel::Dictionary::Builtin();
    if (json) {
        nlohmann::json out = {{"variables", nlohmann::json::array()}, {"help", nlohmann::json::object()}};
        for (const auto& v : d.entries()) {
            nlohmann::json units = nlohmann::json::object();
            for (const auto& u : v.units) {
                units[u.name] = {{"scale", u.scale}, {"offset", u.offset}};
                if (u.by_density) units[u.name]["by_density"] = true;
            }
            out["variables"].push_back(
                {{"token", v.token}, {"name", v.name}, {"meaning", v.meaning}, {"raw", v.raw}, {"units", units}});
            if (v.has_default) out["variables"].back()["default"] = v.default_value;
        }
        out["fuel_density"] = d.fuel_density();
        for (const auto& [id, text] : d.help()) out["help"][std::to_string(id)] = text;
        std::cout << out.dump(2) << "\n";
        return 0;
    }
    std::printf("%-6s %-26s %s\n", "token", "name", "units (raw = value x scale + offset)");
    for (const auto& v : d.entries()) {
        std::string units;
        for (const auto& u : v.units) units += (units.empty() ? "" : ", ") + u.name;
        std::printf("%-6u %-26s %s\n", v.token, v.name.c_str(), units.empty() ? "raw only" : units.c_str());
        std::printf("       %s\n", v.meaning.c_str());
        std::printf("       raw: %s\n", v.raw.c_str());
        if (v.has_default) std::printf("       default %.17g: held when nothing feeds it\n", v.default_value);
    }
    std::printf("\nfuel given in pounds: %g lb per US gallon unless a mapping gives its \"density\"\n", d.fuel_density());
    std::printf("\nhelp id  text\n");
    for (const auto& [id, text] : d.help()) std::printf("%-8u %s\n", id, text.c_str());
    return 0;
}

}  // namespace panelhost
