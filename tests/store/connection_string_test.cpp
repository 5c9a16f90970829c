#include <gtest/gtest.h>

#include "store/ado_database.h"
#include "store/ado_recordset.h"
#include "store/connection_string.h"
#include "store/statements.h"
#include "tests/support/temp_database.h"

namespace vellmark {
namespace {

struct FileCase {
    const char* connection;
    const char* file;
};

TEST(ConnectionString, NamesTheFile) {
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

// What one connection writes, the other reads: both name the one file.
TEST(ConnectionString, BothOpenTheSameFile) {
    test::TempDir dir;
    test::MakeDatabase(dir.Path() / kDatabaseFileName);

    CADODatabase application;
    ASSERT_TRUE(application.Open(ApplicationConnectionString(dir.Str()))) << application.GetLastErrorString();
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
