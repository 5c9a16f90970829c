/*
 * Drives the traffic monitor through a test harness one tick at a time and checks what each tick
 * shows, grades, charts and keeps as peaks, and what each minute summary writes to a copy of the
 * delivered database. A tick is a set of per-category counters, port connection counts and
 * optional other traffic; the harness clock stamps peaks. WriteMinuteSummary is called after the
 * ticks of a minute and resets the minute state. Times are formatted under TZ=UTC, set by a global
 * environment before any test runs. Late ticks are checked for turning their counts into a
 * per-second rate for display, peaks and grades.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <string>
#include <tuple>
#include <vector>

#include "engine/monitor/attack_time.h"
#include "monitor_harness.h"
#include "store/ado_database.h"
#include "store/ado_recordset.h"
#include "store/statements.h"
#include "tests/support/temp_database.h"

namespace vellmark {
namespace {

namespace fs = std::filesystem;
using test::Counter;
using test::MonitorHarness;

// Pins the zone so the expected local-time strings below hold on any machine.
class UtcEnvironment : public ::testing::Environment {
public:
    void SetUp() override {
        // tzset makes the C library reread TZ; without it localtime could keep the zone read at
        // start-up.
        setenv("TZ", "UTC", 1);
        tzset();
    }
};
// Google Test owns the environment and runs its SetUp before the first test; the pointer is kept
// only so the registration happens during static initialisation.
const auto* const kUtc = ::testing::AddGlobalTestEnvironment(new UtcEnvironment);

// A private copy of the delivered statis.mdb, opened as the application opens it.
class DeliveredDatabase {
public:
    DeliveredDatabase() {
        // Each test works on its own copy, so triggers, deletes and inserts made by one test never
        // reach the delivered file or another test.
        fs::copy_file(VELLMARK_DATABASE_FILE, m_dir.Path() / kDatabaseFileName);
        m_db.Open(ApplicationConnectionString(m_dir.Str()));
    }

    CADODatabase& Db() { return m_db; }

    // Raw SQL beside the layer, to shape the fixture.
    void Sql(const std::string& sql) { test::RunSql(m_dir.Path() / kDatabaseFileName, sql); }

    using Row = std::tuple<int32_t, int32_t, int32_t, std::string, int32_t, std::string>;
    // Reads every stored row as (AttackID, AttackRate, PacketLength, DestIP, DestPort,
    // AttackTime), ordered by AttackID; returns an empty vector when the table cannot be opened or
    // has no rows.
    std::vector<Row> Rows() {
        std::vector<Row> rows;
        CADORecordset set(&m_db);
        if (set.Open("select * from AttackStatics order by AttackID") && set.GetRecordCount() > 0) {
            while (!set.IsEOF()) {
                Row r;
                set.GetFieldValue("AttackID", std::get<0>(r));
                set.GetFieldValue("AttackRate", std::get<1>(r));
                set.GetFieldValue("PacketLength", std::get<2>(r));
                set.GetFieldValue("DestIP", std::get<3>(r));
                set.GetFieldValue("DestPort", std::get<4>(r));
                set.GetFieldValue("AttackTime", std::get<5>(r));
                rows.push_back(r);
                set.MoveNext();
            }
        }
        set.Close();
        return rows;
    }

private:
    // Declared before m_db, so it is built first and destroyed last, after the connection has
    // closed.
    test::TempDir m_dir;  // outlives the connection
    CADODatabase m_db;
};

// Fields are written without zero padding: 1352970307 is 09:05:07 and comes out as "9:5:7"; the
// database rows below store the padded form.
TEST(FormatAttackTime, WritesLocalTimeWithoutPadding) {
    EXPECT_EQ(FormatAttackTime(1352970307), "2012-11-15 9:5:7");
    EXPECT_EQ(FormatAttackTime(1352106187), "2012-11-5 9:3:7");
    EXPECT_EQ(FormatAttackTime(0), "1970-1-1 0:0:0");
}

// With packet thresholds 100, 1000 and 10000, SYN at 1000 reaches the second threshold and grades
// moderate, while UDP at 99 stays below the first and is normal. The port row adds the ports, 150
// + 50 = 200, which reaches the second port threshold of 200. The minute total is 1000 + 99 =
// 1099.
TEST(RateStep, PublishesEachSecondWithGradesAndZeroesBetweenTicks) {
    DeliveredDatabase db;
    MonitorHarness h(&db.Db());
    h.monitor->LoadThresholds();  // 100, 1000, 10000 / 100, 200, 300

    CategoryCounters c{};
    c[ATTACK_SYN] = Counter(1000, 60000, "10.0.0.1", 80);
    c[ATTACK_UDP] = Counter(99, 990, "10.0.0.1", 53);
    h.Second(c, {{80, 150}, {443, 50}});

    const auto& m = *h.monitor;
    EXPECT_EQ(m.RowText(ATTACK_SYN, 0), "SYN攻击");
    EXPECT_EQ(m.RowText(ATTACK_SYN, 1), "1000");
    EXPECT_EQ(m.RowText(ATTACK_SYN, 2), "中度攻击");
    EXPECT_EQ(m.RowText(ATTACK_UDP, 1), "99");
    EXPECT_EQ(m.RowText(ATTACK_UDP, 2), "正常状态");
    EXPECT_EQ(m.RowText(CTrafficMonitor::kPortRow, 0), "端口连接数");
    EXPECT_EQ(m.RowText(CTrafficMonitor::kPortRow, 1), "200");
    EXPECT_EQ(m.RowText(CTrafficMonitor::kPortRow, 2), "中度攻击");
    // The destination port is held in network byte order, and the per-second counter carries no
    // time stamp; only peaks are stamped.
    EXPECT_EQ(m.LastSecond()[ATTACK_SYN].destPort, htons(80));
    EXPECT_EQ(m.LastSecond()[ATTACK_SYN].time, 0);
    EXPECT_EQ(m.MinuteTotal(), 1099u);
    EXPECT_EQ(h.chart.ys, std::vector<double>{1099.0});

    h.Second({}, {});  // a quiet second shows zeros, not the previous figures
    EXPECT_EQ(m.RowText(ATTACK_SYN, 1), "0");
    EXPECT_EQ(m.RowText(CTrafficMonitor::kPortRow, 1), "0");
    EXPECT_EQ(m.LastSecond()[ATTACK_SYN], AttackCounter{});
    // Row 6 lies past the rows the monitor keeps, so the lookup throws rather than reading past
    // them.
    EXPECT_THROW(m.RowText(6, 0), std::invalid_argument);
}

// Totals 30, 50, 50, 20: the peak is taken at the second tick (start + 1), and the equal third
// tick does not replace it, so a new peak must be strictly higher.
TEST(RateStep, PeaksKeepTheFirstOfEqualSeconds) {
    MonitorHarness h;
    const int64_t start = h.now;
    for (uint32_t total : {30u, 50u, 50u, 20u}) {
        h.SecondWithTotal(total);
    }
    const auto& peaks = h.monitor->Peaks();
    EXPECT_EQ(peaks[ATTACK_TOTAL].count, 50u);
    EXPECT_EQ(peaks[ATTACK_TOTAL].bytes, 3000u);
    EXPECT_EQ(peaks[ATTACK_TOTAL].time, start + 1);
    EXPECT_EQ(peaks[ATTACK_TOTAL].destIp, 0u);
    EXPECT_EQ(peaks[ATTACK_SYN].count, 50u);
    EXPECT_EQ(peaks[ATTACK_SYN].time, start + 1);
    EXPECT_EQ(peaks[ATTACK_SYN].destPort, htons(80));
    EXPECT_EQ(peaks[ATTACK_ACK], AttackCounter{});
}

// The range only moves on a new high: 200 gives 210 and 1000 gives 1050, five percent above the
// high, and 80 gives the floor of 100. Lower seconds such as 10 and 100 leave it at 210.
TEST(RateStep, ChartRangeGrowsToNewHighsAndNeverShrinks) {
    MonitorHarness h;
    struct Step {
        uint32_t total;
        double yMax;
    } const steps[] = {{80, 100.0}, {200, 210.0}, {10, 210.0}, {100, 210.0}, {1000, 1050.0}};
    for (const Step& s : steps) {
        h.SecondWithTotal(s.total);
        EXPECT_DOUBLE_EQ(h.chart.yMax, s.yMax) << s.total;
        EXPECT_DOUBLE_EQ(h.chart.yMin, 0.0);
    }
    EXPECT_EQ(h.chart.layouts, 5);
    EXPECT_EQ(h.chart.ys, (std::vector<double>{80, 200, 10, 100, 1000}));
    EXPECT_EQ(h.chart.xs, std::vector<double>(5, 0.0));
    EXPECT_EQ(h.chart.lines, std::vector<int>(5, 0));
}

// The minute average always divides by 60, however many ticks came: 29 + 30 = 59 gives 0, and 3 ×
// 40 = 120 gives 2. The port maximum is the largest per-tick sum of ports: 5, 4 + 5 = 9 and 3 give
// 9.
TEST(MinuteStep, ShowsAverageMaximumAndPortMaximumThenStartsAfresh) {
    MonitorHarness h;
    h.SecondWithTotal(29);
    h.SecondWithTotal(30);
    h.Second({}, {{22, 5}});
    h.Second({}, {{22, 4}, {80, 5}});
    h.Second({}, {{22, 3}});
    h.monitor->WriteMinuteSummary();
    EXPECT_EQ(h.monitor->MinuteAverageText(), "0");  // 59 / 60, truncated
    EXPECT_EQ(h.monitor->MinuteMaxText(), "30");
    EXPECT_EQ(h.monitor->MaxPortConnectionsText(), "9");

    for (int i = 0; i < 3; ++i) {
        h.SecondWithTotal(40);  // 120 in all
    }
    h.monitor->WriteMinuteSummary();
    EXPECT_EQ(h.monitor->MinuteAverageText(), "2");
    EXPECT_EQ(h.monitor->MinuteMaxText(), "40");
    EXPECT_EQ(h.monitor->MaxPortConnectionsText(), "0");
    // After a summary the peaks, the minute total and the port maximum start again from zero.
    EXPECT_EQ(h.monitor->Peaks(), (std::array<AttackCounter, 6>{}));
    EXPECT_EQ(h.monitor->MinuteTotal(), 0u);
}

TEST(MinuteStep, SynOnlyMinuteWritesTheCategoryAndTheTotal) {
    DeliveredDatabase db;
    MonitorHarness h(&db.Db());
    CategoryCounters quiet{};
    CategoryCounters burst{};
    burst[ATTACK_SYN] = Counter(1520, 91200, "192.168.1.10", 80);
    h.Second(quiet);
    // The clock is set just before the burst, so the SYN peak and the total peak both carry this
    // second.
    h.now = 1352970307;  // the peak second: 2012-11-15 9:05:07
    h.Second(burst);
    h.Second(quiet);
    h.monitor->WriteMinuteSummary();

    using Row = DeliveredDatabase::Row;
    EXPECT_EQ(db.Rows(), (std::vector<Row>{
                             {1, 1520, 91200, "192.168.1.10", 80, "2012-11-15 09:05:07"},
                             {6, 1520, 91200, "0.0.0.0", 0, "2012-11-15 09:05:07"},
                         }));
    EXPECT_EQ(h.monitor->FailedInserts(), 0);
    EXPECT_TRUE(h.errors.empty());
}

// Other traffic is shown and graded beside the list, and stays out of the
// rows, the chart total, the peaks, the minute figures and the stored rows.
TEST(OtherTraffic, IsShownAndGradedButCountedInNothingElse) {
    DeliveredDatabase db;
    MonitorHarness h(&db.Db());
    h.monitor->LoadThresholds();  // packet thresholds 100, 1000, 10000
    CategoryCounters syn{};
    syn[ATTACK_SYN] = Counter(40, 2400, "192.168.1.10", 80);
    h.now = 1352970307;
    // The third argument is the other-traffic counter, kept apart from the category counters.
    h.Second(syn, {}, Counter(5000, 100000, "192.168.1.20"));

    const auto& m = *h.monitor;
    EXPECT_EQ(m.LastSecondOther(), Counter(5000, 100000, "192.168.1.20"));
    // 5000 reaches 1000 but not 10000, so it grades moderate.
    EXPECT_EQ(m.OtherGrade(), GRADE_MODERATE);
    EXPECT_EQ(m.OtherText(0), "其他流量");
    EXPECT_EQ(m.OtherText(1), "5000");
    EXPECT_EQ(m.OtherText(2), "中度攻击");
    EXPECT_THROW(m.OtherText(3), std::invalid_argument);
    for (int row = 0; row < CTrafficMonitor::kRowCount; ++row) {
        EXPECT_NE(m.RowText(row, 0), "其他流量");
        EXPECT_NE(m.RowText(row, 1), "5000");
    }
    EXPECT_EQ(h.chart.ys, std::vector<double>{40.0});
    EXPECT_EQ(m.MinuteTotal(), 40u);
    EXPECT_EQ(m.Peaks()[ATTACK_TOTAL].count, 40u);

    // A count equal to a threshold already reaches it, so 100 grades light.
    h.Second({}, {}, Counter(100, 2000));  // exactly the first threshold
    EXPECT_EQ(m.OtherText(1), "100");
    EXPECT_EQ(m.OtherText(2), "轻度攻击");
    h.Second({});
    EXPECT_EQ(m.LastSecondOther(), AttackCounter{});
    EXPECT_EQ(m.OtherText(1), "0");
    EXPECT_EQ(m.OtherGrade(), GRADE_NORMAL);

    h.monitor->WriteMinuteSummary();
    EXPECT_EQ(m.MinuteMaxText(), "40");
    using Row = DeliveredDatabase::Row;
    EXPECT_EQ(db.Rows(), (std::vector<Row>{
                             {1, 40, 2400, "192.168.1.10", 80, "2012-11-15 09:05:07"},
                             {6, 40, 2400, "0.0.0.0", 0, "2012-11-15 09:05:07"},
                         }));
}

// A minute without traffic stores no rows. With the database closed, the minute figures are still
// shown, the peaks still reset and no error box appears.
TEST(MinuteStep, QuietOrClosedDatabaseWritesNothingButStillResets) {
    DeliveredDatabase db;
    {
        MonitorHarness h(&db.Db());
        h.Second({});
        h.monitor->WriteMinuteSummary();
    }
    EXPECT_TRUE(db.Rows().empty());

    MonitorHarness h(&db.Db());
    db.Db().Close();
    h.SecondWithTotal(70);
    h.monitor->WriteMinuteSummary();
    EXPECT_EQ(h.monitor->MinuteMaxText(), "70");
    EXPECT_EQ(h.monitor->Peaks()[ATTACK_TOTAL].count, 0u);
    EXPECT_TRUE(h.errors.empty());
    ASSERT_TRUE(db.Db().Open(""));
    // After reopening, the table is still empty, so nothing was held back and written later.
    EXPECT_TRUE(db.Rows().empty());
}

// A minute goes in whole or not at all: a refused row keeps its minute out,
// counted with the reason, and the next minute is stored again.
TEST(MinuteStep, ARefusedRowKeepsItsWholeMinuteOut) {
    DeliveredDatabase db;
    // The trigger aborts only inserts of AttackID 1, the SYN row.
    db.Sql("CREATE TRIGGER refuse_syn BEFORE INSERT ON AttackStatics WHEN NEW.AttackID = 1 "
           "BEGIN SELECT RAISE(ABORT, 'refused'); END;");
    MonitorHarness h(&db.Db());
    CategoryCounters c{};
    c[ATTACK_ICMP] = Counter(5, 320, "10.0.0.1");
    c[ATTACK_SYN] = Counter(10, 600, "10.0.0.1", 80);
    h.Second(c);
    h.monitor->WriteMinuteSummary();
    EXPECT_TRUE(db.Rows().empty());
    // The refused SYN row takes the ICMP row and the total row with it, so all 3 rows of the
    // minute count as failed and none is stored.
    EXPECT_EQ(h.monitor->FailedInserts(), 3);
    EXPECT_EQ(h.monitor->StoredRows(), 0);
    EXPECT_NE(h.monitor->LastInsertError().find("refused"), std::string::npos);
    EXPECT_TRUE(h.errors.empty());  // the window shows no box for refused rows

    // The second minute has ICMP only, so it writes ids 5 and 6 and no row is refused.
    // FailedInserts then counts this minute alone, while RefusedRowsTotal keeps the 3 from before.
    c[ATTACK_SYN] = {};
    h.Second(c);
    h.monitor->WriteMinuteSummary();
    std::vector<int32_t> ids;
    for (const auto& row : db.Rows()) {
        ids.push_back(std::get<0>(row));
    }
    EXPECT_EQ(ids, (std::vector<int32_t>{5, 6}));
    EXPECT_EQ(h.monitor->FailedInserts(), 0);
    EXPECT_EQ(h.monitor->StoredRows(), 2);
    EXPECT_EQ(h.monitor->RefusedRowsTotal(), 3);
}

TEST(Thresholds, LoadReadsEachIdAndKeepsThoseWithoutRows) {
    DeliveredDatabase db;
    {
        MonitorHarness h(&db.Db());
        h.monitor->LoadThresholds();
        EXPECT_EQ(h.monitor->PacketThresholds(), (ThresholdSet{100, 1000, 10000}));
        EXPECT_EQ(h.monitor->PortThresholds(), (ThresholdSet{100, 200, 300}));
    }
    // Deleting ids 2 and 5 leaves the second packet threshold (1000) and the second port threshold
    // (200) at their delivered values. Id 9 is not a threshold id and is ignored.
    db.Sql("DELETE FROM DDosThreshold WHERE ID IN (2, 5);"
           "INSERT INTO DDosThreshold(ID, ThresholdValue) VALUES (9, 7);"
           "UPDATE DDosThreshold SET ThresholdValue = -1 WHERE ID = 1;");
    MonitorHarness h(&db.Db());
    h.monitor->LoadThresholds();
    EXPECT_EQ(h.monitor->PacketThresholds(), (ThresholdSet{-1, 1000, 10000}));
    EXPECT_EQ(h.monitor->PortThresholds(), (ThresholdSet{100, 200, 300}));

    // 5000 passes 1000 and 10000 but not the first threshold, and it still grades normal: grading
    // stops at the first threshold not reached.
    h.SecondWithTotal(5000);  // below 4294967295: normal
    EXPECT_EQ(h.monitor->RowText(ATTACK_SYN, 2), "正常状态");
}

// Without rows (or without a database) the delivered values grade, not 0,
// which would make every reading a severe attack.
TEST(Thresholds, WithoutRowsTheDeliveredValuesGrade) {
    DeliveredDatabase db;
    db.Sql("DELETE FROM DDosThreshold;");
    MonitorHarness withEmptyTable(&db.Db());
    MonitorHarness withoutDatabase;
    // An empty table and a missing database both fall back to the same delivered values, without
    // any error box.
    for (MonitorHarness* h : {&withEmptyTable, &withoutDatabase}) {
        h->monitor->LoadThresholds();
        EXPECT_EQ(h->monitor->PacketThresholds(), (ThresholdSet{100, 1000, 10000}));
        EXPECT_EQ(h->monitor->PortThresholds(), (ThresholdSet{100, 200, 300}));
        h->Second({});
        EXPECT_EQ(h->monitor->RowText(ATTACK_SYN, 2), "正常状态");
        EXPECT_EQ(h->monitor->RowText(CTrafficMonitor::kPortRow, 2), "正常状态");
        EXPECT_TRUE(h->errors.empty());
    }
}

// A late tick: the process was stopped or starved, so one tick closes a
// period of several seconds. The seen case: about 20 datagrams a second,
// stopped 3.5 s.
TEST(LateTick, SpreadsTheCountsOverThePeriodWithoutInflatingPeaksOrGrades) {
    DeliveredDatabase db;
    MonitorHarness h(&db.Db());
    h.monitor->LoadThresholds();  // 100, 1000, 10000
    const int64_t start = h.now;
    CategoryCounters c{};
    c[ATTACK_UDP] = Counter(20, 400, "10.0.0.1", 53);
    h.Second(c);
    c[ATTACK_UDP] = Counter(90, 1800, "10.0.0.1", 53);  // 4.5 s of 20 a second
    // 90 packets over 4.5 s gives a rate of 90 × 1000 / 4500 = 20 a second. The display, the
    // per-second bytes (1800 → 400) and the chart use that rate.
    h.Period(std::chrono::milliseconds(4500), c);

    const auto& m = *h.monitor;
    EXPECT_TRUE(m.LastPeriodWasLate());
    EXPECT_EQ(m.LastPeriodMilliseconds(), 4500);
    EXPECT_EQ(m.RowText(ATTACK_UDP, 1), "20");
    EXPECT_EQ(m.LastSecond()[ATTACK_UDP].bytes, 400u);
    EXPECT_EQ(m.LastPeriodCounts()[ATTACK_UDP].count, 90u);  // the exact counts stay at hand
    EXPECT_EQ(m.LastPeriodCounts()[ATTACK_UDP].bytes, 1800u);
    EXPECT_EQ(h.chart.ys, (std::vector<double>{20, 20}));
    // The first second keeps the peak: the late period only equals it.
    EXPECT_EQ(m.Peaks()[ATTACK_UDP].count, 20u);
    // The late period's rate of 20 only equals the first second's 20, so the peak keeps the
    // earlier time.
    EXPECT_EQ(m.Peaks()[ATTACK_UDP].time, start);
    EXPECT_EQ(m.Peaks()[ATTACK_TOTAL].count, 20u);
    // Every packet seen is in the minute.
    EXPECT_EQ(m.MinuteTotal(), 110u);

    h.Second({});  // the next tick is on time again
    EXPECT_FALSE(m.LastPeriodWasLate());
    EXPECT_EQ(m.LastPeriodMilliseconds(), 1000);
    EXPECT_EQ(m.RowText(ATTACK_UDP, 1), "0");
}

// Up to 1400 ms the count is shown unchanged, and 1500 ms and more are scaled. 60 × 1000 / 1500 =
// 40, 70 × 1000 / 3500 = 20, and 7 × 1000 / 10000 = 0.7, which truncates to 0. 4 000 000 000 ×
// 1000 exceeds 32 bits, so the product must be wider before dividing by 60000 to get 66666666.
TEST(LateTick, RateOfEachPeriodLength) {
    struct Case {
        int64_t ms;
        uint32_t packets;
        uint32_t rate;
        bool late;
    } const cases[] = {
        {1000, 50, 50, false},   // on time
        {1400, 50, 50, false},   // timer jitter: shown as one second
        {600, 30, 30, false},    // early: shown as it is, never scaled up
        {1500, 60, 40, true},    // late from one and a half seconds
        {3500, 70, 20, true},
        {10000, 7, 0, true},     // fewer than one a second rounds down; the count stays
        {60000, 4000000000u, 66666666, true},  // no overflow on the way
    };
    for (const Case& k : cases) {
        MonitorHarness h;
        CategoryCounters c{};
        c[ATTACK_ICMP] = Counter(k.packets, k.packets);
        h.Period(std::chrono::milliseconds(k.ms), c);
        const auto& m = *h.monitor;
        EXPECT_EQ(m.LastSecond()[ATTACK_ICMP].count, k.rate) << k.ms << " ms";
        EXPECT_EQ(m.LastPeriodWasLate(), k.late) << k.ms << " ms";
        EXPECT_EQ(m.LastPeriodCounts()[ATTACK_ICMP].count, k.packets) << k.ms << " ms";
        EXPECT_EQ(m.MinuteTotal(), k.packets) << k.ms << " ms";
        EXPECT_EQ(m.Peaks()[ATTACK_ICMP].count, k.rate) << k.ms << " ms";
    }
}

// Graded on the rate: 450 over 5 s is 90, below the first threshold of 100, although 450 alone
// would grade light.
TEST(LateTick, GradesTheAverageNotThePile) {
    DeliveredDatabase db;
    MonitorHarness h(&db.Db());
    h.monitor->LoadThresholds();  // 100, 1000, 10000
    CategoryCounters c{};
    c[ATTACK_SYN] = Counter(450, 9000, "10.0.0.1", 80);  // 90 a second for 5 s
    h.Period(std::chrono::seconds(5), c);
    EXPECT_EQ(h.monitor->RowText(ATTACK_SYN, 1), "90");
    EXPECT_EQ(h.monitor->RowText(ATTACK_SYN, 2), "正常状态");

    // The minute row stores the average with the period's destination.
    h.monitor->WriteMinuteSummary();
    EXPECT_EQ(h.monitor->MinuteMaxText(), "90");
    // The minute maximum is the rate, 90. The average takes the raw count, 450 / 60, which
    // truncates to 7.
    EXPECT_EQ(h.monitor->MinuteAverageText(), "7");  // 450 / 60
}

}  // namespace
}  // namespace vellmark
