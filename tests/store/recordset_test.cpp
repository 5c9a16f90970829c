/*
 * Checks the CADORecordset life cycle over a CADODatabase. Open trims leading whitespace from the
 * query and keeps it, and an empty query reruns the kept one. Rows are walked forward with IsEOF,
 * MoveNext and MoveFirst, and fields are found by name regardless of case. Every failed or empty
 * open leaves the set at its end with zero rows, where field reads are refused and MoveNext throws
 * CComError. Closing or deleting the database leaves the recordset closed.
 */
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <map>
#include <memory>

#include "store/ado_database.h"
#include "store/ado_recordset.h"
#include "store/com_error.h"
#include "store/error_codes.h"
#include "store/statements.h"
#include "tests/support/temp_database.h"

namespace vellmark {
namespace {

class Recordset : public ::testing::Test {
protected:
    void SetUp() override {
        test::MakeDatabase(m_dir.Path() / kDatabaseFileName);
        // Each test gets a freshly made database opened the way the application opens it.
        ASSERT_TRUE(m_database.Open(ApplicationConnectionString(m_dir.Str())));
    }

    test::TempDir m_dir;
    CADODatabase m_database;
};

// The threshold readers' calling order.
TEST_F(Recordset, ReadsTheThresholds) {
    CADORecordset set(&m_database);
    ASSERT_TRUE(set.Open(SelectThresholdsStatement()));
    // The made database holds six threshold rows.
    ASSERT_EQ(set.GetRecordCount(), 6);
    std::map<int32_t, int32_t> thresholds;
    while (!set.IsEOF()) {
        int32_t id = 0;
        int32_t value = 0;
        // "id" and "THRESHOLDVALUE" differ in case from the column names, so lookup must ignore
        // case.
        EXPECT_TRUE(set.GetFieldValue("id", id));
        EXPECT_TRUE(set.GetFieldValue("THRESHOLDVALUE", value));
        thresholds[id] = value;
        set.MoveNext();
    }
    set.Close();
    EXPECT_FALSE(set.IsOpen());
    // These are the values the freshly made database holds.
    EXPECT_EQ(thresholds, (std::map<int32_t, int32_t>{{1, 100}, {2, 1000}, {3, 10000}, {4, 100}, {5, 200}, {6, 300}}));
}

TEST_F(Recordset, QueryText) {
    CADORecordset set(&m_database);
    // Spaces, a tab and a newline before the query are all trimmed from what GetQuery returns.
    ASSERT_TRUE(set.Open(" \t\n select * from AttackType where ID = 3"));
    EXPECT_EQ(set.GetQuery(), "select * from AttackType where ID = 3");
    std::string name;
    EXPECT_TRUE(set.GetFieldValue("AttackDescription", name));
    EXPECT_EQ(name, "碎片攻击");

    // An empty query runs the stored one again.
    ASSERT_TRUE(set.Open(""));
    EXPECT_EQ(set.GetQuery(), "select * from AttackType where ID = 3");
    EXPECT_EQ(set.GetRecordCount(), 1);
}

// Every way of not standing on a row: at its end at once, no rows read.
TEST_F(Recordset, StandsAtItsEnd) {
    // This database is never opened, so a query on it fails with the misuse code, as a null
    // database does.
    CADODatabase closed;
    const struct {
        const char* name;
        CADODatabase* database;
        const char* query;
        bool opens;
        int sqliteCode;
    } cases[] = {
        {"no rows", &m_database, "select * from AttackStatics", true, 0},
        {"no such table", &m_database, "select * from NoSuchTable", false, SQLITE_ERROR},
        {"impossible date", &m_database, "select * from AttackStatics where AttackTime > #2012-2-30#", false,
         SQLITE_ERROR},
        {"closed database", &closed, "select * from DDosThreshold", false, SQLITE_MISUSE},
        {"no database", nullptr, "select * from DDosThreshold", false, SQLITE_MISUSE},
        {"statement without result", &m_database, "Update DDosThreshold set ThresholdValue = 5 where ID = 9", true,
         0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        CADORecordset set(c.database);
        EXPECT_EQ(set.Open(c.query), c.opens);
        if (!c.opens) {
            EXPECT_EQ(set.GetLastError(), ErrorCodeFromSqlite(c.sqliteCode));
            // rfind(..., 0) == 0 checks that the error string starts with the query line.
            EXPECT_EQ(set.GetLastErrorString().rfind(std::string("Query = ") + c.query + "\n", 0), 0u);
        }
        EXPECT_TRUE(set.IsEOF());
        EXPECT_EQ(set.GetRecordCount(), 0);
        int32_t value = 77;
        // A read with no current row is refused and must leave the output at 77.
        EXPECT_FALSE(set.GetFieldValue("ID", value));
        EXPECT_EQ(value, 77);
        // MoveNext with no current row must throw rather than fail silently.
        EXPECT_THROW(set.MoveNext(), CComError);
        set.Close();
    }
}

TEST_F(Recordset, WalksForwardToTheEnd) {
    CADORecordset set(&m_database);
    ASSERT_TRUE(set.Open("select ID from AttackType order by ID desc"));
    EXPECT_EQ(set.GetRecordCount(), 5);
    std::vector<int32_t> ids;
    for (; !set.IsEOF(); set.MoveNext()) {
        int32_t id = 0;
        ASSERT_TRUE(set.GetFieldValue("ID", id));
        ids.push_back(id);
        EXPECT_EQ(set.GetRecordCount(), 5) << "counting does not move the cursor";
    }
    EXPECT_EQ(ids, (std::vector<int32_t>{5, 4, 3, 2, 1}));
    int32_t id = 9;
    // Past the last row, a read is refused and the output keeps 9.
    EXPECT_FALSE(set.GetFieldValue("ID", id));
    EXPECT_EQ(id, 9);
    try {
        set.MoveNext();
        ADD_FAILURE() << "MoveNext past the end must raise";
    } catch (const CComError& error) {
        // Moving past the end is reported with the misuse code and its SQLite message.
        EXPECT_EQ(error.Error(), ErrorCodeFromSqlite(SQLITE_MISUSE));
        EXPECT_EQ(error.ErrorMessage(), "bad parameter or other API misuse");
    }
    // MoveFirst walks the same rows again.
    set.MoveFirst();
    ASSERT_FALSE(set.IsEOF());
    ASSERT_TRUE(set.GetFieldValue("ID", id));
    // The query is ordered by ID descending, so the first row again has ID 5.
    EXPECT_EQ(id, 5);
}

TEST_F(Recordset, UnknownColumn) {
    CADORecordset set(&m_database);
    ASSERT_TRUE(set.Open(SelectThresholdsStatement()));
    std::string text = "kept";
    // "Threshold" is only a prefix of ThresholdValue. It is not matched, the text is kept, and the
    // error string names the missing column.
    EXPECT_FALSE(set.GetFieldValue("Threshold", text));
    EXPECT_EQ(text, "kept");
    EXPECT_EQ(set.GetLastError(), ErrorCodeFromSqlite(SQLITE_ERROR));
    EXPECT_NE(set.GetLastErrorString().find("Threshold"), std::string::npos);
}

// A recordset keeps its own reference to the connection: deleting the
// database first leaves it closed, not dangling.
TEST_F(Recordset, OutlivesItsDatabase) {
    auto database = std::make_unique<CADODatabase>();
    ASSERT_TRUE(database->Open(ApplicationConnectionString(m_dir.Str())));
    CADORecordset set(database.get());
    ASSERT_TRUE(set.Open(SelectThresholdsStatement()));
    // Deleting the database closes the open recordset, and a later Open("") that reruns the kept
    // query fails.
    database.reset();
    EXPECT_FALSE(set.IsOpen());
    EXPECT_TRUE(set.IsEOF());
    EXPECT_FALSE(set.Open(""));
}

TEST_F(Recordset, ClosedDatabaseClosesItsResults) {
    CADORecordset set(&m_database);
    ASSERT_TRUE(set.Open(SelectThresholdsStatement()));
    // Closing the database closes its recordsets, which then report their end and zero rows.
    m_database.Close();
    EXPECT_FALSE(set.IsOpen());
    EXPECT_TRUE(set.IsEOF());
    EXPECT_EQ(set.GetRecordCount(), 0);
}

}  // namespace
}  // namespace vellmark
