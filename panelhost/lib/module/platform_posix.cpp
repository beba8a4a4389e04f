// The POSIX side of module loading: dlopen, the loaded segments from the
// dynamic loader, and the resources from the module file's .gaures section,
// a compiled .res file carried unchanged.
#include "module/platform.h"

#include <dlfcn.h>
#include <elf.h>
#include <link.h>

#include <algorithm>
#include <cstring>
#include <tuple>

#include "module/elf_section.h"

namespace panel::platform {
namespace {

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
    void* lib = dlopen(open_path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!lib) *err = std::string("cannot load: ") + dlerror();
    return lib;
}

void* FindExport(Library lib, const char* name) { return dlsym(lib, name); }

bool Segments(Library lib, std::vector<Segment>* out, std::string* err) {
    link_map* lm = nullptr;
    if (dlinfo(lib, RTLD_DI_LINKMAP, &lm) != 0 || !lm) {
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

bool Resources(Library, const std::string& path, std::vector<Resource>* out, std::string* err) {
    std::vector<uint8_t> res;
    std::string why;
    if (!ReadElfSection(path, ".gaures", &res, &why)) {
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
    if (!lib || dlinfo(lib, RTLD_DI_LINKMAP, &lm) != 0 || !lm) return nullptr;
    return reinterpret_cast<const void*>(lm->l_addr);
}

void Close(Library lib) {
    if (lib) dlclose(lib);
}

}  // namespace panel::platform
