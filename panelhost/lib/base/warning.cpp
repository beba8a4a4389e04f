// Warnings: stderr by default, or whoever asked for them.
#include "base/warning.h"

#include <cstdio>

namespace panel {
namespace {

WarningSink sink_ = nullptr;
void* sink_data_ = nullptr;

}  // namespace

void SetWarningSink(WarningSink sink, void* data) {
    sink_ = sink;
    sink_data_ = data;
}

void Warn(const std::string& line) {
    if (sink_) return sink_(sink_data_, line);
    std::fprintf(stderr, "panelhost: warning: %s\n", line.c_str());
}

}  // namespace panel
