// panelhost: loads gauge modules, drives their gauges from simulator
// variables, and lists, probes or renders them.
#include <cstdio>
#include <exception>
#include <string>
#include <vector>

#if defined(_WIN32)
#include <fcntl.h>
#include <io.h>
#endif

#include "base/output_file.h"
#include "commands.h"
#include "call/crash_report.h"

namespace {

void Usage(FILE* to) {
    std::fprintf(to, "usage: panelhost COMMAND ...\n\ncommands:\n");
    for (const auto& c : panelhost::Commands()) std::fprintf(to, "  panelhost %s\n", c.usage);
    std::fprintf(to,
                 "\nOPS, applied in order:\n"
                 "  --set TOKEN=VALUE   set a simulator variable (VALUE: decimal, nan, inf, -inf)\n"
                 "  --frames N          run N frames\n"
                 "  --settle            run frames until every needle reaches its target\n"
                 "  --click GAUGE@X,Y   click at gauge pixel (X, Y)\n"
                 "  --service ID        one round of gauge callbacks with service id ID\n"
                 "  --fail KEY          switch a simulator failure on\n"
                 "  --unfail KEY        switch it off\n"
                 "  --remove GAUGE      take a gauge off the panel; its module stays loaded\n"
                 "  --place GAUGE       put a gauge (back) on the panel, last in frame order\n"
                 "\nprobe also takes --trace-vars: list every variable read, in order\n"
                 "render also takes --backdrop #rrggbb, R,G,B or FILE.png: drawn under the gauge,\n"
                 "  a picture centred pixel for pixel\n"
                 "\nWhole panels (render --panel, video, record):\n"
                 "  SOURCE              --scenario FILE.json, or --recording FILE.csv [--mapping FILE.json]\n"
                 "  --modules DIR       where module files named in the layout are (default build/modules)\n"
                 "  --key-log FILE      key events as JSON lines (time, frame, id, value)\n"
                 "  --readings FILE     every element's reading at every update, as CSV\n"
                 "  --frames-dir DIR    video: PNG frames as well as, or instead of, -o FILE.mp4\n"
                 "\nprobe, render and the panel commands also take --watchdog SECONDS: a module routine\n"
                 "  that runs longer ends panelhost, naming it (default 5; 0: no limit)\n"
                 "TOKEN may be a variable's name from panelhost vars\n");
}

// What went to stdout reached it, or the run failed: a report written to a
// full disk is lost, not done.
int Finish(int code) {
    std::string err;
    if (panel::FinishStdout(&err)) return code;
    std::fprintf(stderr, "panelhost: %s\n", err.c_str());
    return code ? code : 1;
}

}  // namespace

int main(int argc, char** argv) {
#if defined(_WIN32)
    // The same bytes as on Linux: no carriage returns before line ends.
    _setmode(_fileno(stdout), _O_BINARY);
#else
    // A crash in module code names the module, gauge and routine; the
    // temporary files of outputs not done go.
    panel::InstallCrashHandler(2, [](int, const panel::ModuleCall*) { panel::RemovePendingOutputs(); });
#endif
    const std::vector<std::string> args(argv + 1, argv + argc);
    if (args.empty() || args[0] == "help" || args[0] == "--help" || args[0] == "-h") {
        Usage(args.empty() ? stderr : stdout);
        return Finish(args.empty() ? 2 : 0);
    }
    try {
        for (const auto& c : panelhost::Commands())
            if (args[0] == c.name) return Finish(c.run({args.begin() + 1, args.end()}));
    } catch (const std::exception& e) {
        std::fprintf(stderr, "panelhost: %s\n", e.what());
        return 1;
    }
    std::fprintf(stderr, "panelhost: unknown command '%s'\n", args[0].c_str());
    Usage(stderr);
    return 2;
}
