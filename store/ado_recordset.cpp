/*
 * Runs a query on the shared connection, copies every result row into memory as FieldValues, and
 * serves them through a cursor index. Each column's declared SQL type is read once and passed with
 * every cell, so MakeFieldValue can choose a kind from both declared type and storage class. The
 * rows stay readable only while the connection is open and its session matches the one seen at
 * Open, so reopening the database leaves older recordsets at their end. Typed getters go through
 * Field and a converter, recording any failure with the query text.
 */
#include "store/ado_recordset.h"

#include <sqlite3.h>

#include <algorithm>
#include <cctype>

#include "store/ado_database.h"
#include "store/com_error.h"
#include "store/error_codes.h"
#include "store/error_record.h"
#include "store/sqlite_connection.h"

namespace vellmark {

namespace {

// Lengths must match before each byte is compared with std::tolower, so only ASCII letters fold.
bool SameName(const std::string& a, const std::string& b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
           });
}

// Names a value's kind in the type-mismatch message only.
const char* KindName(ValueKind kind) {
    switch (kind) {
        case ValueKind::Empty: return "empty";
        case ValueKind::Boolean: return "boolean";
        case ValueKind::Int16: return "16-bit integer";
        case ValueKind::Int32: return "32-bit integer";
        case ValueKind::UInt8: return "unsigned 8-bit integer";
        case ValueKind::Int64: return "64-bit integer";
        case ValueKind::Single: return "single-precision";
        case ValueKind::Double: return "double-precision";
        case ValueKind::Decimal: return "decimal";
        case ValueKind::DateTime: return "date-time";
        case ValueKind::Text: return "text";
        case ValueKind::Other: return "binary";
    }
    return "unknown";
}

// Only the value matching the cell's storage class is read; the others are passed as 0, 0.0 or
// empty. Text is copied using its byte count because SQLite's buffer is valid only until the next
// step.
FieldValue ReadColumn(sqlite3_stmt* statement, int column, ValueKind declared) {
    const int storage = sqlite3_column_type(statement, column);
    std::string text;
    if (storage == SQLITE_TEXT) {
        const auto* bytes = reinterpret_cast<const char*>(sqlite3_column_text(statement, column));
        text.assign(bytes, static_cast<size_t>(sqlite3_column_bytes(statement, column)));
    }
    return MakeFieldValue(declared, storage, storage == SQLITE_INTEGER ? sqlite3_column_int64(statement, column) : 0,
                          storage == SQLITE_FLOAT ? sqlite3_column_double(statement, column) : 0.0, std::move(text));
}

}  // namespace

CADORecordset::CADORecordset(CADODatabase* database)
    : m_pConnection(database != nullptr ? database->m_pConnection : nullptr) {}

CADORecordset::~CADORecordset() { Close(); }

bool CADORecordset::Open(const std::string& query) {
    // Closing first means a failed Open leaves no rows from an earlier query.
    Close();
    if (!query.empty()) {
        m_strQuery = query;
    }
    m_strQuery.erase(m_strQuery.begin(), std::find_if(m_strQuery.begin(), m_strQuery.end(), [](char c) {
                         return !std::isspace(static_cast<unsigned char>(c));
                     }));
    try {
        if (!m_pConnection) {
            throw LayerError(SQLITE_MISUSE, "the recordset has no database");
        }
        PreparedStatement statement = m_pConnection->Prepare(m_strQuery);
        sqlite3_stmt* raw = statement.get();
        // Column names and declared kinds come from the prepared statement before any row is
        // stepped, so a query with no rows still has its columns.
        const int count = sqlite3_column_count(raw);
        std::vector<ValueKind> kinds;
        for (int i = 0; i < count; ++i) {
            m_columns.emplace_back(sqlite3_column_name(raw, i));
            kinds.push_back(KindFromDeclaredType(sqlite3_column_decltype(raw, i)));
        }
        while (m_pConnection->Step(raw)) {
            std::vector<FieldValue>& row = m_rows.emplace_back();
            row.reserve(static_cast<size_t>(count));
            for (int i = 0; i < count; ++i) {
                row.push_back(ReadColumn(raw, i, kinds[static_cast<size_t>(i)]));
            }
        }
        // A statement that gives no columns ran, but leaves no open result.
        m_bOpen = count > 0;
        // This session number is compared on every read; a close and reopen of the connection
        // changes it, and these rows stop being served.
        m_session = m_pConnection->Session();
        return true;
    } catch (const CComError& error) {
        m_columns.clear();
        m_rows.clear();
        RecordError(error);
        return false;
    }
}

bool CADORecordset::HasRows() const {
    // All four conditions must hold; a recordset that fails any of them reports EOF and a count of
    // 0.
    return m_bOpen && m_pConnection && m_pConnection->IsOpen() && m_pConnection->Session() == m_session;
}

bool CADORecordset::IsOpen() const { return HasRows(); }

int32_t CADORecordset::GetRecordCount() { return HasRows() ? static_cast<int32_t>(m_rows.size()) : 0; }

bool CADORecordset::IsEOF() const { return !HasRows() || m_nCurrent >= m_rows.size(); }

void CADORecordset::MoveNext() {
    if (IsEOF()) {
        throw LayerError(SQLITE_MISUSE, "no current row: the recordset is at its end or not open");
    }
    ++m_nCurrent;
}

// On a recordset that is not open this only resets the index; IsEOF stays true through HasRows.
void CADORecordset::MoveFirst() { m_nCurrent = 0; }

void CADORecordset::Close() {
    m_bOpen = false;
    m_columns.clear();
    m_rows.clear();
    // The query is kept, so a later Open with an empty string runs it again.
    m_nCurrent = 0;
}

const FieldValue& CADORecordset::Field(const std::string& column) const {
    if (IsEOF()) {
        throw LayerError(SQLITE_MISUSE, "no current row: the recordset is at its end or not open");
    }
    // A linear search; with duplicate names, as two "id" columns from a join, the first one wins.
    for (size_t i = 0; i < m_columns.size(); ++i) {
        if (SameName(m_columns[i], column)) {
            return m_rows[m_nCurrent][i];
        }
    }
    throw LayerError(SQLITE_ERROR, "no such column in the result: " + column);
}

template <typename T, typename Convert>
bool CADORecordset::ReadField(const std::string& column, T& value, const char* typeName, Convert convert) {
    try {
        const FieldValue& field = Field(column);
        if (!convert(field, value)) {
            // For example: "a text value of column Total cannot be read as a double".
            throw LayerError(SQLITE_MISMATCH, std::string("a ") + KindName(field.kind) + " value of column " + column +
                                                  " cannot be read as " + typeName);
        }
        return true;
    } catch (const CComError& error) {
        RecordError(error);
        return false;
    }
}

bool CADORecordset::GetFieldValue(const std::string& column, int32_t& value) {
    return ReadField(column, value, "an integer",
                     [](const FieldValue& field, int32_t& out) { return ConvertToInteger(field, out); });
}

bool CADORecordset::GetFieldValue(const std::string& column, double& value) {
    return ReadField(column, value, "a double",
                     [](const FieldValue& field, double& out) { return ConvertToDouble(field, out); });
}

bool CADORecordset::GetFieldValue(const std::string& column, std::string& value, const std::string& dateFormat) {
    return ReadField(column, value, "text", [&dateFormat](const FieldValue& field, std::string& out) {
        return ConvertToText(field, dateFormat, out);
    });
}

void CADORecordset::RecordError(const CComError& error) {
    m_dwLastError = error.Error();
    // Unlike the database's error, no description is kept separately here, only the code and the
    // text block.
    m_strLastError = "Query = " + m_strQuery + "\n" + ErrorRecordBlock("CADORecordset Error", error);
}

}  // namespace vellmark
