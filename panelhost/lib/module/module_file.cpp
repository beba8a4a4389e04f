// Module file checks before dlopen: the file's kind, its ELF header and
// program headers against the file size.
#include "module/module_file.h"

#include <elf.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace panel {
namespace {

#if defined(__x86_64__)
// The machine this host runs on; CheckLoadableElf refuses any module whose e_machine differs, and
// kMachineName ends that refusal's message.
constexpr uint16_t kMachine = EM_X86_64;
constexpr const char* kMachineName = "x86-64";
#elif defined(__aarch64__)
constexpr uint16_t kMachine = EM_AARCH64;
constexpr const char* kMachineName = "AArch64";
#elif defined(__riscv) && __riscv_xlen == 64
constexpr uint16_t kMachine = EM_RISCV;
constexpr const char* kMachineName = "RISC-V";
#else
#error "name this architecture's ELF machine for the module file check"
#endif

// Used only for the wrong-machine message; an unlisted value reads "another machine", while the
// caller still prints the number itself.
const char* MachineName(uint16_t m) {
    switch (m) {
        case EM_386: return "x86";
        case EM_X86_64: return "x86-64";
        case EM_ARM: return "ARM";
        case EM_AARCH64: return "AArch64";
        case EM_RISCV: return "RISC-V";
        case EM_PPC64: return "PowerPC 64";
        case EM_S390: return "S/390";
        case EM_MIPS: return "MIPS";
        default: return "another machine";
    }
}

// Reached only for descriptors that fstat reports as not regular, so a mode matching none of these
// tests reads "not a regular file".
const char* KindOf(mode_t mode) {
    if (S_ISDIR(mode)) return "a directory";
    if (S_ISFIFO(mode)) return "a FIFO";
    if (S_ISCHR(mode)) return "a character device";
    if (S_ISBLK(mode)) return "a block device";
    if (S_ISSOCK(mode)) return "a socket";
    return "not a regular file";
}

// Names a program header's type for error messages; any other type reads "segment", and the
// header's index still tells which one it is.
const char* SegmentName(uint32_t type) {
    switch (type) {
        case PT_LOAD: return "PT_LOAD";
        case PT_DYNAMIC: return "PT_DYNAMIC";
        case PT_INTERP: return "PT_INTERP";
        case PT_NOTE: return "PT_NOTE";
        case PT_PHDR: return "PT_PHDR";
        case PT_TLS: return "PT_TLS";
        case PT_GNU_EH_FRAME: return "PT_GNU_EH_FRAME";
        case PT_GNU_PROPERTY: return "PT_GNU_PROPERTY";
        default: return "segment";
    }
}

// [offset, offset + size) within a file of file_size bytes, without
// overflow.
bool Within(uint64_t offset, uint64_t size, uint64_t file_size) {
    // Compares size against file_size - offset instead of offset + size against file_size, so the
    // sum cannot wrap. Example: offset 10, size UINT64_MAX, file 100 gives 10 <= 100 but
    // UINT64_MAX <= 90 fails, whereas the wrapped sum 9 would have passed.
    return offset <= file_size && size <= file_size - offset;
}

std::string At(uint64_t offset) { return "at offset " + std::to_string(offset); }

// Holds the file by reference, so the vector must outlive Run. Run stops at the first failing
// step, and later steps rely on earlier ones: Dynamic reads dynamic_ and loads_, which only
// ProgramHeaders fills.
class ElfCheck {
public:
    explicit ElfCheck(const std::vector<uint8_t>& file) : file_(file), size_(file.size()) {}

    bool Run(std::string* err) {
        err_ = err;
        // Checked before the magic so that an empty file is named as such rather than as missing
        // the ELF magic.
        if (size_ == 0) return Fail("is empty");
        if (size_ < SELFMAG || std::memcmp(file_.data(), ELFMAG, SELFMAG) != 0)
            return Fail("is not an ELF file (no ELF magic at offset 0)");
        // EI_CLASS and EI_DATA lie inside the identification bytes, so their full length is proved
        // present before either byte is read.
        if (size_ < EI_NIDENT) return CutShort("the ELF identification", 0, EI_NIDENT);
        // The header is copied by memcpy without byte swapping, so its fields read correctly only
        // from a 64-bit little-endian image.
        if (file_[EI_CLASS] != ELFCLASS64) return Fail("is a 32-bit ELF file; modules for this host are 64-bit");
        if (file_[EI_DATA] != ELFDATA2LSB) return Fail("is a big-endian ELF file; this host is little-endian");
        if (size_ < sizeof eh_) return CutShort("the ELF header", 0, sizeof eh_);
        // Copying into eh_ rather than casting the buffer needs no particular alignment of the
        // vector's data.
        std::memcpy(&eh_, file_.data(), sizeof eh_);
        // dlopen loads shared objects, so an executable or relocatable object is refused here;
        // e_type sits at offset 16 of the ELF header.
        if (eh_.e_type != ET_DYN)
            return Fail("is not a shared library (ELF type " + std::to_string(eh_.e_type) + " at offset 16)");
        if (eh_.e_machine != kMachine)
            return Fail(std::string("is built for ") + MachineName(eh_.e_machine) + " (ELF machine " +
                        std::to_string(eh_.e_machine) + " at offset 18), not " + kMachineName);
        // The short-circuit order matters: Dynamic must never run unless ProgramHeaders has filled
        // dynamic_ and loads_.
        return ProgramHeaders() && SectionHeaders() && Dynamic();
    }

private:
    // Stores the message through err_ and yields false, so each check can end with a plain return
    // Fail(...).
    bool Fail(const std::string& what) { return (*err_ = what, false); }
    // Example: a 64-byte header in a 40-byte file reads "is cut short: the ELF header at offset 0
    // runs to byte 64 of a 40-byte file".
    bool CutShort(const std::string& what, uint64_t offset, uint64_t size) {
        return Fail("is cut short: " + what + " " + At(offset) + " runs to byte " + std::to_string(offset + size) +
                    " of a " + std::to_string(size_) + "-byte file");
    }

    bool ProgramHeaders() {
        if (eh_.e_phnum == 0) return Fail("has no program headers");
        // Entries are read at a stride of sizeof(Elf64_Phdr), so any other declared entry size
        // would be misread; it is refused instead.
        if (eh_.e_phentsize != sizeof(Elf64_Phdr))
            return Fail("program header size " + std::to_string(eh_.e_phentsize) + " is not " +
                        std::to_string(sizeof(Elf64_Phdr)));
        // Both factors are small (e_phnum is 16-bit), so this product cannot overflow.
        const uint64_t table = uint64_t(eh_.e_phnum) * sizeof(Elf64_Phdr);
        if (!Within(eh_.e_phoff, table, size_)) return CutShort("the program header table", eh_.e_phoff, table);
        bool dynamic = false;
        for (size_t i = 0; i < eh_.e_phnum; ++i) {
            Elf64_Phdr ph;
            // The whole table was proved to lie in the file, so every entry at e_phoff + i *
            // sizeof ph lies inside the buffer.
            std::memcpy(&ph, file_.data() + eh_.e_phoff + i * sizeof ph, sizeof ph);
            const std::string what = "program header " + std::to_string(i) + " (" + SegmentName(ph.p_type) + ")";
            // The loader reads or maps every segment's file bytes; none may
            // lie past the end of the file.
            if (!Within(ph.p_offset, ph.p_filesz, size_)) {
                // Within has failed; this separates a sum that cannot be represented from a plain
                // truncation, whose CutShort message would print a wrapped end byte.
                if (ph.p_offset > UINT64_MAX - ph.p_filesz)
                    return Fail(what + ": offset " + std::to_string(ph.p_offset) + " plus size " +
                                std::to_string(ph.p_filesz) + " overflows");
                return CutShort(what, ph.p_offset, ph.p_filesz);
            }
            if (ph.p_type == PT_LOAD) {
                // A loadable segment's file bytes start its memory image and the rest is
                // zero-filled; more file bytes than memory cannot fit.
                if (ph.p_filesz > ph.p_memsz)
                    return Fail(what + ": file size " + std::to_string(ph.p_filesz) + " exceeds its memory size " +
                                std::to_string(ph.p_memsz));
                // FileBacked later works in offsets from p_vaddr, and the segment's end address
                // must be representable.
                if (ph.p_vaddr > UINT64_MAX - ph.p_memsz)
                    return Fail(what + ": address " + std::to_string(ph.p_vaddr) + " plus size overflows");
                loads_.push_back(ph);
            }
            if (ph.p_type == PT_DYNAMIC) {
                dynamic = true;
                // If several PT_DYNAMIC headers appear, the last one is the one checked.
                dynamic_ = ph;
            }
        }
        if (loads_.empty()) return Fail("has no loadable segment");
        if (!dynamic) return Fail("has no dynamic section: not a shared library");
        return true;
    }

    bool SectionHeaders() {
        // A file with no section header table passes; when one is present, only its extent is
        // checked, not its entries.
        if (eh_.e_shnum == 0) return true;
        const uint64_t table = uint64_t(eh_.e_shnum) * eh_.e_shentsize;
        if (!Within(eh_.e_shoff, table, size_)) return CutShort("the section header table", eh_.e_shoff, table);
        return true;
    }

    // The loaded segment whose file bytes hold [vaddr, vaddr + size).
    const Elf64_Phdr* FileBacked(uint64_t vaddr, uint64_t size) const {
        for (const Elf64_Phdr& l : loads_)
            if (vaddr >= l.p_vaddr && vaddr - l.p_vaddr <= l.p_filesz && size <= l.p_filesz - (vaddr - l.p_vaddr))
                return &l;
        return nullptr;
    }

    // The dynamic table is read by the loader from the mapped image, and the
    // tables it names likewise: each must lie in the file bytes of a loaded
    // segment.
    bool Dynamic() {
        if (!FileBacked(dynamic_.p_vaddr, dynamic_.p_filesz))
            return Fail("dynamic section " + At(dynamic_.p_offset) + " lies outside every loaded segment");
        uint64_t strtab = 0, strsz = 0, rela = 0, relasz = 0, jmprel = 0, pltrelsz = 0;
        // ProgramHeaders proved the segment's file bytes lie in the file, so every whole entry can
        // be read; a partial trailing entry is ignored. Example: p_filesz 504 gives 31
        // sixteen-byte entries.
        const size_t count = dynamic_.p_filesz / sizeof(Elf64_Dyn);
        for (size_t i = 0; i < count; ++i) {
            Elf64_Dyn d;
            const uint64_t at = dynamic_.p_offset + i * sizeof d;
            std::memcpy(&d, file_.data() + at, sizeof d);
            // Entries after DT_NULL are not examined.
            if (d.d_tag == DT_NULL) break;
            // Addresses and sizes are gathered for the paired check below; a repeated tag keeps
            // its last value.
            switch (d.d_tag) {
                case DT_STRTAB: strtab = d.d_un.d_ptr; break;
                case DT_STRSZ: strsz = d.d_un.d_val; break;
                case DT_RELA: rela = d.d_un.d_ptr; break;
                case DT_RELASZ: relasz = d.d_un.d_val; break;
                case DT_JMPREL: jmprel = d.d_un.d_ptr; break;
                case DT_PLTRELSZ: pltrelsz = d.d_un.d_val; break;
                // These entries carry no length of their own, so only the first byte they point to
                // is required to be file-backed.
                case DT_SYMTAB: case DT_HASH: case DT_GNU_HASH: case DT_VERSYM: case DT_VERDEF: case DT_VERNEED:
                case DT_INIT: case DT_FINI: case DT_INIT_ARRAY: case DT_FINI_ARRAY:
                    if (!FileBacked(d.d_un.d_ptr, 1))
                        return Fail("dynamic entry " + std::to_string(i) + " " + At(at) + " (tag " +
                                    std::to_string(d.d_tag) + ") points outside every loaded segment");
                    break;
                default: break;
            }
        }
        const struct {
            const char* what;
            uint64_t addr, size;
        } tables[] = {{"string table", strtab, strsz}, {"relocation table", rela, relasz},
                      {"PLT relocation table", jmprel, pltrelsz}};
        // A table whose address is 0 is skipped here; only the string table is then demanded
        // below.
        for (const auto& t : tables)
            if (t.addr != 0 && !FileBacked(t.addr, t.size))
                return Fail(std::string("dynamic ") + t.what + " at address " + std::to_string(t.addr) + " (" +
                            std::to_string(t.size) + " bytes) lies outside every loaded segment");
        if (strtab == 0) return Fail("dynamic section " + At(dynamic_.p_offset) + " names no string table");
        return true;
    }

    const std::vector<uint8_t>& file_;
    const uint64_t size_;
    std::string* err_ = nullptr;
    Elf64_Ehdr eh_{};
    Elf64_Phdr dynamic_{};
    std::vector<Elf64_Phdr> loads_;
};

}  // namespace

// Reads from the same descriptor it checks, so the kind and size describe the very file whose
// bytes are returned.
bool ReadRegularFile(const std::string& path, size_t max_bytes, std::vector<uint8_t>* out, std::string* err) {
    // Opened without blocking, so that a FIFO with no writer cannot hold the
    // host up; its kind is then taken from the open file itself.
    const int fd = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    // strerror(errno) is taken at once, before any other call can change errno.
    if (fd < 0) return (*err = std::string("cannot open: ") + std::strerror(errno), false);
    // Closes the descriptor on every return path below, including the error returns.
    struct Closer {
        int fd;
        ~Closer() { close(fd); }
    } closer{fd};
    struct stat st;
    if (fstat(fd, &st) != 0) return (*err = std::string("cannot read: ") + std::strerror(errno), false);
    if (!S_ISREG(st.st_mode)) return (*err = std::string("is ") + KindOf(st.st_mode) + ", not a module file", false);
    // Checked before resize, so an oversized file allocates nothing.
    if (uint64_t(st.st_size) > max_bytes)
        return (*err = "is " + std::to_string(st.st_size) + " bytes, more than the " + std::to_string(max_bytes) +
                       " a module file may hold",
                false);
    out->resize(size_t(st.st_size));
    size_t got = 0;
    // read may return fewer bytes than asked, so it loops until the buffer is full; EINTR is
    // retried.
    while (got < out->size()) {
        const ssize_t n = read(fd, out->data() + got, out->size() - got);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return (*err = std::string("cannot read: ") + std::strerror(errno), false);
        if (n == 0) break;  // shrank while being read
        got += size_t(n);
    }
    // If the file shrank, out is cut to the bytes actually read; bytes added past the fstat size
    // are never read.
    out->resize(got);
    return true;
}

// Each call builds a fresh ElfCheck, so no state carries from one file to the next.
bool CheckLoadableElf(const std::vector<uint8_t>& file, std::string* err) { return ElfCheck(file).Run(err); }

}  // namespace panel
