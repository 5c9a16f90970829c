// Two headless monitors on one database: the second is refused on stderr with
// exit status 1; a monitor with a database of its own runs beside the first.
#include <gtest/gtest.h>
#include <signal.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>

#include "tests/support/temp_database.h"

// The program the helper runs: set per test to a copy beside its own database.
static std::string gProgram;
#define VELLMARK_PROGRAM gProgram
#include "tests/support/run_vellmark.h"

namespace {

namespace fs = std::filesystem;

// A copy of the program with a copy of the delivered database beside it.
struct ProgramCopy {
    ProgramCopy() {
        fs::copy_file(VELLMARK_BUILT_PROGRAM, dir.Path() / "vellmark");
        fs::copy_file(VELLMARK_DATABASE_FILE, dir.Path() / "statis.mdb");
    }
    std::string Program() const { return (dir.Path() / "vellmark").string(); }
    vellmark::test::TempDir dir;
};

// A headless monitor left running until the object goes.
class RunningMonitor final {
public:
    explicit RunningMonitor(const ProgramCopy& copy) : m_errPath((copy.dir.Path() / "first.err").string()) {
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
        posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, m_errPath.c_str(), O_WRONLY | O_CREAT, 0600);
        const std::string program = copy.Program();
        char* argv[] = {const_cast<char*>(program.c_str()), const_cast<char*>("--headless"),
                        const_cast<char*>("--address"), const_cast<char*>("127.0.0.1"), nullptr};
        if (posix_spawn(&m_pid, program.c_str(), &actions, nullptr, argv, environ) != 0) {
            m_pid = -1;
        }
        posix_spawn_file_actions_destroy(&actions);
    }
    ~RunningMonitor() {
        if (m_pid > 0) {
            kill(m_pid, SIGTERM);
            waitpid(m_pid, nullptr, 0);
        }
    }
    // Waits for the line the monitor prints once it holds its database.
    bool WaitUntilWatching() const {
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        while (std::chrono::steady_clock::now() < end) {
            std::ifstream in(m_errPath);
            std::stringstream text;
            text << in.rdbuf();
            if (text.str().find("watching") != std::string::npos) {
                return true;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(20));  // polling a file, not synchronising
        }
        return false;
    }

private:
    std::string m_errPath;
    pid_t m_pid = -1;
};

TEST(HeadlessDatabaseLock, SecondMonitorOnTheSameDatabaseIsRefused) {
    ProgramCopy copy;
    RunningMonitor first(copy);
    ASSERT_TRUE(first.WaitUntilWatching());

    gProgram = copy.Program();
    const vellmark::test::ProgramRun second = vellmark::test::Vellmark({"--headless", "--address", "127.0.0.1"});
    EXPECT_EQ(second.status, 1);
    EXPECT_NE(second.err.find("another Vellmark monitor already writes to " +
                              (copy.dir.Path() / "statis.mdb").string()),
              std::string::npos)
        << second.err;
    EXPECT_TRUE(second.out.empty());

    // The modes that write nothing take no lock.
    EXPECT_EQ(vellmark::test::Vellmark({"--list-ports", "127.0.0.1"}).status, 0);
    EXPECT_EQ(vellmark::test::Vellmark({"--list-adapters"}).status, 0);
}

TEST(HeadlessDatabaseLock, MonitorsWithDatabasesOfTheirOwnRunSideBySide) {
    ProgramCopy one;
    ProgramCopy two;
    RunningMonitor first(one);
    RunningMonitor second(two);
    EXPECT_TRUE(first.WaitUntilWatching());
    EXPECT_TRUE(second.WaitUntilWatching());
}

}  // namespace
