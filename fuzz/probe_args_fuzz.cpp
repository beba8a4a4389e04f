// Fuzzes the probe and render argument parser: the input is the argument
// list, arguments separated by NUL bytes; its first byte chooses render
// (odd) or probe (even). Nothing is loaded or run.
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
    panelhost::Session session;
    std::string err;
    if (!panelhost::ParseSession(args, render, &session, &err)) {
        if (err.empty()) std::abort();
        return 0;
    }
    // An accepted session names its module and gauges; render has its
    // output and one gauge.
    if (session.module.empty() || session.gauges.empty()) std::abort();
    if (render && (session.output.empty() || session.gauges.size() != 1)) std::abort();
    return 0;
}
