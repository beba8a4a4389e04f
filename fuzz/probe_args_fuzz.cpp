// Fuzzes the probe and render argument parser, and with it the option
// table's reading of every kind of value: the input is the argument list,
// arguments separated by NUL bytes; its first byte chooses render (odd) or
// probe (even). Nothing is loaded or run.
#include <cstdlib>
#include <string>
#include <vector>

#include "commands.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    const bool render = data[0] & 1;
    std::vector<std::string> args(1);
    for (size_t i = 1; i < size; ++i) {
        if (data[i] == 0)
            args.emplace_back();
        else
            args.back().push_back(char(data[i]));
    }
    panelhost::Script script;
    std::string err;
    if (!panelhost::ParseScript(args, render, &script, &err)) {
        // Refused with one line.
        if (err.empty() || err.find('\n') != std::string::npos) std::abort();
        return 0;
    }
    // An accepted script names its module and gauges; render has its
    // output and one gauge.
    if (script.module.empty() || script.gauges.empty()) std::abort();
    if (render && (script.output.empty() || script.gauges.size() != 1)) std::abort();
    return 0;
}
