// The panelhost program's allocator hook: every heap allocation passes
// through here on its way to the C library, so that those made by module
// code itself can be counted (call/module_call.h). Module code reaches the
// C library's allocator even from its own operator new, so malloc and its
// kin are enough.
#include <cstdlib>
#include <malloc.h>

#include "call/module_call.h"

// AddressSanitizer brings its own allocator, which these must not bypass:
// under it nothing is counted, and lint says so.
#if defined(__SANITIZE_ADDRESS__)
#define PANEL_ALLOC_HOOK 0
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define PANEL_ALLOC_HOOK 0
#endif
#endif
#ifndef PANEL_ALLOC_HOOK
#define PANEL_ALLOC_HOOK 1
#endif

#if PANEL_ALLOC_HOOK
extern "C" {
void* __libc_malloc(size_t size);
void* __libc_calloc(size_t count, size_t size);
void* __libc_realloc(void* p, size_t size);
void* __libc_memalign(size_t alignment, size_t size);

void* malloc(size_t size) noexcept {
    panel::NoteAllocation();
    return __libc_malloc(size);
}
void* calloc(size_t count, size_t size) noexcept {
    panel::NoteAllocation();
    return __libc_calloc(count, size);
}
void* realloc(void* p, size_t size) noexcept {
    panel::NoteAllocation();
    return __libc_realloc(p, size);
}
void* memalign(size_t alignment, size_t size) noexcept {
    panel::NoteAllocation();
    return __libc_memalign(alignment, size);
}
void* aligned_alloc(size_t alignment, size_t size) noexcept {
    panel::NoteAllocation();
    return __libc_memalign(alignment, size);
}
int posix_memalign(void** out, size_t alignment, size_t size) noexcept {
    if (alignment < sizeof(void*) || (alignment & (alignment - 1)) != 0) return 22;  // EINVAL
    panel::NoteAllocation();
    void* p = __libc_memalign(alignment, size);
    if (!p) return 12;  // ENOMEM
    *out = p;
    return 0;
}
}

namespace {
const bool installed = (panel::allocation_counting = true);
}
#endif
