// A folder of the test process's own for fixture files. CTest runs each case
// of a test program as a process of its own, two at once, so a folder named
// for the program alone would let two cases write one file together.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <fstream>
#include <string>

namespace test_dir {

inline std::string Dir() {
    static const std::string d = [] {
        const std::string p =
            ::testing::TempDir() + program_invocation_short_name + "." + std::to_string(getpid());
        std::filesystem::create_directories(p);
        return p;
    }();
    return d;
}

// A fixture file in the folder; returns its path.
inline std::string Write(const std::string& name, const std::string& text) {
    const std::string path = Dir() + "/" + name;
    std::ofstream(path, std::ios::binary) << text;
    return path;
}

}  // namespace test_dir
