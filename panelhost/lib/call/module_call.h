// Which module routine is running: the host marks every call into module
// code with the module, gauge and routine, so that a crash, a heap
// allocation or a slow routine can be laid at the right door.
#pragma once

#include <atomic>
#include <cstdint>
#include <string>
#include <vector>

namespace panel {

enum class RoutineKind : uint8_t {
    kModule,         // the module's initialisation or de-initialisation routine
    kGauge610,       // one of a version-610 gauge's own routines
    kGaugeCallback,  // a gauge callback, with its service id
    kValue,          // an element's value routine
    kMouse,          // a mouse area's routine
};

// One call into module code. Built on the caller's stack, so marking a
// call costs a few stores and no allocation.
struct ModuleCall {
    const char* module = nullptr;   // the module file as loaded
    const char* gauge = nullptr;    // null for module routines
    const void* routine = nullptr;  // the address called
    RoutineKind kind = RoutineKind::kModule;
    const char* which = "";         // module and version-610 routines: e.g. "update routine"
    int32_t service = 0;            // gauge callbacks
};

// The state of this thread's calls into module code. `call` and `marks` are
// also read by the watchdog's thread: a call still running with `marks`
// unchanged since the watchdog last looked has not returned meanwhile.
struct CallTrack {
    std::atomic<const ModuleCall*> call{nullptr};  // innermost module routine running
    std::atomic<uint64_t> marks{0};                // counts module calls begun and ended
    int host_depth = 0;                            // host services running inside it
    uint64_t allocations = 0;                      // heap allocations made by module code itself
};
// Initial-exec: the host library is linked into programs, never loaded at
// run time, so the record sits at a fixed offset from the thread pointer
// and marking a call costs no call to the TLS resolver; constinit spares
// every use the check for a dynamic initialiser.
extern constinit thread_local CallTrack call_track __attribute__((tls_model("initial-exec")));

// Told of every module call; for measuring tools, off (null) otherwise.
class CallObserver {
public:
    virtual ~CallObserver() = default;
    virtual void Enter(const ModuleCall& call) = 0;
    virtual void Leave(const ModuleCall& call) = 0;
};
extern CallObserver* call_observer;

// Marks a call into module code for as long as it lives.
class CallMark {
public:
    // Only this thread writes its track, so plain loads and stores do (no
    // locked instruction); release makes the call's record visible to the
    // watchdog before the pointer to it.
    explicit CallMark(const ModuleCall& call)
        : call_(call), outer_(call_track.call.load(std::memory_order_relaxed)), depth_(call_track.host_depth) {
        if (call_observer) [[unlikely]] call_observer->Enter(call_);
        call_track.host_depth = 0;
        call_track.call.store(&call_, std::memory_order_release);
        call_track.marks.store(call_track.marks.load(std::memory_order_relaxed) + 1, std::memory_order_release);
        std::atomic_signal_fence(std::memory_order_seq_cst);
    }
    ~CallMark() {
        std::atomic_signal_fence(std::memory_order_seq_cst);
        call_track.marks.store(call_track.marks.load(std::memory_order_relaxed) + 1, std::memory_order_release);
        call_track.call.store(outer_, std::memory_order_release);
        call_track.host_depth = depth_;
        if (call_observer) [[unlikely]] call_observer->Leave(call_);
    }
    CallMark(const CallMark&) = delete;
    CallMark& operator=(const CallMark&) = delete;

private:
    ModuleCall call_;
    const ModuleCall* outer_;
    int depth_;
};

// Marks a host service running on a module's behalf: what it allocates is
// the host's own.
class HostServiceMark {
public:
    HostServiceMark() { ++call_track.host_depth; }
    ~HostServiceMark() { --call_track.host_depth; }
    HostServiceMark(const HostServiceMark&) = delete;
    HostServiceMark& operator=(const HostServiceMark&) = delete;
};

// Called by an allocator hook for every heap allocation: counts those that
// module code makes itself.
inline void NoteAllocation() {
    if (call_track.call.load(std::memory_order_relaxed) && call_track.host_depth == 0) ++call_track.allocations;
}
// Set by an allocator hook linked into the program, if any: without one no
// allocation is counted.
extern bool allocation_counting;

// A routine of a module, as its symbol table names it: its offset from the
// module's load address, its size in bytes, and its short name.
struct RoutineSymbol {
    uint64_t offset = 0, size = 1;
    std::string name;
};

using ReadSymbols = std::vector<RoutineSymbol> (*)(const std::string& path);
// Names the routines of a loaded module, `base` its load address, with the
// symbols `read` finds in its file (none for a module without a symbol
// table: its routines are named by offsets only); read only when the module
// is not registered yet.
void RegisterModuleSymbols(const std::string& path, const void* base, ReadSymbols read);
// Forgets them when the module is unloaded.
void UnregisterModuleSymbols(const std::string& path);
// The routine's name, e.g. "fuel1_gauge_cb", or null when the module has no
// symbol for it. Safe in a signal handler.
const char* RoutineName(const void* routine);
// The routine's offset in its module, or -1 if it lies in none registered.
// Safe in a signal handler.
int64_t RoutineOffset(const void* routine);
// "gauge callback", "value routine", ...
const char* RoutineKindName(RoutineKind kind);
// The routine's name, or "at MODULE+0x..." when it has none.
std::string DescribeRoutine(const void* routine);

}  // namespace panel
