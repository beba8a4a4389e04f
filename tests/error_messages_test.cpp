// What a user sees when panelhost is given something it cannot use: the
// built panelhost run on a table of bad modules and bad arguments, each
// under a time limit. Every one ends with one line on stderr naming the
// thing and the place, exit 1 (a module or gauge that cannot be used) or 2
// (a bad argument), nothing on stdout; never a crash or a hang.
#include <dlfcn.h>
#include <elf.h>
#include <gtest/gtest.h>
#include <png.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>

#include "run_command.h"
#include "test_paths.h"

namespace {

namespace fs = std::filesystem;

std::vector<uint8_t> Bytes(const std::string& path) {
    const std::string s = Slurp(path);
    return {s.begin(), s.end()};
}

void Write(const std::string& path, const std::vector<uint8_t>& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}

// Runs panelhost with the arguments given (each quoted for the shell),
// killed after 20 seconds: a hang shows as exit code -1.
RunResult Panelhost(const std::vector<std::string>& args) {
    std::string cmd = "timeout -s KILL 20 " + std::string(PANELHOST);
    for (const std::string& a : args) cmd += " '" + a + "'";
    RunResult r = RunCommand(cmd, ::testing::TempDir() + "error_messages");
    if (r.exit_code == 137) r.exit_code = -1;
    return r;
}

// A folder of bad module files, made once.
class Inputs : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        dir_ = ::testing::TempDir() + "error_inputs/";
        fs::remove_all(dir_);
        fs::create_directories(dir_ + "folder.gau");
        Write(dir_ + "empty.gau", {});
        const std::string text = "This is not a module.\n";
        Write(dir_ + "text.gau", {text.begin(), text.end()});
        const std::vector<uint8_t> kestrin = Bytes(KESTRIN_GAU);
        Write(dir_ + "cut.gau", {kestrin.begin(), kestrin.begin() + long(kestrin.size() / 3)});
        std::vector<uint8_t> foreign = kestrin;
        const uint16_t s390 = EM_S390;
        std::memcpy(foreign.data() + offsetof(Elf64_Ehdr, e_machine), &s390, sizeof s390);
        Write(dir_ + "foreign.gau", foreign);
        mkfifo((dir_ + "fifo.gau").c_str(), 0600);
    }
    static std::string dir_;
};
std::string Inputs::dir_;

// The shared library that holds libpng, an ELF file with no gauges and no
// resources.
std::string SystemLibrary() {
    Dl_info info{};
    if (!dladdr(reinterpret_cast<void*>(&png_get_libpng_ver), &info) || !info.dli_fname) return "";
    return info.dli_fname;
}

TEST_F(Inputs, EachBadInputGivesOneNamedLineAndItsExitCode) {
    const std::string kestrin = KESTRIN_GAU;
    const std::string library = SystemLibrary();
    ASSERT_FALSE(library.empty());
    const std::string library_name = fs::path(library).filename();
    const struct {
        std::vector<std::string> args;
        std::string message;  // the line, after "panelhost: ", begins so
        int exit_code;
    } cases[] = {
        {{"list", dir_ + "folder.gau"}, "folder.gau: is a directory, not a module file", 1},
        {{"list", "/dev/null"}, "null: is a character device, not a module file", 1},
        {{"list", dir_ + "fifo.gau"}, "fifo.gau: is a FIFO, not a module file", 1},
        {{"probe", dir_ + "fifo.gau", "--gauge", "Airspeed"}, "fifo.gau: is a FIFO, not a module file", 1},
        {{"list", dir_ + "empty.gau"}, "empty.gau: is empty", 1},
        {{"list", dir_ + "text.gau"}, "text.gau: is not an ELF file (no ELF magic at offset 0)", 1},
        {{"list", dir_ + "cut.gau"}, "cut.gau: is cut short: ", 1},
        {{"render", dir_ + "cut.gau", "--gauge", "Airspeed", "-o", dir_ + "x.png"}, "cut.gau: is cut short: ", 1},
        {{"list", dir_ + "foreign.gau"}, "foreign.gau: is built for S/390 (ELF machine 22 at offset 18), not ", 1},
        {{"list", library}, library_name + ": exports no ImportTable", 1},
        {{"list", dir_ + "missing.gau"}, "missing.gau: cannot open: No such file or directory", 1},
        {{"probe", kestrin, "--gauge", "Nope"}, "Kestrin.gau: no gauge named \"Nope\"", 1},
        {{"probe", kestrin, "--gauge", "Airspeed", "--place", "Nope"}, "--place Nope: Kestrin.gau: no gauge named \"Nope\"", 1},
        {{"probe", kestrin, "--gauge", "Airspeed", "--click", "Nope@1,1"},
         "bad argument '--click Nope@1,1': gauge \"Nope\" is not placed with --gauge or --place", 2},
        {{"probe", kestrin, "--gauge", "Airspeed", "--frames", "10000001"},
         "bad argument '--frames 10000001': needs a whole number of frames from 0 to 10000000", 2},
        {{"probe", kestrin, "--gauge", "Airspeed", "--set", "4294967296=1"},
         "bad argument '--set 4294967296=1': token is not a whole number from 1 to 4294967295", 2},
        {{"probe", kestrin, "--gauge", "Airspeed", "--set", "61=1e999"},
         "bad argument '--set 61=1e999': value is not a decimal number, nan, inf or -inf", 2},
        {{"probe", kestrin, "--gauge", "Airspeed", "--click", "Airspeed@2147483648,0"},
         "bad argument '--click Airspeed@2147483648,0': needs GAUGE@X,Y with whole-number pixels", 2},
        {{"probe", kestrin, "--gauge", "Airspeed", "--fail", "0"},
         "bad argument '--fail 0': needs a failure key from 1 to 4294967295", 2},
        {{"probe", kestrin, "--gauge", "Airspeed", "--service", "-2147483649"},
         "bad argument '--service -2147483649': needs a service id", 2},
        {{"render", kestrin, "--gauge", "Airspeed", "--backdrop", "256,0,0", "-o", dir_ + "x.png"},
         "bad argument '--backdrop 256,0,0': ", 2},
    };
    for (const auto& c : cases) {
        std::string line;
        for (const std::string& a : c.args) line += " " + a;
        SCOPED_TRACE(line);
        const RunResult r = Panelhost(c.args);
        EXPECT_EQ(r.exit_code, c.exit_code) << r.err;
        EXPECT_EQ(r.out, "");
        EXPECT_EQ(r.err.rfind("panelhost: " + c.message, 0), 0u) << r.err;
        EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
        EXPECT_EQ(r.err.back(), '\n');
    }
}

// A module path that is not UTF-8 is listed, the bad byte shown as U+FFFD.
TEST_F(Inputs, AModulePathThatIsNotUtf8IsListedWithTheByteReplaced) {
    const std::string path = dir_ + "Kes\xfftrin.gau";
    fs::copy_file(KESTRIN_GAU, path, fs::copy_options::overwrite_existing);
    const RunResult r = Panelhost({"list", path});
    ASSERT_EQ(r.exit_code, 0) << r.err;
    const nlohmann::json j = nlohmann::json::parse(r.out);
    EXPECT_EQ(j["file"], "Kes\xef\xbf\xbdtrin.gau");
    EXPECT_EQ(j["gauges"].size(), 22u);

    const RunResult probe = Panelhost({"probe", path, "--gauge", "Airspeed", "--frames", "1"});
    ASSERT_EQ(probe.exit_code, 0) << probe.err;
    EXPECT_EQ(nlohmann::json::parse(probe.out)["gauges"][0]["module"], "Kes\xef\xbf\xbdtrin.gau");
}

}  // namespace
