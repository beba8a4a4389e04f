// ELF64 section lookup with every offset checked against the file size.
#include "module/elf_section.h"

#include <elf.h>

#include <cstring>

#include "host_limits.h"
#include "module/module_file.h"

namespace panel {

// Checks, in order: ELF magic, 64-bit little-endian class, section table bounds, then the section
// name table. Only then does it walk the entries.
bool FindElfSection(const std::vector<uint8_t>& file, const std::string& name,
                    std::vector<uint8_t>* out, std::string* err) {
    // The header is copied out with memcpy rather than read in place, because file.data() gives no
    // alignment guarantee for Elf64_Ehdr.
    Elf64_Ehdr eh;
    if (file.size() < sizeof eh || std::memcmp(file.data(), ELFMAG, SELFMAG) != 0) {
        *err = "not an ELF file";
        return false;
    }
    std::memcpy(&eh, file.data(), sizeof eh);
    if (eh.e_ident[EI_CLASS] != ELFCLASS64 || eh.e_ident[EI_DATA] != ELFDATA2LSB) {
        *err = "not a 64-bit little-endian ELF file";
        return false;
    }
    // Entries are read at a stride of sizeof(Elf64_Shdr), so e_shentsize must equal it. The
    // table's fit is tested by division so nothing can wrap: with a 1000-byte file and e_shoff
    // 872, (1000 - 872) / 64 = 2, so at most 2 entries fit.
    if (eh.e_shentsize != sizeof(Elf64_Shdr) || eh.e_shnum == 0 || eh.e_shstrndx >= eh.e_shnum ||
        eh.e_shoff > file.size() || (file.size() - eh.e_shoff) / sizeof(Elf64_Shdr) < eh.e_shnum) {
        *err = "ELF section table is missing or out of bounds";
        return false;
    }
    auto section = [&](size_t i) {
        Elf64_Shdr sh;
        std::memcpy(&sh, file.data() + eh.e_shoff + i * sizeof sh, sizeof sh);
        return sh;
    };
    // SHT_NOBITS sections occupy no file bytes and pass. Any other section must have offset plus
    // size within the file, tested by subtraction so the sum cannot wrap.
    auto in_file = [&](const Elf64_Shdr& sh) {
        return sh.sh_type == SHT_NOBITS || (sh.sh_offset <= file.size() && sh.sh_size <= file.size() - sh.sh_offset);
    };
    const Elf64_Shdr names = section(eh.e_shstrndx);
    if (names.sh_type != SHT_STRTAB || !in_file(names)) {
        *err = "ELF section name table is out of bounds";
        return false;
    }
    for (size_t i = 0; i < eh.e_shnum; ++i) {
        const Elf64_Shdr sh = section(i);
        // A name offset past the end of the string table skips this section rather than failing
        // the whole search.
        if (sh.sh_name >= names.sh_size) continue;
        const char* n = reinterpret_cast<const char*>(file.data() + names.sh_offset + sh.sh_name);
        const size_t room = names.sh_size - sh.sh_name;
        // If no zero byte ends the name before the table does, strnlen returns room and the
        // section is skipped.
        if (strnlen(n, room) == room || name != n) continue;
        // The first section with a matching name decides the result. A NOBITS one has no bytes to
        // copy, so it is reported as outside the file.
        if (sh.sh_type == SHT_NOBITS || !in_file(sh)) {
            *err = "section " + name + " lies outside the file";
            return false;
        }
        // in_file has already held sh_offset + sh_size to file.size() or less, so both iterators
        // stay inside the vector.
        out->assign(file.begin() + long(sh.sh_offset), file.begin() + long(sh.sh_offset + sh.sh_size));
        return true;
    }
    *err = "no section " + name;
    return false;
}

bool ReadElfSection(const std::string& path, const std::string& name, std::vector<uint8_t>* out,
                    std::string* err) {
    std::vector<uint8_t> file;
    // A message from either step gets the path put in front of it.
    if (!ReadRegularFile(path, kMaxModuleBytes, &file, err) || !FindElfSection(file, name, out, err)) {
        *err = path + ": " + *err;
        return false;
    }
    return true;
}

}  // namespace panel
