// Running a built program as a user would, for the tests of the command
// line: its exit status or signal and what it wrote.
#pragma once

#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

struct RunResult {
    int exit_code = -1;  // -1 when ended by a signal
    int signal = 0;      // the signal that ended it, if one did
    std::string out, err;
};

// A whole file's bytes.
inline std::string Slurp(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

// Runs the shell command line with its output going to files named from
// `base_name` and this process's id, so that two test runs sharing a
// temporary folder never write into each other's files. The shell gives
// way to the program (exec), so a program killed by a signal is reported as
// such and the shell adds no line of its own; `prefix` goes before exec
// (variable settings). `stdout_to` sends stdout elsewhere (/dev/full, say)
// instead of catching it.
inline RunResult RunCommand(const std::string& command, const std::string& base_name, const std::string& prefix = "",
                            const std::string& stdout_to = "") {
    const std::string base = base_name + "." + std::to_string(getpid());
    const std::string cmd = prefix + " exec " + command + " </dev/null >" + (stdout_to.empty() ? base + ".out" : stdout_to) +
                            " 2>" + base + ".err";
    const int status = std::system(cmd.c_str());
    RunResult r;
    if (WIFSIGNALED(status)) {
        r.signal = WTERMSIG(status);
    } else if (WIFEXITED(status)) {
        r.exit_code = WEXITSTATUS(status);
    }
    r.out = Slurp(base + ".out");
    r.err = Slurp(base + ".err");
    std::remove((base + ".out").c_str());
    std::remove((base + ".err").c_str());
    return r;
}
