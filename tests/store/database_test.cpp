/*
 * Tests CADODatabase and CADORecordset against SQLite files: which files Open refuses and with
 * what code, and how a read-only file or folder still opens for reading. Also covers a repeated or
 * empty-string Open, each connection's settings, Execute failures, and case-insensitive names.
 * Expected codes go through ErrorCodeFromSqlite, so each case names its SQLite code. The Database
 * fixture gives each test a fresh file made by MakeDatabase in a temporary folder.
 */
#include <gtest/gtest.h>
#include <sqlite3.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>

#include "store/ado_database.h"
#include "store/ado_recordset.h"
#include "store/error_codes.h"
#include "store/statements.h"
#include "tests/support/temp_database.h"

namespace vellmark {
namespace {

namespace fs = std::filesystem;

// Counts a table's rows through a recordset; returns -1 when the count field cannot be read, which
// the callers' comparisons then reject.
int32_t CountRows(CADODatabase& database, const std::string& table) {
    CADORecordset set(&database);
    EXPECT_TRUE(set.Open("select count(*) as n from " + table)) << set.GetLastErrorString();
    int32_t count = -1;
    EXPECT_TRUE(set.GetFieldValue("n", count));
    return count;
}

std::string Pragma(CADODatabase& database, const std::string& name, const std::string& column) {
    CADORecordset set(&database);
    EXPECT_TRUE(set.Open("PRAGMA " + name)) << set.GetLastErrorString();
    std::string value;
    EXPECT_TRUE(set.GetFieldValue(column, value)) << set.GetLastErrorString();
    return value;
}

// Files that must not open, and the code each gives.
TEST(DatabaseOpen, Refused) {
    // Each case builds something, or nothing, at the database path before Open is tried.
    const struct {
        const char* name;
        std::function<void(const fs::path&)> make;
        int sqliteCode;
    } cases[] = {
        {"missing file", [](const fs::path&) {}, SQLITE_CANTOPEN},
        {"text file",
         [](const fs::path& file) { std::ofstream(file) << "Driver={Microsoft Access Driver (*.mdb)};\n" << std::string(600, 'x'); },
         SQLITE_NOTADB},
        {"empty file", [](const fs::path& file) { std::ofstream{file}; }, SQLITE_NOTADB},
        {"database without tables", [](const fs::path& file) { test::RunSql(file, "PRAGMA user_version = 1"); },
         SQLITE_NOTADB},
        {"directory", [](const fs::path& file) { fs::create_directory(file); }, SQLITE_CANTOPEN},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        test::TempDir dir;
        const fs::path file = dir.Path() / kDatabaseFileName;
        c.make(file);
        // Recorded before Open, so the check below can tell that Open did not create a missing
        // file.
        const bool existed = fs::exists(file);

        CADODatabase database;
        EXPECT_FALSE(database.Open(ApplicationConnectionString(dir.Str())));
        EXPECT_FALSE(database.IsOpen());
        EXPECT_EQ(database.GetLastError(), ErrorCodeFromSqlite(c.sqliteCode));
        // The error description must contain the full path of the file that failed.
        EXPECT_EQ(database.GetErrorDescription().find(file.string()) != std::string::npos, true)
            << database.GetErrorDescription();
        EXPECT_EQ(fs::exists(file), existed) << "Open must never create the file";
        // A refused Open leaves no connection, so Execute fails too.
        EXPECT_FALSE(database.Execute(UpdateThresholdStatement(1, 1)));
    }
}

TEST(DatabaseOpen, NoFileInConnectionString) {
    CADODatabase database;
    EXPECT_FALSE(database.Open("Driver={Microsoft Access Driver (*.mdb)};Uid=;Pwd=;"));
    EXPECT_EQ(database.GetLastError(), ErrorCodeFromSqlite(SQLITE_CANTOPEN));
    // With an empty string, Open falls back to the last string given, here the failed one, so it
    // fails again and keeps that string.
    EXPECT_FALSE(database.Open(""));  // nothing stored to reuse but that string
    EXPECT_EQ(database.GetConnectionString(), "Driver={Microsoft Access Driver (*.mdb)};Uid=;Pwd=;");
}

// Opens the database as an unprivileged user (root writes any file) in a
// child process, reads it and tries to write it. Exits 0 when the file opened
// for reading only: thresholds and rows read, the insert refused, the reason
// given; else a number above 0 and the reason on stderr.
[[noreturn]] void ReadOnlyOpenAsNobodyAndExit(const std::string& directory) {
    // Only root switches users, since root could write the file whatever its permissions; a
    // non-root runner already lacks write access.
    if (geteuid() == 0 && (setgid(65534) != 0 || setuid(65534) != 0)) {
        std::fprintf(stderr, "cannot become nobody\n");
        std::_Exit(1);
    }
    // _Exit ends the child at once with the given code, without running destructors or exit
    // handlers of the forked test process.
    const auto fail = [](int code, const std::string& why) {
        std::fprintf(stderr, "%s\n", why.c_str());
        std::_Exit(code);
    };
    CADODatabase database;
    if (!database.Open(ApplicationConnectionString(directory))) {
        fail(2, "Open refused it: " + database.GetLastErrorString());
    }
    // Open must succeed, yet flag the connection read-only and give a reason containing "cannot be
    // written".
    if (!database.IsReadOnly() || database.ReadOnlyReason().find("cannot be written") == std::string::npos) {
        fail(3, "not read-only: '" + database.ReadOnlyReason() + "'");
    }
    if (CountRows(database, "AttackStatics") != 1) {
        fail(4, "the history row cannot be read");
    }
    CADORecordset set(&database);
    int32_t value = 0;
    if (!set.Open("select ThresholdValue from DDosThreshold where ID = 2") ||
        !set.GetFieldValue("ThresholdValue", value) || value != 4321) {
        fail(5, "the changed threshold cannot be read");
    }
    set.Close();
    if (database.Execute(InsertAttackStaticsStatement(4, 1, 1, "10.0.0.1", 9, "2026-1-1 0:0:0"))) {
        fail(6, "an insert into a read-only file succeeded");
    }
    std::_Exit(0);
}

// A read-only install is opened for reading: its thresholds and history are
// read, every write is refused and the reason is there to say so.
TEST(DatabaseOpenDeathTest, ReadOnlyFileOrFolderOpensForReading) {
    // threadsafe makes EXPECT_EXIT start the child by re-executing the test binary rather than by
    // a plain fork.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    const auto readOnly = fs::perms::owner_read | fs::perms::owner_exec | fs::perms::group_read |
                          fs::perms::group_exec | fs::perms::others_read | fs::perms::others_exec;
    const struct {
        const char* name;
        bool fileWritable;
        bool folderWritable;
    } cases[] = {
        {"read-only file", false, true},
        {"read-only folder", true, false},
        {"both", false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        test::TempDir dir;
        const fs::path file = dir.Path() / kDatabaseFileName;
        test::MakeDatabase(file);
        // Seeds the values the child checks: threshold 4321 for ID 2, and one history row.
        test::RunSql(file,
                     "UPDATE DDosThreshold SET ThresholdValue = 4321 WHERE ID = 2;"
                     "INSERT INTO AttackStatics VALUES (1, 5, 300, '10.0.0.1', 80, '2026-01-01 00:00:00');");
        // A read-only folder keeps its execute bits so the file inside stays reachable; a
        // read-only file has no write bit for anyone.
        fs::permissions(dir.Path(), c.folderWritable ? fs::perms::all : readOnly);
        fs::permissions(file, c.fileWritable ? fs::perms::all : readOnly & ~fs::perms::owner_exec);
        EXPECT_EXIT(ReadOnlyOpenAsNobodyAndExit(dir.Str()), ::testing::ExitedWithCode(0), "");
        // Write access is restored so the temporary folder can be removed.
        fs::permissions(dir.Path(), fs::perms::all);
    }
}

class Database : public ::testing::Test {
protected:
    void SetUp() override { test::MakeDatabase(m_dir.Path() / kDatabaseFileName); }

    std::string Connection() const { return ApplicationConnectionString(m_dir.Str()); }

    test::TempDir m_dir;
};

TEST_F(Database, OpenAgainClosesFirst) {
    CADODatabase database;
    ASSERT_TRUE(database.Open(Connection()));
    CADORecordset set(&database);
    ASSERT_TRUE(set.Open(SelectThresholdsStatement()));
    ASSERT_TRUE(set.IsOpen());

    // A second Open on an open database closes the old connection first, which closes the
    // recordset opened on it and leaves it at EOF.
    ASSERT_TRUE(database.Open(Connection()));
    EXPECT_TRUE(database.IsOpen());
    EXPECT_FALSE(set.IsOpen()) << "the old connection was closed under the recordset";
    EXPECT_TRUE(set.IsEOF());
    // The fresh file holds six thresholds.
    EXPECT_EQ(CountRows(database, "DDosThreshold"), 6);
}

TEST_F(Database, EmptyStringReusesTheStoredOne) {
    CADODatabase database;
    ASSERT_TRUE(database.Open(Connection()));
    database.Close();
    EXPECT_FALSE(database.IsOpen());
    ASSERT_TRUE(database.Open(""));
    EXPECT_TRUE(database.IsOpen());
    EXPECT_EQ(database.GetConnectionString(), Connection());

    // A failed Open keeps the string it was given.
    EXPECT_FALSE(database.Open("Dbq=" + m_dir.Str() + "/other.mdb;"));
    EXPECT_FALSE(database.IsOpen());
    EXPECT_EQ(database.GetConnectionString(), "Dbq=" + m_dir.Str() + "/other.mdb;");
}

TEST_F(Database, ConnectionSettings) {
    CADODatabase database;
    // Open also takes a user and a password. With them, the connection still gets write-ahead
    // logging, synchronous FULL and a busy timeout of 5000 ms.
    ASSERT_TRUE(database.Open(Connection(), "Admin", "secret"));
    EXPECT_EQ(Pragma(database, "journal_mode", "journal_mode"), "wal");
    EXPECT_EQ(Pragma(database, "synchronous", "synchronous"), "2");  // FULL
    EXPECT_EQ(Pragma(database, "busy_timeout", "timeout"), "5000");
}

TEST_F(Database, ExecuteFailures) {
    CADODatabase database;
    ASSERT_TRUE(database.Open(Connection()));
    // Each case is a statement Execute must refuse, with the expected SQLite code. The cases cover
    // an unknown table, two statements in one call, a duplicate key, a null in a required column,
    // a hash-delimited time naming a day the month lacks, and empty or blank text.
    const struct {
        const char* statement;
        int sqliteCode;
    } cases[] = {
        {"update NoSuchTable set x = 1", SQLITE_ERROR},
        {"Update DDosThreshold set ThresholdValue = 1 where ID = 1; delete from DDosThreshold", SQLITE_ERROR},
        {"insert into DDosThreshold(ID, ThresholdValue) values(1, 5)", SQLITE_CONSTRAINT_PRIMARYKEY},
        {"insert into DDosThreshold(ID, ThresholdValue) values(9, NULL)", SQLITE_CONSTRAINT_NOTNULL},
        {"insert into attackstatics(AttackID, AttackTime) values(1, #2012-11-31 0:0:0#)", SQLITE_ERROR},
        {"", SQLITE_ERROR},
        {"   ", SQLITE_ERROR},
    };
    for (const auto& c : cases) {
        EXPECT_FALSE(database.Execute(c.statement)) << c.statement;
        EXPECT_EQ(database.GetLastError(), ErrorCodeFromSqlite(c.sqliteCode)) << c.statement;
    }
    // The counts show that no failed statement left rows behind, including the delete after the
    // separator.
    EXPECT_EQ(CountRows(database, "DDosThreshold"), 6);
    EXPECT_EQ(CountRows(database, "AttackStatics"), 0);

    // Trailing separators and blanks are fine.
    EXPECT_TRUE(database.Execute("Update DDosThreshold set ThresholdValue = 7 where ID = 1 ;  \n"));

    database.Close();
    // After Close, Execute reports misuse rather than a statement error.
    EXPECT_FALSE(database.Execute(UpdateThresholdStatement(1, 1)));
    EXPECT_EQ(database.GetLastError(), ErrorCodeFromSqlite(SQLITE_MISUSE));
}

// Names match without regard to case, as the statements rely on.
TEST_F(Database, NamesIgnoreCase) {
    CADODatabase database;
    ASSERT_TRUE(database.Open(Connection()));
    // Table and column names in upper, lower and mixed case, and a hash-delimited time, are all
    // accepted.
    EXPECT_TRUE(database.Execute(
        "INSERT INTO ATTACKSTATICS(attackid, ATTACKRATE, packetlength, destip, DESTPORT, attacktime) "
        "values(2, 5, 6, '1.2.3.4', 7, #2012-1-1 0:0:0#)"));
    CADORecordset set(&database);
    ASSERT_TRUE(set.Open("select DESTIP from attackstatics where DestPort = 7"));
    std::string ip;
    EXPECT_TRUE(set.GetFieldValue("destIP", ip));
    EXPECT_EQ(ip, "1.2.3.4");
}

}  // namespace
}  // namespace vellmark
