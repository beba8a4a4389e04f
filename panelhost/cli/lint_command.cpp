// panelhost lint: the conformance check of built modules, JSON on stdout
// and a short summary on stderr.
#include <cstdio>

#include "base/output_file.h"
#include "commands.h"
#include "lint/lint.h"
#include "report/report.h"

namespace panelhost {

int RunLint(const Args& args) {
    panel::LintOptions options;
    options.timeout_seconds = int(args.Number("--timeout", options.timeout_seconds));
    panel::Json modules = panel::Json::array();
    bool all_ok = true;
    for (const std::string& path : args.operands) {
        panel::Json report;
        bool failed = false;
        std::string err;
        if (!panel::LintModule(path, options, &report, &failed, &err)) {
            std::fprintf(stderr, "panelhost: %s\n", err.c_str());
            modules.push_back({{"module", path}, {"ok", false}, {"error", err}});
            all_ok = false;
            continue;
        }
        std::fputs(panel::LintSummary(report).c_str(), stderr);
        all_ok = all_ok && !failed;
        modules.push_back(std::move(report));
    }
    // Through the report writer, as list's: a module path need not be UTF-8.
    std::string err;
    if (!panel::PrintStdout(panel::ReportText(panel::Json{{"ok", all_ok}, {"modules", modules}}) + "\n", &err)) {
        std::fprintf(stderr, "panelhost: %s\n", err.c_str());
        return 1;
    }
    return all_ok ? 0 : 1;
}

}  // namespace panelhost
