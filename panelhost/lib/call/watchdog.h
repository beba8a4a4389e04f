// The watchdog: a thread of its own that ends the process, with one line
// naming the module, gauge and routine, when a call into module code has not
// returned within a bound; and that ends a process asked to stop (SIGTERM,
// Ctrl-C) which has not stopped within a grace, whatever it is stuck in.
// Module code runs in the host's process, so a routine that never returns
// cannot be taken from the panel; the process ends instead of freezing.
#pragma once

namespace panel {

// How long one module call may run by default, in seconds: the whole
// twin-engine panel runs an update in well under a millisecond.
constexpr double kDefaultWatchdogSeconds = 5;
// A process asked to stop ends by force this long after, in seconds.
constexpr double kStopGraceSeconds = 2;
// The exit status of a process the watchdog ends.
constexpr int kWatchdogExitCode = 1;

// Starts the watchdog (its thread once per process; a later call sets the
// bound anew) and watches the calling thread. call_seconds: how long one
// module call may run; 0: as long as it likes (the stop grace still holds).
void StartWatchdog(double call_seconds);
// Puts this thread's module calls under the watchdog: every thread that
// calls module code (a server's threads taking clicks, say) does so first.
// Cheap after the first time.
void WatchThisThread();

// SIGINT and SIGTERM ask the process to stop: StopRequested() turns true,
// and should it not have ended kStopGraceSeconds later the watchdog ends
// it, naming the module routine still running if one is; a second signal
// ends it at once. SIGPIPE is ignored, so a reader that went away is a
// write error. Starts the watchdog if it is not running.
void InstallStopSignals();
bool StopRequested();

}  // namespace panel
