// panelhost lint: the conformance check of built modules, JSON on stdout
// and a short summary on stderr.
#include <cstdio>
#include <cstdlib>

#include "base/output_file.h"
#include "commands.h"
#include "lint/lint.h"

namespace panelhost {

int RunLint(const std::vector<std::string>& all) {
    panel::LintOptions options;
    std::vector<std::string> args;
    for (size_t i = 0; i < all.size(); ++i) {
        const std::string& a = all[i];
        if (a == "--timeout") {
            char* end = nullptr;
            const std::string v = i + 1 < all.size() ? all[++i] : "";
            const long seconds = v.empty() ? 0 : std::strtol(v.c_str(), &end, 10);
            if (v.empty() || *end != 0 || seconds < 1 || seconds > 3600) {
                std::fprintf(stderr, "panelhost: bad argument '--timeout%s%s': needs whole seconds from 1 to 3600\n",
                             v.empty() ? "" : " ", v.c_str());
                return 2;
            }
            options.timeout_seconds = int(seconds);
        } else if (a.empty() || a[0] == '-') {
            std::fprintf(stderr, "panelhost: bad argument '%s': lint takes MODULE files and --timeout SECONDS\n",
                         a.c_str());
            return 2;
        } else {
            args.push_back(a);
        }
    }
    if (args.empty()) {
        std::fprintf(stderr, "panelhost: lint needs at least one MODULE\n");
        return 2;
    }
    panel::Json modules = panel::Json::array();
    bool all_ok = true;
    for (const std::string& path : args) {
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
    std::string err;
    if (!panel::PrintStdout(panel::Json{{"ok", all_ok}, {"modules", modules}}.dump(2) + "\n", &err)) {
        std::fprintf(stderr, "panelhost: %s\n", err.c_str());
        return 1;
    }
    return all_ok ? 0 : 1;
}

}  // namespace panelhost
