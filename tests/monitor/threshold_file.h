#pragma once

// The DDosThreshold rows of a database file, read and shaped with SQLite
// itself, beside the layer under test. Free of any test framework, so the
// GoogleTest and QtTest suites both use it.

#include <sqlite3.h>

#include <filesystem>
#include <map>
#include <string>

namespace vellmark::test {

// Runs `sql` on the file; empty on success, else SQLite's message.
inline std::string ExecSql(const std::filesystem::path& file, const std::string& sql) {
    sqlite3* db = nullptr;
    if (sqlite3_open_v2(file.c_str(), &db, SQLITE_OPEN_READWRITE, nullptr) != SQLITE_OK) {
        const std::string message = db != nullptr ? sqlite3_errmsg(db) : "cannot open";
        sqlite3_close(db);
        return message;
    }
    sqlite3_busy_timeout(db, 5000);
    char* error = nullptr;
    const int rc = sqlite3_exec(db, sql.c_str(), nullptr, nullptr, &error);
    std::string message = rc == SQLITE_OK ? "" : (error != nullptr ? error : "failed");
    sqlite3_free(error);
    sqlite3_close(db);
    return message;
}

// ID -> ThresholdValue of every row; empty when the file cannot be read.
inline std::map<int, long long> StoredThresholds(const std::filesystem::path& file) {
    std::map<int, long long> rows;
    sqlite3* db = nullptr;
    if (sqlite3_open_v2(file.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK) {
        sqlite3_busy_timeout(db, 5000);
        sqlite3_stmt* statement = nullptr;
        if (sqlite3_prepare_v2(db, "select ID, ThresholdValue from DDosThreshold", -1, &statement, nullptr) ==
            SQLITE_OK) {
            while (sqlite3_step(statement) == SQLITE_ROW) {
                rows[sqlite3_column_int(statement, 0)] = sqlite3_column_int64(statement, 1);
            }
        }
        sqlite3_finalize(statement);
    }
    sqlite3_close(db);
    return rows;
}

// The rows as `values` (index = ID - 1) would store them.
template <typename Values>
std::map<int, long long> AsRows(const Values& values) {
    std::map<int, long long> rows;
    for (size_t i = 0; i < values.size(); ++i) {
        rows[static_cast<int>(i + 1)] = values[i];
    }
    return rows;
}

}  // namespace vellmark::test
