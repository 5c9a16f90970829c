// The threshold settings without a window: strict integer fields, reading the
// six rows, storing them, and what the operator is told when the database
// refuses.
#include "engine/monitor/threshold_settings.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "store/ado_database.h"
#include "store/statements.h"
#include "tests/monitor/threshold_file.h"
#include "tests/support/temp_database.h"

namespace vellmark {
namespace {

namespace fs = std::filesystem;
using Rows = std::map<int, long long>;

// The cases show what ParseInt32 accepts: surrounding whitespace, one sign and leading zeros. It
// refuses empty or blank text, fractions, exponents, hex, doubled or detached signs, full-width
// digits and anything outside the 32-bit signed range.
TEST(ParseInt32, AcceptsDecimalIntegersOnly) {
    struct Case {
        const char* text;
        std::optional<int32_t> expected;
    };
    const std::vector<Case> cases{
        {"0", 0},
        {"100", 100},
        {"-5", -5},
        {"+7", 7},
        {"007", 7},
        {"  42\t", 42},
        {"2147483647", 2147483647},
        {"-2147483648", INT32_MIN},
        // Not integers.
        {"", std::nullopt},
        {"   ", std::nullopt},
        {"abc", std::nullopt},
        {"12abc", std::nullopt},
        {"1 2", std::nullopt},
        {"1.5", std::nullopt},
        {"1e3", std::nullopt},
        {"0x10", std::nullopt},
        {"+", std::nullopt},
        {"-", std::nullopt},
        {"+-1", std::nullopt},
        {"--1", std::nullopt},
        {"- 1", std::nullopt},
        {"\xEF\xBC\x91\xEF\xBC\x92", std::nullopt},  // full-width 12
        // Outside the 32-bit range.
        {"2147483648", std::nullopt},
        {"-2147483649", std::nullopt},
        {"4294967296", std::nullopt},
        {"99999999999999999999", std::nullopt},
    };
    for (const Case& c : cases) {
        // The streamed text names the failing input, because the loop runs every case under one
        // test.
        EXPECT_EQ(ParseInt32(c.text), c.expected) << "text '" << c.text << "'";
    }
}

// A private copy of the delivered statis.mdb, opened as the application opens it.
class ThresholdStore : public testing::Test {
protected:
    // Each test works on its own copy of the delivered file in a fresh directory, so edits never
    // reach the shared file or other tests.
    void SetUp() override {
        fs::copy_file(VELLMARK_DATABASE_FILE, File());
        ASSERT_TRUE(m_db.Open(ApplicationConnectionString(m_dir.Str())));
    }
    fs::path File() const { return m_dir.Path() / kDatabaseFileName; }
    // Setup SQL goes straight through SQLite, not through m_db, so it does not depend on the layer
    // under test. An ASSERT here ends only this helper, not the test.
    void Sql(const std::string& sql) { ASSERT_EQ(test::ExecSql(File(), sql), ""); }

    // Members are destroyed in reverse order, so m_db closes before the directory is removed.
    test::TempDir m_dir;  // outlives the connection
    CADODatabase m_db;
};

TEST_F(ThresholdStore, LoadsTheSixRowsAndSkipsOthers) {
    ThresholdValues values{};
    ASSERT_TRUE(LoadThresholdValues(&m_db, values).Ok());
    EXPECT_EQ(values, kDefaultThresholds);  // the delivered rows

    // Each value becomes -11 times its ID, so ID 1 gives -11 and ID 6 gives -66. The extra row 7
    // must be ignored.
    Sql("update DDosThreshold set ThresholdValue = -ID * 11; insert into DDosThreshold values (7, 777);");
    ASSERT_TRUE(LoadThresholdValues(&m_db, values).Ok());
    EXPECT_EQ(values, (ThresholdValues{-11, -22, -33, -44, -55, -66}));

    // An ID without a row keeps what was there.
    Sql("delete from DDosThreshold where ID = 5");
    // Filling with 9 shows that the missing ID 5 keeps the earlier value instead of being zeroed.
    values.fill(9);
    ASSERT_TRUE(LoadThresholdValues(&m_db, values).Ok());
    EXPECT_EQ(values, (ThresholdValues{-11, -22, -33, -44, 9, -66}));
}

TEST_F(ThresholdStore, StoresAllSixInIdOrder) {
    // Both 32-bit extremes, zero and a negative value must survive the store and the load
    // unchanged.
    const ThresholdValues wanted{5, -10, 2147483647, INT32_MIN, 0, 300};
    ASSERT_TRUE(StoreThresholdValues(&m_db, wanted).Ok());
    // AsRows maps index i to ID i + 1, which matches the file as SQLite reads it back.
    EXPECT_EQ(test::StoredThresholds(File()), test::AsRows(wanted));
    ThresholdValues back{};
    ASSERT_TRUE(LoadThresholdValues(&m_db, back).Ok());
    EXPECT_EQ(back, wanted);
}

TEST_F(ThresholdStore, RefusedUpdatesAreReportedAndTheRestStored) {
    // The trigger aborts the update of ID 3 alone.
    Sql("create trigger refuse3 before update on DDosThreshold when old.ID = 3 "
        "begin select raise(abort, 'row 3 is locked'); end;");
    const ThresholdValues wanted{1, 2, 3, 4, 5, 6};
    const ThresholdOutcome outcome = StoreThresholdValues(&m_db, wanted);
    EXPECT_FALSE(outcome.Ok());
    EXPECT_NE(outcome.error.find("1 of the 6 thresholds were not stored"), std::string::npos) << outcome.error;
    EXPECT_NE(outcome.error.find("row 3 is locked"), std::string::npos) << outcome.error;
    // Rows 4 to 6 are written after the refused row 3, and row 3 keeps its delivered value. A
    // refusal therefore does not undo the other updates.
    EXPECT_EQ(test::StoredThresholds(File()), (Rows{{1, 1}, {2, 2}, {3, 10000}, {4, 4}, {5, 5}, {6, 6}}));
}

TEST_F(ThresholdStore, AClosedOrMissingDatabaseIsAFailureThatChangesNothing) {
    m_db.Close();
    // A closed connection and a null pointer must give the same messages.
    for (CADODatabase* db : {&m_db, static_cast<CADODatabase*>(nullptr)}) {
        ThresholdValues values{1, 2, 3, 4, 5, 6};
        const ThresholdOutcome load = LoadThresholdValues(db, values);
        EXPECT_EQ(load.error, "The thresholds cannot be read: the statistics database is not open.");
        // A failed load leaves the caller's values untouched.
        EXPECT_EQ(values, (ThresholdValues{1, 2, 3, 4, 5, 6}));
        const ThresholdOutcome store = StoreThresholdValues(db, ThresholdValues{});
        EXPECT_EQ(store.error, "The thresholds were not stored: the statistics database is not open.");
    }
    // The file still holds the delivered defaults, so neither failed store wrote anything.
    EXPECT_EQ(test::StoredThresholds(File()), test::AsRows(kDefaultThresholds));
}

TEST_F(ThresholdStore, AnUnreadableTableIsAFailure) {
    Sql("drop table DDosThreshold");
    ThresholdValues values{};
    const ThresholdOutcome load = LoadThresholdValues(&m_db, values);
    // rfind from position 0 matches only at the start. This checks the prefix and still lets
    // SQLite's own message follow it.
    EXPECT_EQ(load.error.rfind("The thresholds cannot be read: ", 0), 0u) << load.error;
    EXPECT_EQ(values, ThresholdValues{});
    const ThresholdOutcome store = StoreThresholdValues(&m_db, kDefaultThresholds);
    // With the table gone, every one of the six updates fails, and the count reports that.
    EXPECT_NE(store.error.find("6 of the 6 thresholds were not stored"), std::string::npos) << store.error;
}

}  // namespace
}  // namespace vellmark
