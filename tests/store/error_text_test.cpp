/*
 * Checks how store failures turn into text. CComError maps a code to a message, and
 * ErrorRecordBlock lays out a titled block of code, meaning, source and description. CADODatabase
 * and CADORecordset keep their last failure as a code, a description and a full error string that
 * starts with the connection string or the query.
 */
#include <gtest/gtest.h>
#include <sqlite3.h>

#include "store/ado_database.h"
#include "store/ado_recordset.h"
#include "store/com_error.h"
#include "store/error_codes.h"
#include "store/error_record.h"
#include "store/statements.h"
#include "tests/support/temp_database.h"

namespace vellmark {
namespace {

// Codes in the IDispatch range from 0x80040200 up are numbered from that base unless SQLite has
// text for the low part. For example, 0x8004021F gives 0x21F - 0x200 = 31, so "#31", and
// 0x8004FFFF gives 65535 - 512 = 65023. A code of another kind, or one with no text, prints as
// "Unknown error" with its hex value.
TEST(ErrorText, MessageOfCode) {
    const struct {
        uint32_t code;
        const char* message;
    } cases[] = {
        {ErrorCodeFromSqlite(SQLITE_ERROR), "SQL logic error"},
        {ErrorCodeFromSqlite(SQLITE_CANTOPEN), "unable to open database file"},
        {ErrorCodeFromSqlite(SQLITE_NOTADB), "file is not a database"},
        {ErrorCodeFromSqlite(SQLITE_READONLY), "attempt to write a readonly database"},
        {ErrorCodeFromSqlite(SQLITE_BUSY_SNAPSHOT), "database is locked"},
        {0x8004001Fu, "Unknown error 0x8004001F"},  // no SQLite text, below the IDispatch range
        {0x8004021Fu, "IDispatch error #31"},
        {0x80040200u, "IDispatch error #0"},        // SQLite's code 0 is success: no text
        {0x8004FFFFu, "IDispatch error #65023"},
        {0x800A0BCDu, "Unknown error 0x800A0BCD"},
        {0x80040000u, "Unknown error 0x80040000"},
        {0u, "Unknown error 0x0"},
    };
    for (const auto& c : cases) {
        const CComError error(c.code, "source", "description");
        // The hex code is streamed into the failure message so a failing row of the table can be
        // told apart.
        EXPECT_EQ(error.ErrorMessage(), c.message) << std::hex << c.code;
        // what() must give the same text as ErrorMessage, so callers that catch std::exception see
        // the same message.
        EXPECT_STREQ(error.what(), c.message);
        EXPECT_EQ(error.Error(), c.code);
    }
    // These pin the mapping for two codes: SQLITE_CANTOPEN (14, 0xE) becomes 0x8004000E, and the
    // extended code SQLITE_BUSY_SNAPSHOT (517, 0x205) becomes 0x80040205.
    EXPECT_EQ(ErrorCodeFromSqlite(SQLITE_CANTOPEN), 0x8004000Eu);
    EXPECT_EQ(ErrorCodeFromSqlite(SQLITE_BUSY_SNAPSHOT), 0x80040205u);
}

TEST(ErrorText, AbsentSourceAndDescription) {
    // An empty source or description is printed as "(null)". The code is printed as bare hex
    // digits without a "0x" prefix.
    EXPECT_EQ(ErrorRecordBlock("CADORecordset Error", CComError(0x80040001u, "", "")),
              "CADORecordset Error\n\tCode = 80040001\n\tCode meaning = SQL logic error\n"
              "\tSource = (null)\n\tDescription = (null)\n");
}

class ErrorRecord : public ::testing::Test {
protected:
    test::TempDir m_dir;
};

TEST_F(ErrorRecord, FailedOpen) {
    // The temporary directory holds no statis.mdb, so Open fails with the CANTOPEN code. The
    // description names the full path of the file it tried.
    const std::string connection = ApplicationConnectionString(m_dir.Str());
    CADODatabase database;
    EXPECT_FALSE(database.Open(connection));
    EXPECT_EQ(database.GetLastError(), 0x8004000Eu);
    EXPECT_EQ(database.GetErrorDescription(), "unable to open database file: " + m_dir.Str() + "/statis.mdb");
    EXPECT_EQ(database.GetLastErrorString(),
              "Connection String = " + connection +
                  "\nCADODataBase Error\n\tCode = 8004000e\n\tCode meaning = unable to open database file\n"
                  "\tSource = SQLite\n\tDescription = unable to open database file: " +
                  m_dir.Str() + "/statis.mdb\n");
}

TEST_F(ErrorRecord, FailedExecuteAndQuery) {
    test::MakeDatabase(m_dir.Path() / "statis.mdb");
    const std::string connection = ReportConnectionString(m_dir.Str());
    CADODatabase database;
    ASSERT_TRUE(database.Open(connection));

    // An unknown table is reported by SQLite, so the source is SQLite and the code is SQL logic
    // error.
    EXPECT_FALSE(database.Execute("update NoSuchTable set x = 1"));
    EXPECT_EQ(database.GetLastError(), 0x80040001u);
    EXPECT_EQ(database.GetErrorDescription(), "no such table: NoSuchTable");
    EXPECT_EQ(database.GetLastErrorString(),
              "Connection String = " + connection +
                  "\nCADODataBase Error\n\tCode = 80040001\n\tCode meaning = SQL logic error\n"
                  "\tSource = SQLite\n\tDescription = no such table: NoSuchTable\n");

    // The impossible date literal is refused during dialect translation, before SQLite sees the
    // statement. It keeps the SQL logic error code but names the store's own source.
    EXPECT_FALSE(database.Execute("update DDosThreshold set ThresholdValue = 1 where ID = #2012-2-30#"));
    EXPECT_EQ(database.GetLastErrorString(),
              "Connection String = " + connection +
                  "\nCADODataBase Error\n\tCode = 80040001\n\tCode meaning = SQL logic error\n"
                  "\tSource = Vellmark store\n\tDescription = invalid date-time literal #2012-2-30#\n");

    CADORecordset set(&database);
    // Leading spaces and the tab are trimmed, so the query shown in the error string starts at
    // "select".
    EXPECT_FALSE(set.Open("  \tselect * from NoSuchTable"));
    EXPECT_EQ(set.GetLastError(), 0x80040001u);
    EXPECT_EQ(set.GetLastErrorString(),
              "Query = select * from NoSuchTable\nCADORecordset Error\n\tCode = 80040001\n"
              "\tCode meaning = SQL logic error\n\tSource = SQLite\n\tDescription = no such table: NoSuchTable\n");
}

}  // namespace
}  // namespace vellmark
