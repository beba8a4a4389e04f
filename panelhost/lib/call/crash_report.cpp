// The crash handler and its one line, written with async-signal-safe calls
// only: no allocation, no stdio, no locks.
#include "call/crash_report.h"

#include <signal.h>
#include <unistd.h>

#include <cstdint>
#include <cstring>
#include <iterator>

namespace panel {
namespace {

// Installs a handler for fatal signals that, while a module call is tracked, writes one line
// naming the signal and that call to crash_fd, then restores the signal's earlier action and
// raises it again so the process ends as the signal would have ended it. Writer fills a caller's
// fixed buffer, and FormatCrash, FormatCall and FormatRoutine share it so every caller gets the
// same text. InstallCrashHandler must have run before a crash for any line to appear.
constexpr int kSignals[] = {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT};

int crash_fd = 2;
// What each signal did before the handler was installed: the default in a
// plain build, a sanitizer's own report in a sanitized one.
struct sigaction previous[std::size(kSignals)];
CrashHook crash_hook = nullptr;
// Large enough for the handler whatever stack overflowed.
alignas(16) char alt_stack[64 * 1024];

class Writer {
public:
    Writer(char* buf, size_t size) : buf_(buf), size_(size) {}
    // Stops two bytes short of size so End has room for the newline and Finish for the zero;
    // longer text is cut silently.
    Writer& operator<<(const char* s) {
        while (s && *s && len_ + 2 < size_) buf_[len_++] = *s++;
        return *this;
    }
    Writer& Number(int64_t v, bool hex = false) {
        char digits[24];
        int n = 0;
        // A negative decimal is turned positive in unsigned arithmetic, so INT64_MIN gives
        // 9223372036854775808 without overflow; hex prints the raw bits, e.g. -1 as
        // 0xffffffffffffffff.
        uint64_t u = v < 0 && !hex ? uint64_t(0) - uint64_t(v) : uint64_t(v);
        // Digits come out least significant first and are written back in reverse; the do loop
        // still writes "0" for zero.
        do {
            digits[n++] = "0123456789abcdef"[u % (hex ? 16 : 10)];
            u /= hex ? 16 : 10;
        } while (u);
        if (v < 0 && !hex) *this << "-";
        if (hex) *this << "0x";
        while (n) {
            const char c[2] = {digits[--n], 0};
            *this << c;
        }
        return *this;
    }
    size_t End() {
        buf_[len_++] = '\n';
        return Finish();
    }
    size_t Finish() {
        buf_[len_] = 0;
        return len_;
    }

private:
    char* buf_;
    size_t size_;
    size_t len_ = 0;
};

void WriteRoutine(Writer& w, const void* routine) {
    if (const char* name = RoutineName(routine)) {
        w << name;
    } else {
        const int64_t off = RoutineOffset(routine);
        // A non-negative offset means the address lies in a module and is shown relative to it;
        // otherwise the raw address is shown, both in hex.
        w << (off >= 0 ? "at module offset " : "at ");
        w.Number(off >= 0 ? off : int64_t(reinterpret_cast<uintptr_t>(routine)), true);
    }
}

void WriteCall(Writer& w, const ModuleCall& call, bool in_host_service) {
    w << "module " << call.module;
    if (call.gauge) w << ", gauge \"" << call.gauge << "\"";
    w << ", routine ";
    WriteRoutine(w, call.routine);
    w << " (";
    // For these two kinds `which` is printed; any other kind is shown by its name, and a gauge
    // callback also by its service number.
    if (call.kind == RoutineKind::kModule || call.kind == RoutineKind::kGauge610) {
        w << call.which;
    } else {
        w << RoutineKindName(call.kind);
        if (call.kind == RoutineKind::kGaugeCallback) {
            w << ", service ";
            w.Number(call.service);
        }
    }
    w << ")";
    if (in_host_service) w << ", inside a host service it called";
}

void OnCrash(int signal, siginfo_t*, void*) {
    const ModuleCall* call = call_track.call;
    if (crash_hook) crash_hook(signal, call);
    if (call) {
        char line[1024];
        const size_t n = FormatCrash(signal, *call, call_track.host_depth > 0, line, sizeof line);
        // write may take fewer bytes than asked, so the loop resumes where it stopped; it gives up
        // on an error or a zero return.
        for (size_t done = 0; done < n;) {
            const ssize_t w = write(crash_fd, line + done, n - done);
            if (w <= 0) break;
            done += size_t(w);
        }
    }
    // The action the signal had before, the default in a plain build, taken
    // as soon as this handler returns: the process ends as the signal would
    // have ended it.
    struct sigaction before = {};
    before.sa_handler = SIG_DFL;
    sigemptyset(&before.sa_mask);
    // An earlier action of SIG_IGN is not restored, so the re-raised signal still ends the process
    // by its default.
    for (size_t i = 0; i < std::size(kSignals); ++i)
        if (kSignals[i] == signal && previous[i].sa_handler != SIG_IGN) before = previous[i];
    sigaction(signal, &before, nullptr);
    raise(signal);
}

}  // namespace

const char* SignalName(int signal) {
    switch (signal) {
        case SIGSEGV: return "SIGSEGV";
        case SIGBUS: return "SIGBUS";
        case SIGFPE: return "SIGFPE";
        case SIGILL: return "SIGILL";
        case SIGABRT: return "SIGABRT";
        case SIGALRM: return "SIGALRM";
        default: return "signal";
    }
}

size_t FormatRoutine(const void* routine, char* buf, size_t size) {
    Writer w(buf, size);
    WriteRoutine(w, routine);
    return w.Finish();
}

size_t FormatCrash(int signal, const ModuleCall& call, bool in_host_service, char* buf, size_t size) {
    Writer w(buf, size);
    w << "panelhost: crash (" << SignalName(signal) << ") in ";
    WriteCall(w, call, in_host_service);
    return w.End();
}

size_t FormatCall(const ModuleCall& call, bool in_host_service, char* buf, size_t size) {
    Writer w(buf, size);
    WriteCall(w, call, in_host_service);
    return w.Finish();
}

void InstallCrashHandler(int fd, CrashHook hook) {
    crash_fd = fd;
    crash_hook = hook;
    stack_t ss = {};
    ss.ss_sp = alt_stack;
    ss.ss_size = sizeof alt_stack;
    sigaltstack(&ss, nullptr);
    struct sigaction sa = {};
    sa.sa_sigaction = OnCrash;
    sa.sa_flags = SA_SIGINFO | SA_ONSTACK;
    sigemptyset(&sa.sa_mask);
    static bool installed = false;
    // Only the first call records the earlier actions; a later one would save OnCrash itself as
    // previous, and the re-raise would return straight into this handler.
    for (size_t i = 0; i < std::size(kSignals); ++i) sigaction(kSignals[i], &sa, installed ? nullptr : &previous[i]);
    installed = true;
}

}  // namespace panel
