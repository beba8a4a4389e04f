// The POSIX side of module loading: the file checked, then dlopen, the
// loaded segments from the dynamic loader, and the resources from the module
// file's .gaures section, a compiled .res file carried unchanged.
#include "module/platform.h"

#include <cxxabi.h>
#include <dlfcn.h>
#include <elf.h>
#include <link.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <tuple>

#include "host_limits.h"
#include "module/elf_section.h"
#include "module/module_file.h"

namespace panel::platform {
namespace {

// What a Library points to: the loader's handle, and the file's bytes as
// they were checked, kept until the resources are read from them.
struct PosixLibrary {
    void* dl = nullptr;
    std::vector<uint8_t> file;
};

PosixLibrary* Of(Library lib) { return static_cast<PosixLibrary*>(lib); }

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

struct Search {
    uintptr_t base;
    const char* name;
    std::vector<std::pair<uintptr_t, uintptr_t>> relro;
    std::vector<std::tuple<uintptr_t, uintptr_t, int>> loads;
    bool found = false;
};

int Visit(dl_phdr_info* info, size_t, void* data) {
    auto* s = static_cast<Search*>(data);
    if (info->dlpi_addr != s->base || !info->dlpi_name || std::strcmp(info->dlpi_name, s->name) != 0) return 0;
    s->found = true;
    for (int i = 0; i < info->dlpi_phnum; ++i) {
        const ElfW(Phdr)& ph = info->dlpi_phdr[i];
        const uintptr_t begin = info->dlpi_addr + ph.p_vaddr, end = begin + ph.p_memsz;
        if (ph.p_type == PT_LOAD) s->loads.emplace_back(begin, end, int(ph.p_flags));
        if (ph.p_type == PT_GNU_RELRO) s->relro.emplace_back(begin, end);
    }
    return 1;
}

}  // namespace

Library Open(const std::string& path, std::string* err) {
    // A path without a slash would make dlopen search the library path.
    const std::string open_path = path.find('/') == std::string::npos ? "./" + path : path;
    // The loader trusts the file's headers and maps what they name: they are
    // checked against the file first, and the resources are read from the
    // same bytes.
    auto lib = std::make_unique<PosixLibrary>();
    if (!ReadRegularFile(open_path, kMaxModuleBytes, &lib->file, err) || !CheckLoadableElf(lib->file, err))
        return nullptr;
    lib->dl = dlopen(open_path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!lib->dl) {
        *err = std::string("cannot load: ") + dlerror();
        return nullptr;
    }
    return lib.release();
}

void* FindExport(Library lib, const char* name) { return dlsym(Of(lib)->dl, name); }

bool Segments(Library lib, std::vector<Segment>* out, std::string* err) {
    link_map* lm = nullptr;
    if (dlinfo(Of(lib)->dl, RTLD_DI_LINKMAP, &lm) != 0 || !lm) {
        *err = "cannot find the module's loaded segments";
        return false;
    }
    Search s{lm->l_addr, lm->l_name, {}, {}};
    dl_iterate_phdr(Visit, &s);
    if (!s.found || s.loads.empty()) {
        *err = "cannot find the module's loaded segments";
        return false;
    }
    out->clear();
    for (auto [begin, end, flags] : s.loads) {
        const bool r = (flags & PF_R) != 0, w = (flags & PF_W) != 0, x = (flags & PF_X) != 0;
        // Split each segment around relocation read-only areas.
        uintptr_t at = begin;
        for (auto [rb, re] : s.relro) {
            if (re <= at || rb >= end) continue;
            const uintptr_t lo = std::max(rb, at), hi = std::min(re, end);
            if (lo > at) out->push_back({at, lo, r, w, x});
            out->push_back({lo, hi, r, false, x});
            at = hi;
        }
        if (at < end) out->push_back({at, end, r, w, x});
    }
    return true;
}

bool Resources(Library lib, const std::string&, std::vector<Resource>* out, std::string* err) {
    std::vector<uint8_t> res;
    std::string why;
    const bool found = FindElfSection(Of(lib)->file, ".gaures", &res, &why);
    Of(lib)->file = {};  // read once: nothing else needs the file's bytes
    if (!found) {
        *err = "no resources: " + why;
        return false;
    }
    if (!ParseRes(res, out, &why)) {
        *err = "resources unreadable: " + why;
        out->clear();
        return false;
    }
    return true;
}

const void* LoadBase(Library lib) {
    link_map* lm = nullptr;
    if (!lib || dlinfo(Of(lib)->dl, RTLD_DI_LINKMAP, &lm) != 0 || !lm) return nullptr;
    return reinterpret_cast<const void*>(lm->l_addr);
}

std::vector<RoutineSymbol> RoutineSymbols(const std::string& path) {
    std::vector<RoutineSymbol> out;
    std::vector<uint8_t> symtab, strtab;
    std::string err;
    if (!ReadElfSection(path, ".symtab", &symtab, &err) || !ReadElfSection(path, ".strtab", &strtab, &err)) return out;
    for (size_t i = 0; i + sizeof(Elf64_Sym) <= symtab.size(); i += sizeof(Elf64_Sym)) {
        Elf64_Sym sym;
        std::memcpy(&sym, symtab.data() + i, sizeof sym);
        if (ELF64_ST_TYPE(sym.st_info) != STT_FUNC || sym.st_value == 0 || sym.st_name >= strtab.size()) continue;
        const char* n = reinterpret_cast<const char*>(strtab.data() + sym.st_name);
        const size_t room = strtab.size() - sym.st_name;
        if (strnlen(n, room) == room) continue;
        out.push_back({sym.st_value, std::max<uint64_t>(sym.st_size, 1), ShortName(n)});
    }
    return out;
}

void Close(Library lib) {
    if (!lib) return;
    if (Of(lib)->dl) dlclose(Of(lib)->dl);
    delete Of(lib);
}

}  // namespace panel::platform
