// OutputFile on every kind of target: regular files replaced whole or not at
// all, devices and pipes written directly and left standing, folders and
// dangling links refused; and the temporary files an abnormal end removes.
#include "base/output_file.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>

namespace fs = std::filesystem;
using panel::OutputFile;

namespace {

class OutputFileTest : public ::testing::Test {
protected:
    void SetUp() override {
        dir_ = fs::temp_directory_path() / ("output_file_test_" + std::to_string(getpid()));
        fs::remove_all(dir_);
        fs::create_directories(dir_);
    }
    void TearDown() override { fs::remove_all(dir_); }

    std::string Path(const std::string& name) const { return (dir_ / name).string(); }
    static std::string Read(const std::string& path) {
        std::ifstream in(path, std::ios::binary);
        std::stringstream ss;
        ss << in.rdbuf();
        return ss.str();
    }
    static void Put(const std::string& path, const std::string& text) { std::ofstream(path, std::ios::binary) << text; }
    // Names in the folder other than those given: temporaries left behind.
    std::vector<std::string> Others(std::initializer_list<std::string> known) const {
        std::vector<std::string> out;
        for (const auto& e : fs::directory_iterator(dir_))
            if (std::find(known.begin(), known.end(), e.path().filename().string()) == known.end())
                out.push_back(e.path().filename().string());
        return out;
    }
    // A character device like /dev/null (1, 3) or /dev/full (1, 7) of our
    // own, so that no mistake can touch the machine's; false when this
    // process may not make one.
    bool Device(const std::string& name, unsigned minor) const {
        return mknod(Path(name).c_str(), S_IFCHR | 0666, makedev(1, minor)) == 0;
    }
    static bool IsCharDevice(const std::string& path) {
        struct stat st = {};
        return lstat(path.c_str(), &st) == 0 && S_ISCHR(st.st_mode);
    }

    fs::path dir_;
};

TEST_F(OutputFileTest, ARegularFileIsReplacedWholeOnlyWhenCommitted) {
    const std::string target = Path("panel.png");
    Put(target, "old");
    fs::permissions(target, fs::perms::owner_read | fs::perms::owner_write);
    {
        OutputFile out;
        std::string err;
        ASSERT_TRUE(out.Open(target, OutputFile::kReplace, &err)) << err;
        EXPECT_FALSE(out.direct());
        EXPECT_NE(out.write_path(), target);
        EXPECT_EQ(fs::path(out.write_path()).parent_path(), dir_) << "the temporary file is beside the target";
        EXPECT_EQ(fs::path(out.write_path()).extension(), ".png") << "a writer that goes by the extension";
        std::fputs("new", out.file());
        ASSERT_TRUE(out.Flush(&err)) << err;
        EXPECT_EQ(Read(target), "old") << "the target changes only at Commit";
        // Dropped without Commit: the target as it was, nothing left.
    }
    EXPECT_EQ(Read(target), "old");
    EXPECT_TRUE(Others({"panel.png"}).empty());

    OutputFile out;
    std::string err;
    ASSERT_TRUE(out.Open(target, OutputFile::kReplace, &err)) << err;
    std::fputs("new", out.file());
    ASSERT_TRUE(out.Commit(&err)) << err;
    EXPECT_EQ(Read(target), "new");
    EXPECT_EQ(fs::status(target).permissions() & fs::perms::all, fs::perms::owner_read | fs::perms::owner_write)
        << "the replaced file's permissions are kept";
    EXPECT_TRUE(Others({"panel.png"}).empty());
}

TEST_F(OutputFileTest, ALinkIsFollowedAndKept) {
    const std::string real = Path("real.csv"), link = Path("link.csv");
    Put(real, "old");
    fs::create_symlink(real, link);
    OutputFile out;
    std::string err;
    ASSERT_TRUE(out.Open(link, OutputFile::kReplace, &err)) << err;
    std::fputs("new", out.file());
    ASSERT_TRUE(out.Commit(&err)) << err;
    EXPECT_TRUE(fs::is_symlink(link));
    EXPECT_EQ(Read(real), "new");
}

// Devices and pipes: written directly, their write errors reported, and
// they stay what they were; a folder and a link to nothing are refused.
TEST_F(OutputFileTest, WhatIsNotARegularFileIsWrittenDirectlyOrRefused) {
    const bool devices = Device("null", 3) && Device("full", 7);
    ASSERT_EQ(mkfifo(Path("pipe").c_str(), 0600), 0);
    fs::create_directory(Path("folder"));
    fs::create_symlink(Path("gone"), Path("dangling"));
    struct Case {
        std::string name;
        bool needs_device;
        bool opens, commits;
        std::string reason;  // of the failure
    } cases[] = {
        {"null", true, true, true, ""},
        {"full", true, true, false, "No space left on device"},
        {"pipe", false, true, true, ""},
        {"folder", false, false, false, "it is a folder"},
        {"dangling", false, false, false, "it is a symbolic link to nothing"},
        {"nowhere/x.png", false, false, false, "No such file or directory"},
    };
    for (const Case& k : cases) {
        if (k.needs_device && !devices) continue;
        for (OutputFile::Mode mode : {OutputFile::kReplace, OutputFile::kInPlace}) {
            SCOPED_TRACE(k.name + (mode == OutputFile::kReplace ? ", replacing" : ", in place"));
            std::string read;
            std::thread reader;
            if (k.name == "pipe") reader = std::thread([&] { read = Read(Path("pipe")); });
            OutputFile out;
            std::string err;
            const bool opened = out.Open(Path(k.name), mode, &err);
            EXPECT_EQ(opened, k.opens) << err;
            bool committed = false;
            if (opened) {
                EXPECT_TRUE(out.direct());
                EXPECT_EQ(out.write_path(), Path(k.name));
                std::fputs("bytes", out.file());
                committed = out.Commit(&err);
            }
            if (reader.joinable()) reader.join();
            EXPECT_EQ(committed, k.commits) << err;
            if (!committed) {
                EXPECT_EQ(err.rfind("cannot write " + Path(k.name) + ": ", 0), 0u) << err;
                EXPECT_NE(err.find(k.reason), std::string::npos) << err;
            }
            if (k.name == "pipe") {
                EXPECT_EQ(read, "bytes");
            }
        }
    }
    if (devices) {
        EXPECT_TRUE(IsCharDevice(Path("null")) && IsCharDevice(Path("full")));
    }
    EXPECT_TRUE(fs::is_fifo(Path("pipe")));
    EXPECT_TRUE(fs::is_directory(Path("folder")));
    EXPECT_TRUE(fs::is_symlink(Path("dangling")));
    EXPECT_TRUE(Others({"null", "full", "pipe", "folder", "dangling"}).empty()) << "nothing written beside them";
}

// A log is written where it is, so that it can be read as it grows.
TEST_F(OutputFileTest, InPlaceWritesTheFileItself) {
    const std::string log = Path("keys.jsonl");
    Put(log, "an earlier run's lines\n");
    OutputFile out;
    std::string err;
    ASSERT_TRUE(out.Open(log, OutputFile::kInPlace, &err)) << err;
    EXPECT_EQ(Read(log), "") << "truncated at once";
    std::fputs("line 1\n", out.file());
    ASSERT_TRUE(out.Flush(&err)) << err;
    EXPECT_EQ(Read(log), "line 1\n");
    ASSERT_TRUE(out.Commit(&err)) << err;
    EXPECT_TRUE(Others({"keys.jsonl"}).empty());
}

// Something other than a regular file that takes the target's place while
// the output is written stays; the output fails.
TEST_F(OutputFileTest, ATargetThatStoppedBeingARegularFileIsLeftAlone) {
    for (bool existed : {false, true}) {
        SCOPED_TRACE(existed ? "replacing a file" : "a new file");
        const std::string target = Path("frame.png");
        fs::remove(target);
        if (existed) Put(target, "old");
        OutputFile out;
        std::string err;
        ASSERT_TRUE(out.Open(target, OutputFile::kReplace, &err)) << err;
        std::fputs("new", out.file());
        fs::remove(target);
        ASSERT_EQ(mkfifo(target.c_str(), 0600), 0);
        EXPECT_FALSE(out.Commit(&err));
        EXPECT_EQ(err, "cannot write " + target + ": it is no longer a regular file; left as it is");
        EXPECT_TRUE(fs::is_fifo(target));
        EXPECT_TRUE(Others({"frame.png"}).empty());
    }
}

// What a crash handler calls: the temporaries of outputs not done go, the
// targets and the committed outputs stay.
TEST_F(OutputFileTest, PendingTemporariesAreRemovedOnAnAbnormalEnd) {
    const std::string done = Path("done.png"), target = Path("open.png");
    Put(target, "old");
    OutputFile committed, open;
    std::string err;
    ASSERT_TRUE(committed.Open(done, OutputFile::kReplace, &err)) << err;
    ASSERT_TRUE(committed.Commit(&err)) << err;
    ASSERT_TRUE(open.Open(target, OutputFile::kReplace, &err)) << err;
    const std::string temporary = open.write_path();
    ASSERT_TRUE(fs::exists(temporary));
    panel::RemovePendingOutputs();
    EXPECT_FALSE(fs::exists(temporary));
    EXPECT_EQ(Read(target), "old");
    EXPECT_TRUE(fs::exists(done));
}

}  // namespace
