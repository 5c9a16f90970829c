// The exposition of known monitor states: what a scrape shows after scripted
// seconds and minutes of a monitor with the delivered thresholds.
#include <gtest/gtest.h>
#include <prometheus/text_serializer.h>

#include <atomic>
#include <filesystem>
#include <map>
#include <regex>
#include <sstream>
#include <string>
#include <thread>

#include "engine/metrics/monitor_metrics.h"
#include "store/ado_database.h"
#include "store/statements.h"
#include "tests/monitor/monitor_harness.h"
#include "tests/support/temp_database.h"

namespace vellmark {
namespace {

namespace fs = std::filesystem;
using test::Counter;
using test::MonitorHarness;

// Series name with labels, as exposed, mapped to the value text.
using Exposition = std::map<std::string, std::string>;

Exposition Scrape(const prometheus::Collectable& metrics, std::string* text = nullptr) {
    std::ostringstream out;
    prometheus::TextSerializer().Serialize(out, metrics.Collect());
    if (text != nullptr) {
        *text = out.str();
    }
    Exposition samples;
    std::istringstream lines(out.str());
    for (std::string line; std::getline(lines, line);) {
        if (!line.empty() && line[0] != '#') {
            const size_t space = line.rfind(' ');
            EXPECT_TRUE(samples.emplace(line.substr(0, space), line.substr(space + 1)).second)
                << "series exposed twice: " << line;
        }
    }
    return samples;
}

// A copy of the delivered database (thresholds 100, 1000, 10000 / 100, 200, 300).
class MonitorMetricsTest : public ::testing::Test {
protected:
    MonitorMetricsTest() {
        // The test works on a copy in its own temporary directory, so the triggers it adds and the
        // rows it writes leave the delivered file untouched. Thresholds are loaded only once the
        // copy is open.
        fs::copy_file(VELLMARK_DATABASE_FILE, m_dir.Path() / kDatabaseFileName);
        m_db.Open(ApplicationConnectionString(m_dir.Str()));
        h.monitor->LoadThresholds();
    }
    void Sql(const std::string& sql) { test::RunSql(m_dir.Path() / kDatabaseFileName, sql); }

    // kernelDrops and packetsSeen appear unchanged as the kernel-drop and datagram totals, as the
    // 7 and 21999 in the first test show.
    static CaptureStatus Capturing(uint64_t drops, uint64_t seen) {
        CaptureStatus s;
        s.state = CaptureStatus::State::Capturing;
        s.kernelDrops = drops;
        s.packetsSeen = seen;
        return s;
    }

    // Declaration order matters here. m_dir and m_db are built before h, which receives &m_db, and
    // the constructor body runs only after all four members exist. Destruction runs in reverse, so
    // the metrics go first and the directory last.
    test::TempDir m_dir;
    CADODatabase m_db;
    MonitorHarness h{&m_db};
    // This text is the address label that every exposed series must carry.
    CMonitorMetrics metrics{"10.1.2.3"};
};

TEST_F(MonitorMetricsTest, ShowsTheSecondsFiguresGradesAndHealth) {
    CategoryCounters c{};
    c[ATTACK_SYN] = Counter(1500, 90000, "10.1.2.3", 80);
    c[ATTACK_UDP] = Counter(99, 2970, "10.1.2.3", 53);
    c[ATTACK_ICMP] = Counter(20000, 1200000, "10.1.2.3");
    // With packet thresholds 100, 1000 and 10000, SYN at 1500 grades 2, ICMP at 20000 grades 3,
    // UDP at 99 stays 0, and the other traffic at 400 grades 1. The port map gives 150 + 100 = 250
    // connections, which grades 2 against 100, 200 and 300.
    h.Second(c, {{80, 150}, {443, 100}}, Counter(400, 16000, "10.1.2.3"));
    metrics.RecordSecond(*h.monitor, Capturing(7, 21999));

    const Exposition e = Scrape(metrics);
    // The minute maximum and the rows written stay at 0 because no minute has been recorded yet.
    const std::map<std::string, std::string> expected{
        {R"(vellmark_packets_per_second{address="10.1.2.3",category="syn"})", "1500"},
        {R"(vellmark_packets_per_second{address="10.1.2.3",category="ack"})", "0"},
        {R"(vellmark_packets_per_second{address="10.1.2.3",category="udp"})", "99"},
        {R"(vellmark_packets_per_second{address="10.1.2.3",category="icmp"})", "20000"},
        {R"(vellmark_bytes_per_second{address="10.1.2.3",category="syn"})", "90000"},
        {R"(vellmark_bytes_per_second{address="10.1.2.3",category="icmp"})", "1200000"},
        {R"(vellmark_port_connections{address="10.1.2.3"})", "250"},
        {R"(vellmark_grade{address="10.1.2.3",category="syn",grade="中度攻击"})", "2"},
        {R"(vellmark_grade{address="10.1.2.3",category="ack",grade="正常状态"})", "0"},
        {R"(vellmark_grade{address="10.1.2.3",category="udp",grade="正常状态"})", "0"},
        {R"(vellmark_grade{address="10.1.2.3",category="icmp",grade="严重攻击"})", "3"},
        {R"(vellmark_grade{address="10.1.2.3",category="port_connections",grade="中度攻击"})", "2"},
        {R"(vellmark_packets_per_second{address="10.1.2.3",category="other"})", "400"},
        {R"(vellmark_bytes_per_second{address="10.1.2.3",category="other"})", "16000"},
        {R"(vellmark_grade{address="10.1.2.3",category="other",grade="轻度攻击"})", "1"},
        {R"(vellmark_packets_total{address="10.1.2.3",category="other"})", "400"},
        {R"(vellmark_packets_total{address="10.1.2.3",category="syn"})", "1500"},
        {R"(vellmark_bytes_total{address="10.1.2.3",category="udp"})", "2970"},
        {R"(vellmark_minute_max_packets_per_second{address="10.1.2.3"})", "0"},
        {R"(vellmark_capture_running{address="10.1.2.3",reason=""})", "1"},
        {R"(vellmark_capture_kernel_drops_total{address="10.1.2.3"})", "7"},
        {R"(vellmark_capture_datagrams_total{address="10.1.2.3"})", "21999"},
        {R"(vellmark_minute_rows_written_total{address="10.1.2.3"})", "0"},
        {R"(vellmark_monitor_seconds_total{address="10.1.2.3"})", "1"},
    };
    for (const auto& [series, value] : expected) {
        const auto found = e.find(series);
        ASSERT_NE(found, e.end()) << series;
        EXPECT_EQ(found->second, value) << series;
    }
    // One grade series per figure: the grade text is a label, not a set of series.
    size_t grades = 0;
    for (const auto& [series, value] : e) {
        grades += series.rfind("vellmark_grade{", 0) == 0 ? 1 : 0;
        // Every series, not only the listed ones, must carry the address label.
        EXPECT_NE(series.find("address=\"10.1.2.3\""), std::string::npos) << series;
    }
    // Counting every vellmark_grade series, not just the expected ones, catches any stale series
    // left behind under an old grade label.
    EXPECT_EQ(grades, 7u);
}

// A late tick shows its average rate, while the totals keep every packet.
TEST_F(MonitorMetricsTest, LateTickTotalsKeepTheExactCounts) {
    CategoryCounters c{};
    c[ATTACK_UDP] = Counter(90, 1800, "10.1.2.3", 53);
    // 4500 ms holding 90 UDP packets gives 90 / 4.5 = 20 per second, and 45 other packets give 10.
    // The totals still keep 90 and 45.
    h.Period(std::chrono::milliseconds(4500), c, {}, Counter(45, 900, "10.1.2.3"));
    metrics.RecordSecond(*h.monitor, Capturing(0, 135));
    Exposition e = Scrape(metrics);
    EXPECT_EQ(e[R"(vellmark_packets_per_second{address="10.1.2.3",category="udp"})"], "20");
    EXPECT_EQ(e[R"(vellmark_packets_total{address="10.1.2.3",category="udp"})"], "90");
    EXPECT_EQ(e[R"(vellmark_bytes_total{address="10.1.2.3",category="udp"})"], "1800");
    EXPECT_EQ(e[R"(vellmark_packets_per_second{address="10.1.2.3",category="other"})"], "10");
    EXPECT_EQ(e[R"(vellmark_packets_total{address="10.1.2.3",category="other"})"], "45");
}

TEST_F(MonitorMetricsTest, FamiliesFollowPrometheusNaming) {
    std::string text;
    // Nothing has been recorded yet, so all families and their HELP text must be exposed from
    // construction on.
    Scrape(metrics, &text);
    const std::regex type("# TYPE (\\S+) (counter|gauge)");
    int families = 0;
    for (std::sregex_iterator it(text.begin(), text.end(), type), end; it != end; ++it, ++families) {
        const std::string name = (*it)[1];
        // The size check stops a name that is only "_total" from counting. A name ending in _total
        // must be a counter, and every counter must end that way.
        const bool total = name.size() > 6 && name.compare(name.size() - 6, 6, "_total") == 0;
        EXPECT_EQ(total, (*it)[2] == "counter") << name << ": counters, and only they, end in _total";
        EXPECT_EQ(name.rfind("vellmark_", 0), 0u) << name;
        EXPECT_NE(text.find("# HELP " + name + " "), std::string::npos) << name;
    }
    EXPECT_EQ(families, 15);
}

TEST_F(MonitorMetricsTest, MinuteFiguresAndRowsFollowTheMinuteStep) {
    CategoryCounters first{};
    first[ATTACK_SYN] = Counter(150, 9000, "10.1.2.3", 80);
    first[ATTACK_UDP] = Counter(50, 1500, "10.1.2.3", 53);
    CategoryCounters second{};
    second[ATTACK_SYN] = Counter(80, 4800, "10.1.2.3", 80);
    // The first second carries 150 SYN + 50 UDP = 200 packets and 7 port connections, and the
    // second carries 80 SYN and 9 + 1 = 10 connections. That gives the minute's maximum rate of
    // 200 and maximum connections of 10.
    h.Second(first, {{80, 7}});
    // packetsSeen is passed as a running count: 200, then 280 after the 80-packet second, and so
    // on.
    metrics.RecordSecond(*h.monitor, Capturing(0, 200));
    h.Second(second, {{80, 9}, {22, 1}});
    metrics.RecordSecond(*h.monitor, Capturing(0, 280));

    h.monitor->WriteMinuteSummary();  // SYN, UDP and total rows
    metrics.RecordMinute(*h.monitor);
    Exposition e = Scrape(metrics);
    EXPECT_EQ(e[R"(vellmark_minute_max_packets_per_second{address="10.1.2.3"})"], "200");
    EXPECT_EQ(e[R"(vellmark_minute_average_packets_per_second{address="10.1.2.3"})"], "4");  // 280 / 60
    EXPECT_EQ(e[R"(vellmark_minute_max_port_connections{address="10.1.2.3"})"], "10");
    EXPECT_EQ(e[R"(vellmark_minute_rows_written_total{address="10.1.2.3"})"], "3");
    EXPECT_EQ(e[R"(vellmark_minute_rows_refused_total{address="10.1.2.3"})"], "0");
    // Totals run across minutes: 150 + 80 = 230.
    EXPECT_EQ(e[R"(vellmark_packets_total{address="10.1.2.3",category="syn"})"], "230");

    // A refused SYN row keeps its whole minute out (SYN, UDP and total).
    Sql("CREATE TRIGGER refuse_syn BEFORE INSERT ON AttackStatics WHEN NEW.AttackID = 1 "
        "BEGIN SELECT RAISE(ABORT, 'refused'); END;");
    // The trigger makes the database abort that row's insert. Rows written stay at 3, while all
    // three rows of this minute count as refused.
    h.Second(first, {});
    metrics.RecordSecond(*h.monitor, Capturing(0, 480));
    h.monitor->WriteMinuteSummary();
    metrics.RecordMinute(*h.monitor);
    e = Scrape(metrics);
    EXPECT_EQ(e[R"(vellmark_minute_rows_written_total{address="10.1.2.3"})"], "3");
    EXPECT_EQ(e[R"(vellmark_minute_rows_refused_total{address="10.1.2.3"})"], "3");

    // A quiet minute, then one with the database closed: nothing more is counted
    // as written or refused, and the minute figures start again.
    h.Second({}, {});
    metrics.RecordSecond(*h.monitor, Capturing(0, 480));
    h.monitor->WriteMinuteSummary();
    metrics.RecordMinute(*h.monitor);
    h.Second(first, {});
    metrics.RecordSecond(*h.monitor, Capturing(0, 680));
    // With the database closed, the next minute's rows cannot be written. Both counts stay at 3,
    // and the minute maximum is the 200 of that minute's single second.
    m_db.Close();
    h.monitor->WriteMinuteSummary();
    metrics.RecordMinute(*h.monitor);
    e = Scrape(metrics);
    EXPECT_EQ(e[R"(vellmark_minute_max_packets_per_second{address="10.1.2.3"})"], "200");
    EXPECT_EQ(e[R"(vellmark_minute_rows_written_total{address="10.1.2.3"})"], "3");
    EXPECT_EQ(e[R"(vellmark_minute_rows_refused_total{address="10.1.2.3"})"], "3");
    // Five seconds were recorded: two in the first minute and one in each later minute.
    EXPECT_EQ(e[R"(vellmark_monitor_seconds_total{address="10.1.2.3"})"], "5");
}

TEST_F(MonitorMetricsTest, CaptureNotRunningCarriesItsReason) {
    struct Case {
        CaptureStatus::State state;
        std::string reason;
        std::string series;  // the one capture_running series expected
        std::string value;
    };
    const Case cases[] = {
        {CaptureStatus::State::Capturing, "", R"(vellmark_capture_running{address="10.1.2.3",reason=""})", "1"},
        {CaptureStatus::State::NotStarted, "", R"(vellmark_capture_running{address="10.1.2.3",reason="not started"})",
         "0"},
        {CaptureStatus::State::SettingUp, "", R"(vellmark_capture_running{address="10.1.2.3",reason="setting up"})",
         "0"},
        {CaptureStatus::State::Ended, "", R"(vellmark_capture_running{address="10.1.2.3",reason="ended"})", "0"},
        {CaptureStatus::State::Ended, "socket: Operation not permitted",
         R"(vellmark_capture_running{address="10.1.2.3",reason="socket: Operation not permitted"})", "0"},
    };
    for (const Case& c : cases) {
        // Each case records a fresh second, and the scrape must hold exactly one capture_running
        // series, so a reason from an earlier case must not linger. An explicit reason takes the
        // place of the state's own text, as the last Ended case shows.
        CaptureStatus status;
        status.state = c.state;
        status.reason = c.reason;
        h.Second({}, {});
        metrics.RecordSecond(*h.monitor, status);
        const Exposition e = Scrape(metrics);
        size_t running = 0;
        for (const auto& [series, value] : e) {
            running += series.rfind("vellmark_capture_running{", 0) == 0 ? 1 : 0;
        }
        EXPECT_EQ(running, 1u) << c.series;
        const auto found = e.find(c.series);
        ASSERT_NE(found, e.end()) << c.series;
        EXPECT_EQ(found->second, c.value);
    }
}

// A scrape on another thread sees whole seconds only: every second below adds
// 10 SYN, so the SYN total is always ten times the seconds in the same scrape.
TEST(MonitorMetricsThreads, AScrapeNeverMixesTwoSeconds) {
    MonitorHarness h;
    CMonitorMetrics metrics("10.1.2.3");
    constexpr int kSeconds = 2000;
    constexpr int kScrapes = 200;
    std::atomic<bool> done{false};
    std::atomic<int> scrapes{0};
    std::atomic<int> mixed{0};
    std::thread scraper([&] {
        // [^}]* skips whatever labels the series has. A scrape where either regex finds nothing
        // also counts as mixed.
        const std::regex syn(R"(vellmark_packets_total\{[^}]*category="syn"\} (\d+))");
        const std::regex seconds(R"(vellmark_monitor_seconds_total\{[^}]*\} (\d+))");
        while (!done.load()) {
            std::string text;
            Scrape(metrics, &text);
            std::smatch a, b;
            const bool whole = std::regex_search(text, a, syn) && std::regex_search(text, b, seconds) &&
                               std::stoll(a[1]) == 10 * std::stoll(b[1]);
            mixed += whole ? 0 : 1;
            ++scrapes;
        }
    });
    CategoryCounters c{};
    c[ATTACK_SYN] = Counter(10, 600);
    // Seconds go on until the scraper has looked often enough, however the threads are scheduled.
    uint64_t recorded = 0;
    // The loop runs at least kSeconds times and keeps going until the scraper has made kScrapes
    // scrapes, so even a slow scraper gets enough looks.
    for (; recorded < kSeconds || scrapes.load() < kScrapes; ++recorded) {
        h.Second(c);
        metrics.RecordSecond(*h.monitor, CaptureStatus{});
    }
    done = true;
    scraper.join();
    EXPECT_EQ(mixed.load(), 0);
    // Published() must report exactly the number of seconds recorded.
    EXPECT_EQ(metrics.Published().seconds, recorded);
}

}  // namespace
}  // namespace vellmark
