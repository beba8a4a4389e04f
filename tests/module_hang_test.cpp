// A module routine that never returns, in every command that runs gauges:
// the watchdog ends the run with one line naming the module, gauge and
// routine, leaving no temporary file behind; with no watchdog, SIGTERM still
// ends serve, view and live within the grace, naming what they were stuck
// in. And a routine that crashes leaves no temporary file either.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <thread>

#include "run_command.h"

namespace fs = std::filesystem;

namespace {

const std::string kRogue = std::string(TEST_MODULE_DIR) + "/rogue_module.gau";
// What the watchdog or the stop says of the rogue module's Hang gauge.
const std::string kHangCall = "module " + kRogue + ", gauge \"Hang\", routine hang_cb (value routine)";

// A free UDP port on loopback, for a live feed to listen on.
int FreeUdpPort() {
    const int fd = socket(AF_INET, SOCK_DGRAM, 0);
    sockaddr_in a = {};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof a;
    bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a);
    getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len);
    close(fd);
    return ntohs(a.sin_port);
}

// Sends the datagram that hangs the gauge (airspeed -1e308) to a live feed,
// every tenth of a second while it lives.
class Feeder {
public:
    explicit Feeder(int port) : thread_([this, port] {
        const int fd = socket(AF_INET, SOCK_DGRAM, 0);
        sockaddr_in a = {};
        a.sin_family = AF_INET;
        a.sin_port = htons(uint16_t(port));
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        const char line[] = "-1e308\n";
        while (!done_) {
            sendto(fd, line, sizeof line - 1, 0, reinterpret_cast<sockaddr*>(&a), sizeof a);
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
        close(fd);
    }) {}
    ~Feeder() {
        done_ = true;
        thread_.join();
    }

private:
    std::atomic<bool> done_{false};
    std::thread thread_;
};

class ModuleHang : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        dir_ = (fs::temp_directory_path() / ("module_hang_test_" + std::to_string(getpid()))).string();
        fs::remove_all(dir_);
        fs::create_directories(dir_ + "/out");
        Put("hang.json", R"({"size": [100, 100], "gauges": [{"module": "rogue_module.gau", "gauge": "Hang", "position": [0, 0]}]})");
        Put("crash.json", R"({"size": [100, 100], "gauges": [{"module": "rogue_module.gau", "gauge": "Crash", "position": [0, 0]}]})");
        Put("hang_flight.json", R"({"duration": 5, "variables": {"airspeed": -1e308}})");
        Put("crash_flight.json", R"({"duration": 5, "variables": {"airspeed": 2147483648}})");
        Put("mapping.json", R"({"fields": 1, "columns": {"1": {"variable": "airspeed"}}})");
    }
    static void TearDownTestSuite() { fs::remove_all(dir_); }
    static void Put(const std::string& name, const std::string& text) { std::ofstream(dir_ + "/" + name) << text; }
    static std::string Path(const std::string& name) { return dir_ + "/" + name; }
    // The panel commands' arguments for a layout and its flight.
    static std::string Panel(const std::string& what) {
        return "--modules " + std::string(TEST_MODULE_DIR) + " --panel " + Path(what + ".json") + " --scenario " +
               Path(what + "_flight.json");
    }
    static std::set<std::string> Left() {
        std::set<std::string> names;
        for (const auto& e : fs::directory_iterator(dir_ + "/out")) names.insert(e.path().filename().string());
        return names;
    }
    // The temporary files left in the output folder (live's picture, written
    // whole before the gauge hung, is no temporary); the folder emptied.
    static std::set<std::string> Temporaries() {
        std::set<std::string> names;
        for (const std::string& n : Left())
            if (n[0] == '.') names.insert(n);
        for (const auto& e : fs::directory_iterator(dir_ + "/out")) fs::remove(e.path());
        return names;
    }

    static std::string dir_;
};
std::string ModuleHang::dir_;

// Each command that runs the gauge ends, with the line, status 1 and
// nothing left in its output folder, not long after the bound of half a
// second (killed after 60 s, a hang shows as status 137).
TEST_F(ModuleHang, TheWatchdogEndsEveryCommandNamingTheRoutine) {
    const std::string out = Path("out/");
    const int port = FreeUdpPort();
    struct Case {
        std::string what, args, env;
    } cases[] = {
        {"probe", "probe " + kRogue + " --gauge Hang --set 61=-1e308 --frames 1", ""},
        {"render", "render " + kRogue + " --gauge Hang --set 61=-1e308 -o " + out + "gauge.png", ""},
        {"render --panel", "render " + Panel("hang") + " --at 1 -o " + out + "panel.png", ""},
        {"video", "video " + Panel("hang") + " --to 1 --fps 10 -o " + out + "flight.mp4", ""},
        {"record", "record " + Panel("hang") + " -o " + out + "flight.csv", ""},
        {"serve", "serve " + Panel("hang") + " --http 127.0.0.1:0", ""},
        {"view", "view " + Panel("hang"), "SDL_VIDEODRIVER=offscreen"},
        {"live", "live --modules " + std::string(TEST_MODULE_DIR) + " --panel " + Path("hang.json") + " --mapping " +
                     Path("mapping.json") + " --feed 127.0.0.1:" + std::to_string(port) + " -o " + out + "live.png",
         ""},
    };
    for (const Case& k : cases) {
        std::unique_ptr<Feeder> feeder;
        if (k.what == "live") feeder = std::make_unique<Feeder>(port);
        const RunResult r = RunCommand("timeout -s KILL 60 " + std::string(PANELHOST) + " " + k.args + " --watchdog 0.5",
                                       Path("run"), k.env);
        EXPECT_EQ(r.exit_code, 1) << k.what << ": " << r.err;
        const std::string line = "panelhost: no return within 0.5 seconds in " + kHangCall + "\n";
        ASSERT_GE(r.err.size(), line.size()) << k.what << ": " << r.err;
        EXPECT_EQ(r.err.substr(r.err.size() - line.size()), line) << k.what;
        const std::set<std::string> left = Temporaries();
        EXPECT_TRUE(left.empty()) << k.what << " left " << *left.begin();
    }
}

// With no bound on module calls, SIGTERM ends serve, view and live stuck in
// the gauge once the grace is over, naming the routine; status 1.
TEST_F(ModuleHang, SigtermEndsAStuckPanelCommand) {
    const int port = FreeUdpPort();
    struct Case {
        std::string what, args, env;
    } cases[] = {
        {"serve", "serve " + Panel("hang") + " --http 127.0.0.1:0", ""},
        {"view", "view " + Panel("hang"), "SDL_VIDEODRIVER=offscreen "},
        {"live", "live --modules " + std::string(TEST_MODULE_DIR) + " --panel " + Path("hang.json") + " --mapping " +
                     Path("mapping.json") + " --feed 127.0.0.1:" + std::to_string(port) + " -o " + Path("out/live.png"),
         ""},
    };
    for (const Case& k : cases) {
        std::unique_ptr<Feeder> feeder;
        if (k.what == "live") feeder = std::make_unique<Feeder>(port);
        const std::string err_path = Path("stop.err");
        const std::string cmd = k.env + "exec " + std::string(PANELHOST) + " " + k.args + " --watchdog 0 </dev/null >/dev/null 2>" + err_path;
        const pid_t pid = fork();
        if (pid == 0) {
            execl("/bin/sh", "sh", "-c", cmd.c_str(), static_cast<char*>(nullptr));
            _exit(127);
        }
        // Time to load and get stuck; then asked to stop, it has the grace
        // (2 s) and a little more before it is taken for hung.
        std::this_thread::sleep_for(std::chrono::milliseconds(1500));
        kill(pid, SIGTERM);
        int status = 0;
        bool ended = false;
        for (int i = 0; i < 100 && !ended; ++i) {
            ended = waitpid(pid, &status, WNOHANG) == pid;
            if (!ended) std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
        if (!ended) {
            kill(pid, SIGKILL);
            waitpid(pid, &status, 0);
        }
        EXPECT_TRUE(ended) << k.what << " ignored SIGTERM";
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 1) << k.what << ": status " << status;
        const std::string err = Slurp(err_path);
        const std::string line = "panelhost: not stopped 2 seconds after SIGTERM, still in " + kHangCall + "; ended\n";
        ASSERT_GE(err.size(), line.size()) << k.what << ": " << err;
        EXPECT_EQ(err.substr(err.size() - line.size()), line) << k.what;
        fs::remove(Path("out/live.png"));
    }
}

// A routine that crashes ends the run as a crash does, naming it, and the
// video's temporary file goes with it; an old video stays as it was.
TEST_F(ModuleHang, ACrashLeavesNoTemporaryFile) {
    const std::string video = Path("out/flight.mp4");
    std::ofstream(video) << "the old video";
    const RunResult r = RunCommand(std::string(PANELHOST) + " video " + Panel("crash") + " --to 1 --fps 10 -o " + video,
                                   Path("run"));
    EXPECT_NE(r.exit_code, 0);
    EXPECT_NE(r.err.find("panelhost: crash (SIGSEGV) in module " + kRogue + ", gauge \"Crash\", routine crash_cb (value routine)\n"),
              std::string::npos)
        << r.err;
    EXPECT_EQ(Slurp(video), "the old video");
    EXPECT_EQ(Left(), (std::set<std::string>{"flight.mp4"}));
    fs::remove(video);
}

}  // namespace
