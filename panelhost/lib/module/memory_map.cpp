// Checks of module pointers against the ranges the library was loaded
// into, as the platform reports them.
#include "module/memory_map.h"

#include <algorithm>
#include <cstring>

namespace panel {

// ranges_ is filled entirely by platform::Segments. Every check below returns false until this has
// succeeded.
bool MemoryMap::Build(platform::Library lib, std::string* err) { return platform::Segments(lib, &ranges_, err); }

// A linear search that returns the first range containing p, with each range's end exclusive.
const MemoryMap::Range* MemoryMap::Find(uintptr_t p) const {
    for (const Range& r : ranges_)
        if (p >= r.begin && p < r.end) return &r;
    return nullptr;
}

bool MemoryMap::Readable(const void* p, size_t n) const {
    const uintptr_t a = reinterpret_cast<uintptr_t>(p);
    const Range* r = Find(a);
    // The whole span must lie in the one range that holds p, and end - a cannot underflow because
    // a is below end. For a range [1000, 2000) and p = 1990, n may be at most 10.
    return r && r->read && n <= r->end - a;
}

bool MemoryMap::Writable(const void* p, size_t n) const {
    const uintptr_t a = reinterpret_cast<uintptr_t>(p);
    const Range* r = Find(a);
    return r && r->read && r->write && n <= r->end - a;
}

bool MemoryMap::Executable(const void* p) const {
    const Range* r = Find(reinterpret_cast<uintptr_t>(p));
    return r && r->exec;
}

bool MemoryMap::String(const char* p, size_t max_len, std::string* out) const {
    const uintptr_t a = reinterpret_cast<uintptr_t>(p);
    const Range* r = Find(a);
    if (!r || !r->read) return false;
    // room allows max_len characters plus the terminator, but no more than the range holds. With
    // max_len 3, "abc" followed by a zero passes, while "abcd" makes strnlen return 4 == room and
    // fails.
    const size_t room = std::min<size_t>(r->end - a, max_len + 1);
    const size_t len = strnlen(p, room);
    if (len == room) return false;
    out->assign(p, len);
    return true;
}

}  // namespace panel
