#pragma once

// Runs the built vellmark program (VELLMARK_PROGRAM) with arguments and
// collects its exit status, stdout and stderr.

#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace vellmark::test {

struct ProgramRun {
    int status = -1;  // exit status; -1 when it did not exit normally
    std::string out;
    std::string err;
};

inline std::string ShellQuoted(const std::string& s) {
    std::string q = "'";
    for (char ch : s) {
        q += ch == '\'' ? std::string("'\\''") : std::string(1, ch);
    }
    return q + "'";
}

// Runs `program` with `args`, its stdout and stderr collected apart.
inline ProgramRun RunProgram(const std::string& program, const std::vector<std::string>& args) {
    char errPath[] = "/tmp/vellmark-stderr-XXXXXX";
    const int errFd = mkstemp(errPath);
    if (errFd < 0) {
        return {};
    }
    close(errFd);
    std::string command = ShellQuoted(program);
    for (const std::string& a : args) {
        command += " " + ShellQuoted(a);
    }
    command += " 2>" + ShellQuoted(errPath);
    ProgramRun run;
    if (FILE* pipe = popen(command.c_str(), "r")) {
        char buffer[4096];
        for (size_t n; (n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;) {
            run.out.append(buffer, n);
        }
        const int raw = pclose(pipe);
        run.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
    }
    std::ifstream err(errPath);
    std::stringstream text;
    text << err.rdbuf();
    run.err = text.str();
    std::remove(errPath);
    return run;
}

// The built program.
inline ProgramRun Vellmark(const std::vector<std::string>& args) { return RunProgram(VELLMARK_PROGRAM, args); }

}  // namespace vellmark::test
