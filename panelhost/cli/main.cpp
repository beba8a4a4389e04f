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
#include "base/warning.h"
#include "commands.h"
#include "call/crash_report.h"

namespace {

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
    try {
        if (args.empty()) {
            std::fputs(panelhost::GeneralHelp().c_str(), stderr);
            return 2;
        }
        if (args[0] == "help" || args[0] == "--help" || args[0] == "-h") {
            const bool general = args.size() == 1 || args[1] == "--help" || args[1] == "-h";
            if (args.size() > 2)
                return panelhost::Fail(panelhost::BadArgument(args[2], "help takes one COMMAND"), 2);
            if (!general && !panelhost::FindCommand(args[1], {}))
                return panelhost::Fail("unknown command '" + panelhost::ShownArg(args[1]) + "' (panelhost help lists them)", 2);
            std::string err;
            const std::string text = general ? panelhost::GeneralHelp() : panelhost::CommandHelp(args[1]);
            if (!panel::PrintStdout(text, &err)) return Finish(panelhost::Fail(err));
            return Finish(0);
        }
        const std::vector<std::string> rest(args.begin() + 1, args.end());
        const panelhost::Command* command = panelhost::FindCommand(args[0], rest);
        if (!command) {
            return panelhost::Fail("unknown command '" + panelhost::ShownArg(args[0]) + "' (panelhost help lists them)", 2);
        }
        panelhost::Args read;
        std::string err;
        if (!panelhost::ParseArgs(*command, rest, &read, &err)) return panelhost::Fail(err, 2);
        if (read.help) {
            if (!panel::PrintStdout(panelhost::CommandHelp(command->name), &err)) return Finish(panelhost::Fail(err));
            return Finish(0);
        }
        for (const std::string& note : read.notes) panel::Warn(note);
        return Finish(command->run(read));
    } catch (const std::exception& e) {
        std::fprintf(stderr, "panelhost: %s\n", e.what());
        return 1;
    }
}
