// The build never destroys a user's statis.mdb: it makes one only where none
// exists and upgrades an older one in place; the program upgrades a file it
// opens the same way.
#include <gtest/gtest.h>
#include <sqlite3.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "store/ado_database.h"
#include "store/delivered_thresholds.h"
#include "store/schema_migrations.h"
#include "store/statements.h"
#include "tests/support/temp_database.h"

namespace vellmark {
namespace {

namespace fs = std::filesystem;
using test::QueryText;

constexpr const char kSchemaSql[] =
    "select type, name, sql from sqlite_schema where name not like 'sqlite_%' order by name";
constexpr const char kUserData[] =
    "select ID, ThresholdValue from DDosThreshold order by ID;";
constexpr const char kRows[] = "select * from AttackStatics order by rowid";

// A file as the first delivered schema made it: no version, no time index.
void MakeVersion0(const fs::path& file) {
    test::MakeDatabase(file);
    test::RunSql(file, "DROP INDEX AttackStaticsByTime; PRAGMA user_version = 0;");
}

// A user's data: changed thresholds and stored minutes, the last of them
// still in the write-ahead log (a process that ended without closing).
void AddUserData(const fs::path& file) {
    test::RunSql(file,
                 "UPDATE DDosThreshold SET ThresholdValue = ThresholdValue * 3 + ID;"
                 "INSERT INTO AttackStatics VALUES (1, 1520, 91200, '192.168.1.10', 80, '2012-11-15 09:05:07');"
                 "INSERT INTO AttackStatics VALUES (6, 1520, 91200, '0.0.0.0', 0, '2012-11-15 09:05:07');");
    const pid_t child = fork();
    if (child == 0) {
        sqlite3* db = nullptr;
        sqlite3_open_v2(file.c_str(), &db, SQLITE_OPEN_READWRITE, nullptr);
        const int rc = sqlite3_exec(
            db, "INSERT INTO AttackStatics VALUES (4, 7, 420, '10.0.0.9', 53, '2012-11-15 09:06:01');", nullptr,
            nullptr, nullptr);
        std::_Exit(rc == SQLITE_OK ? 0 : 1);  // no close: the row stays in the log
    }
    int status = 0;
    waitpid(child, &status, 0);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    ASSERT_GT(fs::file_size(file.string() + "-wal"), 0u) << "the last row must be in the log";
}

std::string ShellQuoted(const std::string& s) {
    std::string q = "'";
    for (const char ch : s) {
        q += ch == '\'' ? std::string("'\\''") : std::string(1, ch);
    }
    return q + "'";
}

// Runs the build's database step on `output`, as the build runs it.
int RunBuildStep(const fs::path& output, std::string* log = nullptr) {
    const std::string command = ShellQuoted(VELLMARK_CMAKE) + " -DSQLITE3=" + ShellQuoted(VELLMARK_SQLITE3) +
                                " -DSCRIPT=" + ShellQuoted(VELLMARK_SCHEMA_SCRIPT) +
                                " -DUPGRADE=" + ShellQuoted(VELLMARK_UPGRADE_TOOL) +
                                " -DOUTPUT=" + ShellQuoted(output.string()) + " -P " +
                                ShellQuoted(VELLMARK_MAKE_DATABASE_SCRIPT) + " 2>&1";
    std::string text;
    if (FILE* pipe = popen(command.c_str(), "r")) {
        char buffer[4096];
        for (size_t n; (n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;) {
            text.append(buffer, n);
        }
        const int raw = pclose(pipe);
        if (log != nullptr) {
            *log = text;
        }
        return WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
    }
    return -1;
}

ino_t Inode(const fs::path& file) {
    struct stat info {};
    stat(file.c_str(), &info);
    return info.st_ino;
}

std::string Bytes(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

TEST(SchemaVersion, TheScriptMakesTheNewestAndTheStepsReachIt) {
    test::TempDir dir;
    const fs::path fresh = dir.Path() / "fresh.mdb";
    const fs::path old = dir.Path() / "old.mdb";
    test::MakeDatabase(fresh);
    MakeVersion0(old);
    EXPECT_EQ(QueryText(fresh, "PRAGMA user_version"), std::to_string(kSchemaVersion) + "\n");

    int count = 0;
    const MigrationStep* steps = MigrationSteps(&count);
    ASSERT_GT(count, 0);
    for (int i = 0; i < count; ++i) {
        EXPECT_EQ(steps[i].to, i + 1) << "steps are numbered 1, 2, ... without gaps";
    }

    // An upgraded file has exactly the schema of a new one.
    CADODatabase database;
    ASSERT_TRUE(database.Open("Dbq=" + old.string() + ";")) << database.GetLastErrorString();
    database.Close();
    EXPECT_EQ(QueryText(old, "PRAGMA user_version"), std::to_string(kSchemaVersion) + "\n");
    EXPECT_EQ(QueryText(old, kSchemaSql), QueryText(fresh, kSchemaSql));
}

TEST(SchemaVersion, TheDeliveredThresholdsAreTheScriptsValues) {
    test::TempDir dir;
    const fs::path fresh = dir.Path() / kDatabaseFileName;
    test::MakeDatabase(fresh);
    std::string expected;
    for (size_t i = 0; i < kDeliveredThresholds.size(); ++i) {
        expected += std::to_string(i + 1) + "|" + std::to_string(kDeliveredThresholds[i]) + "\n";
    }
    EXPECT_EQ(QueryText(fresh, kUserData), expected);
}

// A rebuild after a schema change: the user's file keeps its rows (also those
// still in the log), its thresholds and its identity, and gets the new schema.
TEST(BuildStep, UpgradesAnOlderFileInPlace) {
    test::TempDir dir;
    const fs::path file = dir.Path() / kDatabaseFileName;
    const fs::path reference = dir.Path() / "reference.mdb";
    MakeVersion0(file);
    AddUserData(file);
    fs::copy_file(file, reference);
    fs::copy_file(file.string() + "-wal", reference.string() + "-wal");
    const std::string userData = QueryText(reference, kUserData);
    const std::string rows = QueryText(reference, kRows);
    ASSERT_NE(rows.find("10.0.0.9"), std::string::npos);
    const ino_t before = Inode(file);

    std::string log;
    EXPECT_EQ(RunBuildStep(file, &log), 0) << log;
    EXPECT_NE(log.find("upgraded to " + std::to_string(kSchemaVersion)), std::string::npos) << log;
    EXPECT_EQ(Inode(file), before) << "the file must be upgraded, not replaced";
    EXPECT_EQ(QueryText(file, "PRAGMA user_version"), std::to_string(kSchemaVersion) + "\n");
    EXPECT_EQ(QueryText(file, kUserData), userData);
    EXPECT_EQ(QueryText(file, kRows), rows);
    EXPECT_EQ(QueryText(file, "PRAGMA integrity_check"), "ok\n");
    EXPECT_EQ(QueryText(file, "select name from sqlite_schema where type = 'index'"), "AttackStaticsByTime\n");

    // Again, with nothing to do: nothing changes.
    const std::string bytes = Bytes(file);
    EXPECT_EQ(RunBuildStep(file, &log), 0) << log;
    EXPECT_EQ(Bytes(file), bytes);
}

TEST(BuildStep, MakesTheFileOnlyWhereNoneExists) {
    test::TempDir dir;
    const fs::path file = dir.Path() / "program" / kDatabaseFileName;
    std::string log;
    ASSERT_EQ(RunBuildStep(file, &log), 0) << log;
    EXPECT_EQ(QueryText(file, "PRAGMA user_version"), std::to_string(kSchemaVersion) + "\n");
    EXPECT_EQ(QueryText(file, "select count(*) from DDosThreshold"), "6\n");
    EXPECT_FALSE(fs::exists(file.string() + ".building"));
}

// A file the build cannot upgrade is the user's to look at: it stays byte for
// byte, and the build goes on with a warning.
TEST(BuildStep, LeavesAFileItCannotUpgradeAsItIs) {
    const struct {
        const char* name;
        const char* content;
    } cases[] = {
        {"random bytes", "\x13\x37 not a database \xff\xfe"},
        {"foreign SQLite file", nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        test::TempDir dir;
        const fs::path file = dir.Path() / kDatabaseFileName;
        if (c.content != nullptr) {
            std::ofstream(file, std::ios::binary) << c.content << std::string(5000, 'x');
        } else {
            test::RunSql(file, "CREATE TABLE notes(text); INSERT INTO notes VALUES ('mine');");
        }
        const std::string bytes = Bytes(file);
        std::string log;
        EXPECT_EQ(RunBuildStep(file, &log), 0) << log;
        EXPECT_NE(log.find("left as it is"), std::string::npos) << log;
        EXPECT_EQ(Bytes(file), bytes);
    }
}

// The program upgrades a writable older file when it opens it, and reads a
// read-only one as it is.
TEST(ProgramOpen, UpgradesAnOlderFileAndKeepsItsData) {
    test::TempDir dir;
    const fs::path file = dir.Path() / kDatabaseFileName;
    MakeVersion0(file);
    AddUserData(file);
    const std::string rows = QueryText(file, kRows);

    CADODatabase database;
    ASSERT_TRUE(database.Open(ApplicationConnectionString(dir.Str()))) << database.GetLastErrorString();
    EXPECT_FALSE(database.IsReadOnly());
    database.Close();
    EXPECT_EQ(QueryText(file, "PRAGMA user_version"), std::to_string(kSchemaVersion) + "\n");
    EXPECT_EQ(QueryText(file, kRows), rows);
}

// Several programs (or the build and a program) opening one older file at
// once: each step runs once, every Open succeeds.
TEST(ProgramOpen, SimultaneousUpgradesAgree) {
    test::TempDir dir;
    const fs::path file = dir.Path() / kDatabaseFileName;
    MakeVersion0(file);
    AddUserData(file);
    const std::string rows = QueryText(file, kRows);
    std::vector<pid_t> children;
    for (int i = 0; i < 4; ++i) {
        const pid_t child = fork();
        if (child == 0) {
            CADODatabase database;
            std::_Exit(database.Open(ApplicationConnectionString(dir.Str())) ? 0 : 1);
        }
        children.push_back(child);
    }
    for (const pid_t child : children) {
        int status = 0;
        waitpid(child, &status, 0);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    }
    EXPECT_EQ(QueryText(file, "PRAGMA user_version"), std::to_string(kSchemaVersion) + "\n");
    EXPECT_EQ(QueryText(file, kRows), rows);
}

// A file from a newer program is used as it is, never taken back.
TEST(ProgramOpen, LeavesANewerFileAtItsVersion) {
    test::TempDir dir;
    const fs::path file = dir.Path() / kDatabaseFileName;
    test::MakeDatabase(file);
    test::RunSql(file, "PRAGMA user_version = " + std::to_string(kSchemaVersion + 5));
    CADODatabase database;
    ASSERT_TRUE(database.Open(ApplicationConnectionString(dir.Str()))) << database.GetLastErrorString();
    EXPECT_TRUE(database.Execute(InsertAttackStaticsStatement(4, 1, 1, "10.0.0.1", 9, "2026-1-1 0:0:0")));
    database.Close();
    EXPECT_EQ(QueryText(file, "PRAGMA user_version"), std::to_string(kSchemaVersion + 5) + "\n");
}

}  // namespace
}  // namespace vellmark
