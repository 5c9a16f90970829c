/*
 * Checks the database file delivered with the build, opened from a copy in a temporary folder. It
 * checks the thresholds, IDs, attack descriptions, empty history table and journal mode. It also
 * checks that both history statements search AttackStatics through the AttackStaticsByTime index.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <vector>

#include "store/ado_database.h"
#include "store/ado_recordset.h"
#include "store/statements.h"
#include "tests/support/temp_database.h"

namespace vellmark {
namespace {

namespace fs = std::filesystem;

// The statis.mdb the build puts beside the program, read from a copy so the
// build's file stays as delivered.
class DeliveredDatabase : public ::testing::Test {
protected:
    void SetUp() override {
        // VELLMARK_DELIVERED_DATABASE is a path set by the build; the test stops here when that
        // file is absent.
        ASSERT_TRUE(fs::exists(VELLMARK_DELIVERED_DATABASE)) << VELLMARK_DELIVERED_DATABASE;
        fs::copy_file(VELLMARK_DELIVERED_DATABASE, m_dir.Path() / kDatabaseFileName);
        ASSERT_TRUE(m_database.Open(ApplicationConnectionString(m_dir.Str()))) << m_database.GetLastErrorString();
    }

    // Runs a query and returns one column of every row as text, in row order; emplace_back adds an
    // empty string that GetFieldValue then fills.
    std::vector<std::string> Column(const std::string& query, const std::string& column) {
        CADORecordset set(&m_database);
        EXPECT_TRUE(set.Open(query)) << set.GetLastErrorString();
        std::vector<std::string> values;
        for (; !set.IsEOF(); set.MoveNext()) {
            EXPECT_TRUE(set.GetFieldValue(column, values.emplace_back()));
        }
        return values;
    }

    test::TempDir m_dir;
    CADODatabase m_database;
};

TEST_F(DeliveredDatabase, Contents) {
    EXPECT_EQ(Column("select ThresholdValue from DDosThreshold order by ID", "ThresholdValue"),
              (std::vector<std::string>{"100", "1000", "10000", "100", "200", "300"}));
    EXPECT_EQ(Column("select ID from DDosThreshold order by ID", "ID"),
              (std::vector<std::string>{"1", "2", "3", "4", "5", "6"}));
    EXPECT_EQ(Column("select AttackDescription from AttackType order by ID", "AttackDescription"),
              (std::vector<std::string>{"SYN攻击", "ACK攻击", "碎片攻击", "UDP攻击", "ICMP攻击"}));
    // The history table ships empty.
    EXPECT_EQ(Column("select count(*) as n from AttackStatics", "n"), (std::vector<std::string>{"0"}));
    EXPECT_EQ(Column("PRAGMA journal_mode", "journal_mode"), (std::vector<std::string>{"wal"}));
}

// The history statements read only the rows of their range.
TEST_F(DeliveredDatabase, HistoryStatementsUseTheTimeIndex) {
    for (const std::string& statement : {HistoryTotalsStatement("2012-11-15 1:0:0", "2012-11-15 14:59:59"),
                                         HistoryDetailStatement("2012-11-15 1:0:0", "2012-11-15 14:59:59")}) {
        // EXPLAIN QUERY PLAN gives one row per step, with its text in column detail. The first row
        // must be an index range search on AttackTime, so rows outside the range are not scanned.
        const std::vector<std::string> plan = Column("EXPLAIN QUERY PLAN " + statement, "detail");
        ASSERT_FALSE(plan.empty());
        EXPECT_EQ(plan.front(), "SEARCH b USING INDEX AttackStaticsByTime (AttackTime>? AND AttackTime<?)")
            << statement;
    }
}

}  // namespace
}  // namespace vellmark
