// panelhost view in a real X server (Xvfb): the angle selector clicked with
// a synthetic mouse click (xdotool) in a window twice the panel's size, its
// key events in the key-event log, a screenshot saved by key, and the
// layout reloaded with the gauge moved, the module's state kept. The
// window is sized off the panel's aspect, so the click also goes through
// the fitting of the panel into it. Also: the frames shown in a few seconds
// against the layout's rate, and the mouse-area overlay read back from the
// X server's own pixels.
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

// Last: Xlib defines names such as None and Status as macros.
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/Xfixes.h>

namespace {

namespace fs = std::filesystem;
using test_dir::Dir;

bool Installed(const std::string& program) {
    return std::system(("command -v " + program + " >/dev/null 2>&1").c_str()) == 0;
}

// An X server of its own on a display number it picks itself (-displayfd),
// so that tests running side by side never meet. -noreset: by default the
// server starts afresh when its last client leaves, refusing connections
// meanwhile, and a window opened just after another closed would find no
// display.
struct Xvfb {
    pid_t pid = -1;
    std::string display;
    bool Start(std::string* err, const char* screen = "1024x2300x24") {
        int fds[2];
        if (pipe(fds) != 0) return (*err = "no pipe", false);
        pid = fork();
        if (pid == 0) {
            close(fds[0]);
            const std::string fd = std::to_string(fds[1]);
            execlp("Xvfb", "Xvfb", "-displayfd", fd.c_str(), "-screen", "0", screen, "-noreset", "-nolisten", "tcp",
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
    // For failure messages: whether the server is still there.
    std::string State() {
        int status = 0;
        if (pid <= 0) return "Xvfb not started";
        if (waitpid(pid, &status, WNOHANG) != pid) return "Xvfb " + display + " running";
        pid = -1;
        return "Xvfb " + display + (WIFSIGNALED(status) ? " killed by signal " + std::to_string(WTERMSIG(status))
                                                        : " exited with " + std::to_string(WEXITSTATUS(status)));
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

// panelhost view with the arguments after "view", on the display, its
// stderr to a file; ended when the test leaves, unless it has ended itself.
struct ViewProcess {
    pid_t pid = -1;
    ViewProcess(const std::string& display, const std::vector<std::string>& args, const std::string& err_path) {
        pid = fork();
        if (pid == 0) {
            setenv("DISPLAY", display.c_str(), 1);
            std::freopen(err_path.c_str(), "w", stderr);
            std::vector<const char*> argv = {PANELHOST, "view"};
            for (const std::string& a : args) argv.push_back(a.c_str());
            argv.push_back(nullptr);
            execv(PANELHOST, const_cast<char* const*>(argv.data()));
            _exit(127);
        }
    }
    ViewProcess(const ViewProcess&) = delete;
    ViewProcess& operator=(const ViewProcess&) = delete;
    ~ViewProcess() {
        if (pid > 0 && waitpid(pid, nullptr, WNOHANG) == 0) {
            kill(pid, SIGTERM);
            waitpid(pid, nullptr, 0);
        }
    }
};

// The first panelhost window on the display once it is mapped, waiting up to
// a minute; empty when none appeared.
std::string WaitForWindow(const std::string& display) {
    for (int i = 0; i < 600; ++i) {
        const std::string found = Xdotool(display, "search --onlyvisible --name \"^panelhost: \"");
        if (!found.empty()) return found.substr(0, found.find('\n'));
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    return "";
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
    const std::string size = std::to_string(kWindowW) + "x" + std::to_string(2 * kPanelH);
    ViewProcess view_process(x.display,
                                   {"--panel", layout, "--modules", modules, "--window", size, "--key-log", keys,
                                    "--screenshot", shot, "--seconds", "600"},
                                   Dir() + "/view.err");
    const pid_t view = view_process.pid;
    ASSERT_GT(view, 0);
    const std::string window = WaitForWindow(x.display);
    ASSERT_FALSE(window.empty()) << "no panelhost window appeared: " << Slurp(Dir() + "/view.err");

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
    view_process.pid = -1;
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

// panelhost view's end-of-run line: frames shown and dropped.
struct FrameCounts {
    unsigned long long shown = 0, dropped = 0;
};
bool ReadFrameCounts(const std::string& log, FrameCounts* c) {
    const size_t at = log.rfind("panelhost: view: ");
    double seconds = 0, rate = 0;
    return at != std::string::npos &&
           std::sscanf(log.c_str() + at, "panelhost: view: %llu frames shown in %lf s (%lf a second), %llu dropped",
                       &c->shown, &seconds, &rate, &c->dropped) == 4;
}

// The twin-engine panel on its demo flight at a given update rate: each
// frame is due at k / rate seconds, so in a run of S seconds about S x rate
// frames fall due. A loaded machine may drop some, but the run never falls
// behind, so shown plus dropped stays at what fell due, and most are shown
// (the window once showed well under half of them, waiting a whole period
// after each frame).
TEST(ViewWindow, ShowsFramesAtTheLayoutsRateDroppingThoseItCannotShowInTime) {
    ASSERT_TRUE(Installed("Xvfb")) << "Xvfb is not installed (Debian package xvfb; make test installs it)";
    Xvfb x;
    std::string err;
    ASSERT_TRUE(x.Start(&err, "1400x1000x24")) << err;
    const std::string shipped = Slurp(std::string(SOURCE_DIR) + "/panels/kestrin.json");
    const size_t rate_at = shipped.find("\"rate\": 30");
    ASSERT_NE(rate_at, std::string::npos) << "the shipped layout's rate is no longer 30";
    const std::string modules = fs::path(KESTRIN_GAU).parent_path().string();
    const std::string flight = std::string(SOURCE_DIR) + "/flights/kestrin_sortie.json";
    constexpr double kSeconds = 4;
    for (const int rate : {30, 60}) {
        SCOPED_TRACE("rate " + std::to_string(rate));
        std::string layout_text = shipped;
        layout_text.replace(rate_at, 10, "\"rate\": " + std::to_string(rate));
        const std::string layout = Dir() + "/kestrin_" + std::to_string(rate) + ".json";
        std::ofstream(layout) << layout_text;
        const RunResult r = RunCommand(std::string(PANELHOST) + " view --panel " + layout + " --modules " + modules +
                                           " --scenario " + flight + " --seconds 4",
                                       Dir() + "/rate", "DISPLAY=" + x.display);
        ASSERT_EQ(r.exit_code, 0) << r.err;
        FrameCounts c;
        ASSERT_TRUE(ReadFrameCounts(r.err, &c)) << r.err;
        const double due = kSeconds * rate;
        EXPECT_GE(double(c.shown), 0.6 * due) << r.err;
        // Each frame due is shown or dropped once; the ends of the run may
        // leave a frame or two uncounted, never a burst beyond them.
        EXPECT_LE(double(c.shown + c.dropped), due + 2) << r.err;
        EXPECT_GE(double(c.shown + c.dropped), due - 3) << r.err;
        // Dropping is said once, when it starts.
        const size_t said = r.err.find("frames are dropped to stay on time");
        EXPECT_EQ(said != std::string::npos, c.dropped > 0) << r.err;
        if (said != std::string::npos) {
            EXPECT_EQ(r.err.find("frames are dropped", said + 1), std::string::npos) << r.err;
        }
    }
}

// The window's pixels as the X server holds them, 0xRRGGBB each, row by row;
// empty when they cannot be read (the window not mapped yet).
struct WindowPixels {
    int width = 0, height = 0;
    std::vector<uint32_t> pixels;
    uint32_t at(int x, int y) const { return pixels[size_t(y) * size_t(width) + size_t(x)]; }
};
int IgnoreXError(Display*, XErrorEvent*) { return 0; }
WindowPixels Grab(const std::string& display, const std::string& window) {
    WindowPixels out;
    XSetErrorHandler(IgnoreXError);  // a window not yet drawable is an empty grab, not an exit
    Display* d = XOpenDisplay(display.c_str());
    if (!d) return out;
    const Window w = Window(std::strtoul(window.c_str(), nullptr, 10));
    XWindowAttributes a{};
    if (XGetWindowAttributes(d, w, &a) && a.map_state == IsViewable && a.width > 0 && a.height > 0) {
        if (XImage* image = XGetImage(d, w, 0, 0, unsigned(a.width), unsigned(a.height), AllPlanes, ZPixmap)) {
            out.width = a.width;
            out.height = a.height;
            out.pixels.resize(size_t(a.width) * size_t(a.height));
            for (int y = 0; y < a.height; ++y)
                for (int x = 0; x < a.width; ++x)
                    out.pixels[size_t(y) * size_t(a.width) + size_t(x)] = uint32_t(XGetPixel(image, x, y)) & 0xffffffu;
            XDestroyImage(image);
        }
    }
    XCloseDisplay(d);
    return out;
}

// The A key outlines every clickable area and tints the one under the
// pointer; pressed again the panel shows as before. Over the two areas of
// the stepping control the pointer is an up and a down arrow. The angle selector
// alone at its own size in a window of the panel's size, so a window pixel
// is a panel pixel: its two areas, boxes (151, 23) and (151, 84) of 40x40 of
// the gauge placed at (10, 10), lie at (161, 33) and (161, 94) of the panel.
TEST(ViewWindow, AKeyOutlinesTheMouseAreasAndTintsTheOneUnderThePointer) {
    ASSERT_TRUE(Installed("Xvfb")) << "Xvfb is not installed (Debian package xvfb; make test installs it)";
    ASSERT_TRUE(Installed("xdotool")) << "xdotool is not installed (Debian package xdotool; make test installs it)";
    Xvfb x;
    std::string err;
    ASSERT_TRUE(x.Start(&err)) << err;
    const std::string layout = Dir() + "/overlay.json";
    std::ofstream(layout) << R"({"size": [300, 1100], "background": "#203040", "rate": 30, "gauges": [)"
                             R"({"module": "Kestrin.gau", "gauge": "Switchbb", "position": [10, 10]}]})";
    const std::string modules = fs::path(KESTRIN_GAU).parent_path().string();
    const std::string err_path = Dir() + "/overlay.err";
    ViewProcess view_process(x.display, {"--panel", layout, "--modules", modules, "--seconds", "600"}, err_path);
    const pid_t view = view_process.pid;
    ASSERT_GT(view, 0);
    const std::string window = WaitForWindow(x.display);
    ASSERT_FALSE(window.empty()) << "no panelhost window appeared: " << Slurp(err_path);
    // The pointer off the window, in the screen's corner.
    Xdotool(x.display, "mousemove 0 0");

    struct Area {
        int x, y;
    };
    const Area areas[] = {{161, 33}, {161, 94}};
    constexpr int kSide = 40;
    // Pixels on each area's rim, one per side, and well inside it.
    auto rim = [&](const WindowPixels& p) {
        std::vector<uint32_t> v;
        for (const Area& a : areas) {
            v.push_back(p.at(a.x, a.y + kSide / 2));
            v.push_back(p.at(a.x + kSide - 1, a.y + kSide / 2));
            v.push_back(p.at(a.x + kSide / 2, a.y));
            v.push_back(p.at(a.x + kSide / 2, a.y + kSide - 1));
        }
        return v;
    };
    auto inside = [&](const WindowPixels& p, const Area& a) { return p.at(a.x + kSide / 2, a.y + kSide / 2); };
    // Until the window shows the panel: its background at (2, 2).
    auto grab_when = [&](auto ready) {
        WindowPixels p;
        for (int i = 0; i < 600; ++i) {
            p = Grab(x.display, window);
            if (p.width >= 300 && p.height >= 1100 && ready(p)) break;
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
        return p;
    };
    auto ready_panel = [](const WindowPixels& p) { return p.at(2, 2) == 0x203040u; };
    const WindowPixels plain = grab_when(ready_panel);
    ASSERT_TRUE(plain.width >= 300 && plain.height >= 1100 && ready_panel(plain))
        << "the window never showed the panel: " << Slurp(err_path);
    auto press = [&](const std::string& key) {
        Xdotool(x.display, "windowfocus --sync " + window);
        Xdotool(x.display, "key --window " + window + " " + key);
    };

    press("a");
    auto all_differ = [&](const std::vector<uint32_t>& a, const std::vector<uint32_t>& b) {
        for (size_t i = 0; i < a.size(); ++i)
            if (a[i] == b[i]) return false;
        return true;
    };
    const WindowPixels outlined = grab_when([&](const WindowPixels& p) { return all_differ(rim(p), rim(plain)); });
    ASSERT_FALSE(outlined.pixels.empty());
    EXPECT_TRUE(all_differ(rim(outlined), rim(plain))) << "A drew no outline on the areas' rims";
    // Outlines only: inside the areas, and away from them, the panel as it was.
    for (const Area& a : areas) EXPECT_EQ(inside(outlined, a), inside(plain, a));
    EXPECT_EQ(outlined.at(2, 2), plain.at(2, 2));
    EXPECT_EQ(outlined.at(100, 600), plain.at(100, 600));

    // The pointer over the first area: it alone is tinted.
    Xdotool(x.display, "mousemove --window " + window + " " + std::to_string(areas[0].x + kSide / 2) + " " +
                           std::to_string(areas[0].y + kSide / 2));
    const WindowPixels hovered =
        grab_when([&](const WindowPixels& p) { return inside(p, areas[0]) != inside(plain, areas[0]); });
    EXPECT_NE(inside(hovered, areas[0]), inside(plain, areas[0])) << "the area under the pointer is not tinted";
    EXPECT_EQ(inside(hovered, areas[1]), inside(plain, areas[1]));

    // The pointer's picture over each area: the upper one steps up, the
    // lower one down, so their arrows point up and down: an arrow's hot spot
    // is its tip, in the top half of the picture for the one, the bottom
    // half for the other.
    struct Hot {
        int x, y, width, height;
    };
    auto cursor_over = [&](const Area& a) {
        Xdotool(x.display, "mousemove --window " + window + " " + std::to_string(a.x + kSide / 2) + " " +
                               std::to_string(a.y + kSide / 2));
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        Hot h{-1, -1, 0, 0};
        Display* d = XOpenDisplay(x.display.c_str());
        if (!d) return h;
        if (XFixesCursorImage* image = XFixesGetCursorImage(d)) {
            h = {image->xhot, image->yhot, image->width, image->height};
            XFree(image);
        }
        XCloseDisplay(d);
        return h;
    };
    const Hot up = cursor_over(areas[0]), down = cursor_over(areas[1]);
    EXPECT_GT(up.height, 0);
    EXPECT_LT(up.y, up.height / 2) << "over the upper area the pointer's tip is not at its top";
    EXPECT_GE(down.y, down.height / 2) << "over the lower area the pointer's tip is not at its bottom";

    // A again: the outlines go. The pointer leaves first, so no tint stays.
    Xdotool(x.display, "mousemove 0 0");
    press("a");
    const WindowPixels again = grab_when([&](const WindowPixels& p) { return rim(p) == rim(plain); });
    EXPECT_EQ(rim(again), rim(plain)) << "a second A left the outlines";
    EXPECT_EQ(inside(again, areas[0]), inside(plain, areas[0]));

    press("q");
    int status = 0;
    for (int i = 0; i < 600 && waitpid(view, &status, WNOHANG) == 0; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    view_process.pid = -1;
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "q did not close the window: " << Slurp(err_path);
}

// Where and how the window opens: on a display that exists, filling it
// with --fullscreen, at the size asked without a frame with --borderless.
// Xvfb has one display (number 0) of 1024x2300.
TEST(ViewWindow, WindowOptionsPlaceTheWindowOrNameTheDisplaysThereAre) {
    ASSERT_TRUE(Installed("Xvfb")) << "Xvfb is not installed (Debian package xvfb; make test installs it)";
    ASSERT_TRUE(Installed("xdotool")) << "xdotool is not installed (Debian package xdotool; make test installs it)";
    Xvfb x;
    std::string err;
    ASSERT_TRUE(x.Start(&err)) << err;
    const std::string layout = Dir() + "/options.json";
    std::ofstream(layout) << R"({"size": [300, 200], "background": "#203040", "rate": 30, "gauges": []})";
    const std::string base = std::string(PANELHOST) + " view --panel " + layout;
    struct Case {
        const char* name;
        std::vector<std::string> options;
        int exit_code;
        std::string error;  // the one line on stderr, for exit 2
        int width, height;  // the window's, for exit 0
    };
    const Case cases[] = {
        {"a display past the last", {"--display", "1"}, 2,
         "panelhost: bad argument '--display 1': there is 1 display, number 0\n", 0, 0},
        {"fullscreen", {"--fullscreen"}, 0, "", 1024, 2300},
        {"borderless on display 0 at a set size", {"--borderless", "--display", "0", "--window", "400x300"}, 0, "", 400,
         300},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.exit_code != 0) {
            std::string command = base;
            for (const std::string& o : c.options) command += " " + o;
            const RunResult r = RunCommand(command, Dir() + "/options", "DISPLAY=" + x.display);
            EXPECT_EQ(r.exit_code, c.exit_code) << r.err;
            EXPECT_EQ(r.err, c.error);
            continue;
        }
        const std::string err_path = Dir() + "/options.err";
        std::vector<std::string> args = {"--panel", layout, "--seconds", "600"};
        args.insert(args.end(), c.options.begin(), c.options.end());
        ViewProcess view_process(x.display, args, err_path);
        const pid_t view = view_process.pid;
        ASSERT_GT(view, 0);
        std::string window;
        WindowPixels p;
        // Until the window is mapped at its final size and shows the panel
        // (its background in the middle), so that it takes keys.
        for (int i = 0; i < 600; ++i) {
            window = Xdotool(x.display, "search --onlyvisible --name \"^panelhost: \"");
            window = window.substr(0, window.find('\n'));
            if (!window.empty()) {
                p = Grab(x.display, window);
                if (p.width == c.width && p.height == c.height && p.at(p.width / 2, p.height / 2) == 0x203040u) break;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
        ASSERT_FALSE(window.empty()) << "no panelhost window appeared (" << x.State() << "): " << Slurp(err_path);
        EXPECT_EQ(p.width, c.width) << Slurp(err_path);
        EXPECT_EQ(p.height, c.height) << Slurp(err_path);
        // q, again every few seconds in case one is lost while the window
        // settles, until it closes.
        int status = 0;
        bool ended = false;
        for (int i = 0; i < 600 && !ended; ++i) {
            if (i % 30 == 0) {
                Xdotool(x.display, "windowfocus --sync " + window);
                Xdotool(x.display, "key --window " + window + " q");
            }
            ended = waitpid(view, &status, WNOHANG) == view;
            if (!ended) std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
        if (ended) view_process.pid = -1;
        EXPECT_TRUE(ended && WIFEXITED(status) && WEXITSTATUS(status) == 0)
            << "q did not close the window: " << Slurp(err_path);
    }
}

}  // namespace
