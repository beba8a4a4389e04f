// Module files the loader must never see: cut short at any length, of the
// wrong kind, or with headers that do not fit the file. Each is refused by
// the host before dlopen, naming the file and what is wrong where.
#include <elf.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "host_limits.h"
#include "module/elf_section.h"
#include "module/module_file.h"
#include "panel/panel.h"
#include "test_paths.h"

namespace {

// Reads the whole file in binary mode through a stringstream and returns its bytes as a vector.
std::vector<uint8_t> Bytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    const std::string s = ss.str();
    return {s.begin(), s.end()};
}

// Truncates on open, so a shorter cut written to the same path fully replaces the longer one
// written before it.
void Write(const std::string& path, const std::vector<uint8_t>& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}

// Expects the load to fail with a null module and hands back the message it gave, so each test
// compares only the text.
std::string LoadError(const std::string& path) {
    panel::Panel p;
    std::string err;
    EXPECT_EQ(p.LoadModule(path, &err), nullptr) << path;
    return err;
}

// Copies the first 64 bytes into an ELF64 header with memcpy, which needs no alignment; the caller
// must pass a file at least that long.
Elf64_Ehdr Header(const std::vector<uint8_t>& file) {
    Elf64_Ehdr eh;
    std::memcpy(&eh, file.data(), sizeof eh);
    return eh;
}

TEST(ModuleFile, KestrinCutShortAtAnyLengthIsRefusedByName) {
    const std::vector<uint8_t> whole = Bytes(KESTRIN_GAU);
    // The stepped loop below cuts at lengths up to 8192, so the module must be longer than that
    // for every cut to be a true prefix.
    ASSERT_GT(whole.size(), 8192u);
    const Elf64_Ehdr eh = Header(whole);
    const std::string path = ::testing::TempDir() + "cut.gau";
    auto of = [](size_t n) { return " of a " + std::to_string(n) + "-byte file"; };
    // The program header table ends at e_phoff plus e_phnum entries of 56 bytes; with, say, 9
    // headers at offset 64 that is byte 568.
    const uint64_t phdr_end = eh.e_phoff + uint64_t(eh.e_phnum) * sizeof(Elf64_Phdr);
    const uint64_t shdr_end = eh.e_shoff + uint64_t(eh.e_shnum) * sizeof(Elf64_Shdr);
    // Because the section header table ends exactly at the last byte, dropping any one byte always
    // breaks it, which the last case relies on.
    ASSERT_EQ(shdr_end, whole.size());  // the section header table closes the file
    const struct {
        size_t length;
        // A trailing space marks a message whose later part depends on where the cut falls, so
        // only its start is compared.
        std::string error;  // the whole message, or its beginning when it ends in a space
    } cases[] = {
        {0, "cut.gau: is empty"},
        {10, "cut.gau: is cut short: the ELF identification at offset 0 runs to byte 16" + of(10)},
        {40, "cut.gau: is cut short: the ELF header at offset 0 runs to byte 64" + of(40)},
        {64, "cut.gau: is cut short: the program header table at offset 64 runs to byte " + std::to_string(phdr_end) +
                 of(64)},
        {600, "cut.gau: is cut short: "},
        {4096, "cut.gau: is cut short: program header "},
        {whole.size() / 2, "cut.gau: is cut short: "},
        {whole.size() - 1, "cut.gau: is cut short: the section header table at offset " + std::to_string(eh.e_shoff) +
                               " runs to byte " + std::to_string(shdr_end) + of(whole.size() - 1)},
    };
    // Each case writes the first length bytes, loads them, and compares either the whole message
    // or its start.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.length);
        Write(path, {whole.begin(), whole.begin() + long(c.length)});
        const std::string err = LoadError(path);
        if (c.error.ends_with(" "))
            EXPECT_EQ(err.rfind(c.error, 0), 0u) << err;
        else
            EXPECT_EQ(err, c.error);
    }
    // Lengths through the headers and the first segments, then across the
    // whole file.
    std::vector<size_t> lengths;
    // Every 61st length through the first 8 KiB, 135 lengths from 0, then 199 evenly spaced
    // fractions of the whole file.
    for (size_t length = 0; length < 8192; length += 61) lengths.push_back(length);
    for (size_t i = 1; i < 200; ++i) lengths.push_back(whole.size() * i / 200);
    for (size_t length : lengths) {
        Write(path, {whole.begin(), whole.begin() + long(length)});
        const std::string err = LoadError(path);
        // Here only the kind of refusal is checked; length 0 gives the empty-file message, every
        // other cut a cut-short one.
        EXPECT_TRUE(err.starts_with("cut.gau: is empty") || err.starts_with("cut.gau: is cut short: "))
            << length << ": " << err;
    }
}

TEST(ModuleFile, HeadersThatDoNotFitThisHostOrTheFileAreRefused) {
    const std::vector<uint8_t> whole = Bytes(KESTRIN_GAU);
    const Elf64_Ehdr eh = Header(whole);
    // e_phnum serves as the not-found mark; the loop stops at the first PT_LOAD header.
    size_t first_load = eh.e_phnum;
    for (size_t i = 0; i < eh.e_phnum && first_load == eh.e_phnum; ++i) {
        Elf64_Phdr ph;
        std::memcpy(&ph, whole.data() + eh.e_phoff + i * sizeof ph, sizeof ph);
        if (ph.p_type == PT_LOAD) first_load = i;
    }
    ASSERT_LT(first_load, eh.e_phnum);
    const size_t load_at = eh.e_phoff + first_load * sizeof(Elf64_Phdr);
    // Each patch copies the intact file and overwrites size bytes at offset with the value's host
    // byte order, which the little-endian check below assumes.
    auto patched = [&](size_t offset, const void* value, size_t size) {
        std::vector<uint8_t> f = whole;
        std::memcpy(f.data() + offset, value, size);
        return f;
    };
    const uint8_t class32 = ELFCLASS32, big = ELFDATA2MSB;
    const uint16_t exec = ET_EXEC, arm = EM_ARM, phentsize = 32;
    // UINT64_MAX - 10 is 18446744073709551605; adding a size of 100 wraps past 2^64.
    const uint64_t far_offset = UINT64_MAX - 10, past_end = whole.size() - 100, size100 = 100;
    std::vector<uint8_t> overflow = patched(load_at + offsetof(Elf64_Phdr, p_offset), &far_offset, 8);
    // The overflow file also gets a file size of 100, so the sum checked is exactly offset plus
    // 100.
    std::memcpy(overflow.data() + load_at + offsetof(Elf64_Phdr, p_filesz), &size100, 8);
    std::vector<uint8_t> beyond = patched(load_at + offsetof(Elf64_Phdr, p_offset), &past_end, 8);
    const std::string load = "program header " + std::to_string(first_load) + " (PT_LOAD)";
    const struct {
        std::vector<uint8_t> file;
        std::string error;
    } cases[] = {
        {patched(EI_CLASS, &class32, 1), "is a 32-bit ELF file; modules for this host are 64-bit"},
        {patched(EI_DATA, &big, 1), "is a big-endian ELF file; this host is little-endian"},
        {patched(offsetof(Elf64_Ehdr, e_type), &exec, 2), "is not a shared library (ELF type 2 at offset 16)"},
        {patched(offsetof(Elf64_Ehdr, e_machine), &arm, 2), "is built for ARM (ELF machine 40 at offset 18), not "},
        {patched(offsetof(Elf64_Ehdr, e_phentsize), &phentsize, 2), "program header size 32 is not 56"},
        {overflow, load + ": offset 18446744073709551605 plus size 100 overflows"},
        {beyond, "is cut short: " + load + " at offset " + std::to_string(past_end)},
    };
    // Messages are matched by prefix: rfind with position 0 returns 0 only when err starts with
    // the text.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.error);
        std::string err;
        EXPECT_FALSE(panel::CheckLoadableElf(c.file, &err));
        EXPECT_EQ(err.rfind(c.error, 0), 0u) << err;
    }
    std::string err;
    // The unpatched module passes, so each refusal above comes from its one patch.
    EXPECT_TRUE(panel::CheckLoadableElf(whole, &err)) << err;
}

TEST(ModuleFile, OnlyRegularFilesAreReadAndNothingWaitsOnAFifo) {
    const std::string dir = ::testing::TempDir() + "module_kinds";
    // Clearing the folder first keeps mkfifo from failing on a FIFO left by an earlier run.
    std::filesystem::remove_all(dir);
    std::filesystem::create_directories(dir + "/sub.gau");
    ASSERT_EQ(mkfifo((dir + "/fifo.gau").c_str(), 0600), 0);
    const struct {
        std::string path, kind;
    } cases[] = {
        {dir + "/sub.gau", "a directory"},
        {dir + "/fifo.gau", "a FIFO"},
        {"/dev/null", "a character device"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        std::vector<uint8_t> out;
        std::string err;
        // The section lookup once sized its buffer from a directory's
        // "length" and asked for 2^63 bytes.
        EXPECT_FALSE(panel::ReadElfSection(c.path, ".gaures", &out, &err));
        // The section reader names the full path, while the panel loader below names only the file
        // name.
        EXPECT_EQ(err, c.path + ": is " + c.kind + ", not a module file");
        EXPECT_EQ(LoadError(c.path), std::filesystem::path(c.path).filename().string() + ": is " + c.kind +
                                         ", not a module file");
    }
    std::vector<uint8_t> out;
    std::string err;
    // Under the host's module size cap the real module is read in full.
    EXPECT_TRUE(panel::ReadRegularFile(KESTRIN_GAU, panel::kMaxModuleBytes, &out, &err)) << err;
    // With a 1000-byte cap the module, over 8192 bytes, is refused and the message gives its
    // actual size.
    EXPECT_FALSE(panel::ReadRegularFile(KESTRIN_GAU, 1000, &out, &err));
    EXPECT_EQ(err, "is " + std::to_string(std::filesystem::file_size(KESTRIN_GAU)) +
                       " bytes, more than the 1000 a module file may hold");
}

}  // namespace
