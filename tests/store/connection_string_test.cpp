/*
 * Checks how DatabaseFileFromConnectionString extracts the database file from a connection string.
 * Checks the exact strings the program builds for its two connections. Checks that both strings,
 * for any folder name, lead CADODatabase to the same file. The folder tests write a threshold
 * through the application connection and read it back through the report connection.
 */
#include <gtest/gtest.h>

#include <filesystem>

#include "store/ado_database.h"
#include "store/ado_recordset.h"
#include "store/connection_string.h"
#include "store/statements.h"
#include "tests/support/temp_database.h"

namespace vellmark {
namespace {

namespace fs = std::filesystem;

// One parsing case: a connection string and the file path expected from it, empty when none is
// found.
struct FileCase {
    const char* connection;
    const char* file;
};

TEST(ConnectionString, NamesTheFile) {
    // Keys match regardless of case and surrounding blanks, and a key with extra letters does not
    // match. Braces quote a value with '}}' standing for '}'; double quotes quote one with '""'
    // standing for '"'. Blanks and backslashes inside quotes are kept, and only unquoted
    // backslashes turn into '/'.
    const FileCase cases[] = {
        {"Driver={Microsoft Access Driver (*.mdb)};Dbq=/opt/vm/statis.mdb;Uid=;Pwd=;", "/opt/vm/statis.mdb"},
        {"Provider=Microsoft.Jet.OLEDB.4.0;User ID=Admin;Data Source=/opt/vm/statis.mdb;", "/opt/vm/statis.mdb"},
        // The texts as written on Windows: backslashes are separators.
        {"Driver={Microsoft Access Driver (*.mdb)};Dbq=C:\\Monitor\\statis.mdb;Uid=;Pwd=;", "C:/Monitor/statis.mdb"},
        {"Provider=Microsoft.Jet.OLEDB.4.0;User ID=Admin;Data Source=C:\\Monitor\\statis.mdb;", "C:/Monitor/statis.mdb"},
        {"/opt\\vm\\statis.mdb", ""},
        {" dbq = /x/y.db ; uid=;", "/x/y.db"},
        {"DATA SOURCE=/a/b", "/a/b"},
        {"Dbq={/a;b/statis.mdb};Uid=;", "/a;b/statis.mdb"},
        {"Dbq={/a\\b/c}}d/statis.mdb};Uid=;", "/a\\b/c}d/statis.mdb"},
        {"Data Source=\"/a;b\\\"\"c/statis.mdb\";", "/a;b\\\"c/statis.mdb"},
        {"Dbq={ /x/ };", " /x/ "},
        {"Driver={Microsoft Access Driver (*.mdb)};Uid=;Pwd=;", ""},
        {"Data Sourcex=/a;", ""},
        {"", ""},
    };
    for (const FileCase& c : cases) {
        EXPECT_EQ(DatabaseFileFromConnectionString(c.connection), c.file) << c.connection;
    }
}

TEST(ConnectionString, TextsOfTheProgram) {
    EXPECT_EQ(ApplicationConnectionString("/opt/vm"),
              "Driver={Microsoft Access Driver (*.mdb)};Dbq=/opt/vm/statis.mdb;Uid=;Pwd=;");
    EXPECT_EQ(ReportConnectionString("/opt/vm"),
              "Provider=Microsoft.Jet.OLEDB.4.0;User ID=Admin;Data Source=/opt/vm/statis.mdb;");
    EXPECT_STREQ(kDatabaseFileName, "statis.mdb");
}

// Any program folder names its own file through both strings: a path with
// ';' must not open the file at the part before it, one with '\\' must not
// become another path. A decoy database waits where a wrong reading leads.
TEST(ConnectionString, EveryFolderNamesItsOwnFile) {
    // Each name holds a character or text with meaning in connection strings, or leading or
    // trailing blanks.
    const char* folders[] = {"a;b", "a\\b", "a{b}c", "a}}b", "a\"b", " lead", "trail ", "a=b", "a;b=c;d",
                             "Dbq=x;", "'q'", "%20"};
    for (const char* folder : folders) {
        SCOPED_TRACE(folder);
        test::TempDir dir;
        const fs::path program = dir.Path() / folder;
        fs::create_directories(program);
        test::MakeDatabase(program / kDatabaseFileName);
        // Where "a;b" cut at ';' or "a\\b" with '/' for '\\' would lead.
        test::MakeDatabase(dir.Path() / "a");
        for (const std::string& connection :
             {ApplicationConnectionString(program.string()), ReportConnectionString(program.string())}) {
            // Both strings must parse back to the exact path, not merely to some path that opens.
            EXPECT_EQ(DatabaseFileFromConnectionString(connection), (program / kDatabaseFileName).string())
                << connection;
        }
        CADODatabase application;
        ASSERT_TRUE(application.Open(ApplicationConnectionString(program.string())))
            << application.GetLastErrorString();
        // UpdateThresholdStatement takes the value before the ID: the row with ID 3 is read back
        // as 777.
        ASSERT_TRUE(application.Execute(UpdateThresholdStatement(777, 3)));
        CADODatabase report;
        ASSERT_TRUE(report.Open(ReportConnectionString(program.string()))) << report.GetLastErrorString();
        CADORecordset set(&report);
        ASSERT_TRUE(set.Open("select ThresholdValue from DDosThreshold where ID = 3"));
        int32_t value = 0;
        ASSERT_TRUE(set.GetFieldValue("ThresholdValue", value));
        EXPECT_EQ(value, 777);
        // The decoy still holds 10000, so neither connection wrote to it.
        EXPECT_EQ(test::QueryText(dir.Path() / "a", "select ThresholdValue from DDosThreshold where ID = 3"),
                  "10000\n");
    }
}

// What one connection writes, the other reads: both name the one file.
TEST(ConnectionString, BothOpenTheSameFile) {
    test::TempDir dir;
    test::MakeDatabase(dir.Path() / kDatabaseFileName);

    CADODatabase application;
    ASSERT_TRUE(application.Open(ApplicationConnectionString(dir.Str()))) << application.GetLastErrorString();
    // The value is written through the application string and read through the report string;
    // equal values show that one file stands behind both.
    ASSERT_TRUE(application.Execute(UpdateThresholdStatement(4321, 2)));

    CADODatabase report;
    ASSERT_TRUE(report.Open(ReportConnectionString(dir.Str()))) << report.GetLastErrorString();
    CADORecordset set(&report);
    ASSERT_TRUE(set.Open("select ThresholdValue from DDosThreshold where ID = 2"));
    int32_t value = 0;
    ASSERT_TRUE(set.GetFieldValue("ThresholdValue", value));
    EXPECT_EQ(value, 4321);
}

}  // namespace
}  // namespace vellmark
