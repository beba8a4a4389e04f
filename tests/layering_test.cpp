// The order of the host library's folders, held: a folder includes only
// folders below it, so that each can be read, built and tested without
// those above. docs/architecture.md draws the same order.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

// Bottom first: each folder may include itself and those before it.
// session/ opens a layout, a source, a run and its logs together for the
// commands.
const std::vector<std::string> kLibraryOrder = {
    "base", "draw", "call", "source", "module", "layout", "output", "panel", "report", "run", "lint", "session",
};

const fs::path kSource = SOURCE_DIR;

struct Include {
    std::string file;  // relative to the source tree
    int line = 0;
    std::string target;  // as written between the quotes
};

// What a line includes between quotes, if it is such an include line.
bool QuotedInclude(const std::string& line, std::string* target) {
    size_t i = line.find_first_not_of(" \t");
    if (i == std::string::npos || line[i] != '#') return false;
    i = line.find_first_not_of(" \t", i + 1);
    if (i == std::string::npos || line.compare(i, 7, "include") != 0) return false;
    i = line.find_first_not_of(" \t", i + 7);
    if (i == std::string::npos || line[i] != '"') return false;
    const size_t end = line.find('"', i + 1);
    if (end == std::string::npos) return false;
    *target = line.substr(i + 1, end - i - 1);
    return true;
}

std::vector<Include> QuotedIncludes(const fs::path& dir) {
    std::vector<Include> out;
    for (const auto& e : fs::recursive_directory_iterator(dir)) {
        const std::string ext = e.path().extension().string();
        if (!e.is_regular_file() || (ext != ".h" && ext != ".cpp" && ext != ".c")) continue;
        std::ifstream in(e.path());
        std::string text, target;
        for (int n = 1; std::getline(in, text); ++n)
            if (QuotedInclude(text, &target)) out.push_back({fs::relative(e.path(), kSource).string(), n, target});
    }
    return out;
}

// Headers any folder may include: the module interface in host/, and the
// library's own root headers, which include nothing of the library.
bool SharedHeader(const std::string& name) {
    return fs::exists(kSource / "host" / name) || fs::exists(kSource / "panelhost/lib" / name);
}

int Rank(const std::string& folder) {
    auto it = std::find(kLibraryOrder.begin(), kLibraryOrder.end(), folder);
    return it == kLibraryOrder.end() ? -1 : int(it - kLibraryOrder.begin());
}

TEST(Layering, EveryLibraryFolderHasItsPlace) {
    for (const auto& e : fs::directory_iterator(kSource / "panelhost/lib")) {
        if (!e.is_directory()) continue;
        EXPECT_NE(Rank(e.path().filename().string()), -1)
            << "panelhost/lib/" << e.path().filename().string()
            << "/ is in no place of the order; add it to kLibraryOrder and docs/architecture.md";
    }
}

TEST(Layering, LibraryFoldersIncludeOnlyFoldersBelow) {
    const fs::path lib = kSource / "panelhost/lib";
    const std::vector<Include> includes = QuotedIncludes(lib);
    ASSERT_GT(includes.size(), 100u) << "the library's sources were not found under " << lib;
    for (const Include& inc : includes) {
        const fs::path rel = fs::relative(kSource / inc.file, lib);
        const std::string from = rel.has_parent_path() ? rel.begin()->string() : "";
        const std::string where = inc.file + ":" + std::to_string(inc.line) + ": \"" + inc.target + "\"";
        const size_t slash = inc.target.find('/');
        if (slash == std::string::npos) {
            EXPECT_TRUE(SharedHeader(inc.target)) << where << ": neither a host/ header nor one of the library's root";
            continue;
        }
        if (from.empty()) {
            ADD_FAILURE() << where << ": a root header of the library includes one of its folders";
            continue;
        }
        const std::string to = inc.target.substr(0, slash);
        if (Rank(to) == -1) {
            ADD_FAILURE() << where << ": " << to << "/ is not a folder of the library";
            continue;
        }
        EXPECT_LE(Rank(to), Rank(from)) << where << ": " << from << "/ includes " << to << "/, which lies above it";
    }
}

// A module includes its own headers and the interface in host/, nothing of
// the host that loads it.
TEST(Layering, ModulesIncludeOnlyTheInterface) {
    for (const char* module : {"kestrin", "brennox", "vellard"}) {
        const std::vector<Include> includes = QuotedIncludes(kSource / module);
        ASSERT_FALSE(includes.empty()) << module;
        for (const Include& inc : includes)
            EXPECT_TRUE(fs::exists(kSource / module / inc.target) || fs::exists(kSource / "host" / inc.target))
                << inc.file << ":" << inc.line << ": \"" << inc.target << "\" is neither " << module
                << "'s own nor a host/ header";
    }
}

}  // namespace
