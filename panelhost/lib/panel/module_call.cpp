// The per-thread record of the module routine running, and the names of
// module routines read from each module's ELF symbol table.
#include "panel/module_call.h"

#include <cxxabi.h>
#if !defined(_WIN32)
#include <elf.h>
#include <link.h>
#endif

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>

#if !defined(_WIN32)
#include "module/elf_section.h"
#endif

namespace panel {

constinit thread_local CallTrack call_track __attribute__((tls_model("initial-exec")));
CallObserver* call_observer = nullptr;
bool allocation_counting = false;

namespace {

struct Symbol {
    uint64_t offset, size;
    std::string name;
};

struct ModuleSymbols {
    std::string path;
    uintptr_t base = 0;
    uintptr_t end = 0;  // past its loaded segments
    int loads = 1;      // the same file may be loaded by several panels
    std::vector<Symbol> symbols;  // by offset
};

// Filled as modules load, read by the crash handler: entries are only ever
// added or refreshed between calls into module code, never while one runs.
std::vector<std::unique_ptr<ModuleSymbols>>& Registry() {
    static std::vector<std::unique_ptr<ModuleSymbols>> registry;
    return registry;
}

#if !defined(_WIN32)
// "(anonymous namespace)::fuel1_gauge_cb(GAUGEHDR*, int, unsigned long)"
// reads "fuel1_gauge_cb".
std::string ShortName(const char* mangled) {
    int status = 0;
    char* d = abi::__cxa_demangle(mangled, nullptr, nullptr, &status);
    std::string s = status == 0 && d ? d : mangled;
    std::free(d);
    const std::string anon = "(anonymous namespace)::";
    for (size_t at; (at = s.find(anon)) != std::string::npos;) s.erase(at, anon.size());
    const size_t paren = s.find('(');
    if (paren != std::string::npos && paren > 0) s.erase(paren);
    return s;
}
#endif

const ModuleSymbols* Owner(const void* routine) {
    const auto a = reinterpret_cast<uintptr_t>(routine);
    for (const auto& m : Registry())
        if (a >= m->base && a < m->end) return m.get();
    return nullptr;
}

}  // namespace

#if !defined(_WIN32)
void RegisterModuleSymbols(const std::string& path, const void* base) {
    for (auto& e : Registry())
        if (e->path == path && e->base == reinterpret_cast<uintptr_t>(base)) {
            ++e->loads;
            return;
        }
    auto m = std::make_unique<ModuleSymbols>();
    m->path = path;
    m->base = reinterpret_cast<uintptr_t>(base);
    std::vector<uint8_t> symtab, strtab;
    std::string err;
    // A module without a symbol table is named by offsets only.
    if (ReadElfSection(path, ".symtab", &symtab, &err) && ReadElfSection(path, ".strtab", &strtab, &err)) {
        for (size_t i = 0; i + sizeof(Elf64_Sym) <= symtab.size(); i += sizeof(Elf64_Sym)) {
            Elf64_Sym sym;
            std::memcpy(&sym, symtab.data() + i, sizeof sym);
            if (ELF64_ST_TYPE(sym.st_info) != STT_FUNC || sym.st_value == 0 || sym.st_name >= strtab.size()) continue;
            const char* n = reinterpret_cast<const char*>(strtab.data() + sym.st_name);
            const size_t room = strtab.size() - sym.st_name;
            if (strnlen(n, room) == room) continue;
            m->symbols.push_back({sym.st_value, std::max<uint64_t>(sym.st_size, 1), ShortName(n)});
        }
    }
    std::sort(m->symbols.begin(), m->symbols.end(), [](const Symbol& a, const Symbol& b) { return a.offset < b.offset; });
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
void RegisterModuleSymbols(const std::string&, const void*) {}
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
    const Symbol& s = m->symbols[lo - 1];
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
