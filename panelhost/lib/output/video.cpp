// Video through ffmpeg, PNG sequences and the progress bar.
#include "output/video.h"

#include <fcntl.h>
#include <spawn.h>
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
#include <sys/stat.h>

#include "draw/png_writer.h"

namespace panel {
namespace {

// Wraps the text in single quotes for sh, turning each embedded quote into '\'' (close, escaped
// quote, reopen), so it's becomes 'it'\''s'; every path in the ffmpeg and ffprobe commands goes
// through here.
std::string Quote(const std::string& s) {
    std::string out = "'";
    for (char c : s) out += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return out + "'";
}

// Whether a program is on PATH, or is a path to an executable file.
bool Runnable(const std::string& program) {
    // A name with a slash is checked as given and never searched for on PATH.
    if (program.find('/') != std::string::npos) return access(program.c_str(), X_OK) == 0;
    const char* path = std::getenv("PATH");
    // An unset PATH is searched as empty, so only a name with a slash can be found; empty entries
    // are skipped rather than read as the current folder.
    std::istringstream dirs(path ? path : "");
    std::string dir;
    while (std::getline(dirs, dir, ':'))
        if (!dir.empty() && access((dir + "/" + program).c_str(), X_OK) == 0) return true;
    return false;
}

// The ffprobe of the same install as ffmpeg: beside it when ffmpeg is named
// by its path and one is there, else on PATH; FFPROBE names another.
std::string Ffprobe(const std::string& ffmpeg) {
    const char* env = std::getenv("FFPROBE");
    // An empty FFPROBE counts as unset.
    if (env && *env) return env;
    const size_t slash = ffmpeg.rfind('/');
    // For example "/opt/ff/bin/ffmpeg" gives "/opt/ff/bin/ffprobe"; a bare "ffmpeg" gives no
    // candidate, so the search falls back to the name on PATH.
    const std::string beside = slash == std::string::npos ? "" : ffmpeg.substr(0, slash + 1) + "ffprobe";
    return !beside.empty() && access(beside.c_str(), X_OK) == 0 ? beside : "ffprobe";
}

// A program's words about the file it wrote, naming the output as the user
// named it rather than the temporary file beside it.
std::string InTermsOf(std::string words, const std::string& written, const std::string& path) {
    // The empty check is needed because find of an empty string always matches at 0, which would
    // loop forever; otherwise every occurrence is replaced.
    for (size_t at; !written.empty() && (at = words.find(written)) != std::string::npos;) words.replace(at, written.size(), path);
    return words;
}

// The last line that says something: ffmpeg ends a run of the same message
// with "Last message repeated N times".
std::string LastLine(const std::string& path) {
    // A missing or unreadable log yields an empty string, and callers then describe the exit
    // status instead.
    std::ifstream in(path);
    std::string line, last;
    while (std::getline(in, line))
        if (line.find_first_not_of(" \t") != std::string::npos && line.find("Last message repeated") == std::string::npos)
            last = line;
    return last;
}

std::string Clock(double seconds) {
    // Progress passes NaN when no rate is known yet, which shows as "--:--".
    if (!std::isfinite(seconds) || seconds < 0) return "--:--";
    // Rounds to the nearest second: 59.6 becomes 60 and prints as "1:00".
    const long s = long(seconds + 0.5);
    char buf[32];
    std::snprintf(buf, sizeof buf, "%ld:%02ld", s / 60, s % 60);
    return buf;
}

}  // namespace

VideoEncoder::~VideoEncoder() {
    // Closing ffmpeg's input first gives it end of input, so the wait below can return.
    if (pipe_) std::fclose(pipe_);
    if (pid_ > 0) waitpid(pid_, nullptr, 0);
    DropPendingChild(child_slot_);
    if (!log_path_.empty()) unlink(log_path_.c_str());
    DropPendingFile(log_slot_);
}

// The checks come before anything is made: no target file, log or process exists when ffmpeg is
// missing or the size is odd.
bool VideoEncoder::Open(const std::string& path, int width, int height, double fps, std::string* err) {
    const char* env = std::getenv("FFMPEG");
    const std::string ffmpeg = env && *env ? env : "ffmpeg";
    if (!Runnable(ffmpeg))
        return (*err = "cannot find the ffmpeg program (" + ffmpeg +
                       "); install the Debian package ffmpeg, or write PNG frames with --frames-dir",
                false);
    // yuv_.Make checks this too, but this message speaks of the panel and comes before the output
    // file is opened.
    if (width % 2 || height % 2) return (*err = "H.264 video needs an even width and height; the panel is " +
                                               std::to_string(width) + "x" + std::to_string(height), false);
    path_ = path;
    ffmpeg_ = ffmpeg;
    if (!out_.Open(path, OutputFile::kReplace, err)) return false;
    std::error_code ec;
    std::string log = (std::filesystem::temp_directory_path(ec) / "panelhost-ffmpeg-XXXXXX").string();
    // mkstemp replaces the XXXXXX in place; only the name is kept, because the shell redirects
    // ffmpeg's stderr into it.
    const int log_fd = mkstemp(log.data());
    if (log_fd < 0) return (*err = "cannot make a file for ffmpeg's messages in " + log.substr(0, log.rfind('/')) + ": " +
                                   std::strerror(errno), false);
    close(log_fd);
    log_path_ = log;
    log_slot_ = AddPendingFile(log_path_);
    char rate[64];
    // %.10g drops trailing zeros, so 30 becomes "30" and 29.97002997 stays as written.
    std::snprintf(rate, sizeof rate, "%.10g", fps);
    if (!yuv_.Make(width, height, err)) return false;
    // Raw yuv420p frames of width x height are read from stdin ("-"), no audio is written, and the
    // output goes to the write path, not the target itself.
    const std::string cmd = Quote(ffmpeg) + " -hide_banner -loglevel error -y -f rawvideo -pix_fmt yuv420p -s " +
                            std::to_string(width) + "x" + std::to_string(height) + " -r " + rate +
                            " -i - -an -c:v libx264 -preset ultrafast -crf 18 -pix_fmt yuv420p -movflags +faststart " +
                            Quote(out_.write_path()) + " 2>" + Quote(log_path_);
    std::signal(SIGPIPE, SIG_IGN);  // an ffmpeg that dies shows as a failed write, not as our death
    // As popen would, but knowing ffmpeg's process (the shell gives way to
    // it), so that a crash here can end it before it writes the file anew.
    int fds[2];
    // O_CLOEXEC keeps both ends out of the child except through the dup2 onto fd 0, so only this
    // process holds the write end and closing it ends ffmpeg's input.
    if (pipe2(fds, O_CLOEXEC) != 0) return (*err = "cannot start ffmpeg: " + std::string(std::strerror(errno)), false);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, fds[0], 0);
    // The exec makes the shell replace itself with ffmpeg, so pid_ is ffmpeg's own process.
    std::string shell = "exec " + cmd;
    char sh[] = "sh", dash_c[] = "-c";
    char* argv[] = {sh, dash_c, shell.data(), nullptr};
    const int spawned = posix_spawn(&pid_, "/bin/sh", &actions, nullptr, argv, environ);
    posix_spawn_file_actions_destroy(&actions);
    // The child has its own copy of the read end; this one would otherwise keep the pipe open.
    close(fds[0]);
    if (spawned != 0) {
        close(fds[1]);
        pid_ = -1;
        return (*err = "cannot start ffmpeg: " + std::string(std::strerror(spawned)), false);
    }
    child_slot_ = AddPendingChild(pid_);
    pipe_ = fdopen(fds[1], "w");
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
    // Clearing written_ makes the other overload convert the whole frame, so an empty box list is
    // enough.
    written_ = false;
    return Write(frame, {}, err);
}

// yuv_ keeps the last frame's planes, so regions outside the boxes carry over unchanged; the full
// planes (width*height*3/2 bytes, 460800 for 640x480) still go down the pipe for every frame.
bool VideoEncoder::Write(const Bitmap& frame, const std::vector<Rect>& changed, std::string* err) {
    // The panel is opaque, so its premultiplied pixels are plain RGBA.
    if (!written_) {
        yuv_.Convert(frame);
        written_ = true;
    } else {
        for (const Rect& box : changed) yuv_.Convert(frame, box);
    }
    const std::vector<uint8_t>& planes = yuv_.planes();
    // With SIGPIPE ignored, an ffmpeg that has died shows up here as a short write.
    if (std::fwrite(planes.data(), 1, planes.size(), pipe_) != planes.size()) {
        std::string why;
        // ffmpeg says why it stopped, or what it left says it.
        if (Finish(false, &why)) why = "it exited 0 before taking them all";
        return (*err = "ffmpeg stopped taking frames: " + why, false);
    }
    ++frames_;
    return true;
}

bool VideoEncoder::Close(std::string* err) { return Finish(true, err); }

bool VideoEncoder::Finish(bool commit, std::string* err) {
    // A process that never started or was already finished has nothing to wait for, so a second
    // Close returns true.
    if (pid_ <= 0) return true;
    if (pipe_) std::fclose(pipe_);
    pipe_ = nullptr;
    int status = 0;
    pid_t waited;
    // The wait is retried when a signal interrupts it.
    while ((waited = waitpid(pid_, &status, 0)) < 0 && errno == EINTR) {}
    // A status of -1 marks a failed wait, so the test below treats it as a failure.
    if (waited < 0) status = -1;
    pid_ = -1;
    DropPendingChild(child_slot_);
    child_slot_ = -1;
    bool ok = true;
    if (status == -1 || !WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        // ffmpeg's own last line is preferred; the exit status only explains the failure when
        // ffmpeg said nothing.
        std::string last = InTermsOf(LastLine(log_path_), out_.write_path(), path_);
        if (last.empty())
            last = status == -1             ? std::string("cannot wait for it: ") + std::strerror(errno)
                   : WIFSIGNALED(status) ? "it was ended by signal " + std::to_string(WTERMSIG(status))
                                         : "it exited with status " + std::to_string(WEXITSTATUS(status)) + " and said nothing";
        *err = "ffmpeg failed writing " + path_ + ": " + last;
        ok = false;
    }
    // The conditions short-circuit: Check runs only after a clean exit, and Commit only after the
    // check passes and only when asked.
    ok = ok && Check(err) && (!commit || out_.Commit(err));
    // Abandoning on failure, or when committing was not asked for, leaves the target as it was.
    if (!ok || !commit) out_.Abandon();
    // The log is removed in every case; a later Finish returns at the pid test before reaching
    // here.
    unlink(log_path_.c_str());
    log_path_.clear();
    DropPendingFile(log_slot_);
    log_slot_ = -1;
    return ok;
}

// What ffmpeg left: something, and a video that ffprobe reads to the end
// with every frame written in it. A device or a pipe is taken as written.
bool VideoEncoder::Check(std::string* err) {
    if (out_.direct()) return true;
    struct stat st = {};
    // An empty file fails here without running ffprobe.
    if (stat(out_.write_path().c_str(), &st) != 0 || st.st_size == 0)
        return (*err = "ffmpeg (" + ffmpeg_ + ") exited 0 but wrote nothing to " + path_, false);
    const std::string ffprobe = Ffprobe(ffmpeg_);
    if (!Runnable(ffprobe))
        return (*err = "cannot find the ffprobe program (" + ffprobe + ") to check " + path_ +
                       "; it comes with ffmpeg (Debian package ffmpeg), or FFPROBE names it",
                false);
    // ffprobe counts the packets of the first video stream and prints a bare number; its stderr
    // reuses the log so a failure's last line can be quoted.
    const std::string cmd = Quote(ffprobe) +
                            " -v error -select_streams v:0 -count_packets -show_entries stream=nb_read_packets -of csv=p=0 " +
                            Quote(out_.write_path()) + " 2>" + Quote(log_path_);
    std::FILE* probe = popen(cmd.c_str(), "r");
    if (!probe) return (*err = "cannot start ffprobe: " + std::string(std::strerror(errno)), false);
    char line[64] = "";
    const bool read = std::fgets(line, sizeof line, probe) != nullptr;
    const int status = pclose(probe);
    char* end = nullptr;
    const unsigned long long packets = read ? std::strtoull(line, &end, 10) : 0;
    // A good probe needs exit status 0, a line read, and at least one digit parsed (end == line
    // means none).
    if (status != 0 || !read || end == line) {
        const std::string last = InTermsOf(LastLine(log_path_), out_.write_path(), path_);
        return (*err = path_ + " is not a video ffprobe can read" + (last.empty() ? "" : ": " + last), false);
    }
    // Each successful Write counts one frame, so 300 frames written but 212 packets read is an
    // error.
    if (packets != frames_)
        return (*err = "ffmpeg wrote " + std::to_string(packets) + " of the " + std::to_string(frames_) + " frames to " +
                       path_ + " (a full disk?)",
                false);
    return true;
}

bool FrameDirWriter::Open(const std::string& dir, std::string* err) {
    std::error_code ec;
    // Existing folders are not an error for create_directories; is_directory catches a file with
    // that name.
    std::filesystem::create_directories(dir, ec);
    if (ec || !std::filesystem::is_directory(dir, ec)) return (*err = dir + ": cannot make the folder", false);
    dir_ = dir;
    return true;
}

bool FrameDirWriter::Write(const Bitmap& frame, std::string* err) {
    char name[32];
    // Frame 7 becomes "/frame_000007.png"; count_ rises even when the write fails, leaving a gap
    // in the numbers.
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
    // A repeated count is skipped, and others wait 0.1 s on a terminal or 5 s otherwise, but a
    // count at or past total_ always shows; shown_ starts at UINT64_MAX so that a first count of 0
    // is not taken as already shown.
    if (done == shown_ || (done < total_ && since_last < (terminal_ ? 0.1 : 5.0))) return;
    last_ = now;
    shown_ = done;
    const double elapsed = std::chrono::duration<double>(now - start_).count();
    const double rate = elapsed > 0 ? double(done) / elapsed : 0;
    // NaN when no rate is known yet, which Clock prints as "--:--".
    const double left = rate > 0 ? double(total_ - done) / rate : NAN;
    char figures[128];
    std::snprintf(figures, sizeof figures, "%llu/%llu frames  %.1f fps  %s left",
                  static_cast<unsigned long long>(done), static_cast<unsigned long long>(total_), rate,
                  Clock(left).c_str());
    if (terminal_) {
        const int width = 30;
        // For example, 150 of 600 fills 7 of the 30 cells (7.5 truncated); a total of 0 shows a
        // full bar.
        const int filled = total_ ? int(double(done) / double(total_) * width) : width;
        std::string bar(size_t(filled), '#');
        bar.resize(size_t(width), '.');
        // \r returns to the start of the line, and \x1b[K clears whatever an earlier, longer line
        // left.
        std::fprintf(to_, "\r%s [%s] %s\x1b[K", label_.c_str(), bar.c_str(), figures);
    } else {
        std::fprintf(to_, "%s: %s\n", label_.c_str(), figures);
    }
    std::fflush(to_);
}

void Progress::Finish() {
    // The final count is shown unless it already was, and on a terminal a newline then ends the
    // bar's line.
    Step(total_);
    if (terminal_) std::fputc('\n', to_);
    std::fflush(to_);
}

}  // namespace panel
