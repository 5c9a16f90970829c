#pragma once

#include <cstdint>
#include <string>

#include "store/com_error.h"

namespace vellmark {

// Error codes of the database layer.
//
// Every failure is reported with an SQLite result code, the extended one where
// SQLite gives it, packed into an HRESULT-like 32-bit code the way the old
// data-access errors looked: severity bit set, facility 4 (interface), the
// SQLite code in the low 16 bits:
//
//     code = 0x80040000 | (SQLite extended result code & 0xFFFF)
//
// so SQLITE_ERROR is 0x80040001, SQLITE_CANTOPEN 0x8004000e, SQLITE_NOTADB
// 0x8004001a, SQLITE_BUSY_SNAPSHOT 0x80040205. The SQLite code comes back with
// `code & 0xFFFF`, and the message text is sqlite3_errstr of it.
//
// Failures the layer finds itself use the SQLite code of the same nature:
// SQLITE_CANTOPEN for a connection string that names no file, SQLITE_NOTADB
// for a file without tables, SQLITE_READONLY for a file that cannot be
// written, SQLITE_ERROR for a malformed #...# literal or an unknown column,
// SQLITE_MISMATCH for a value that cannot be read into the asked type,
// SQLITE_MISUSE for an operation on a closed connection or recordset.
inline constexpr uint32_t kSqliteErrorBase = 0x80040000u;

constexpr uint32_t ErrorCodeFromSqlite(int resultCode) {
    return kSqliteErrorBase | (static_cast<uint32_t>(resultCode) & 0xFFFFu);
}

// True when `code` is one the layer made from an SQLite result code.
constexpr bool IsSqliteErrorCode(uint32_t code) {
    return (code & 0xFFFF0000u) == kSqliteErrorBase;
}

// Sources named in the errors.
inline constexpr const char kSourceSqlite[] = "SQLite";          // the engine reported it
inline constexpr const char kSourceLayer[] = "Vellmark store";   // the layer found it

CComError SqliteError(int resultCode, std::string description);
CComError LayerError(int resultCode, std::string description);

}  // namespace vellmark
