// Warnings about input that is used all the same (a byte-order mark
// skipped, a key given twice): one line each, on stderr unless the program
// or a test collects them.
#pragma once

#include <string>

namespace panel {

using WarningSink = void (*)(void* data, const std::string& line);

// Where warnings go from now on; null: stderr, as "panelhost: warning: LINE".
void SetWarningSink(WarningSink sink, void* data);
void Warn(const std::string& line);

}  // namespace panel
