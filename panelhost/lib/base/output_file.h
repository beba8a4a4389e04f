// The files panelhost writes for its user: written so that a failed write
// never leaves half a file in place of a good one, never removes, replaces or
// writes beside anything but a regular file, and is always reported.
#pragma once

#include <sys/types.h>

#include <cstdio>
#include <string>

namespace panel {

// One output named on the command line.
//
// kReplace (pictures, videos, recordings): a regular file, or a path where
// nothing is yet, is written to a temporary file in the same folder and
// renamed onto it by Commit, so a reader never sees half a file and a failed
// write leaves the old file as it was. A symbolic link is followed: the file
// it names is replaced, the link stays.
//
// kInPlace (logs that are read while they grow): written straight into the
// path, truncated first when it is a regular file.
//
// In either mode anything else that exists (a device such as /dev/null, a
// named pipe, a terminal) is written directly and never truncated, removed,
// renamed over or written beside; its write errors are errors like any
// other. A folder is refused.
class OutputFile {
public:
    enum Mode { kReplace, kInPlace };

    OutputFile() = default;
    ~OutputFile();  // not committed: the temporary file removed, the target untouched
    OutputFile(const OutputFile&) = delete;
    OutputFile& operator=(const OutputFile&) = delete;

    bool Open(const std::string& path, Mode mode, std::string* err);
    bool is_open() const { return file_ != nullptr; }
    std::FILE* file() const { return file_; }
    const std::string& path() const { return path_; }
    // Where the bytes go: the temporary file, or the target itself. For a
    // program that writes the file itself (ffmpeg).
    const std::string& write_path() const { return write_path_; }
    // True when the target is written directly (not a regular file).
    bool direct() const { return direct_; }

    // Flushes what was written and reports the first write error: for logs
    // that are checked as they go.
    bool Flush(std::string* err);
    // Flushes, checks every write, closes and, for kReplace, renames the
    // temporary file onto the target. On failure the target is as it was.
    bool Commit(std::string* err);
    // Gives up: the temporary file removed, the target untouched.
    void Abandon();

private:
    bool Fail(const std::string& what, int error, std::string* err);
    bool Attach(int fd, std::string* err);
    static ssize_t WriteFd(void* self, const char* data, size_t size);
    static int CloseFd(void* self);

    std::FILE* file_ = nullptr;
    int fd_ = -1;
    int error_ = 0;  // the first write or close error, for the message
    std::string path_, write_path_, target_;  // target_: path_ with links followed
    Mode mode_ = kReplace;
    bool direct_ = false, target_existed_ = false;
    int pending_ = -1;  // its slot among the files RemovePendingOutputs removes
};

// Writes a command's report to stdout, e.g. "stdout: No space left on
// device" when it cannot.
bool PrintStdout(const std::string& text, std::string* err);
// Flushes stdout and reports a write error on it.
bool FinishStdout(std::string* err);

// A file of this process's making, removed if the process ends abnormally
// before it is done with it; returns its slot, or -1 when all are taken.
int AddPendingFile(const std::string& path);
void DropPendingFile(int slot);
// A program writing such a file (ffmpeg), killed first, so that it cannot
// make the file again once it is removed.
int AddPendingChild(pid_t pid);
void DropPendingChild(int slot);
// Kills the programs and removes the files still pending: for a process
// about to end abnormally (a crash in module code, a hung module, a second
// Ctrl-C). Safe in a signal handler.
void RemovePendingOutputs();

}  // namespace panel
