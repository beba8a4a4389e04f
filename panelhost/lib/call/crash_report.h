// The crash handler: a fatal signal raised while module code runs ends the
// process with one line naming the module, gauge and routine, never a bare
// segmentation fault. The signal is then raised again under the action it
// had before (the default, or a sanitizer's report), so the process ends as
// it would have; outside module code nothing is written.
#pragma once

#include <cstddef>

#include "call/module_call.h"

namespace panel {

// Called from the handler before the line is written, with the signal and
// the module call running (null outside module code); it must itself be
// safe in a signal handler.
using CrashHook = void (*)(int signal, const ModuleCall* call);

// Installs the handler for SIGSEGV, SIGBUS, SIGFPE, SIGILL and SIGABRT on
// an alternate signal stack; the line goes to `fd`.
void InstallCrashHandler(int fd = 2, CrashHook hook = nullptr);

// The routine's name, or "at module offset 0x..."; as DescribeRoutine, but
// safe in a signal handler. Returns its length.
size_t FormatRoutine(const void* routine, char* buf, size_t size);

// "SIGSEGV", ...; "signal" for others. Safe in a signal handler.
const char* SignalName(int signal);

// Writes the crash line for `call` into buf (always ended by '\n' and a
// zero), e.g. panelhost: crash (SIGSEGV) in module M, gauge "fuel1",
// routine fuel1_gauge_cb (gauge callback, service 2), adding when a host
// service the routine called was running. Returns its length.
// Safe in a signal handler.
size_t FormatCrash(int signal, const ModuleCall& call, bool in_host_service, char* buf, size_t size);

// The call alone, as the crash line names it: module M, gauge "fuel1",
// routine fuel1_gauge_cb (gauge callback, service 2). Returns its length.
// Safe in a signal handler.
size_t FormatCall(const ModuleCall& call, bool in_host_service, char* buf, size_t size);

}  // namespace panel
