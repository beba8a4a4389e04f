// panelhost view's figures on the whole twin-engine panel flying its demo
// flight in a window of a virtual X server (Xvfb) of its own, at a 30 Hz and
// a 60 Hz layout: frames a second shown and dropped, and the share of one
// core that panelhost and the X server take while it runs. Prints figures,
// asserts nothing. `view_bench [PANELHOST]` measures another build of it.
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>

namespace {

using Clock = std::chrono::steady_clock;

// CPU seconds a process has used so far (user and system), from /proc.
double CpuSeconds(pid_t pid) {
    std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
    std::string stat((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const size_t after_name = stat.rfind(')');
    if (after_name == std::string::npos) return -1;
    std::istringstream fields(stat.substr(after_name + 2));
    std::string field;
    unsigned long long utime = 0, stime = 0;
    // From the state (field 3) on; utime and stime are fields 14 and 15.
    for (int i = 3; i <= 15 && fields >> field; ++i) {
        if (i == 14) utime = std::strtoull(field.c_str(), nullptr, 10);
        if (i == 15) stime = std::strtoull(field.c_str(), nullptr, 10);
    }
    return double(utime + stime) / double(sysconf(_SC_CLK_TCK));
}

double Since(Clock::time_point t) { return std::chrono::duration<double>(Clock::now() - t).count(); }

struct Xvfb {
    pid_t pid = -1;
    std::string display;
    bool Start() {
        int fds[2];
        if (pipe(fds) != 0) return false;
        pid = fork();
        if (pid == 0) {
            close(fds[0]);
            const std::string fd = std::to_string(fds[1]);
            execlp("Xvfb", "Xvfb", "-displayfd", fd.c_str(), "-screen", "0", "1400x1000x24", "-noreset", "-nolisten", "tcp",
                   static_cast<char*>(nullptr));
            _exit(127);
        }
        close(fds[1]);
        std::string number;
        char c = 0;
        while (read(fds[0], &c, 1) == 1 && c != '\n') number += c;
        close(fds[0]);
        display = ":" + number;
        return !number.empty();
    }
    ~Xvfb() {
        if (pid > 0) {
            kill(pid, SIGTERM);
            waitpid(pid, nullptr, 0);
        }
    }
};

}  // namespace

int main(int argc, char** argv) {
    const std::string panelhost = argc > 1 ? argv[1] : PANELHOST;
    Xvfb x;
    if (!x.Start()) {
        std::fprintf(stderr, "view_bench: Xvfb did not start (Debian package xvfb)\n");
        return 1;
    }
    std::ifstream shipped_in(SOURCE_DIR "/panels/kestrin.json");
    const std::string shipped((std::istreambuf_iterator<char>(shipped_in)), std::istreambuf_iterator<char>());
    const size_t rate_at = shipped.find("\"rate\": 30");
    if (rate_at == std::string::npos) {
        std::fprintf(stderr, "view_bench: the shipped layout's rate is no longer 30\n");
        return 1;
    }
    // The first seconds load the modules and open the window; the figures
    // are of the seconds after.
    constexpr double kRun = 12, kFrom = 3, kTo = 11;
    std::printf("view_bench: panelhost view, whole twin-engine panel (1280x800), demo flight, Xvfb; "
                "CPU from second %g to %g\n",
                kFrom, kTo);
    for (const int rate : {30, 60}) {
        std::string layout_text = shipped;
        layout_text.replace(rate_at, 10, "\"rate\": " + std::to_string(rate));
        const std::string layout = BENCH_DIR "/view_bench_" + std::to_string(rate) + ".json";
        const std::string log = BENCH_DIR "/view_bench_" + std::to_string(rate) + ".err";
        std::ofstream(layout) << layout_text;
        const auto start = Clock::now();
        const pid_t view = fork();
        if (view == 0) {
            setenv("DISPLAY", x.display.c_str(), 1);
            if (!std::freopen(log.c_str(), "w", stderr)) _exit(127);
            const std::string seconds = std::to_string(kRun);
            execl(panelhost.c_str(), panelhost.c_str(), "view", "--panel", layout.c_str(), "--modules", MODULE_DIR,
                  "--scenario", SOURCE_DIR "/flights/kestrin_sortie.json", "--seconds", seconds.c_str(),
                  static_cast<char*>(nullptr));
            _exit(127);
        }
        std::this_thread::sleep_until(start + std::chrono::duration<double>(kFrom));
        const double view_from = CpuSeconds(view), x_from = CpuSeconds(x.pid), wall_from = Since(start);
        std::this_thread::sleep_until(start + std::chrono::duration<double>(kTo));
        const double view_to = CpuSeconds(view), x_to = CpuSeconds(x.pid), wall_to = Since(start);
        int status = 0;
        waitpid(view, &status, 0);
        std::ifstream log_in(log);
        const std::string err((std::istreambuf_iterator<char>(log_in)), std::istreambuf_iterator<char>());
        const size_t at = err.rfind("panelhost: view: ");
        unsigned long long shown = 0, dropped = 0;
        double ran = 0, per_second = 0;
        char renderer[128] = "";
        if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
            std::fprintf(stderr, "view_bench: panelhost view at %d Hz failed:\n%s", rate, err.c_str());
            return 1;
        }
        const double wall = wall_to - wall_from;
        if (at == std::string::npos ||
            std::sscanf(err.c_str() + at, "panelhost: view: %llu frames shown in %lf s (%lf a second), %llu dropped; %127[^\n]",
                        &shown, &ran, &per_second, &dropped, renderer) < 4) {
            // An older build, without the end-of-run line.
            std::printf("  %2d Hz layout: frames not counted; panelhost %.1f%% of one core, Xvfb %.1f%%\n", rate,
                        100 * (view_to - view_from) / wall, 100 * (x_to - x_from) / wall);
            continue;
        }
        std::printf("  %2d Hz layout: %.1f frames/s shown (%llu in %.1f s), %llu dropped; panelhost %.1f%% of one core, "
                    "Xvfb %.1f%%; %s\n",
                    rate, per_second, shown, ran, dropped, 100 * (view_to - view_from) / wall,
                    100 * (x_to - x_from) / wall, renderer);
        std::fflush(stdout);
    }
    return 0;
}
