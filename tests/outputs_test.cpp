// What panelhost writes, end to end: devices and pipes named as outputs are
// written as they are and never removed, replaced or written beside; a
// regular file is replaced only by a whole new one; every write error
// (logs, stdout, a full device, a file size limit) fails the run with one
// line naming the output; a video is checked before it is called done.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "run_command.h"
#include "test_paths.h"

namespace fs = std::filesystem;

namespace {

const std::string kModules = fs::path(KESTRIN_GAU).parent_path().string();

class Outputs : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        dir_ = (fs::temp_directory_path() / ("outputs_test_" + std::to_string(getpid()))).string();
        fs::remove_all(dir_);
        fs::create_directories(dir_);
        // The feathering button clicked early, so that key events go out at
        // every update after it; the airspeed needle moving.
        layout_ = Put("layout.json", R"({"size": [400, 300], "background": "#102030", "rate": 30,
            "gauges": [{"module": "Kestrin.gau", "gauge": "Airspeed", "position": [0, 0]},
                       {"module": "Kestrin.gau", "gauge": "feather1", "position": [200, 180]}]})");
        scenario_ = Put("scenario.json", R"({"duration": 2, "variables": {"propeller_eng1": 1,
            "airspeed": {"keys": [[0, {"knots": 0}], [2, {"knots": 200}]]}},
            "clicks": [{"at": 0.1, "gauge": "feather1", "x": 50, "y": 50}]})");
        mapping_ = Put("mapping.json", R"({"fields": 1, "columns": {"1": {"variable": "airspeed"}}})");
    }
    static void TearDownTestSuite() { fs::remove_all(dir_); }

    static std::string Put(const std::string& name, const std::string& text) {
        const std::string path = dir_ + "/" + name;
        fs::create_directories(fs::path(path).parent_path());
        std::ofstream(path, std::ios::binary) << text;
        return path;
    }
    static RunResult Panelhost(const std::string& args, const std::string& prefix = "", const std::string& stdout_to = "") {
        RunResult r = RunCommand("timeout -s KILL 60 " + std::string(PANELHOST) + " " + args, dir_ + "/run", prefix, stdout_to);
        return r;
    }
    static std::string Panel() { return "--modules " + kModules + " --panel " + layout_ + " --scenario " + scenario_; }
    // The names in a folder.
    static std::set<std::string> Names(const std::string& folder) {
        std::set<std::string> out;
        for (const auto& e : fs::directory_iterator(folder)) out.insert(e.path().filename().string());
        return out;
    }
    // The lines of stderr that say something went wrong; video's progress
    // lines aside.
    static int Complaints(const std::string& err) {
        int n = 0;
        for (size_t at = 0; (at = err.find("panelhost: ", at)) != std::string::npos; ++at)
            n += at == 0 || err[at - 1] == '\n';
        return n;
    }
    static bool IsCharDevice(const std::string& path) {
        struct stat st = {};
        return lstat(path.c_str(), &st) == 0 && S_ISCHR(st.st_mode);
    }

    static std::string dir_, layout_, scenario_, mapping_;
};
std::string Outputs::dir_, Outputs::layout_, Outputs::scenario_, Outputs::mapping_;

// Devices of our own like /dev/null and /dev/full (made as root; elsewhere
// skipped), named as the output of every command that writes one: written
// directly, a full one an error, and both still there as they were, with
// nothing beside them.
TEST_F(Outputs, DevicesAreWrittenAsTheyAreAndLeftStanding) {
    const std::string devices = dir_ + "/dev";
    fs::create_directories(devices);
    // Named as outputs are, since some commands go by the extension.
    const std::string null = devices + "/null.png", full = devices + "/full.png";
    if (mknod(null.c_str(), S_IFCHR | 0666, makedev(1, 3)) != 0 || mknod(full.c_str(), S_IFCHR | 0666, makedev(1, 7)) != 0)
        GTEST_SKIP() << "making device nodes needs root";
    const std::string no_space = "panelhost: cannot write " + full + ": No space left on device\n";
    const std::string live = "live --modules " + kModules + " --panel " + layout_ + " --mapping " + mapping_ +
                             " --feed 127.0.0.1:0 --seconds 1.5 -o ";
    struct Case {
        std::string what, args;
        int code;
        std::string err;  // in stderr; empty: not checked
    } cases[] = {
        {"render a gauge", "render " + std::string(KESTRIN_GAU) + " --gauge Airspeed -o " + full, 1, no_space},
        {"render a gauge to null", "render " + std::string(KESTRIN_GAU) + " --gauge Airspeed -o " + null, 0, ""},
        {"render a panel", "render " + Panel() + " --at 1 -o " + full, 1, no_space},
        {"sheet", "sheet " + std::string(KESTRIN_GAU) + " -o " + full, 1, no_space},
        {"record", "record " + Panel() + " -o " + full, 1, no_space},
        {"video", "video " + Panel() + " --to 0.5 --fps 10 -o " + full, 1, "ffmpeg failed writing " + full + ": "},
        {"live", live + null, 0, ""},
        {"live to a full device", live + full, 1, ""},
    };
    for (const Case& k : cases) {
        const RunResult r = Panelhost(k.args);
        EXPECT_EQ(r.exit_code, k.code) << k.what << ": " << r.err;
        if (!k.err.empty()) {
            EXPECT_NE(r.err.find(k.err), std::string::npos) << k.what << ": " << r.err;
        }
        if (k.code != 0) {
            EXPECT_NE(r.err.find(full), std::string::npos) << k.what << ": " << r.err;
        }
        EXPECT_TRUE(IsCharDevice(null) && IsCharDevice(full)) << k.what << " removed or replaced a device";
        EXPECT_EQ(Names(devices), (std::set<std::string>{"full.png", "null.png"})) << k.what << " wrote beside a device";
    }
}

// A named pipe as the output: the picture goes through it to its reader.
TEST_F(Outputs, APipeIsWrittenThrough) {
    const std::string fifo = dir_ + "/pipe.png";
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    std::string read;
    std::thread reader([&] {
        std::ifstream in(fifo, std::ios::binary);
        read.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    });
    const RunResult r = Panelhost("render " + std::string(KESTRIN_GAU) + " --gauge Airspeed -o " + fifo);
    reader.join();
    EXPECT_EQ(r.exit_code, 0) << r.err;
    EXPECT_EQ(read.compare(0, 8, "\x89PNG\r\n\x1a\n"), 0) << "no PNG came through the pipe";
    EXPECT_TRUE(fs::is_fifo(fifo));
    fs::remove(fifo);
}

// Files already there, outputs that fail part way (the file size limit
// stands in for a full disk): the old file stays whole, nothing is left
// beside it, the error names it.
TEST_F(Outputs, AFailedWriteLeavesTheOldFile) {
    const std::string folder = dir_ + "/old";
    fs::create_directories(folder);
    struct Case {
        std::string name, args;
    } cases[] = {
        {"gauge.png", "render " + std::string(KESTRIN_GAU) + " --gauge Airspeed -o "},
        {"panel.png", "render " + Panel() + " --at 1 -o "},
        {"flight.csv", "record " + Panel() + " -o "},
        {"flight.mp4", "video " + Panel() + " --to 1 --fps 10 -o "},
    };
    for (const Case& k : cases) {
        const std::string out = folder + "/" + k.name;
        Put("old/" + k.name, "the old file");
        // 512 bytes at most to any file; the signal that would end the
        // program at the limit ignored, so the write fails instead.
        const RunResult r = Panelhost(k.args + out, "trap '' XFSZ; ulimit -f 1;");
        EXPECT_EQ(r.exit_code, 1) << k.name << ": " << r.err;
        EXPECT_EQ(Complaints(r.err), 1) << k.name << ": " << r.err;
        EXPECT_NE(r.err.find(out), std::string::npos) << k.name << ": " << r.err;
        EXPECT_EQ(Slurp(out), "the old file") << k.name;
        EXPECT_EQ(Names(folder), (std::set<std::string>{k.name})) << k.name << ": something left beside it";
        fs::remove(out);
    }
}

// Write errors on the logs and on stdout fail the run with one line naming
// the output, for every command that writes them.
TEST_F(Outputs, WriteErrorsAreErrors) {
    const std::string picture = dir_ + "/p.png";
    const std::string on_stdout = "panelhost: stdout: No space left on device\n";
    const std::string full = "panelhost: cannot write /dev/full: No space left on device\n";
    struct Case {
        std::string what, args, stdout_to, err;  // err: how stderr ends
    } cases[] = {
        {"key log", "render " + Panel() + " --at 1 -o " + picture + " --key-log /dev/full", "", full},
        {"readings", "render " + Panel() + " --at 1 -o " + picture + " --readings /dev/full", "", full},
        {"video's key log", "video " + Panel() + " --to 1 --fps 5 --frames-dir " + dir_ + "/frames --key-log /dev/full", "", full},
        {"probe", "probe " + std::string(KESTRIN_GAU) + " --gauge Airspeed", "/dev/full", on_stdout},
        {"list", "list " + std::string(KESTRIN_GAU), "/dev/full", on_stdout},
        {"vars", "vars", "/dev/full", on_stdout},
        {"vars --json", "vars --json", "/dev/full", on_stdout},
        {"lint", "lint " + TestModule("none"), "/dev/full", on_stdout},
        {"help", "help", "/dev/full", on_stdout},
        {"serve's address", "serve " + Panel() + " --http 127.0.0.1:0 --seconds 1", "/dev/full", on_stdout},
    };
    for (const Case& k : cases) {
        const RunResult r = Panelhost(k.args, "", k.stdout_to);
        EXPECT_EQ(r.exit_code, 1) << k.what << ": " << r.err;
        ASSERT_GE(r.err.size(), k.err.size()) << k.what << ": " << r.err;
        EXPECT_EQ(r.err.substr(r.err.size() - k.err.size()), k.err) << k.what << ": " << r.err;
    }
}

// ffmpegs that exit 0 having left no video, a broken one or one short of
// frames (as on a full disk): each an error saying so, the old video kept.
TEST_F(Outputs, AVideoIsCheckedBeforeItIsDone) {
    const std::string out = dir_ + "/checked/flight.mp4";
    auto script = [](const std::string& name, const std::string& body) {
        const std::string path = Put("bin/" + name, "#!/bin/sh\n" + body);
        fs::permissions(path, fs::perms::owner_all);
        return path;
    };
    // The output is ffmpeg's last argument.
    const std::string garbage = script("garbage.sh", "for last; do :; done\ncat >/dev/null\necho garbage >\"$last\"\n");
    const std::string short_of_frames = script(
        "short.sh", "for last; do :; done\nffmpeg \"$@\" || exit\nhead -c 3000 \"$last\" >\"$last.cut\" && mv \"$last.cut\" \"$last\"\n");
    struct Case {
        std::string what, ffmpeg;
        std::vector<std::string> reasons;  // one of them
    } cases[] = {
        {"an ffmpeg that does nothing", "/bin/true", {"ffmpeg (/bin/true) exited 0 but wrote nothing to " + out}},
        {"one that writes garbage", garbage, {out + " is not a video ffprobe can read"}},
        {"one that loses frames", short_of_frames,
         {"of the 11 frames to " + out + " (a full disk?)", out + " is not a video ffprobe can read"}},
    };
    for (const Case& k : cases) {
        Put("checked/flight.mp4", "the old video");
        const RunResult r = Panelhost("video " + Panel() + " --to 1 --fps 10 -o " + out, "FFMPEG=" + k.ffmpeg);
        EXPECT_EQ(r.exit_code, 1) << k.what << ": " << r.err;
        EXPECT_EQ(Complaints(r.err), 1) << k.what << ": " << r.err;
        EXPECT_TRUE(std::any_of(k.reasons.begin(), k.reasons.end(),
                                [&](const std::string& why) { return r.err.find(why) != std::string::npos; }))
            << k.what << ": " << r.err;
        EXPECT_EQ(Slurp(out), "the old video") << k.what;
        EXPECT_EQ(Names(dir_ + "/checked"), (std::set<std::string>{"flight.mp4"})) << k.what;
    }
    // The real ffmpeg: a video of every frame, and no log left anywhere near.
    fs::remove(out);
    const RunResult r = Panelhost("video " + Panel() + " --to 1 --fps 10 -o " + out);
    EXPECT_EQ(r.exit_code, 0) << r.err;
    EXPECT_EQ(Names(dir_ + "/checked"), (std::set<std::string>{"flight.mp4"}));
}

}  // namespace
