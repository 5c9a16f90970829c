#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "store/field_value.h"

namespace vellmark {

class CADODatabase;
class CComError;
class SqliteConnection;

// The rows of one query, read over a CADODatabase's connection. The result is
// static and held here: Open reads every row, so the count is known at once
// and the rows are walked forward without going back to the file.
//
// Open and GetFieldValue catch every database error, record it and return
// false; IsOpen, GetRecordCount, IsEOF, MoveNext and Close let errors pass as
// CComError. A recordset that is not open (never opened, Open failed, closed,
// or its connection closed since) stands at its end: IsEOF is true and the
// count is 0, so a reader that skips the check of Open reads no rows.
class CADORecordset final {
public:
    explicit CADORecordset(CADODatabase* database);
    ~CADORecordset();
    CADORecordset(const CADORecordset&) = delete;
    CADORecordset& operator=(const CADORecordset&) = delete;

    // Closes first. An empty query reuses the last one; leading white space
    // is removed from the stored query.
    bool Open(const std::string& query);
    bool IsOpen() const;
    int32_t GetRecordCount();
    bool IsEOF() const;
    // Throws CComError when already at the end.
    void MoveNext();
    // Back to the first row, so a reader can walk the same result again (the
    // history report reads its summary at every build). Does nothing on a
    // recordset that is not open.
    void MoveFirst();

    // Column names match without regard to case. On false the output is left
    // as it was and the error is recorded.
    bool GetFieldValue(const std::string& column, int32_t& value);
    bool GetFieldValue(const std::string& column, double& value);
    bool GetFieldValue(const std::string& column, std::string& value, const std::string& dateFormat = "");
    void Close();

    const std::string& GetQuery() const { return m_strQuery; }
    // "Query = ...\nCADORecordset Error\n\tCode = ..." of the last failure.
    const std::string& GetLastErrorString() const { return m_strLastError; }
    uint32_t GetLastError() const { return m_dwLastError; }

private:
    bool HasRows() const;
    // The current row's value of `column`; throws CComError.
    const FieldValue& Field(const std::string& column) const;
    void RecordError(const CComError& error);
    template <typename T, typename Convert>
    bool ReadField(const std::string& column, T& value, const char* typeName, Convert convert);

    std::shared_ptr<SqliteConnection> m_pConnection;
    uint64_t m_session = 0;  // the connection's session the rows were read in
    bool m_bOpen = false;
    std::vector<std::string> m_columns;
    std::vector<std::vector<FieldValue>> m_rows;
    size_t m_nCurrent = 0;

    std::string m_strQuery;
    std::string m_strLastError;
    uint32_t m_dwLastError = 0;
};

}  // namespace vellmark
