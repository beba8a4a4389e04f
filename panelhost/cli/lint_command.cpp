// panelhost lint: the conformance check of built modules, JSON on stdout
// and a short summary on stderr.
#include <cstdio>
#include <iostream>

#include "commands.h"
#include "lint/lint.h"

namespace panelhost {

int RunLint(const std::vector<std::string>& args) {
    if (args.empty()) {
        std::fprintf(stderr, "panelhost: lint needs at least one MODULE\n");
        return 2;
    }
    for (const std::string& a : args)
        if (a.empty() || a[0] == '-') {
            std::fprintf(stderr, "panelhost: bad argument '%s': lint takes only MODULE files\n", a.c_str());
            return 2;
        }
    panel::Json modules = panel::Json::array();
    bool all_ok = true;
    for (const std::string& path : args) {
        panel::Json report;
        bool failed = false;
        std::string err;
        if (!panel::LintModule(path, panel::LintOptions(), &report, &failed, &err)) {
            std::fprintf(stderr, "panelhost: %s\n", err.c_str());
            modules.push_back({{"module", path}, {"ok", false}, {"error", err}});
            all_ok = false;
            continue;
        }
        std::fputs(panel::LintSummary(report).c_str(), stderr);
        all_ok = all_ok && !failed;
        modules.push_back(std::move(report));
    }
    std::cout << panel::Json{{"ok", all_ok}, {"modules", modules}}.dump(2) << "\n";
    return all_ok ? 0 : 1;
}

}  // namespace panelhost
