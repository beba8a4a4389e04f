// The per-thread record of the module routine running, and the names of
// the routines of each loaded module.
#include "call/module_call.h"

#if !defined(_WIN32)
#include <link.h>
#endif

#include <algorithm>
#include <cstdio>
#include <memory>

namespace panel {

constinit thread_local CallTrack call_track __attribute__((tls_model("initial-exec")));
CallObserver* call_observer = nullptr;
bool allocation_counting = false;

namespace {

struct ModuleSymbols {
    std::string path;
    uintptr_t base = 0;
    uintptr_t end = 0;  // past its loaded segments
    int loads = 1;      // the same file may be loaded by several panels
    std::vector<RoutineSymbol> symbols;  // by offset
};

// Filled as modules load, read by the crash handler: entries are only ever
// added or refreshed between calls into module code, never while one runs.
std::vector<std::unique_ptr<ModuleSymbols>>& Registry() {
    static std::vector<std::unique_ptr<ModuleSymbols>> registry;
    return registry;
}


const ModuleSymbols* Owner(const void* routine) {
    const auto a = reinterpret_cast<uintptr_t>(routine);
    for (const auto& m : Registry())
        if (a >= m->base && a < m->end) return m.get();
    return nullptr;
}

}  // namespace

#if !defined(_WIN32)
void RegisterModuleSymbols(const std::string& path, const void* base, ReadSymbols read) {
    for (auto& e : Registry())
        if (e->path == path && e->base == reinterpret_cast<uintptr_t>(base)) {
            ++e->loads;
            return;
        }
    auto m = std::make_unique<ModuleSymbols>();
    m->path = path;
    m->base = reinterpret_cast<uintptr_t>(base);
    m->symbols = read(path);
    std::sort(m->symbols.begin(), m->symbols.end(),
              [](const RoutineSymbol& a, const RoutineSymbol& b) { return a.offset < b.offset; });
    // The module's extent is that of its loaded segments, so that code
    // without a name still gets an offset.
    m->end = m->base;
    dl_iterate_phdr(
        [](dl_phdr_info* info, size_t, void* data) {
            auto* mod = static_cast<ModuleSymbols*>(data);
            if (info->dlpi_addr != mod->base) return 0;
            for (int i = 0; i < info->dlpi_phnum; ++i)
                if (info->dlpi_phdr[i].p_type == PT_LOAD)
                    mod->end = std::max<uintptr_t>(mod->end, mod->base + info->dlpi_phdr[i].p_vaddr + info->dlpi_phdr[i].p_memsz);
            return 1;
        },
        m.get());
    auto& r = Registry();
    for (auto& e : r)
        if (e->path == path) {
            e = std::move(m);
            return;
        }
    r.push_back(std::move(m));
}
#else
// A DLL carries no symbol table of its routines: they are named by their
// offsets only.
void RegisterModuleSymbols(const std::string&, const void*, ReadSymbols) {}
#endif

void UnregisterModuleSymbols(const std::string& path) {
    auto& r = Registry();
    r.erase(std::remove_if(r.begin(), r.end(), [&](const auto& e) { return e->path == path && --e->loads == 0; }),
            r.end());
}

const char* RoutineName(const void* routine) {
    const ModuleSymbols* m = Owner(routine);
    if (!m) return nullptr;
    const uint64_t off = reinterpret_cast<uintptr_t>(routine) - m->base;
    // Binary search by hand: nothing here may allocate or lock.
    size_t lo = 0, hi = m->symbols.size();
    while (lo < hi) {
        const size_t mid = lo + (hi - lo) / 2;
        if (m->symbols[mid].offset <= off)
            lo = mid + 1;
        else
            hi = mid;
    }
    if (lo == 0) return nullptr;
    const RoutineSymbol& s = m->symbols[lo - 1];
    return off < s.offset + s.size ? s.name.c_str() : nullptr;
}

int64_t RoutineOffset(const void* routine) {
    const ModuleSymbols* m = Owner(routine);
    return m ? int64_t(reinterpret_cast<uintptr_t>(routine) - m->base) : -1;
}

const char* RoutineKindName(RoutineKind kind) {
    switch (kind) {
        case RoutineKind::kModule: return "module routine";
        case RoutineKind::kGauge610: return "gauge routine";
        case RoutineKind::kGaugeCallback: return "gauge callback";
        case RoutineKind::kValue: return "value routine";
        case RoutineKind::kMouse: return "mouse routine";
    }
    return "routine";
}

std::string DescribeRoutine(const void* routine) {
    if (const char* n = RoutineName(routine)) return n;
    const int64_t off = RoutineOffset(routine);
    char buf[32];
    std::snprintf(buf, sizeof buf, "0x%llx", static_cast<unsigned long long>(off >= 0 ? off : reinterpret_cast<uintptr_t>(routine)));
    return std::string(off >= 0 ? "at module offset " : "at ") + buf;
}

}  // namespace panel
