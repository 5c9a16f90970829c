// The headless monitor end to end: it watches one end of a veth pair in a
// namespace of its own while a second namespace sends a known burst; its JSON
// lines must show exactly that traffic and its database the minute rows.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <signal.h>
#include <sqlite3.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/monitor_process.h"
#include "tests/support/netns_pair.h"
#include "tests/support/temp_database.h"

namespace vellmark {
namespace {

namespace fs = std::filesystem;
using test::InNetns;
using test::MonitorProcess;
using test::NetnsPair;

constexpr uint16_t kUdpPort = 9999;  // bound in A, so no unreachable replies
constexpr uint16_t kClosedPort = 7;  // SYNs answered by RST+ACK, which counts as other
constexpr int kUdpCount = 500;
constexpr int kSynCount = 200;
constexpr size_t kUdpPayload = 20;


// Packets counted and largest rate of the category "key" over all lines. A
// line's rate is "key": [N, ...]; its count is N too, unless the line closes
// a late period, whose exact count is in "packets": {..., "key": N, ...}.
struct FieldStats {
    long long sum = 0;
    long long max = 0;
};
FieldStats Stats(const std::vector<std::string>& lines, const std::string& key) {
    FieldStats s;
    const std::regex rate("\"" + key + "\": \\[([0-9]+)");
    const std::regex packets("\"packets\": \\{[^}]*\"" + key + "\": ([0-9]+)");
    for (const std::string& line : lines) {
        std::smatch m;
        if (std::regex_search(line, m, rate)) {
            const long long v = std::stoll(m[1]);
            s.max = std::max(s.max, v);
            std::smatch exact;
            s.sum += std::regex_search(line, exact, packets) ? std::stoll(exact[1]) : v;
        }
    }
    return s;
}

struct StoredPeak {
    int rows = 0;
    long long maxRate = 0;
    std::string destIp;
    int destPort = -1;
};
StoredPeak Stored(const fs::path& database, int attackId) {
    StoredPeak p;
    sqlite3* db = nullptr;
    if (sqlite3_open_v2(database.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK) {
        sqlite3_close(db);
        return p;
    }
    sqlite3_stmt* st = nullptr;
    sqlite3_prepare_v2(db,
                       "SELECT AttackRate, DestIP, DestPort FROM AttackStatics WHERE AttackID = ?1 "
                       "ORDER BY AttackRate DESC",
                       -1, &st, nullptr);
    sqlite3_bind_int(st, 1, attackId);
    while (sqlite3_step(st) == SQLITE_ROW) {
        if (p.rows++ == 0) {
            p.maxRate = sqlite3_column_int64(st, 0);
            p.destIp = reinterpret_cast<const char*>(sqlite3_column_text(st, 1));
            p.destPort = sqlite3_column_int(st, 2);
        }
    }
    sqlite3_finalize(st);
    sqlite3_close(db);
    return p;
}

// Sends the burst from namespace B: UDP datagrams to the bound port, then
// connection attempts to a closed port (one SYN each).
void SendBurst(const NetnsPair& pair) {
    std::thread([&pair] {
        InNetns inB(pair.b);
        ASSERT_TRUE(inB.Entered());
        sockaddr_in to{};
        to.sin_family = AF_INET;
        inet_pton(AF_INET, NetnsPair::kAddressA, &to.sin_addr);

        to.sin_port = htons(kUdpPort);
        const int udp = socket(AF_INET, SOCK_DGRAM, 0);
        const char payload[kUdpPayload] = {};
        for (int i = 0; i < kUdpCount; ++i) {
            ASSERT_EQ(sendto(udp, payload, sizeof payload, 0, reinterpret_cast<sockaddr*>(&to), sizeof to),
                      static_cast<ssize_t>(sizeof payload));
            if (i % 50 == 49) {
                std::this_thread::sleep_for(std::chrono::milliseconds(1));  // stay within socket buffers
            }
        }
        close(udp);

        to.sin_port = htons(kClosedPort);
        for (int i = 0; i < kSynCount; ++i) {
            const int tcp = socket(AF_INET, SOCK_STREAM, 0);
            EXPECT_NE(connect(tcp, reinterpret_cast<sockaddr*>(&to), sizeof to), 0);
            close(tcp);
        }
    }).join();
}

TEST(HeadlessMonitor, ShowsAndStoresABurstFromAnotherNamespace) {
    if (geteuid() != 0) {
        GTEST_SKIP() << "needs root to create network namespaces (run as root; CI does)";
    }
    NetnsPair pair;
    if (!pair.Ok()) {
        GTEST_SKIP() << "cannot create network namespaces and a veth pair here";
    }

    // A's UDP port is bound, so its kernel answers the datagrams with nothing.
    int sink = -1;
    std::thread([&] {
        InNetns inA(pair.a);
        sink = socket(AF_INET, SOCK_DGRAM, 0);
        sockaddr_in at{};
        at.sin_family = AF_INET;
        at.sin_port = htons(kUdpPort);
        inet_pton(AF_INET, NetnsPair::kAddressA, &at.sin_addr);
        ASSERT_EQ(bind(sink, reinterpret_cast<sockaddr*>(&at), sizeof at), 0);
    }).join();

    MonitorProcess monitor(pair.a, {"--address", NetnsPair::kAddressA, "--json", "--minute-seconds", "3"});
    ASSERT_TRUE(monitor.Started());
    ASSERT_TRUE(monitor.WaitForLines("\"time\"", 2, std::chrono::seconds(60))) << monitor.Stderr();

    SendBurst(pair);
    const size_t minutesBefore = monitor.CountLines("\"minute\"");
    // The burst's last second and a whole minute after it.
    ASSERT_TRUE(monitor.WaitForLines("\"minute\"", minutesBefore + 2, std::chrono::seconds(60)));
    EXPECT_EQ(monitor.Terminate(), 0);
    close(sink);

    const std::vector<std::string> lines = monitor.Lines();
    const FieldStats udp = Stats(lines, "udp");
    const FieldStats syn = Stats(lines, "syn");
    EXPECT_EQ(udp.sum, kUdpCount);
    EXPECT_EQ(syn.sum, kSynCount);
    EXPECT_EQ(Stats(lines, "ack").sum, 0);
    EXPECT_EQ(Stats(lines, "fragment").sum, 0);
    EXPECT_EQ(Stats(lines, "icmp").sum, 0);
    EXPECT_EQ(Stats(lines, "other").sum, kSynCount);  // A's RST+ACK answers
    EXPECT_EQ(monitor.Stderr().find("capture is not running"), std::string::npos) << monitor.Stderr();

    const StoredPeak storedUdp = Stored(monitor.Database(), 4);
    EXPECT_GE(storedUdp.rows, 1);
    EXPECT_EQ(storedUdp.maxRate, udp.max);
    EXPECT_EQ(storedUdp.destIp, NetnsPair::kAddressA);
    EXPECT_EQ(storedUdp.destPort, kUdpPort);
    const StoredPeak storedSyn = Stored(monitor.Database(), 1);
    EXPECT_EQ(storedSyn.maxRate, syn.max);
    EXPECT_EQ(storedSyn.destPort, kClosedPort);
    const StoredPeak storedTotal = Stored(monitor.Database(), 6);
    EXPECT_GE(storedTotal.rows, 1);
    EXPECT_EQ(storedTotal.destIp, "0.0.0.0");
    EXPECT_EQ(storedTotal.destPort, 0);
    EXPECT_EQ(Stored(monitor.Database(), 2).rows, 0);  // no ACK row for a minute without ACKs
}

// A bound UDP port in namespace A, so its kernel answers nothing.
int BindUdpSink(const NetnsPair& pair) {
    int sink = -1;
    std::thread([&] {
        InNetns inA(pair.a);
        sink = socket(AF_INET, SOCK_DGRAM, 0);
        sockaddr_in at{};
        at.sin_family = AF_INET;
        at.sin_port = htons(kUdpPort);
        inet_pton(AF_INET, NetnsPair::kAddressA, &at.sin_addr);
        if (bind(sink, reinterpret_cast<sockaddr*>(&at), sizeof at) != 0) {
            close(sink);
            sink = -1;
        }
    }).join();
    return sink;
}

void SendUdp(const NetnsPair& pair, int count) {
    std::thread([&pair, count] {
        InNetns inB(pair.b);
        ASSERT_TRUE(inB.Entered());
        sockaddr_in to{};
        to.sin_family = AF_INET;
        to.sin_port = htons(kUdpPort);
        inet_pton(AF_INET, NetnsPair::kAddressA, &to.sin_addr);
        const int udp = socket(AF_INET, SOCK_DGRAM, 0);
        const char payload[kUdpPayload] = {};
        for (int i = 0; i < count; ++i) {
            ASSERT_EQ(sendto(udp, payload, sizeof payload, 0, reinterpret_cast<sockaddr*>(&to), sizeof to),
                      static_cast<ssize_t>(sizeof payload));
        }
        close(udp);
    }).join();
}

// 'T' once the process is stopped by a signal.
char ProcessState(pid_t pid) {
    std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
    std::string stat((std::istreambuf_iterator<char>(in)), {});
    const size_t close = stat.rfind(')');
    return close != std::string::npos && close + 2 < stat.size() ? stat[close + 2] : '?';
}

// The monitor is stopped for three seconds while a burst arrives. The tick
// after it must show the period as one late line whose rate is an average
// over at least those three seconds, the lines must still add up to every
// datagram, and the stored peak must be a rate that was shown. Nothing here
// depends on how fast the program runs: the stop's length is the scenario,
// and every wait is for a condition.
TEST(HeadlessMonitor, AStoppedMonitorReportsTheLatePeriodAsAnAverage) {
    if (geteuid() != 0) {
        GTEST_SKIP() << "needs root to create network namespaces (run as root; CI does)";
    }
    NetnsPair pair;
    if (!pair.Ok()) {
        GTEST_SKIP() << "cannot create network namespaces and a veth pair here";
    }
    const int sink = BindUdpSink(pair);
    ASSERT_GE(sink, 0);

    MonitorProcess monitor(pair.a, {"--address", NetnsPair::kAddressA, "--json", "--minute-seconds", "3"});
    ASSERT_TRUE(monitor.Started());
    ASSERT_TRUE(monitor.WaitForLines("\"time\"", 2, std::chrono::seconds(60))) << monitor.Stderr();

    constexpr int kBurst = 300;  // well inside the capture and backlog buffers
    ASSERT_EQ(kill(monitor.Pid(), SIGSTOP), 0);
    for (int i = 0; i < 3000 && ProcessState(monitor.Pid()) != 'T'; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    ASSERT_EQ(ProcessState(monitor.Pid()), 'T');
    const auto stoppedAt = std::chrono::steady_clock::now();
    SendUdp(pair, kBurst);
    std::this_thread::sleep_until(stoppedAt + std::chrono::seconds(3));
    ASSERT_EQ(kill(monitor.Pid(), SIGCONT), 0);

    // Every datagram shown, then a minute written after it.
    for (int i = 0; i < 600 && Stats(monitor.Lines(), "udp").sum < kBurst; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    const size_t minutesBefore = monitor.CountLines("\"minute\"");
    ASSERT_TRUE(monitor.WaitForLines("\"minute\"", minutesBefore + 1, std::chrono::seconds(60)));
    EXPECT_EQ(monitor.Terminate(), 0);
    close(sink);

    const std::vector<std::string> lines = monitor.Lines();
    const FieldStats udp = Stats(lines, "udp");
    EXPECT_EQ(udp.sum, kBurst);

    // The late line: its rate is its exact count over its length, and that
    // length covers the stop.
    const std::regex late(
        "\"udp\": \\[([0-9]+).*\"seconds\": ([0-9]+)\\.([0-9]), \"packets\": \\{[^}]*\"udp\": ([0-9]+)");
    // A starved machine may make other ticks late too; each obeys the same rule.
    int coveringTheStop = 0;
    for (const std::string& line : lines) {
        std::smatch m;
        if (!std::regex_search(line, m, late)) {
            continue;
        }
        const long long rate = std::stoll(m[1]);
        const long long tenths = std::stoll(m[2]) * 10 + std::stoll(m[3]);
        const long long packets = std::stoll(m[4]);
        EXPECT_GE(tenths, 15) << line;
        coveringTheStop += tenths >= 30 ? 1 : 0;
        // rate = packets / length, rounded down; the length is shown to a tenth.
        EXPECT_LE(rate * tenths, packets * 10) << line;
        EXPECT_GT((rate + 1) * (tenths + 1), packets * 10) << line;
    }
    std::string all;
    for (const std::string& line : lines) {
        all += line + "\n";
    }
    EXPECT_GE(coveringTheStop, 1) << all;
    if (std::getenv("VELLMARK_SHOW_LINES") != nullptr) {
        std::cout << all;
    }

    // What was stored is a rate that was shown, never a pile of seconds.
    const StoredPeak stored = Stored(monitor.Database(), 4);
    EXPECT_GE(stored.rows, 1);
    EXPECT_EQ(stored.maxRate, udp.max);
}

}  // namespace
}  // namespace vellmark
