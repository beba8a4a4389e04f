// The conformance check of a module as built, for gauge authors: each gauge
// is run in a child process through the variable values, callback rounds
// and clicks that trip up routines, and what its module code did wrong is
// reported: crashes, key events with a value, heap allocation, readings
// that are not finite or lie beyond the calibration table, and the time
// each routine takes.
#pragma once

#include <string>

#include "report/report.h"

namespace panel {

struct LintOptions {
    int updates_per_step = 2;  // updates run after each change
    int timeout_seconds = 120;  // per child; a routine that never returns is reported
    int max_crashes = 16;     // per gauge: further cases are not tried
};

// The values each token the gauge reads is set to, in turn.
const std::vector<double>& LintValues();

// Lints every gauge of the module at path. Returns false only when the
// module cannot be loaded (err says why); *failed is set when a gauge
// crashed, allocated from module code, sent a key event with a value other
// than 0, or was refused by the host.
bool LintModule(const std::string& path, const LintOptions& options, Json* report, bool* failed, std::string* err);

// The short human summary of one module's report, a line per gauge.
std::string LintSummary(const Json& report);

}  // namespace panel
