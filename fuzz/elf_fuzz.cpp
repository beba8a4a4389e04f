// Fuzzes what the host reads of a module file before and beside the
// loader: the checks of its ELF header and program headers, and the
// lookup of its resource section.
#include <cstdlib>

#include "module/elf_section.h"
#include "module/module_file.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::vector<uint8_t> file(data, data + size);
    std::string err;
    if (!panel::CheckLoadableElf(file, &err) && err.empty()) std::abort();
    std::vector<uint8_t> section;
    err.clear();
    if (panel::FindElfSection(file, ".gaures", &section, &err)) {
        if (section.size() > file.size()) std::abort();
    } else if (err.empty()) {
        std::abort();
    }
    return 0;
}
