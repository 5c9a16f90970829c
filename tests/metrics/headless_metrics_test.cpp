// The headless monitor with --metrics: option handling, and clients that
// misbehave against the endpoint while the monitor's seconds keep coming.
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <regex>
#include <set>
#include <sstream>
#include <thread>
#include <string>
#include <vector>

#include "tests/metrics/http_client.h"
#include "tests/support/monitor_process.h"
#include "tests/support/run_vellmark.h"

namespace vellmark {
namespace {

using namespace std::chrono_literals;
using test::MonitorProcess;
using test::WaitFor;

TEST(HeadlessMetricsOption, RefusesAnythingButOneAddressAndPort) {
    // Four ways to miss the form: a bare port, a host name, a list of two sockets, and a port
    // above 65535. Each must end the program with status 2 and the usage message.
    for (const char* endpoint : {"9464", "localhost:9464", "127.0.0.1:80,0.0.0.0:81", "127.0.0.1:99999"}) {
        const test::ProgramRun run = test::Vellmark({"--headless", "--address", "127.0.0.1", "--metrics", endpoint});
        EXPECT_EQ(run.status, 2) << endpoint;
        EXPECT_NE(run.err.find("--metrics needs ADDRESS:PORT"), std::string::npos) << run.err;
    }
}

// TCP sockets in LISTEN state among the open files of process `pid`.
int ListeningTcpSockets(pid_t pid) {
    namespace fs = std::filesystem;
    // Works in two steps. It first collects the inode numbers of the socket descriptors this
    // process holds, then counts the rows of the kernel's TCP tables whose inode is one of them
    // and whose state is listening.
    const std::string proc = "/proc/" + std::to_string(pid);
    std::set<std::string> inodes;
    for (const auto& fd : fs::directory_iterator(proc + "/fd")) {
        std::error_code error;
        // The error_code overload returns an empty path instead of throwing when a descriptor
        // closes while the directory is being listed. An empty target then simply fails the socket
        // prefix check.
        const std::string target = fs::read_symlink(fd.path(), error).string();
        if (target.rfind("socket:[", 0) == 0) {
            // A link reads like socket:[4711]. Dropping the 8-character prefix and the closing
            // bracket leaves 4711, the inode as the TCP tables print it.
            inodes.insert(target.substr(8, target.size() - 9));
        }
    }
    int listening = 0;
    for (const char* table : {"/net/tcp", "/net/tcp6"}) {
        std::ifstream in(proc + table);
        std::string line;
        std::getline(in, line);  // header
        while (std::getline(in, line)) {
            std::istringstream fields(line);
            std::string slot, local, remote, state, queues, timer, retransmits, uid, timeout, inode;
            fields >> slot >> local >> remote >> state >> queues >> timer >> retransmits >> uid >> timeout >> inode;
            // In these tables the fourth field is the state in hex, where 0A means LISTEN, and the
            // tenth field is the inode.
            listening += state == "0A" && inodes.count(inode) != 0 ? 1 : 0;
        }
    }
    return listening;
}

// The URL the monitor says it serves, once it has said it.
uint16_t MetricsPort(MonitorProcess& monitor) {
    uint16_t port = 0;
    // Polls the monitor's stderr for up to 30 seconds. If the announcement never appears, the port
    // stays 0, which callers assert against.
    WaitFor(
        [&] {
            std::smatch m;
            const std::string err = monitor.Stderr();
            if (std::regex_search(err, m, std::regex("metrics at http://127\\.0\\.0\\.1:([0-9]+)/metrics"))) {
                port = static_cast<uint16_t>(std::stoi(m[1]));
            }
            return port != 0;
        },
        30s);
    return port;
}

TEST(HeadlessMetrics, StalledSlowAndWrongClientsDoNotDisturbTheMonitor) {
    MonitorProcess monitor("", {"--address", "127.0.0.1", "--json", "--metrics", "127.0.0.1:0"});
    ASSERT_TRUE(monitor.Started());
    const uint16_t port = MetricsPort(monitor);
    ASSERT_NE(port, 0) << monitor.Stderr();
    // Exactly one listening TCP socket, the metrics endpoint.
    EXPECT_EQ(ListeningTcpSockets(monitor.Pid()), 1);

    // More stalled and half-sent requests than the server has threads.
    std::vector<int> stalled;
    for (int i = 0; i < 12; ++i) {
        const int fd = test::ConnectTcp("127.0.0.1", port);
        ASSERT_GE(fd, 0);
        // The connections split into thirds: some send nothing, some half a request line, and some
        // headers without the closing blank line. The server thus meets every kind of request that
        // never completes.
        if (i % 3 == 1) {
            const std::string half = "GET /metr";
            send(fd, half.data(), half.size(), MSG_NOSIGNAL);
        } else if (i % 3 == 2) {
            const std::string headersOnly = "GET /metrics HTTP/1.1\r\nHost: x\r\n";
            send(fd, headersOnly.data(), headersOnly.size(), MSG_NOSIGNAL);
        }
        stalled.push_back(fd);
    }
    const size_t secondsBefore = monitor.SecondLines().size();
    // The monitor goes on counting seconds while all of them hang.
    EXPECT_TRUE(WaitFor([&] { return monitor.SecondLines().size() >= secondsBefore + 3; }, 30s));

    // Wrong requests, sent while the stalled ones are still open.
    std::vector<std::thread> wrong;
    for (const char* method : {"POST", "PUT", "DELETE", "HEAD"}) {
        // Each exchange runs on its own thread because, while the server is tied up, an answer may
        // not come until stalled clients are dropped. ConnectTcp's 60-second receive limit bounds
        // the wait.
        wrong.emplace_back([port, method] {
            test::HttpExchange("127.0.0.1", port,
                               std::string(method) + " /metrics HTTP/1.1\r\nHost: x\r\nConnection: close\r\n\r\n");
        });
    }
    const size_t secondsMid = monitor.SecondLines().size();
    EXPECT_TRUE(WaitFor([&] { return monitor.SecondLines().size() >= secondsMid + 3; }, 30s));

    // The server drops the stalled clients in time and serves again.
    EXPECT_TRUE(WaitFor([&] { return test::HttpGet("127.0.0.1", port, "/metrics").status == 200; }, 60s));
    for (int fd : stalled) {
        close(fd);
    }
    for (std::thread& t : wrong) {
        t.join();
    }
    const test::HttpReply reply = test::HttpGet("127.0.0.1", port, "/metrics");
    EXPECT_EQ(reply.status, 200);
    EXPECT_NE(reply.body.find("vellmark_monitor_seconds_total{address=\"127.0.0.1\"}"), std::string::npos);
    EXPECT_EQ(monitor.Terminate(), 0) << monitor.Stderr();
}

TEST(HeadlessMetrics, ServesNothingUnlessAsked) {
    MonitorProcess monitor("", {"--address", "127.0.0.1", "--json"});
    ASSERT_TRUE(monitor.Started());
    // Waiting for a first second line shows the monitor is fully running. Only then do the missing
    // announcement and the missing listener mean something.
    ASSERT_TRUE(WaitFor([&] { return !monitor.SecondLines().empty(); }, 30s)) << monitor.Stderr();
    EXPECT_EQ(monitor.Stderr().find("metrics at"), std::string::npos);
    EXPECT_EQ(ListeningTcpSockets(monitor.Pid()), 0);
    EXPECT_EQ(monitor.Terminate(), 0);
}

}  // namespace
}  // namespace vellmark
