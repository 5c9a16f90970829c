// A stored row survives a crash: the headless monitor, under a bounded flood
// between two namespaces of the test's own, is killed with SIGKILL, once
// from outside after some minutes were reported, once from inside between
// the rows of one minute. The file must then pass its integrity check, hold
// every row the monitor reported written, and hold whole minutes only.
#include <arpa/inet.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <netinet/ip_icmp.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <regex>
#include <set>
#include <sstream>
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
using test::NetnsPair;
using Clock = std::chrono::steady_clock;

constexpr uint16_t kUdpPort = 9999;  // bound in A: no unreachable replies
constexpr uint16_t kClosedPort = 7;  // SYNs answered by RST, counted nowhere

// The program under test, watching A with a one-second minute.
class Monitor final {
public:
    Monitor(const std::string& netns, std::vector<std::string> environment)
        : m_process(netns, {"--address", NetnsPair::kAddressA, "--json", "--minute-seconds", "1"},
                    std::move(environment)) {}

    bool Started() const { return m_process.Started(); }
    std::vector<std::string> Lines() { return m_process.Lines(); }
    std::string Stderr() const { return m_process.Stderr(); }
    fs::path Database() const { return m_process.Database(); }
    void Kill() { m_process.Kill(); }
    int WaitForEnd(std::chrono::seconds limit) { return m_process.WaitForEnd(limit); }
    // Minute lines with traffic so far.
    size_t BusyMinutes() {
        size_t n = 0;
        for (const std::string& line : Lines()) {
            n += line.find("\"minute\"") != std::string::npos && line.find("\"max\": 0,") == std::string::npos;
        }
        return n;
    }

private:
    test::MonitorProcess m_process;
};

// A modest, bounded flood from B: each 10 ms ten UDP datagrams, one SYN and
// one ICMP echo, so that most minutes store four rows (SYN, UDP, ICMP,
// total). At most 30 s, until stopped.
class Flood final {
public:
    explicit Flood(const NetnsPair& pair) {
        m_thread = std::thread([this, &pair] {
            InNetns inB(pair.b);
            if (!inB.Entered()) {
                return;
            }
            sockaddr_in to{};
            to.sin_family = AF_INET;
            inet_pton(AF_INET, NetnsPair::kAddressA, &to.sin_addr);
            const auto* address = reinterpret_cast<const sockaddr*>(&to);
            const int udp = socket(AF_INET, SOCK_DGRAM, 0);
            const int icmp = socket(AF_INET, SOCK_RAW, IPPROTO_ICMP);
            icmphdr echo{};
            echo.type = ICMP_ECHO;
            echo.checksum = htons(static_cast<uint16_t>(~(ICMP_ECHO << 8)));  // all other fields 0
            const char payload[16] = {};
            const auto end = Clock::now() + std::chrono::seconds(30);
            while (!m_stop && Clock::now() < end) {
                to.sin_port = htons(kUdpPort);
                for (int i = 0; i < 10; ++i) {
                    sendto(udp, payload, sizeof payload, 0, address, sizeof to);
                }
                sendto(icmp, &echo, sizeof echo, 0, address, sizeof to);
                to.sin_port = htons(kClosedPort);
                const int tcp = socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK, 0);
                connect(tcp, address, sizeof to);
                close(tcp);
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
            }
            close(udp);
            close(icmp);
        });
    }
    ~Flood() {
        m_stop = true;
        m_thread.join();
    }
    Flood(const Flood&) = delete;
    Flood& operator=(const Flood&) = delete;

private:
    std::atomic<bool> m_stop{false};
    std::thread m_thread;
};

// One minute's rows as AttackIDs in order, and its total row's rate.
struct StoredMinute {
    std::vector<int> ids;
    long long total = 0;
    bool operator==(const StoredMinute&) const = default;
};

// The minutes the monitor reported written: the categories with traffic in
// the second lines since the previous minute line, and the minute's maximum.
std::vector<StoredMinute> ReportedMinutes(const std::vector<std::string>& lines) {
    static const char* const kKeys[] = {"syn", "ack", "fragment", "udp", "icmp"};
    std::vector<StoredMinute> minutes;
    std::set<int> seen;
    const std::regex max("\"max\": ([0-9]+)");
    for (const std::string& line : lines) {
        if (line.find("\"time\"") != std::string::npos) {
            for (int id = 1; id <= 5; ++id) {
                const std::regex field(std::string("\"") + kKeys[id - 1] + "\": \\[([0-9]+)");
                std::smatch m;
                if (std::regex_search(line, m, field) && m[1] != "0") {
                    seen.insert(id);
                }
            }
        } else if (std::smatch m; line.find("\"minute\"") != std::string::npos && std::regex_search(line, m, max)) {
            if (!seen.empty()) {
                StoredMinute minute{{seen.begin(), seen.end()}, std::stoll(m[1])};
                minute.ids.push_back(6);
                minutes.push_back(minute);
            }
            seen.clear();
        }
    }
    return minutes;
}

// The file's rows cut into minutes at each total row; a trailing part
// without its total row is returned in `partial`.
std::vector<StoredMinute> StoredMinutes(const fs::path& database, std::vector<int>* partial) {
    std::vector<StoredMinute> minutes;
    std::istringstream rows(test::QueryText(database, "select AttackID, AttackRate from AttackStatics order by rowid"));
    StoredMinute current;
    for (std::string row; std::getline(rows, row);) {
        const int id = std::stoi(row.substr(0, row.find('|')));
        current.ids.push_back(id);
        if (id == 6) {
            current.total = std::stoll(row.substr(row.find('|') + 1));
            minutes.push_back(current);
            current = {};
        }
    }
    *partial = current.ids;
    return minutes;
}

class CrashDurability : public ::testing::Test {
protected:
    void SetUp() override {
        if (geteuid() != 0) {
            GTEST_SKIP() << "needs root to create network namespaces (run as root; CI does)";
        }
        if (!m_pair.Ok()) {
            GTEST_SKIP() << "cannot create network namespaces and a veth pair here";
        }
        std::thread([this] {
            InNetns inA(m_pair.a);
            m_sink = socket(AF_INET, SOCK_DGRAM, 0);
            sockaddr_in at{};
            at.sin_family = AF_INET;
            at.sin_port = htons(kUdpPort);
            inet_pton(AF_INET, NetnsPair::kAddressA, &at.sin_addr);
            ASSERT_EQ(bind(m_sink, reinterpret_cast<sockaddr*>(&at), sizeof at), 0);
        }).join();
    }
    void TearDown() override {
        if (m_sink >= 0) {
            close(m_sink);
        }
    }

    // After the crash: a sound file holding every reported minute, in order,
    // and at most one minute more (stored, then killed before it was
    // reported), and whole minutes only.
    static void ExpectReportedMinutesStored(Monitor& monitor) {
        const std::vector<StoredMinute> reported = ReportedMinutes(monitor.Lines());
        EXPECT_EQ(test::QueryText(monitor.Database(), "PRAGMA integrity_check"), "ok\n");
        std::vector<int> partial;
        const std::vector<StoredMinute> stored = StoredMinutes(monitor.Database(), &partial);
        EXPECT_TRUE(partial.empty()) << "a minute was stored in part: " << partial.size() << " rows";
        ASSERT_GE(stored.size(), reported.size());
        EXPECT_LE(stored.size(), reported.size() + 1);
        for (size_t i = 0; i < reported.size(); ++i) {
            EXPECT_EQ(stored[i].ids, reported[i].ids) << "minute " << i;
            EXPECT_EQ(stored[i].total, reported[i].total) << "minute " << i;
        }
        EXPECT_EQ(monitor.Stderr().find("were not stored"), std::string::npos) << monitor.Stderr();
    }

    NetnsPair m_pair;
    int m_sink = -1;
};

TEST_F(CrashDurability, KilledAfterSomeMinutesKeepsEveryReportedRow) {
    Monitor monitor(m_pair.a, {});
    ASSERT_TRUE(monitor.Started());
    {
        Flood flood(m_pair);
        ASSERT_TRUE(test::WaitFor([&] { return monitor.BusyMinutes() >= 5; }, std::chrono::seconds(25)))
            << monitor.Stderr();
        monitor.Kill();
    }
    const int status = monitor.WaitForEnd(std::chrono::seconds(10));
    ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << status;
    ASSERT_GE(ReportedMinutes(monitor.Lines()).size(), 5u);
    ExpectReportedMinutesStored(monitor);
}

// Killed between the first and the second row of a minute: that minute is
// not in the file at all, every one before it is whole.
TEST_F(CrashDurability, KilledBetweenTheRowsOfAMinuteStoresNoneOfThem) {
    const std::string preload = std::string("LD_PRELOAD=") + VELLMARK_CRASH_LIBRARY;
    const char* asan = std::getenv("ASAN_OPTIONS");
    // The preloaded library comes before the sanitizer's runtime in a
    // sanitizer build; that order is harmless here.
    const std::string asanOptions =
        std::string("ASAN_OPTIONS=") + (asan != nullptr ? std::string(asan) + ":" : "") + "verify_asan_link_order=0";
    Monitor monitor(m_pair.a, {preload, "VELLMARK_CRASH_AFTER_MINUTES=3", asanOptions});
    ASSERT_TRUE(monitor.Started());
    int status = -1;
    {
        Flood flood(m_pair);
        status = monitor.WaitForEnd(std::chrono::seconds(25));
    }
    ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL)
        << "the monitor did not die between rows: " << status << "\n" << monitor.Stderr();
    std::vector<int> partial;
    EXPECT_EQ(StoredMinutes(monitor.Database(), &partial).size(), 3u);
    ExpectReportedMinutesStored(monitor);
}

}  // namespace
}  // namespace vellmark
