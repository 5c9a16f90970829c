/*
 * Checks that the statement builders produce exact SQL text, then runs those statements against a
 * fresh temporary database to confirm they store and read back rows as expected. The Statements
 * fixture creates the database, opens it and inserts a fixed set of attack rows spread around a
 * one-day history range. Each test then queries through CADORecordset, either on the fixture's
 * connection or on a second report connection. The expected results depend on the fixture's rows
 * and on the range that Start and End give.
 */
#include <gtest/gtest.h>

#include <map>
#include <tuple>
#include <vector>

#include "store/ado_database.h"
#include "store/ado_recordset.h"
#include "store/statements.h"
#include "tests/support/temp_database.h"

namespace vellmark {
namespace {

TEST(StatementTexts, AsWritten) {
    // Each case pairs a builder's result with its exact expected text. The last case shows the
    // escaping rules: an apostrophe is doubled to a''b, and a '#' inside the time is dropped, so
    // the value stays inside its # literal.
    const struct {
        std::string built;
        const char* text;
    } cases[] = {
        {SelectThresholdsStatement(), "select * from DDosThreshold"},
        {UpdateThresholdStatement(100, 1), "Update DDosThreshold set ThresholdValue = 100 where ID = 1"},
        {UpdateThresholdStatement(-1, 6), "Update DDosThreshold set ThresholdValue = -1 where ID = 6"},
        {InsertAttackStaticsStatement(1, 1520, 91200, "192.168.1.10", 80, AttackTimeText(2012, 11, 15, 9, 5, 7)),
         "insert into attackstatics(AttackID, AttackRate, PacketLength, DestIP, DestPort, AttackTime) "
         "values(1, 1520, 91200, '192.168.1.10', 80, #2012-11-15 9:5:7#)"},
        {InsertAttackStaticsStatement(6, 3000, 180000, "0.0.0.0", 0, "2012-11-5 9:3:7"),
         "insert into attackstatics(AttackID, AttackRate, PacketLength, DestIP, DestPort, AttackTime) "
         "values(6, 3000, 180000, '0.0.0.0', 0, #2012-11-5 9:3:7#)"},
        {HistoryTotalsStatement(RangeTimeText(2012, 11, 15, "1", 0, 0), RangeTimeText(2012, 11, 15, "14", 59, 59)),
         "select a.AttackDescription, sum(b.AttackRate) as AttackRate , sum(b.PacketLength) as PacketLength from "
         "AttackType a, AttackStatics b where a.ID = b.AttackID and b.AttackID <> 6 and b.AttackTime between "
         "#2012-11-15 1:0:0# and #2012-11-15 14:59:59# group by a.AttackDescription, b.AttackID order by b.AttackID"},
        {HistoryDetailStatement("2013-3-5 9:0:0", "2013-3-5 24:59:59"),
         "select b.AttackTime, a.AttackDescription, b.destIP, b.destPort, b.AttackRate , b.PacketLength from "
         "AttackType a, AttackStatics b where a.ID = b.AttackID and b.AttackID <> 6 and b.AttackTime between "
         "#2013-3-5 9:0:0# and #2013-3-5 24:59:59# order by b.AttackID, b.AttackTime"},
        {AttackTimeText(2012, 11, 5, 9, 3, 7), "2012-11-5 9:3:7"},
        {RangeTimeText(2013, 3, 5, "9", 0, 0), "2013-3-5 9:0:0"},
        {RangeTimeText(2012, 11, 15, "24", 59, 59), "2012-11-15 24:59:59"},
        // Values cannot leave their quotes or literals.
        {InsertAttackStaticsStatement(1, 1, 1, "a'b", 1, "2012-1-1 0:0:0#)--"),
         "insert into attackstatics(AttackID, AttackRate, PacketLength, DestIP, DestPort, AttackTime) "
         "values(1, 1, 1, 'a''b', 1, #2012-1-1 0:0:0)--#)"},
    };
    // Every case is checked even after a mismatch, because EXPECT_EQ does not stop the loop.
    for (const auto& c : cases) {
        EXPECT_EQ(c.built, c.text);
    }
}

// One AttackStatics row as the fixture inserts it, with the time as raw text, unlike the date
// parts that AttackTimeText takes.
struct Peak {
    int32_t attackId;
    int32_t rate;
    int32_t length;
    const char* ip;
    int32_t port;
    const char* time;
};

using Total = std::tuple<std::string, double, int32_t>;
using Detail = std::tuple<std::string, std::string, std::string, int32_t, int32_t, int32_t>;

// Each test gets its own directory and database, so rows inserted or changed by one test never
// reach another.
class Statements : public ::testing::Test {
protected:
    void SetUp() override {
        // The database file must exist before Open, and the connection string only names the
        // directory that holds it.
        test::MakeDatabase(m_dir.Path() / kDatabaseFileName);
        ASSERT_TRUE(m_database.Open(ApplicationConnectionString(m_dir.Str())));
        // History range of the tests: 15 November 2012, hours "1" to "24".
        const Peak peaks[] = {
            {1, 1520, 91200, "192.168.1.10", 80, "2012-11-15 9:5:7"},
            {1, 200, 12000, "192.168.1.10", 443, "2012-11-15 1:0:0"},   // first second of the range
            {2, 300, 0, "10.0.0.2", 22, "2012-11-15 23:59:59"},
            {5, 40, 2400, "10.0.0.3", 0, "2012-11-15 23:30:0"},         // hour "24" is the day's last hour
            {4, 70, 700, "10.0.0.4", 53, "2012-11-15 23:59:59"},        // last second of the range
            {3, 999, 1, "1.1.1.1", 1, "2012-11-16 0:30:0"},             // hour "24" ends at midnight
            {6, 3000, 180000, "0.0.0.0", 0, "2012-11-15 9:5:7"},        // all categories: never shown
            {1, 999, 1, "1.1.1.1", 1, "2012-11-15 0:59:59"},            // before
            {2, 999, 1, "1.1.1.1", 1, "2012-11-16 1:0:0"},              // after
            {3, 999, 1, "1.1.1.1", 1, "2012-11-14 12:0:0"},             // category 3 has nothing in range
            {4, 999, 1, "1.1.1.1", 1, "2012-9-16 12:0:0"},              // "2012-9-16" > "2012-11-15" as text
            {5, 999, 1, "1.1.1.1", 1, "2012-11-150 0:0:0"},             // impossible: refused, not stored
        };
        // Eleven of the twelve rows are stored. HistoryTotals and HistoryDetail expect only the
        // in-range rows whose category is not 6.
        for (const Peak& p : peaks) {
            // Only the malformed day 150 must make Execute return false; every other insert must
            // succeed.
            const bool possible = std::string(p.time) != "2012-11-150 0:0:0";
            EXPECT_EQ(m_database.Execute(InsertAttackStaticsStatement(p.attackId, p.rate, p.length, p.ip, p.port, p.time)),
                      possible)
                << p.time;
        }
    }

    // Start and End give the range 2012-11-15 1:0:0 to 2012-11-15 24:59:59, passed as text in the
    // same form the statements embed.
    std::string Start() const { return RangeTimeText(2012, 11, 15, "1", 0, 0); }
    std::string End() const { return RangeTimeText(2012, 11, 15, "24", 59, 59); }

    test::TempDir m_dir;
    CADODatabase m_database;
};

TEST_F(Statements, ThresholdsWrittenAndRead) {
    // Indexed by id - 1, so ID 1 gets 5 and ID 6 gets 600.
    const int32_t saved[] = {5, 50, 500, 6, 60, 600};
    for (int32_t id = 1; id <= 6; ++id) {
        ASSERT_TRUE(m_database.Execute(UpdateThresholdStatement(saved[id - 1], id)));
    }
    // Execute reports success even when the where clause matches no row.
    EXPECT_TRUE(m_database.Execute(UpdateThresholdStatement(1, 7)));  // no such row: changes nothing

    CADORecordset set(&m_database);
    ASSERT_TRUE(set.Open(SelectThresholdsStatement()));
    // Still six rows, which shows the ID 7 update neither inserted nor failed.
    ASSERT_EQ(set.GetRecordCount(), 6);
    std::map<int32_t, int32_t> read;
    for (; !set.IsEOF(); set.MoveNext()) {
        int32_t id = 0;
        int32_t value = 0;
        ASSERT_TRUE(set.GetFieldValue("ID", id));
        ASSERT_TRUE(set.GetFieldValue("ThresholdValue", value));
        read[id] = value;
    }
    EXPECT_EQ(read, (std::map<int32_t, int32_t>{{1, 5}, {2, 50}, {3, 500}, {4, 6}, {5, 60}, {6, 600}}));
}

TEST_F(Statements, AppendedRowsReadBack) {
    CADORecordset set(&m_database);
    // Exactly one fixture row has AttackID 6.
    ASSERT_TRUE(set.Open("select * from AttackStatics where AttackID = 6"));
    ASSERT_EQ(set.GetRecordCount(), 1);
    std::string ip;
    std::string time;
    int32_t port = -1;
    ASSERT_TRUE(set.GetFieldValue("DestIP", ip));
    ASSERT_TRUE(set.GetFieldValue("DestPort", port));
    ASSERT_TRUE(set.GetFieldValue("AttackTime", time));
    EXPECT_EQ(ip, "0.0.0.0");
    EXPECT_EQ(port, 0);
    // The time reads back zero-padded as 09:05:07, though it was written as 9:5:7.
    EXPECT_EQ(time, "2012-11-15 09:05:07");

    ASSERT_TRUE(set.Open("select count(*) as n from AttackStatics"));
    int32_t rows = 0;
    ASSERT_TRUE(set.GetFieldValue("n", rows));
    // Eleven rows: twelve inserts minus the one refused.
    EXPECT_EQ(rows, 11);
}

TEST_F(Statements, HistoryTotals) {
    CADORecordset set(&m_database);
    // If the open fails, the recordset's error text is streamed into the failure message.
    ASSERT_TRUE(set.Open(HistoryTotalsStatement(Start(), End()))) << set.GetLastErrorString();
    std::vector<Total> totals;
    for (; !set.IsEOF(); set.MoveNext()) {
        std::string name;
        double rate = 0.0;
        int32_t length = 0;
        ASSERT_TRUE(set.GetFieldValue("AttackDescription", name));
        ASSERT_TRUE(set.GetFieldValue("AttackRate", rate));
        ASSERT_TRUE(set.GetFieldValue("PacketLength", length));
        totals.emplace_back(name, rate, length);
    }
    // Rows come in AttackID order 1, 2, 4, 5. Category 3 has nothing in range and 6 is excluded.
    // SYN sums its two in-range rows: rate 1520 + 200 = 1720 and length 91200 + 12000 = 103200.
    // Rate is read as a double because it is a sum.
    EXPECT_EQ(totals, (std::vector<Total>{{"SYN攻击", 1720.0, 103200},
                                          {"ACK攻击", 300.0, 0},
                                          {"UDP攻击", 70.0, 700},
                                          {"ICMP攻击", 40.0, 2400}}));
}

TEST_F(Statements, HistoryDetail) {
    CADODatabase report;
    // The rows inserted through m_database are read here through a second connection built from
    // the same directory with ReportConnectionString.
    ASSERT_TRUE(report.Open(ReportConnectionString(m_dir.Str())));
    CADORecordset set(&report);
    ASSERT_TRUE(set.Open(HistoryDetailStatement(Start(), End()))) << set.GetLastErrorString();
    std::vector<Detail> details;
    for (; !set.IsEOF(); set.MoveNext()) {
        Detail d;
        ASSERT_TRUE(set.GetFieldValue("AttackTime", std::get<0>(d)));
        ASSERT_TRUE(set.GetFieldValue("AttackDescription", std::get<1>(d)));
        ASSERT_TRUE(set.GetFieldValue("DestIP", std::get<2>(d)));
        ASSERT_TRUE(set.GetFieldValue("DestPort", std::get<3>(d)));
        ASSERT_TRUE(set.GetFieldValue("AttackRate", std::get<4>(d)));
        ASSERT_TRUE(set.GetFieldValue("PacketLength", std::get<5>(d)));
        details.push_back(d);
    }
    // Ordered by AttackID, then by AttackTime. This puts SYN's 01:00:00 row before its 09:05:07
    // row, and ICMP (ID 5) at 23:30:00 after UDP (ID 4) at 23:59:59.
    EXPECT_EQ(details, (std::vector<Detail>{
                           {"2012-11-15 01:00:00", "SYN攻击", "192.168.1.10", 443, 200, 12000},
                           {"2012-11-15 09:05:07", "SYN攻击", "192.168.1.10", 80, 1520, 91200},
                           {"2012-11-15 23:59:59", "ACK攻击", "10.0.0.2", 22, 300, 0},
                           {"2012-11-15 23:59:59", "UDP攻击", "10.0.0.4", 53, 70, 700},
                           {"2012-11-15 23:30:00", "ICMP攻击", "10.0.0.3", 0, 40, 2400},
                       }));
}

TEST_F(Statements, EmptyRange) {
    CADORecordset set(&m_database);
    // No fixture row falls on 2013-1-1, so the open still succeeds but yields no rows.
    ASSERT_TRUE(set.Open(HistoryTotalsStatement("2013-1-1 1:0:0", "2013-1-1 24:59:59")));
    // Both the count and IsEOF are checked, so an empty result is seen through both.
    EXPECT_EQ(set.GetRecordCount(), 0);
    EXPECT_TRUE(set.IsEOF());
}

// Odd values stay values: the statement around them is unchanged.
TEST_F(Statements, ValuesCannotChangeTheStatement) {
    // The apostrophe in the value must be escaped so the text is stored as one DestIP value.
    const std::string ip = "1.2.3.4'); delete from DDosThreshold; --";
    ASSERT_TRUE(m_database.Execute(InsertAttackStaticsStatement(3, 1, 2, ip, 3, "2020-1-1 0:0:0")));
    // A '#' in the time ends in a malformed literal, so Execute returns false instead of running
    // the trailing delete.
    EXPECT_FALSE(m_database.Execute(
        InsertAttackStaticsStatement(3, 1, 2, "x", 3, "2020-1-1 0:0:0#, 1); delete from DDosThreshold; --")));

    CADORecordset set(&m_database);
    // Only the first insert is dated 2020, so one row means the second insert stored nothing.
    ASSERT_TRUE(set.Open("select DestIP from AttackStatics where AttackTime >= #2020-1-1#"));
    ASSERT_EQ(set.GetRecordCount(), 1);
    std::string stored;
    ASSERT_TRUE(set.GetFieldValue("DestIP", stored));
    EXPECT_EQ(stored, ip);
    ASSERT_TRUE(set.Open(SelectThresholdsStatement()));
    // Still six threshold rows, so neither insert deleted anything.
    EXPECT_EQ(set.GetRecordCount(), 6);
}

}  // namespace
}  // namespace vellmark
