// Runs the Windows panel host under wine on the Windows modules and holds
// its `list` and `probe` output to the Linux host's on the Linux modules:
// every field equal but the module's file path, numbers equal or within
// 1e-12 relative (the two maths libraries may differ in the last bit), and
// one rendered picture within 1 level per channel.
//
// Run from the Windows build's CTest, which sets WINE (the loader),
// WINE_ROOT (a folder in the build for the prefix and home), PANELHOST_WIN,
// PE_MODULE_DIR, PE_MACHINE, PANELHOST_LINUX and LINUX_MODULE_DIR.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <nlohmann/json.hpp>

#include "draw/png_reader.h"

namespace {

using nlohmann::json;

std::string Env(const char* name) {
    const char* v = std::getenv(name);
    return v ? v : "";
}

std::string Quote(const std::string& s) {
    std::string q = "'";
    for (char c : s) q += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return q + "'";
}

// Runs a shell command; its standard output, and whether it exited 0.
bool RunShell(const std::string& cmd, std::string* out) {
    FILE* p = popen(cmd.c_str(), "r");
    if (!p) return false;
    char buf[65536];
    size_t n;
    out->clear();
    while ((n = fread(buf, 1, sizeof buf, p)) > 0) out->append(buf, n);
    const int status = pclose(p);
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// A static 32-bit x86 Linux program that exits 0 at once (exit through
// int 0x80): whether this machine runs 32-bit x86 code at all.
bool MachineRuns32BitCode(std::string* why) {
    const uint8_t code[] = {0xb8, 1, 0, 0, 0, 0x31, 0xdb, 0xcd, 0x80};  // mov eax,1; xor ebx,ebx; int 0x80
    std::vector<uint8_t> elf(52 + 32, 0);
    const uint32_t base = 0x08048000, entry = base + uint32_t(elf.size());
    auto put16 = [&](size_t at, uint16_t v) { elf[at] = uint8_t(v), elf[at + 1] = uint8_t(v >> 8); };
    auto put32 = [&](size_t at, uint32_t v) { put16(at, uint16_t(v)), put16(at + 2, uint16_t(v >> 16)); };
    const uint8_t ident[] = {0x7f, 'E', 'L', 'F', 1, 1, 1};
    std::copy(std::begin(ident), std::end(ident), elf.begin());
    put16(16, 2), put16(18, 3), put32(20, 1), put32(24, entry), put32(28, 52);  // executable, i386
    put16(40, 52), put16(42, 32), put16(44, 1);                                 // one program header
    put32(52, 1), put32(56, 0), put32(60, base), put32(64, base);               // PT_LOAD of the whole file
    put32(68, uint32_t(elf.size() + sizeof code)), put32(72, uint32_t(elf.size() + sizeof code)), put32(76, 5);
    put32(80, 0x1000);
    elf.insert(elf.end(), std::begin(code), std::end(code));
    const std::string path = Env("WINE_ROOT") + "/exit32";
    {
        std::ofstream f(path, std::ios::binary);
        f.write(reinterpret_cast<const char*>(elf.data()), std::streamsize(elf.size()));
    }
    chmod(path.c_str(), 0755);
    std::string out;
    if (RunShell(Quote(path) + " 2>&1", &out)) return true;
    *why = "this machine cannot execute 32-bit x86 code (" + path + ": " + (out.empty() ? "failed" : out) + ")";
    while (!why->empty() && why->back() == '\n') why->pop_back();
    return false;
}

// The Windows path wine gives a file of the build machine.
std::string WinPath(const std::string& p) {
    std::string w = "Z:" + p;
    for (char& c : w)
        if (c == '/') c = '\\';
    return w;
}

class WineHost : public testing::Test {
protected:
    void SetUp() override {
        for (const char* v : {"WINE", "WINE_ROOT", "PANELHOST_WIN", "PE_MODULE_DIR", "PE_MACHINE", "PANELHOST_LINUX",
                              "LINUX_MODULE_DIR"})
            if (Env(v).empty()) GTEST_SKIP() << v << " is not set; run through the Windows build's CTest";
        // A machine that cannot run what it was asked to check fails the
        // check; SKIP_WIN32_RUN=1 turns that into a skip for the 32-bit run
        // alone, for machines known to lack 32-bit execution.
        const bool i386 = Env("PE_MACHINE") == "i386";
        std::string why;
        if (i386 && !MachineRuns32BitCode(&why)) {
            if (Env("SKIP_WIN32_RUN") == "1") GTEST_SKIP() << "32-bit wine skipped (SKIP_WIN32_RUN=1): " << why;
            FAIL() << why << "; set SKIP_WIN32_RUN=1 to skip the 32-bit run on such a machine";
        }
        if (access(Env("WINE").c_str(), X_OK) != 0)
            FAIL() << "the wine loader " << Env("WINE") << " is not installed"
                   << (i386 ? " (Debian wine32, after dpkg --add-architecture i386; make windows-deps installs it)"
                            : " (Debian wine64; make windows-deps installs it)");
    }

    // Both hosts on the same module and arguments; {Linux, Windows} output.
    std::pair<std::string, std::string> Both(const std::string& module, const std::vector<std::string>& args,
                                             const std::vector<std::string>& linux_tail = {},
                                             const std::vector<std::string>& win_tail = {}) {
        const std::string root = Env("WINE_ROOT");
        std::string lin = Quote(Env("PANELHOST_LINUX")), win;
        const char* arch = Env("PE_MACHINE") == "i386" ? "win32" : "win64";
        win = std::string("env -u DISPLAY WINEARCH=") + arch + " WINEPREFIX=" + Quote(root + "/prefix") +
              " WINEDEBUG=-all HOME=" + Quote(root + "/home") +
              " XDG_CONFIG_HOME=" + Quote(root + "/home/.config") + " XDG_CACHE_HOME=" + Quote(root + "/home/.cache") +
              " XDG_DATA_HOME=" + Quote(root + "/home/.local/share") + " XDG_RUNTIME_DIR=" + Quote(root + "/home") +
              " WINEDLLOVERRIDES=mscoree,mshtml= timeout 600 " + Quote(Env("WINE")) + " " + Quote(Env("PANELHOST_WIN"));
        const std::string command = args[0];
        lin += " " + command + " " + Quote(Env("LINUX_MODULE_DIR") + "/" + module);
        win += " " + command + " " + Quote(WinPath(Env("PE_MODULE_DIR") + "/" + module));
        for (size_t i = 1; i < args.size(); ++i) lin += " " + Quote(args[i]), win += " " + Quote(args[i]);
        for (const auto& a : linux_tail) lin += " " + Quote(a);
        for (const auto& a : win_tail) win += " " + Quote(a);
        std::pair<std::string, std::string> out;
        EXPECT_TRUE(RunShell(lin + " 2>" + Quote(root + "/linux.err"), &out.first)) << lin;
        EXPECT_TRUE(RunShell(win + " 2>" + Quote(root + "/wine.err"), &out.second)) << win << "\n(stderr in " << root << "/wine.err)";
        return out;
    }
};

// Walks both documents side by side; every difference goes to `diffs`.
void Compare(const json& a, const json& b, const std::string& at, std::vector<std::string>* diffs) {
    if (diffs->size() > 20) return;
    if (a.is_number() && b.is_number()) {
        if (a.is_number_float() || b.is_number_float()) {
            const double x = a.get<double>(), y = b.get<double>();
            if (!(x == y || std::fabs(x - y) <= 1e-12 * std::max(std::fabs(x), std::fabs(y))))
                diffs->push_back(at + ": " + a.dump() + " vs " + b.dump());
        } else if (a != b) {
            diffs->push_back(at + ": " + a.dump() + " vs " + b.dump());
        }
        return;
    }
    if (a.type() != b.type()) return diffs->push_back(at + ": " + a.dump() + " vs " + b.dump());
    if (a.is_object()) {
        for (auto it = a.begin(); it != a.end(); ++it) {
            if (!b.contains(it.key())) diffs->push_back(at + "." + it.key() + ": missing on Windows");
            else Compare(it.value(), b[it.key()], at + "." + it.key(), diffs);
        }
        for (auto it = b.begin(); it != b.end(); ++it)
            if (!a.contains(it.key())) diffs->push_back(at + "." + it.key() + ": only on Windows");
    } else if (a.is_array()) {
        if (a.size() != b.size()) diffs->push_back(at + ": " + std::to_string(a.size()) + " vs " + std::to_string(b.size()) + " entries");
        for (size_t i = 0; i < std::min(a.size(), b.size()); ++i) Compare(a[i], b[i], at + "[" + std::to_string(i) + "]", diffs);
    } else if (a != b) {
        diffs->push_back(at + ": " + a.dump() + " vs " + b.dump());
    }
}

void ExpectSame(const std::pair<std::string, std::string>& out, const std::string& what) {
    json a, b;
    ASSERT_NO_THROW(a = json::parse(out.first)) << what << ": Linux output is not JSON";
    ASSERT_NO_THROW(b = json::parse(out.second)) << what << ": Windows output is not JSON: " << out.second.substr(0, 300);
    // The module's file path is the one field that may differ.
    for (json* j : {&a, &b})
        if (j->is_object()) j->erase("file");
    std::vector<std::string> diffs;
    Compare(a, b, what, &diffs);
    EXPECT_TRUE(diffs.empty()) << [&] {
        std::string s;
        for (const auto& d : diffs) s += d + "\n";
        return s;
    }();
}

TEST_F(WineHost, ListsEachModuleAlike) {
    for (const char* module : {"Kestrin.gau", "Brennox.gau", "Vellard.gau"})
        ExpectSame(Both(module, {"list"}), std::string("list ") + module);
}

TEST_F(WineHost, ProbesGaugesOfEachModuleAlike) {
    // Gauges whose routines reach the maths library (the airspeed's and the
    // fuel gauges' curves, the sight's trigonometry), clicks, failures and
    // the version-610 gauge's own routines.
    const std::vector<std::pair<const char*, std::vector<std::string>>> cases = {
        {"Kestrin.gau", {"probe", "--gauge", "Airspeed", "--set", "61=140", "--settle", "--set", "61=398.5", "--frames", "7"}},
        {"Kestrin.gau", {"probe", "--gauge", "rpm1", "--gauge", "boost1", "--set", "135=2750", "--set", "154=65535",
                         "--set", "152=20000", "--settle"}},
        {"Kestrin.gau", {"probe", "--gauge", "fuel1", "--set", "291=8388606", "--set", "292=150", "--set", "297=4194303",
                         "--set", "298=150", "--settle", "--fail", "21", "--frames", "3"}},
        {"Kestrin.gau", {"probe", "--gauge", "Switchbb", "--gauge", "Sight", "--click", "Switchbb@170,100", "--set",
                         "73=1000", "--set", "341=15", "--set", "64=6144", "--set", "65=600", "--set", "79=3",
                         "--frames", "5", "--service", "10", "--trace-vars"}},
        {"Kestrin.gau", {"probe", "--gauge", "oiltemp1", "--gauge", "Radtemp1", "--set", "416=635.67", "--set",
                         "417=671.67", "--settle"}},
        {"Brennox.gau", {"probe", "--gauge", "Manifold Pressure 1&2", "--set", "391=3000", "--set", "430=4000", "--settle"}},
        {"Brennox.gau", {"probe", "--gauge", "Tachometer 3&4", "--gauge", "Cyl Head Temperature 1&2", "--set",
                         "468=2250", "--set", "507=3000", "--set", "415=852", "--set", "454=1002", "--frames", "9"}},
        {"Vellard.gau", {"probe", "--gauge", "Suction_Pressure_Gauge", "--set", "353=3", "--settle", "--set", "353=nan",
                         "--frames", "4", "--trace-vars"}},
    };
    for (const auto& [module, args] : cases) {
        std::string what = module;
        for (const auto& a : args) what += " " + a;
        ExpectSame(Both(module, args), what);
    }
}

TEST_F(WineHost, RendersTheAirspeedWithinOneLevel) {
    const std::string root = Env("WINE_ROOT");
    const std::string lin_png = root + "/airspeed-linux.png", win_png = root + "/airspeed-windows.png";
    std::remove(lin_png.c_str());
    std::remove(win_png.c_str());
    Both("Kestrin.gau", {"render", "--gauge", "Airspeed", "--set", "61=233.3", "--settle"}, {"-o", lin_png},
         {"-o", WinPath(win_png)});
    panel::Bitmap a, b;
    std::string err;
    ASSERT_TRUE(panel::ReadPng(lin_png, &a, &err)) << err;
    ASSERT_TRUE(panel::ReadPng(win_png, &b, &err)) << err;
    ASSERT_EQ(a.width, b.width);
    ASSERT_EQ(a.height, b.height);
    int worst = 0;
    for (int y = 0; y < a.height; ++y)
        for (int x = 0; x < a.width; ++x)
            for (int k = 0; k < 4; ++k) worst = std::max(worst, std::abs(int(a.at(x, y)[k]) - int(b.at(x, y)[k])));
    EXPECT_LE(worst, 1) << "pictures differ by up to " << worst << " levels";
}

}  // namespace
