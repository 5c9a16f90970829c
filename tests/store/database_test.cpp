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
        const bool existed = fs::exists(file);

        CADODatabase database;
        EXPECT_FALSE(database.Open(ApplicationConnectionString(dir.Str())));
        EXPECT_FALSE(database.IsOpen());
        EXPECT_EQ(database.GetLastError(), ErrorCodeFromSqlite(c.sqliteCode));
        EXPECT_EQ(database.GetErrorDescription().find(file.string()) != std::string::npos, true)
            << database.GetErrorDescription();
        EXPECT_EQ(fs::exists(file), existed) << "Open must never create the file";
        EXPECT_FALSE(database.Execute(UpdateThresholdStatement(1, 1)));
    }
}

TEST(DatabaseOpen, NoFileInConnectionString) {
    CADODatabase database;
    EXPECT_FALSE(database.Open("Driver={Microsoft Access Driver (*.mdb)};Uid=;Pwd=;"));
    EXPECT_EQ(database.GetLastError(), ErrorCodeFromSqlite(SQLITE_CANTOPEN));
    EXPECT_FALSE(database.Open(""));  // nothing stored to reuse but that string
    EXPECT_EQ(database.GetConnectionString(), "Driver={Microsoft Access Driver (*.mdb)};Uid=;Pwd=;");
}

// Runs Open as an unprivileged user (root writes any file) in a child
// process. Exit status: 200 when Open succeeded, 201 when the user could not
// be changed, else the SQLite code of the recorded error.
[[noreturn]] void OpenAsNobodyAndExit(const std::string& directory) {
    if (geteuid() == 0 && (setgid(65534) != 0 || setuid(65534) != 0)) {
        std::_Exit(201);
    }
    CADODatabase database;
    if (database.Open(ApplicationConnectionString(directory))) {
        std::_Exit(200);
    }
    std::_Exit(static_cast<int>(database.GetLastError() & 0xFFu));
}

bool OpenRefused(int status) {
    return WIFEXITED(status) && WEXITSTATUS(status) != 200 && WEXITSTATUS(status) != 201;
}

// A file the program may not write would lose every appended row without a
// word, so Open refuses it.
TEST(DatabaseOpenDeathTest, ReadOnlyFile) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    test::TempDir dir;
    const fs::path file = dir.Path() / kDatabaseFileName;
    test::MakeDatabase(file);
    fs::permissions(dir.Path(), fs::perms::all);
    fs::permissions(file, fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
    EXPECT_EXIT(OpenAsNobodyAndExit(dir.Str()), ::testing::ExitedWithCode(SQLITE_READONLY), "");
}

// Without a writable directory SQLite cannot keep the file's write-ahead log.
TEST(DatabaseOpenDeathTest, ReadOnlyDirectory) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    test::TempDir dir;
    const fs::path file = dir.Path() / kDatabaseFileName;
    test::MakeDatabase(file);
    fs::permissions(file, fs::perms::all);
    fs::permissions(dir.Path(), fs::perms::owner_read | fs::perms::owner_exec | fs::perms::group_read |
                                    fs::perms::group_exec | fs::perms::others_read | fs::perms::others_exec);
    EXPECT_EXIT(OpenAsNobodyAndExit(dir.Str()), OpenRefused, "");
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

    ASSERT_TRUE(database.Open(Connection()));
    EXPECT_TRUE(database.IsOpen());
    EXPECT_FALSE(set.IsOpen()) << "the old connection was closed under the recordset";
    EXPECT_TRUE(set.IsEOF());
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
    ASSERT_TRUE(database.Open(Connection(), "Admin", "secret"));
    EXPECT_EQ(Pragma(database, "journal_mode", "journal_mode"), "wal");
    EXPECT_EQ(Pragma(database, "synchronous", "synchronous"), "2");  // FULL
    EXPECT_EQ(Pragma(database, "busy_timeout", "timeout"), "5000");
}

TEST_F(Database, ExecuteFailures) {
    CADODatabase database;
    ASSERT_TRUE(database.Open(Connection()));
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
    EXPECT_EQ(CountRows(database, "DDosThreshold"), 6);
    EXPECT_EQ(CountRows(database, "AttackStatics"), 0);

    // Trailing separators and blanks are fine.
    EXPECT_TRUE(database.Execute("Update DDosThreshold set ThresholdValue = 7 where ID = 1 ;  \n"));

    database.Close();
    EXPECT_FALSE(database.Execute(UpdateThresholdStatement(1, 1)));
    EXPECT_EQ(database.GetLastError(), ErrorCodeFromSqlite(SQLITE_MISUSE));
}

// Names match without regard to case, as the statements rely on.
TEST_F(Database, NamesIgnoreCase) {
    CADODatabase database;
    ASSERT_TRUE(database.Open(Connection()));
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
