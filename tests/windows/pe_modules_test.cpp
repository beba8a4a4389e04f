// Checks the Windows builds of the three modules as PE files: a DLL for the
// build's machine, exporting ImportTable and Linkage alone, importing from
// KERNEL32.dll and msvcrt.dll alone, and carrying every resource of the
// Linux build's .res file byte for byte, in English (United States).
//
// Run from the Windows build's CTest, which sets PE_MODULE_DIR (the PE
// modules), PE_MACHINE ("i386" or "x86-64") and RES_DIR (the Linux build).
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <set>

#include "module/res_file.h"
#include "pe_file.h"

namespace {

constexpr uint16_t kEnglishUS = 0x0409;

struct ModuleCase {
    const char* file;
    const char* res;  // relative to the Linux build
    size_t bitmaps;   // bitmap resources the module carries
};

// Kestrin.gau carries 56 bitmaps, Brennox.gau 32, Vellard.gau ids 1000,
// 2000 and 3000; each a version resource besides.
const ModuleCase kModules[] = {
    {"Kestrin.gau", "kestrin/Kestrin.res", 56},
    {"Brennox.gau", "brennox/Brennox.res", 32},
    {"Vellard.gau", "vellard/Vellard.res", 3},
};

std::string Env(const char* name) {
    const char* v = std::getenv(name);
    return v ? v : "";
}

class PeModule : public testing::TestWithParam<ModuleCase> {
protected:
    void SetUp() override {
        if (Env("PE_MODULE_DIR").empty() || Env("RES_DIR").empty() || Env("PE_MACHINE").empty())
            GTEST_SKIP() << "PE_MODULE_DIR, PE_MACHINE and RES_DIR name the Windows build; run through its CTest";
        path_ = Env("PE_MODULE_DIR") + "/" + GetParam().file;
        std::string err;
        ASSERT_TRUE(pe::Read(path_, &file_, &err)) << err;
    }
    std::string path_;
    pe::File file_;
};

TEST_P(PeModule, IsADllForTheBuildsMachine) {
    const bool x64 = Env("PE_MACHINE") == "x86-64";
    ASSERT_TRUE(x64 || Env("PE_MACHINE") == "i386") << "unknown PE_MACHINE " << Env("PE_MACHINE");
    EXPECT_EQ(file_.machine, x64 ? 0x8664 : 0x014c) << path_;
    EXPECT_EQ(file_.optional_magic, x64 ? 0x20b : 0x10b) << path_;
    EXPECT_TRUE(file_.characteristics & 0x2000) << path_ << " is not marked as a DLL";
    // The run-time start-up, which calls the library entry routine.
    EXPECT_NE(file_.entry_point, 0u) << path_ << " has no entry point";
}

TEST_P(PeModule, ExportsTheTwoRecordsAlone) {
    std::vector<std::string> names = file_.exports;
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"ImportTable", "Linkage"})) << path_;
}

TEST_P(PeModule, ImportsFromKernel32AndMsvcrtAlone) {
    const std::set<std::string> allowed{"KERNEL32.dll", "msvcrt.dll"};
    EXPECT_FALSE(file_.imports.empty()) << path_;
    for (const std::string& dll : file_.imports) EXPECT_TRUE(allowed.count(dll)) << path_ << " imports " << dll;
}

TEST_P(PeModule, CarriesTheResFileByteForByte) {
    const std::string res_path = Env("RES_DIR") + "/" + GetParam().res;
    std::ifstream in(res_path, std::ios::binary);
    ASSERT_TRUE(in) << "cannot open " << res_path;
    const std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::vector<panel::Resource> want;
    std::string err;
    ASSERT_TRUE(panel::ParseRes(bytes, &want, &err)) << res_path << ": " << err;

    EXPECT_FALSE(file_.named_resources) << path_ << " has a resource named by a string";
    EXPECT_EQ(file_.resources.size(), want.size()) << path_;
    size_t bitmaps = 0, versions = 0;
    for (const pe::Resource& r : file_.resources) {
        EXPECT_EQ(r.language, kEnglishUS) << path_ << ": resource type " << r.type << " id " << r.id;
        bitmaps += r.type == panel::kResourceBitmap;
        versions += r.type == panel::kResourceVersion;
    }
    EXPECT_EQ(bitmaps, GetParam().bitmaps) << path_;
    EXPECT_EQ(versions, 1u) << path_;
    for (const panel::Resource& w : want) {
        ASSERT_TRUE(w.type.is_number && w.name.is_number) << res_path;
        auto it = std::find_if(file_.resources.begin(), file_.resources.end(), [&](const pe::Resource& r) {
            return r.type == w.type.number && r.id == w.name.number && r.language == kEnglishUS;
        });
        ASSERT_NE(it, file_.resources.end())
            << path_ << " lacks " << panel::ResourceTypeName(w.type) << " " << w.name.number << " in language 0x0409";
        EXPECT_TRUE(it->data == w.data) << path_ << ": " << panel::ResourceTypeName(w.type) << " " << w.name.number
                                        << " differs from " << res_path;
    }
}

INSTANTIATE_TEST_SUITE_P(Modules, PeModule, testing::ValuesIn(kModules),
                         [](const testing::TestParamInfo<ModuleCase>& i) {
                             return std::string(i.param.file).substr(0, std::string(i.param.file).find('.'));
                         });

}  // namespace
