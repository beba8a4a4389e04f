// The watchdog on module calls that never return (on the thread that
// started it and on another), on calls that return in time however many, and
// on a stop that does not come; each in a process of its own (death tests),
// since the watchdog ends the process it guards.
#include "call/watchdog.h"

#include <gtest/gtest.h>
#include <signal.h>

#include <chrono>
#include <thread>

#include "call/module_call.h"

namespace {

// A module call marked as the host marks one, at a made-up address.
panel::ModuleCall FakeCall(const char* gauge) {
    panel::ModuleCall call;
    call.module = "stuck.gau";
    call.gauge = gauge;
    call.routine = reinterpret_cast<const void*>(0x1234);
    call.kind = panel::RoutineKind::kValue;
    return call;
}

[[noreturn]] void Forever() {
    for (;;) std::this_thread::sleep_for(std::chrono::hours(1));
}

class WatchdogDeathTest : public ::testing::Test {
protected:
    void SetUp() override { GTEST_FLAG_SET(death_test_style, "threadsafe"); }
};

TEST_F(WatchdogDeathTest, ACallThatNeverReturnsEndsTheProcessNamingIt) {
    EXPECT_EXIT(
        {
            panel::StartWatchdog(0.3);
            const panel::CallMark mark(FakeCall("Stuck"));
            Forever();
        },
        ::testing::ExitedWithCode(panel::kWatchdogExitCode),
        "^panelhost: no return within 0.3 seconds in module stuck.gau, gauge \"Stuck\", routine at 0x1234 "
        "\\(value routine\\)\n$");
    // On a thread of a server, which put itself under the watchdog.
    EXPECT_EXIT(
        {
            panel::StartWatchdog(0.3);
            std::thread([] {
                panel::WatchThisThread();
                const panel::CallMark mark(FakeCall("Clicked"));
                Forever();
            }).detach();
            Forever();
        },
        ::testing::ExitedWithCode(panel::kWatchdogExitCode), "gauge \"Clicked\", routine at 0x1234");
}

// Calls that each return within the bound, for many times the bound, and
// with no bound one that runs long: the process runs on.
TEST_F(WatchdogDeathTest, CallsThatReturnInTimeAreLeftAlone) {
    EXPECT_EXIT(
        {
            panel::StartWatchdog(0.3);
            for (int i = 0; i < 20; ++i) {
                const panel::CallMark mark(FakeCall("Slow"));
                std::this_thread::sleep_for(std::chrono::milliseconds(50));
            }
            panel::StartWatchdog(0);
            {
                const panel::CallMark mark(FakeCall("Slower"));
                std::this_thread::sleep_for(std::chrono::milliseconds(600));
            }
            std::_Exit(0);
        },
        ::testing::ExitedWithCode(0), "^$");
}

// Asked to stop and stuck: ended after the grace, naming the call it is
// stuck in; a second signal ends it at once.
TEST_F(WatchdogDeathTest, AStopThatDoesNotComeIsForced) {
    EXPECT_EXIT(
        {
            panel::StartWatchdog(0);
            panel::InstallStopSignals();
            const panel::CallMark mark(FakeCall("Stuck"));
            raise(SIGTERM);
            if (!panel::StopRequested()) std::_Exit(3);
            Forever();
        },
        ::testing::ExitedWithCode(panel::kWatchdogExitCode),
        "^panelhost: not stopped 2 seconds after SIGTERM, still in module stuck.gau, gauge \"Stuck\", routine at 0x1234 "
        "\\(value routine\\); ended\n$");
    EXPECT_EXIT(
        {
            panel::InstallStopSignals();
            raise(SIGINT);
            raise(SIGINT);
            Forever();
        },
        ::testing::ExitedWithCode(128 + SIGINT), "^panelhost: ended at once by a second Ctrl-C\n$");
}

}  // namespace
