#pragma once

// The built vellmark program run as a headless monitor from a directory of its
// own with a fresh copy of the delivered database, optionally inside a network
// namespace; its stdout lines are collected as they come. The test target
// defines VELLMARK_PROGRAM and VELLMARK_DATABASE_FILE.

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/temp_database.h"

namespace vellmark::test {

class MonitorProcess final {
public:
    // `netns` empty: the test's own namespace. `args` follow --headless;
    // `environment` entries ("NAME=value") are added to the program's.
    MonitorProcess(const std::string& netns, std::vector<std::string> args,
                   std::vector<std::string> environment = {}) {
        namespace fs = std::filesystem;
        fs::copy_file(VELLMARK_PROGRAM, m_dir / "vellmark");
        fs::copy_file(VELLMARK_DATABASE_FILE, m_dir / "statis.mdb");
        std::vector<std::string> argv;
        if (!netns.empty()) {
            argv = {"ip", "netns", "exec", netns};
        }
        argv.push_back((m_dir / "vellmark").string());
        argv.push_back("--headless");
        argv.insert(argv.end(), args.begin(), args.end());

        int out[2];
        if (pipe(out) != 0) {
            return;
        }
        m_pid = fork();
        if (m_pid == 0) {
            dup2(out[1], STDOUT_FILENO);
            const std::string err = (m_dir / "stderr.txt").string();
            std::freopen(err.c_str(), "w", stderr);
            close(out[0]);
            close(out[1]);
            for (std::string& variable : environment) {
                putenv(variable.data());
            }
            std::vector<char*> raw;
            for (std::string& a : argv) {
                raw.push_back(a.data());
            }
            raw.push_back(nullptr);
            execvp(raw[0], raw.data());
            _exit(127);
        }
        close(out[1]);
        m_reader = std::thread([this, fd = out[0]] {
            std::string pending;
            char buffer[4096];
            for (ssize_t n; (n = read(fd, buffer, sizeof buffer)) > 0;) {
                pending.append(buffer, static_cast<size_t>(n));
                for (size_t eol; (eol = pending.find('\n')) != std::string::npos;) {
                    std::lock_guard lock(m_mutex);
                    m_lines.push_back(pending.substr(0, eol));
                    pending.erase(0, eol + 1);
                }
            }
            close(fd);
        });
    }

    ~MonitorProcess() {
        if (m_pid > 0 && !m_reaped) {
            kill(m_pid, SIGKILL);
            waitpid(m_pid, nullptr, 0);
        }
        if (m_reader.joinable()) {
            m_reader.join();
        }
    }
    MonitorProcess(const MonitorProcess&) = delete;
    MonitorProcess& operator=(const MonitorProcess&) = delete;

    bool Started() const { return m_pid > 0; }
    pid_t Pid() const { return m_pid; }
    std::filesystem::path Database() const { return m_dir / "statis.mdb"; }

    // Every stdout line so far.
    std::vector<std::string> Lines() {
        std::lock_guard lock(m_mutex);
        return m_lines;
    }

    // Lines so far that contain `marker`.
    size_t CountLines(const std::string& marker) {
        size_t seen = 0;
        for (const std::string& line : Lines()) {
            seen += line.find(marker) != std::string::npos ? 1 : 0;
        }
        return seen;
    }

    // Waits, at most `limit`, for `count` lines containing `marker`.
    bool WaitForLines(const std::string& marker, size_t count, std::chrono::seconds limit);

    // The per-second lines so far (JSON lines with a "time" field).
    std::vector<std::string> SecondLines() {
        std::lock_guard lock(m_mutex);
        std::vector<std::string> seconds;
        for (const std::string& line : m_lines) {
            if (line.find("\"time\"") != std::string::npos) {
                seconds.push_back(line);
            }
        }
        return seconds;
    }

    std::string Stderr() const {
        std::ifstream in(m_dir / "stderr.txt");
        return {std::istreambuf_iterator<char>(in), {}};
    }

    // Whether the process has ended (reaping it).
    bool Ended() {
        int status = 0;
        if (!m_reaped && waitpid(m_pid, &status, WNOHANG) == m_pid) {
            m_reaped = true;
            m_rawStatus = status;
            m_status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        }
        return m_reaped;
    }
    int ExitStatus() const { return m_status; }

    // SIGTERM, then the exit status (-1 when it did not end normally; the
    // limit only stops a hung program).
    int Terminate() {
        if (!Ended()) {
            kill(m_pid, SIGTERM);
        }
        for (int i = 0; i < 300 && !Ended(); ++i) {
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
        return m_reaped ? m_status : -1;
    }

    void Kill() { kill(m_pid, SIGKILL); }

    // Waits, at most `limit`, for the end; the raw wait status, or -1 when it
    // still runs. Once it has ended, every line it wrote is in Lines().
    int WaitForEnd(std::chrono::seconds limit) {
        const auto end = std::chrono::steady_clock::now() + limit;
        while (!m_reaped && std::chrono::steady_clock::now() < end) {
            int status = 0;
            if (waitpid(m_pid, &status, WNOHANG) == m_pid) {
                m_reaped = true;
                m_rawStatus = status;
                m_status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
                break;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        if (m_reaped && m_reader.joinable()) {
            m_reader.join();  // the pipe closes with the process
        }
        return m_reaped ? m_rawStatus : -1;
    }

private:
    TempDir m_temp;
    const std::filesystem::path m_dir = m_temp.Path();
    pid_t m_pid = -1;
    bool m_reaped = false;
    int m_status = -1;
    int m_rawStatus = -1;
    std::thread m_reader;
    std::mutex m_mutex;
    std::vector<std::string> m_lines;
};

// Polls `condition` until it holds or `limit` passes (a bound on a broken
// program, never a measure of a working one).
inline bool WaitFor(const std::function<bool()>& condition, std::chrono::seconds limit) {
    const auto end = std::chrono::steady_clock::now() + limit;
    while (!condition()) {
        if (std::chrono::steady_clock::now() >= end) {
            return false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return true;
}

inline bool MonitorProcess::WaitForLines(const std::string& marker, size_t count, std::chrono::seconds limit) {
    return WaitFor([&] { return CountLines(marker) >= count; }, limit);
}

}  // namespace vellmark::test
