// Outputs written beside and renamed over, devices written directly, every
// write checked; and the files to remove should the process end abnormally.
#include "base/output_file.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>
#if !defined(_WIN32)
#include <sys/wait.h>
#endif

#include <atomic>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>

namespace panel {
namespace {

// A handful: a command has a few outputs open at once (a video, its log, a
// picture being replaced).
constexpr int kPendingSlots = 16;
constexpr size_t kPendingPath = 4096;

struct Pending {
    std::atomic<int> state{0};  // 0 free, 1 being filled, 2 holds a path
    char path[kPendingPath];
};
Pending pending[kPendingSlots];
std::atomic<pid_t> children[kPendingSlots];

std::string ErrorText(int error) { return error ? std::strerror(error) : "write error"; }

#if !defined(_WIN32)
// The folder part and the name part of a path; "." for a bare name.
void SplitPath(const std::string& path, std::string* dir, std::string* name) {
    const size_t slash = path.rfind('/');
    *dir = slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr(0, slash);
    *name = slash == std::string::npos ? path : path.substr(slash + 1);
}
#endif

}  // namespace

int AddPendingFile(const std::string& path) {
    if (path.size() >= kPendingPath) return -1;
    for (int i = 0; i < kPendingSlots; ++i) {
        int free = 0;
        if (!pending[i].state.compare_exchange_strong(free, 1)) continue;
        std::memcpy(pending[i].path, path.c_str(), path.size() + 1);
        pending[i].state.store(2, std::memory_order_release);
        return i;
    }
    return -1;
}

void DropPendingFile(int slot) {
    if (slot >= 0 && slot < kPendingSlots) pending[slot].state.store(0);
}

int AddPendingChild(pid_t pid) {
    for (int i = 0; i < kPendingSlots; ++i) {
        pid_t free = 0;
        if (children[i].compare_exchange_strong(free, pid)) return i;
    }
    return -1;
}

void DropPendingChild(int slot) {
    if (slot >= 0 && slot < kPendingSlots) children[slot].store(0);
}

void RemovePendingOutputs() {
#if !defined(_WIN32)
    for (std::atomic<pid_t>& c : children)
        if (const pid_t pid = c.load(); pid > 0) kill(pid, SIGKILL), waitpid(pid, nullptr, 0);
#endif
    for (Pending& p : pending)
        if (p.state.load(std::memory_order_acquire) == 2) unlink(p.path);
}

bool PrintStdout(const std::string& text, std::string* err) {
    if (!FinishStdout(err)) return false;
    for (size_t done = 0; done < text.size();) {
        const ssize_t n = write(1, text.data() + done, text.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return (*err = "stdout: " + ErrorText(n < 0 ? errno : 0), false);
        done += size_t(n);
    }
    return true;
}

bool FinishStdout(std::string* err) {
    errno = 0;
    const bool flushed = std::fflush(stdout) == 0;
    const int error = errno;
    if (flushed && !std::ferror(stdout)) return true;
    *err = "stdout: " + ErrorText(error);
    return false;
}

OutputFile::~OutputFile() { Abandon(); }

bool OutputFile::Fail(const std::string& what, int error, std::string* err) {
    *err = "cannot write " + path_ + ": " + (what.empty() ? ErrorText(error) : what);
    Abandon();
    return false;
}

#if !defined(_WIN32)
// The stream writes through these, so that the error of the write that
// failed is known when the failure is reported: stdio keeps only a flag.
ssize_t OutputFile::WriteFd(void* self, const char* data, size_t size) {
    auto* out = static_cast<OutputFile*>(self);
    for (size_t done = 0; done < size;) {
        const ssize_t n = write(out->fd_, data + done, size - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            if (!out->error_) out->error_ = n < 0 ? errno : EIO;
            return done ? ssize_t(done) : -1;
        }
        done += size_t(n);
    }
    return ssize_t(size);
}

int OutputFile::CloseFd(void* self) {
    auto* out = static_cast<OutputFile*>(self);
    const int fd = out->fd_;
    out->fd_ = -1;
    if (close(fd) == 0) return 0;
    if (!out->error_) out->error_ = errno;
    return -1;
}

bool OutputFile::Attach(int fd, std::string* err) {
    fd_ = fd;
    error_ = 0;
    file_ = fopencookie(this, "w", cookie_io_functions_t{nullptr, WriteFd, nullptr, CloseFd});
    if (!file_) return Fail("", errno, err);
    return true;
}
#endif

void OutputFile::Abandon() {
    if (file_) std::fclose(file_);
    file_ = nullptr;
    if (fd_ >= 0) close(fd_);
    fd_ = -1;
    if (!direct_ && mode_ == kReplace && !write_path_.empty()) unlink(write_path_.c_str());
    write_path_.clear();
    DropPendingFile(pending_);
    pending_ = -1;
}

#if defined(_WIN32)
// The Windows host writes its few outputs directly.
bool OutputFile::Open(const std::string& path, Mode mode, std::string* err) {
    path_ = write_path_ = target_ = path;
    mode_ = mode;
    direct_ = true;
    if (!(file_ = std::fopen(path.c_str(), "wb"))) return Fail("", errno, err);
    return true;
}
#else
bool OutputFile::Open(const std::string& path, Mode mode, std::string* err) {
    path_ = target_ = path;
    mode_ = mode;
    direct_ = target_existed_ = false;
    struct stat st = {};
    if (stat(path.c_str(), &st) == 0) {
        if (S_ISDIR(st.st_mode)) return Fail("it is a folder", 0, err);
        target_existed_ = true;
        if (!S_ISREG(st.st_mode)) {
            // A device, a pipe, a terminal: written as it is, never created,
            // truncated or replaced.
            const int fd = open(path.c_str(), O_WRONLY | O_NOCTTY | O_CLOEXEC);
            if (fd < 0) return Fail("", errno, err);
            direct_ = true;
            write_path_ = path;
            return Attach(fd, err);
        }
    } else if (errno == ENOENT) {
        struct stat link = {};
        if (lstat(path.c_str(), &link) == 0) return Fail("it is a symbolic link to nothing", 0, err);
    } else {
        return Fail("", errno, err);
    }
    int fd = -1;
    if (mode == kInPlace) {
        fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOCTTY | O_CLOEXEC, 0666);
        if (fd < 0) return Fail("", errno, err);
        write_path_ = path;
    } else {
        if (target_existed_) {
            char* real = realpath(path.c_str(), nullptr);
            if (!real) return Fail("", errno, err);
            target_ = real;
            std::free(real);
        }
        // Beside the target, hidden, with the target's extension kept, for
        // a writer that goes by it (ffmpeg picks the container so).
        std::string dir, name;
        SplitPath(target_, &dir, &name);
        const size_t dot = name.rfind('.');
        const std::string stem = dot == std::string::npos || dot == 0 ? name : name.substr(0, dot);
        const std::string ext = dot == std::string::npos || dot == 0 ? "" : name.substr(dot);
        static std::atomic<unsigned> counter{0};
        for (int attempt = 0; attempt < 100 && fd < 0; ++attempt) {
            write_path_ = dir + "/." + stem + ".part" + std::to_string(getpid()) + "-" + std::to_string(counter++) + ext;
            fd = open(write_path_.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOCTTY | O_CLOEXEC, 0666);
            if (fd < 0 && errno != EEXIST) {
                const int error = errno;
                write_path_.clear();
                return Fail("cannot make a file in " + dir + ": " + ErrorText(error), 0, err);
            }
        }
        if (fd < 0) {
            write_path_.clear();
            return Fail("cannot make a file in " + dir + ": too many left there", 0, err);
        }
        pending_ = AddPendingFile(write_path_);
        // The file replaced keeps its permissions (and, for root, its owner).
        if (target_existed_) {
            if (fchmod(fd, st.st_mode & 07777) != 0) { /* the new file's own mode then */ }
            if (geteuid() == 0 && fchown(fd, st.st_uid, st.st_gid) != 0) { /* root's then */ }
        }
    }
    return Attach(fd, err);
}
#endif

bool OutputFile::Flush(std::string* err) {
    if (!file_) return (*err = "cannot write " + path_ + ": not open", false);
    if (std::fflush(file_) == 0 && !std::ferror(file_)) return true;
    *err = "cannot write " + path_ + ": " + ErrorText(error_);
    return false;
}

bool OutputFile::Commit(std::string* err) {
    if (!Flush(err)) return Abandon(), false;
    std::FILE* f = file_;
    file_ = nullptr;
    if (std::fclose(f) != 0) return Fail("", error_, err);
#if !defined(_WIN32)
    if (!direct_ && mode_ == kReplace) {
        // Renamed only onto a regular file, or where there is nothing: a
        // device or a folder that took the target's place meanwhile stays.
        struct stat st = {};
        const bool there = lstat(target_.c_str(), &st) == 0;
        if (there && !S_ISREG(st.st_mode)) return Fail("it is no longer a regular file; left as it is", 0, err);
        int done = there ? rename(write_path_.c_str(), target_.c_str())
                         : renameat2(AT_FDCWD, write_path_.c_str(), AT_FDCWD, target_.c_str(), RENAME_NOREPLACE);
        // A file system that cannot refuse to replace: the check above stands.
        if (done != 0 && !there && errno == EINVAL) done = rename(write_path_.c_str(), target_.c_str());
        if (done != 0) return Fail("", errno, err);
        write_path_.clear();
    }
#endif
    DropPendingFile(pending_);
    pending_ = -1;
    return true;
}

}  // namespace panel
