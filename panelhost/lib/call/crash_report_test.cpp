// The crash handler: its line for each kind of module routine, and what a
// process that crashes inside and outside module code leaves behind.
#include "call/crash_report.h"

#include <gtest/gtest.h>
#include <signal.h>

#include <string>

namespace panel {
namespace {

// An empty function whose address stands in for the module routine; it lies in no registered
// module, so the line names it by its absolute address, "routine at 0x...".
void Routine() {}

TEST(CrashReport, NamesWhatTheHostKnowsOfTheCall) {
    const void* r = reinterpret_cast<const void*>(&Routine);
    char address[32];
    // The expected address text, built the way the crash line prints it: lowercase hex, no
    // padding.
    std::snprintf(address, sizeof address, "0x%llx", static_cast<unsigned long long>(reinterpret_cast<uintptr_t>(r)));
    const std::string at = std::string("routine at ") + address;
    const struct {
        ModuleCall call;
        bool in_service;
        int signal;
        std::string line;
    } cases[] = {
        {{.module = "m.gau", .gauge = "fuel1", .routine = r, .kind = RoutineKind::kGaugeCallback, .service = 2},
         false, SIGSEGV, "panelhost: crash (SIGSEGV) in module m.gau, gauge \"fuel1\", " + at + " (gauge callback, service 2)\n"},
        {{.module = "m.gau", .gauge = "g", .routine = r, .kind = RoutineKind::kValue}, false, SIGFPE,
         "panelhost: crash (SIGFPE) in module m.gau, gauge \"g\", " + at + " (value routine)\n"},
        {{.module = "m.gau", .gauge = "g", .routine = r, .kind = RoutineKind::kMouse}, true, SIGBUS,
         "panelhost: crash (SIGBUS) in module m.gau, gauge \"g\", " + at + " (mouse routine), inside a host service it called\n"},
        {{.module = "m.gau", .gauge = "Old", .routine = r, .kind = RoutineKind::kGauge610, .which = "draw routine"},
         false, SIGILL, "panelhost: crash (SIGILL) in module m.gau, gauge \"Old\", " + at + " (draw routine)\n"},
        {{.module = "m.gau", .routine = r, .kind = RoutineKind::kModule, .which = "module initialisation routine"},
         false, SIGABRT, "panelhost: crash (SIGABRT) in module m.gau, " + at + " (module initialisation routine)\n"},
    };
    for (const auto& c : cases) {
        char buf[512];
        const size_t n = FormatCrash(c.signal, c.call, c.in_service, buf, sizeof buf);
        EXPECT_EQ(std::string(buf, n), c.line);
    }
    // A line too long for its buffer is cut, still ended.
    char small[24];
    // Only 24 bytes: the line is cut, but it still ends with '\n' and a zero, so the length stays
    // under the buffer size and the last kept character is the newline.
    const size_t n = FormatCrash(SIGSEGV, cases[0].call, false, small, sizeof small);
    EXPECT_LT(n, sizeof small);
    EXPECT_EQ(small[n - 1], '\n');
}

TEST(CrashReportDeathTest, InModuleCodeWritesTheLineAndDiesOfTheSignal) {
    auto crash = [](int signal) {
        InstallCrashHandler();
        // The mark is still alive when raise runs, so the handler finds this call; a null routine
        // is printed as "routine at 0x0".
        CallMark mark({.module = "m.gau", .gauge = "g", .routine = nullptr, .kind = RoutineKind::kValue});
        raise(signal);
    };
    for (int signal : {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT}) {
        const std::string name = SignalName(signal);
        // The crash runs in a child process. KilledBySignal shows that the handler raised the
        // signal again under the default action instead of exiting, and the pattern allows exactly
        // one line on stderr.
        EXPECT_EXIT(crash(signal), testing::KilledBySignal(signal),
                    "^panelhost: crash \\(" + name + "\\) in module m\\.gau, gauge \"g\", routine at 0x0 \\(value routine\\)\n$");
    }
}

TEST(CrashReportDeathTest, OutsideModuleCodeKeepsTheDefault) {
    auto crash = [] {
        InstallCrashHandler();
        {
            // The mark is gone when the block closes, so no call is recorded and the handler
            // writes nothing; "^$" checks that stderr is empty.
            CallMark mark({.module = "m.gau", .gauge = "g", .routine = nullptr, .kind = RoutineKind::kValue});
        }
        raise(SIGSEGV);
    };
    EXPECT_EXIT(crash(), testing::KilledBySignal(SIGSEGV), "^$");
}

}  // namespace
}  // namespace panel
