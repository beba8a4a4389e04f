// panelhost view in a real X server (Xvfb): the angle selector clicked with
// a synthetic mouse click (xdotool) in a window twice the panel's size, its
// key events in the key-event log, a screenshot saved by key, and the
// layout reloaded with the gauge moved, the module's state kept. The
// window is sized off the panel's aspect, so the click also goes through
// the fitting of the panel into it.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "draw/png_reader.h"
#include "run_command.h"
#include "test_dir.h"

namespace {

namespace fs = std::filesystem;
using test_dir::Dir;

bool Installed(const std::string& program) {
    return std::system(("command -v " + program + " >/dev/null 2>&1").c_str()) == 0;
}

// An X server of its own on a display number it picks itself (-displayfd),
// so that tests running side by side never meet.
struct Xvfb {
    pid_t pid = -1;
    std::string display;
    bool Start(std::string* err) {
        int fds[2];
        if (pipe(fds) != 0) return (*err = "no pipe", false);
        pid = fork();
        if (pid == 0) {
            close(fds[0]);
            const std::string fd = std::to_string(fds[1]);
            execlp("Xvfb", "Xvfb", "-displayfd", fd.c_str(), "-screen", "0", "1024x2300x24", "-nolisten", "tcp",
                   static_cast<char*>(nullptr));
            _exit(127);
        }
        close(fds[1]);
        std::string number;
        char c = 0;
        while (read(fds[0], &c, 1) == 1 && c != '\n') number += c;
        close(fds[0]);
        if (number.empty()) return (*err = "Xvfb did not start (it gave no display number)", false);
        display = ":" + number;
        return true;
    }
    ~Xvfb() {
        if (pid > 0) {
            kill(pid, SIGTERM);
            waitpid(pid, nullptr, 0);
        }
    }
};

// An xdotool command on the display; its output.
std::string Xdotool(const std::string& display, const std::string& args) {
    const RunResult r = RunCommand("xdotool " + args, Dir() + "/xdotool", "DISPLAY=" + display);
    return r.exit_code == 0 ? r.out : "";
}

// The ids in a key-event log, one {"time", "frame", "id", "value"} a line.
std::vector<uint32_t> KeyEventIds(const std::string& path) {
    std::vector<uint32_t> ids;
    std::ifstream in(path);
    for (std::string line; std::getline(in, line);) {
        const size_t at = line.find("\"id\":");
        if (at != std::string::npos) ids.push_back(uint32_t(std::strtoul(line.c_str() + at + 5, nullptr, 10)));
    }
    return ids;
}

TEST(ViewWindow, ClicksOnTheAngleSelectorSendItsKeyEventsAcrossAReloadAndKeySavesAScreenshot) {
    // Never passes by skipping: the tools are part of the test's setup.
    ASSERT_TRUE(Installed("Xvfb")) << "Xvfb is not installed (Debian package xvfb; make test installs it)";
    ASSERT_TRUE(Installed("xdotool")) << "xdotool is not installed (Debian package xdotool; make test installs it)";
    Xvfb x;
    std::string err;
    ASSERT_TRUE(x.Start(&err)) << err;

    // The angle selector (267x1023) alone at its own size, 10 pixels in. The
    // window is wider than the panel's aspect: the panel fills its height at
    // twice its size, a panel pixel 2x2 there, and stands in the middle,
    // (700 - 600) / 2 = 50 pixels from the left.
    const int kPanelW = 300, kPanelH = 1100, kWindowW = 700, kLeft = 50;
    const std::string layout = Dir() + "/selector.json";
    auto write_layout = [&](int y) {
        std::ofstream(layout) << R"({"size": [300, 1100], "background": "#203040", "rate": 30, "gauges": [)"
                                 R"({"module": "Kestrin.gau", "gauge": "Switchbb", "position": [10, )"
                              << y << "]}]}";
    };
    write_layout(10);
    const std::string keys = Dir() + "/keys.jsonl", shot = Dir() + "/shot.png";
    const std::string modules = fs::path(KESTRIN_GAU).parent_path().string();
    pid_t view = fork();
    if (view == 0) {
        setenv("DISPLAY", x.display.c_str(), 1);
        const std::string size = std::to_string(kWindowW) + "x" + std::to_string(2 * kPanelH);
        const std::string err_path = Dir() + "/view.err";
        std::freopen(err_path.c_str(), "w", stderr);
        execl(PANELHOST, PANELHOST, "view", "--panel", layout.c_str(), "--modules", modules.c_str(), "--window",
              size.c_str(), "--key-log", keys.c_str(), "--screenshot", shot.c_str(), "--seconds", "600",
              static_cast<char*>(nullptr));
        _exit(127);
    }
    ASSERT_GT(view, 0);
    struct Reap {
        pid_t pid;
        ~Reap() {
            if (pid > 0 && waitpid(pid, nullptr, WNOHANG) == 0) {
                kill(pid, SIGTERM);
                waitpid(pid, nullptr, 0);
            }
        }
    } reap{view};

    // The window, once it is mapped.
    std::string window;
    for (int i = 0; i < 600 && window.empty(); ++i) {
        window = Xdotool(x.display, "search --onlyvisible --name \"^panelhost: \"");
        if (window.empty()) std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    ASSERT_FALSE(window.empty()) << "no panelhost window appeared: " << Slurp(Dir() + "/view.err");
    window = window.substr(0, window.find('\n'));

    // view runs for up to ten minutes, far beyond the test's waits, so that a
    // slow start on a loaded machine never closes the window under the test.
    // A click in the middle of angle_up's area, box (151, 84, 40, 40) of
    // the gauge placed at (10, y); then wait for its key events, which go
    // out with the next update. Each wait allows a minute: the sanitizer
    // build on a loaded machine draws the window slowly.
    auto click_angle_up = [&](int y, size_t lines) {
        const int wx = kLeft + 2 * (10 + 151 + 20), wy = 2 * (y + 84 + 20);
        Xdotool(x.display, "mousemove --window " + window + " " + std::to_string(wx) + " " + std::to_string(wy) +
                               " click 1");
        for (int i = 0; i < 600 && KeyEventIds(keys).size() < lines; ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
    };
    auto press = [&](const std::string& key) {
        Xdotool(x.display, "windowfocus --sync " + window);
        Xdotool(x.display, "key --window " + window + " " + key);
    };
    // The screenshot first: once it exists, the window takes input, and the
    // click that follows is not sent to a window still being set up (a slow
    // build lost such a first click now and then).
    press("s");
    for (int i = 0; i < 600 && !fs::exists(shot); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(100));
    click_angle_up(10, 3);
    // The selector moved 61 pixels down and the layout reloaded: a click on
    // its new angle_up area lies outside both areas where it stood before.
    // The module stays loaded, so the angle goes on from 30 to 40.
    write_layout(71);
    press("r");
    for (int i = 0; i < 600 && Slurp(Dir() + "/view.err").find("layout reloaded") == std::string::npos; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    click_angle_up(71, 6);
    press("q");
    int status = 0;
    for (int i = 0; i < 600 && waitpid(view, &status, WNOHANG) == 0; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    reap.pid = -1;
    const std::string log = Slurp(Dir() + "/view.err");
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "q did not close the window: " << log;

    // From angle 20: 65908, the key event of angle 30 (66186), 65908 again;
    // after the reload the same with angle 40's (66185).
    EXPECT_EQ(KeyEventIds(keys), (std::vector<uint32_t>{65908, 66186, 65908, 65908, 66185, 65908})) << log;

    // The screenshot is the panel at its own size, its background showing
    // beside the gauge.
    panel::Bitmap image;
    ASSERT_TRUE(panel::ReadPng(shot, &image, &err)) << err << "\n" << log;
    EXPECT_EQ(image.width, kPanelW);
    EXPECT_EQ(image.height, kPanelH);
    const uint8_t* p = image.at(2, 2);
    EXPECT_EQ(p[0], 0x20);
    EXPECT_EQ(p[1], 0x30);
    EXPECT_EQ(p[2], 0x40);
}

}  // namespace
