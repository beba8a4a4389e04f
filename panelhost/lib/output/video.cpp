// Video through ffmpeg, PNG sequences and the progress bar.
#include "output/video.h"

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cmath>
#include <csignal>
#include <cstdlib>
#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "draw/png_writer.h"

namespace panel {
namespace {

std::string Quote(const std::string& s) {
    std::string out = "'";
    for (char c : s) out += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return out + "'";
}

// Whether a program is on PATH, or is a path to an executable file.
bool Runnable(const std::string& program) {
    if (program.find('/') != std::string::npos) return access(program.c_str(), X_OK) == 0;
    const char* path = std::getenv("PATH");
    std::istringstream dirs(path ? path : "");
    std::string dir;
    while (std::getline(dirs, dir, ':'))
        if (!dir.empty() && access((dir + "/" + program).c_str(), X_OK) == 0) return true;
    return false;
}

std::string LastLine(const std::string& path) {
    std::ifstream in(path);
    std::string line, last;
    while (std::getline(in, line))
        if (!line.empty()) last = line;
    return last;
}

std::string Clock(double seconds) {
    if (!std::isfinite(seconds) || seconds < 0) return "--:--";
    const long s = long(seconds + 0.5);
    char buf[32];
    std::snprintf(buf, sizeof buf, "%ld:%02ld", s / 60, s % 60);
    return buf;
}

}  // namespace

VideoEncoder::~VideoEncoder() {
    if (pipe_) pclose(pipe_);
}

bool VideoEncoder::Open(const std::string& path, int width, int height, double fps, std::string* err) {
    const char* env = std::getenv("FFMPEG");
    const std::string ffmpeg = env && *env ? env : "ffmpeg";
    if (!Runnable(ffmpeg))
        return (*err = "cannot find the ffmpeg program (" + ffmpeg +
                       "); install the Debian package ffmpeg, or write PNG frames with --frames-dir",
                false);
    if (width % 2 || height % 2) return (*err = "H.264 video needs an even width and height; the panel is " +
                                               std::to_string(width) + "x" + std::to_string(height), false);
    path_ = path;
    log_path_ = path + ".ffmpeg.log";
    char rate[64];
    std::snprintf(rate, sizeof rate, "%.10g", fps);
    if (!yuv_.Make(width, height, err)) return false;
    const std::string cmd = Quote(ffmpeg) + " -hide_banner -loglevel error -y -f rawvideo -pix_fmt yuv420p -s " +
                            std::to_string(width) + "x" + std::to_string(height) + " -r " + rate +
                            " -i - -an -c:v libx264 -preset ultrafast -crf 18 -pix_fmt yuv420p -movflags +faststart " +
                            Quote(path) + " 2>" + Quote(log_path_);
    std::signal(SIGPIPE, SIG_IGN);  // an ffmpeg that dies shows as a failed write, not as our death
    pipe_ = popen(cmd.c_str(), "w");
    if (!pipe_) return (*err = "cannot start ffmpeg: " + std::string(std::strerror(errno)), false);
#if defined(F_SETPIPE_SZ)
    // A pipe that holds most of a frame: ffmpeg takes it in a few reads
    // rather than one per 64 KiB. Where the system refuses, the default does.
    fcntl(fileno(pipe_), F_SETPIPE_SZ, 1 << 20);
#endif
    width_ = width;
    height_ = height;
    written_ = false;
    return true;
}

bool VideoEncoder::Write(const Bitmap& frame, std::string* err) {
    written_ = false;
    return Write(frame, {}, err);
}

bool VideoEncoder::Write(const Bitmap& frame, const std::vector<Rect>& changed, std::string* err) {
    // The panel is opaque, so its premultiplied pixels are plain RGBA.
    if (!written_) {
        yuv_.Convert(frame);
        written_ = true;
    } else {
        for (const Rect& box : changed) yuv_.Convert(frame, box);
    }
    const std::vector<uint8_t>& planes = yuv_.planes();
    if (std::fwrite(planes.data(), 1, planes.size(), pipe_) != planes.size()) {
        std::string ignored;
        Close(&ignored);
        return (*err = "ffmpeg stopped taking frames: " + ignored, false);
    }
    return true;
}

bool VideoEncoder::Close(std::string* err) {
    if (!pipe_) return true;
    const int status = pclose(pipe_);
    pipe_ = nullptr;
    if (status == -1 || !WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        const std::string last = LastLine(log_path_);
        *err = "ffmpeg failed writing " + path_ + (last.empty() ? "" : ": " + last);
        return false;
    }
    std::error_code ec;
    std::filesystem::remove(log_path_, ec);
    return true;
}

bool FrameDirWriter::Open(const std::string& dir, std::string* err) {
    std::error_code ec;
    std::filesystem::create_directories(dir, ec);
    if (ec || !std::filesystem::is_directory(dir, ec)) return (*err = dir + ": cannot make the folder", false);
    dir_ = dir;
    return true;
}

bool FrameDirWriter::Write(const Bitmap& frame, std::string* err) {
    char name[32];
    std::snprintf(name, sizeof name, "/frame_%06llu.png", static_cast<unsigned long long>(count_++));
    return WritePng(frame, dir_ + name, err);
}

Progress::Progress(std::FILE* to, uint64_t total, const std::string& label)
    : to_(to), total_(total), label_(label), terminal_(isatty(fileno(to)) != 0) {
    start_ = last_ = std::chrono::steady_clock::now();
}

void Progress::Step(uint64_t done) {
    const auto now = std::chrono::steady_clock::now();
    const double since_last = std::chrono::duration<double>(now - last_).count();
    if (done == shown_ || (done < total_ && since_last < (terminal_ ? 0.1 : 5.0))) return;
    last_ = now;
    shown_ = done;
    const double elapsed = std::chrono::duration<double>(now - start_).count();
    const double rate = elapsed > 0 ? double(done) / elapsed : 0;
    const double left = rate > 0 ? double(total_ - done) / rate : NAN;
    char figures[128];
    std::snprintf(figures, sizeof figures, "%llu/%llu frames  %.1f fps  %s left",
                  static_cast<unsigned long long>(done), static_cast<unsigned long long>(total_), rate,
                  Clock(left).c_str());
    if (terminal_) {
        const int width = 30;
        const int filled = total_ ? int(double(done) / double(total_) * width) : width;
        std::string bar(size_t(filled), '#');
        bar.resize(size_t(width), '.');
        std::fprintf(to_, "\r%s [%s] %s\x1b[K", label_.c_str(), bar.c_str(), figures);
    } else {
        std::fprintf(to_, "%s: %s\n", label_.c_str(), figures);
    }
    std::fflush(to_);
}

void Progress::Finish() {
    Step(total_);
    if (terminal_) std::fputc('\n', to_);
    std::fflush(to_);
}

}  // namespace panel
