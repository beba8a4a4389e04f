// A small reader of PE (Windows DLL) files for the Windows modules' checks:
// machine, DLL flag, exported names, imported DLLs and the resource tree,
// every offset checked against the file.
#pragma once

#include <cstdint>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

namespace pe {

// One resource leaf: the numeric type, id and language taken from the three directory levels, plus
// a copy of its data bytes.
struct Resource {
    uint32_t type = 0, id = 0, language = 0;
    std::vector<uint8_t> data;
};

struct File {
    uint16_t machine = 0;          // 0x014c i386, 0x8664 x86-64
    uint16_t characteristics = 0;  // 0x2000: a DLL
    uint16_t optional_magic = 0;   // 0x10b PE32, 0x20b PE32+
    uint32_t entry_point = 0;      // RVA of the library entry routine's start-up
    std::vector<std::string> exports, imports;
    std::vector<Resource> resources;  // numeric types and ids only
    bool named_resources = false;     // a type, name or language given by string
};

namespace detail {

struct Section {
    uint32_t rva, vsize, offset, size;
};

// Makes bounds-checked reads over a byte buffer that it refers to but does not own. The buffer
// must outlive the Reader, as bytes does in Read. Each read returns false rather than touching
// bytes past the end.
class Reader {
public:
    explicit Reader(const std::vector<uint8_t>& b) : b_(b) {}
    bool U16(size_t at, uint16_t* v) const { return Get(at, v); }
    bool U32(size_t at, uint32_t* v) const { return Get(at, v); }
    bool U64(size_t at, uint64_t* v) const { return Get(at, v); }
    // The check is written as n <= size - at rather than at + n <= size, so a huge at or n cannot
    // wrap around. For example, size 100, at 98 and n 4 gives 4 <= 2, which is false.
    bool Range(size_t at, size_t n) const { return at <= b_.size() && n <= b_.size() - at; }
    // The string must end with a NUL inside the buffer; a string that runs to the end of the file
    // is rejected.
    bool CString(size_t at, std::string* s) const {
        if (at >= b_.size()) return false;
        const void* end = std::memchr(b_.data() + at, 0, b_.size() - at);
        if (!end) return false;
        s->assign(reinterpret_cast<const char*>(b_.data() + at), static_cast<const char*>(end));
        return true;
    }
    const std::vector<uint8_t>& bytes() const { return b_; }

private:
    template <typename T>
    bool Get(size_t at, T* v) const {
        if (!Range(at, sizeof(T))) return false;
        // Copying with memcpy into the value avoids any alignment requirement on at.
        std::memcpy(v, b_.data() + at, sizeof(T));
        return true;
    }
    const std::vector<uint8_t>& b_;
};

}  // namespace detail

// Reads the PE file at path; on failure names what was wrong and where.
inline bool Read(const std::string& path, File* out, std::string* err) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return (*err = path + ": cannot open", false);
    const std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    detail::Reader r(bytes);
    auto fail = [&](const std::string& what, size_t at) {
        *err = path + ": offset " + std::to_string(at) + ": " + what;
        return false;
    };
    uint16_t mz = 0;
    uint32_t pe_at = 0, sig = 0;
    if (!r.U16(0, &mz) || mz != 0x5a4d) return fail("no MZ header", 0);
    if (!r.U32(0x3c, &pe_at) || !r.U32(pe_at, &sig) || sig != 0x4550) return fail("no PE signature", 0x3c);
    // The COFF header follows the 4-byte signature, and the optional header follows the 20-byte
    // COFF header. For example, pe_at 0x80 gives coff 0x84 and opt 0x98.
    const size_t coff = pe_at + 4;
    uint16_t nsections = 0, opt_size = 0;
    if (!r.U16(coff, &out->machine) || !r.U16(coff + 2, &nsections) || !r.U16(coff + 16, &opt_size) ||
        !r.U16(coff + 18, &out->characteristics))
        return fail("COFF header cut short", coff);
    const size_t opt = coff + 20;
    if (!r.U16(opt, &out->optional_magic) || !r.U32(opt + 16, &out->entry_point))
        return fail("optional header cut short", opt);
    const bool plus = out->optional_magic == 0x20b;
    if (!plus && out->optional_magic != 0x10b) return fail("unknown optional header magic", opt);
    // Data directories start 96 bytes into a PE32 optional header and 112 bytes into a PE32+ one.
    // Their count is the 32-bit field just before them. With opt 0x98, PE32 gives dirs 0xF8 and
    // the count at 0xF4.
    const size_t dirs = opt + (plus ? 112 : 96);
    uint32_t ndirs = 0;
    if (!r.U32(dirs - 4, &ndirs)) return fail("optional header cut short", dirs - 4);
    std::vector<detail::Section> sections;
    // The section table starts after opt_size bytes of optional header, whatever that size is, and
    // has 40-byte entries. An nsections of 0 leaves sections empty, so no RVA maps to a file
    // offset.
    for (size_t i = 0, at = opt + opt_size; i < nsections; ++i, at += 40) {
        detail::Section s{};
        if (!r.U32(at + 8, &s.vsize) || !r.U32(at + 12, &s.rva) || !r.U32(at + 16, &s.size) ||
            !r.U32(at + 20, &s.offset))
            return fail("section table cut short", at);
        sections.push_back(s);
    }
    // File offset of an RVA, or 0 when no section holds it.
    auto at_rva = [&](uint32_t rva) -> size_t {
        // An RVA maps only if it lies within the section's raw data. For example, rva 0x2010 in a
        // section at rva 0x2000 with offset 0x600 gives file offset 0x610.
        for (const auto& s : sections)
            if (rva >= s.rva && rva - s.rva < std::max(s.vsize, s.size) && rva - s.rva < s.size)
                return size_t(s.offset) + (rva - s.rva);
        // Offset 0 stands for unmapped, so each caller tests for 0 before reading.
        return 0;
    };
    // Directory i is an 8-byte pair of RVA and size. Indexes at or past ndirs count as absent, and
    // the callers also treat an RVA of 0 as absent.
    auto dir = [&](uint32_t i, uint32_t* rva, uint32_t* size) {
        return i < ndirs && r.U32(dirs + 8 * i, rva) && r.U32(dirs + 8 * i + 4, size);
    };
    uint32_t rva = 0, size = 0;

    if (dir(0, &rva, &size) && rva) {
        const size_t e = at_rva(rva);
        uint32_t count = 0, names = 0;
        // The number of names is at +24 and the RVA of the name-pointer array is at +32. Each
        // pointer is the 4-byte RVA of a NUL-ended name.
        if (!e || !r.U32(e + 24, &count) || !r.U32(e + 32, &names)) return fail("export directory out of bounds", e);
        for (uint32_t i = 0; i < count; ++i) {
            uint32_t name_rva = 0;
            std::string name;
            const size_t n = at_rva(names) + 4 * i;
            if (!at_rva(names) || !r.U32(n, &name_rva) || !at_rva(name_rva) || !r.CString(at_rva(name_rva), &name))
                return fail("export name out of bounds", n);
            out->exports.push_back(name);
        }
    }
    if (dir(1, &rva, &size) && rva) {
        // Import descriptors are 20 bytes each, with the name RVA at +12. The walk ends at the
        // first descriptor whose name RVA is 0.
        for (size_t d = at_rva(rva);; d += 20) {
            uint32_t name_rva = 0, lookup = 0;
            if (!at_rva(rva) || !r.U32(d + 12, &name_rva) || !r.U32(d, &lookup)) return fail("import directory out of bounds", d);
            if (!name_rva) break;
            std::string name;
            if (!at_rva(name_rva) || !r.CString(at_rva(name_rva), &name)) return fail("import name out of bounds", d + 12);
            out->imports.push_back(name);
        }
    }
    if (dir(2, &rva, &size) && rva) {
        const size_t root = at_rva(rva);
        // The error points at the resource directory's entry among the data directories, which is
        // 16 bytes (two entries) in.
        if (!root) return fail("resource directory out of bounds", dirs + 16);
        // Walks one directory level: calls visit(id, offset of the entry's
        // target, is_directory) for each entry.
        auto level = [&](size_t at, auto visit) {
            // The named-entry count is at +12 and the id-entry count at +14, followed by 8-byte
            // entries from +16 with the named ones first. Named entries are bounds-checked but
            // passed over, so only id entries reach visit.
            uint16_t named = 0, ids = 0;
            if (!r.U16(at + 12, &named) || !r.U16(at + 14, &ids)) return fail("resource directory cut short", at);
            if (named) out->named_resources = true;
            for (size_t i = 0; i < size_t(named) + ids; ++i) {
                uint32_t id = 0, target = 0;
                const size_t entry = at + 16 + 8 * i;
                if (!r.U32(entry, &id) || !r.U32(entry + 4, &target)) return fail("resource entry cut short", entry);
                if (i < named) continue;
                // The low 31 bits of target are an offset from the resource root, and the high bit
                // marks a subdirectory. For example, 0x80000018 is a directory at root + 0x18.
                if (!visit(id, root + (target & 0x7fffffffu), (target & 0x80000000u) != 0)) return false;
            }
            return true;
        };
        // The walk has three nested levels: type, then id, then language. Language entries must be
        // data entries rather than directories. Any failure stops the walk and comes back as
        // false.
        const bool ok = level(root, [&](uint32_t type, size_t t, bool tdir) {
            if (!tdir) return fail("resource type entry is not a directory", t);
            return level(t, [&](uint32_t id, size_t n, bool ndir) {
                if (!ndir) return fail("resource name entry is not a directory", n);
                return level(n, [&](uint32_t lang, size_t d, bool ldir) {
                    uint32_t data_rva = 0, data_size = 0;
                    // A data entry holds the data's RVA (not a root-relative offset) followed by
                    // its size.
                    if (ldir || !r.U32(d, &data_rva) || !r.U32(d + 4, &data_size)) return fail("resource data entry out of bounds", d);
                    const size_t at = at_rva(data_rva);
                    // The whole data range must lie inside the file before the bytes are copied.
                    if (!at || !r.Range(at, data_size)) return fail("resource data out of bounds", d);
                    out->resources.push_back({type, id, lang,
                                              {r.bytes().begin() + long(at), r.bytes().begin() + long(at + data_size)}});
                    return true;
                });
            });
        });
        // fail has already set err inside the walk.
        if (!ok) return false;
    }
    return true;
}

}  // namespace pe
