// A statis.mdb that is damaged, foreign or not a file: Open refuses it with a
// text that says what is wrong, leaves it exactly as it was, and the monitor
// goes on counting and grading with the delivered thresholds.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <random>
#include <string>

#include "store/ado_database.h"
#include "store/statements.h"
#include "tests/monitor/monitor_harness.h"
#include "tests/support/temp_database.h"

namespace vellmark {
namespace {

namespace fs = std::filesystem;

// A delivered file with a few thousand stored minutes, folded into the main
// file, so that it spans many pages.
void MakeUsedDatabase(const fs::path& file) {
    // The recursive CTE counts 1 to 3000, inserting one row per number. The TRUNCATE checkpoint
    // moves those rows from the write-ahead log into the main file, so its size covers them and
    // the damage below lands on real pages.
    test::MakeDatabase(file);
    test::RunSql(file,
                 "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 3000) "
                 "INSERT INTO AttackStatics SELECT 4, i, i * 60, '10.0.0.1', 53, '2026-01-01 00:00:00' FROM n;"
                 "PRAGMA wal_checkpoint(TRUNCATE);");
}

// Reads the whole file as raw bytes, so a before-and-after compare catches any change made by
// Open.
std::string Bytes(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

// One bad-file case: how to build it, and a phrase the error text must contain.
struct BadFile {
    const char* name;
    std::function<void(const fs::path&)> make;
    const char* says;  // what the description must say
};

const BadFile kBadFiles[] = {
    {"truncated",
     [](const fs::path& file) {
         MakeUsedDatabase(file);
         // Halving the size cuts off half the pages, including stored rows.
         fs::resize_file(file, fs::file_size(file) / 2);
     },
     "truncated"},
    {"overwritten with random bytes",
     [](const fs::path& file) {
         MakeUsedDatabase(file);
         // A fixed seed makes the noise the same on every run, and the noise has the file's own
         // length.
         std::mt19937 random(12);
         std::string noise(fs::file_size(file), '\0');
         for (char& c : noise) {
             c = static_cast<char>(random());
         }
         std::ofstream(file, std::ios::binary | std::ios::trunc) << noise;
     },
     "damaged or is not a database"},
    {"foreign SQLite file",
     [](const fs::path& file) { test::RunSql(file, "CREATE TABLE notes(text); INSERT INTO notes VALUES ('mine');"); },
     "not a Vellmark statistics database"},
    {"old file with a table of its own name but other columns",
     [](const fs::path& file) {
         // The table names match, but the columns do not, so the error must name the missing
         // ThresholdValue column.
         test::RunSql(file, "CREATE TABLE DDosThreshold(ID INTEGER PRIMARY KEY, Value INTEGER);"
                            "CREATE TABLE AttackType(ID, AttackDescription);"
                            "CREATE TABLE AttackStatics(AttackID, AttackRate);");
     },
     "has no column ThresholdValue"},
    {"empty file", [](const fs::path& file) { std::ofstream{file}; }, "holds no tables"},
    {"directory in its place", [](const fs::path& file) { fs::create_directory(file); }, "a folder stands where"},
};

// For every case, Open fails and leaves the database closed. The error text holds both the case's
// phrase and the file's path, the bytes stay unchanged, and no -wal file appears beside it.
TEST(BadDatabaseFile, RefusedWithAClearTextAndLeftAsItWas) {
    for (const BadFile& bad : kBadFiles) {
        SCOPED_TRACE(bad.name);
        test::TempDir dir;
        const fs::path file = dir.Path() / kDatabaseFileName;
        bad.make(file);
        // A folder has no bytes to compare, so the byte check is skipped for it.
        const std::string before = fs::is_directory(file) ? "" : Bytes(file);

        CADODatabase database;
        EXPECT_FALSE(database.Open(ApplicationConnectionString(dir.Str())));
        EXPECT_FALSE(database.IsOpen());
        EXPECT_NE(database.GetErrorDescription().find(bad.says), std::string::npos)
            << database.GetErrorDescription();
        EXPECT_NE(database.GetErrorDescription().find(file.string()), std::string::npos)
            << database.GetErrorDescription();
        // Close is still called on a database that never opened.
        database.Close();
        if (!fs::is_directory(file)) {
            EXPECT_EQ(Bytes(file), before) << "a refused file must stay exactly as it was";
        }
        EXPECT_FALSE(fs::exists(file.string() + "-wal"));
    }
}

// Without a usable file the monitor still counts and grades, with the
// delivered thresholds 100, 1000, 10000 / 100, 200, 300, and stores nothing.
TEST(BadDatabaseFile, TheMonitorCountsAndGradesWithTheDeliveredThresholds) {
    // LoadThresholds runs against the refused database. The grades then come from the delivered
    // thresholds: SYN 150 lies between 100 and 1000, UDP 20000 is above 10000, and ACK, with no
    // traffic, stays normal.
    for (const BadFile& bad : kBadFiles) {
        SCOPED_TRACE(bad.name);
        test::TempDir dir;
        bad.make(dir.Path() / kDatabaseFileName);
        CADODatabase database;
        ASSERT_FALSE(database.Open(ApplicationConnectionString(dir.Str())));

        test::MonitorHarness h(&database);
        h.monitor->LoadThresholds();
        CategoryCounters second{};
        second[ATTACK_SYN] = test::Counter(150, 9000, "10.0.0.1", 80);
        second[ATTACK_UDP] = test::Counter(20000, 1200000, "10.0.0.1", 53);
        h.Second(second, {{80, 150}});
        EXPECT_EQ(h.monitor->RowText(ATTACK_SYN, 1), "150");
        EXPECT_EQ(h.monitor->RowText(ATTACK_SYN, 2), "轻度攻击");
        EXPECT_EQ(h.monitor->RowText(ATTACK_UDP, 2), "严重攻击");
        EXPECT_EQ(h.monitor->RowText(ATTACK_ACK, 2), "正常状态");
        // 150 packets on port 80 grade the port row light under the delivered thresholds.
        EXPECT_EQ(h.monitor->RowText(CTrafficMonitor::kPortRow, 2), "轻度攻击");
        h.monitor->WriteMinuteSummary();
        // The minute's maximum is the one second's total, 150 SYN plus 20000 UDP.
        EXPECT_EQ(h.monitor->MinuteMaxText(), "20150");
        EXPECT_EQ(h.monitor->StoredRows(), 0);
        // Nothing was stored, yet no error was reported for the minute.
        EXPECT_TRUE(h.errors.empty());
    }
}

}  // namespace
}  // namespace vellmark
