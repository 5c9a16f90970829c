#pragma once

// The benchmarks' statistics table: a database made by the delivered schema
// script, filled in one transaction with six rows (categories 1 to 6) for
// every minute from `firstMinute` (seconds since 1970, UTC) for `minutes`
// minutes. A year of it is 3,162,240 rows. Needs VELLMARK_SCHEMA_SCRIPT.

#include <sqlite3.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <string>

namespace vellmark::bench {

inline void Exec(sqlite3* db, const std::string& sql) {
    char* error = nullptr;
    if (sqlite3_exec(db, sql.c_str(), nullptr, nullptr, &error) != SQLITE_OK) {
        const std::string message = error != nullptr ? error : "?";
        sqlite3_free(error);
        throw std::runtime_error(message);
    }
}

inline void MakeDatabase(const std::filesystem::path& file, long long firstMinute, long long minutes) {
    std::ifstream in(VELLMARK_SCHEMA_SCRIPT);
    std::stringstream script;
    script << in.rdbuf();
    sqlite3* db = nullptr;
    sqlite3_open_v2(file.c_str(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr);
    Exec(db, script.str());
    if (minutes > 0) {
        Exec(db, "BEGIN");
        Exec(db,
             "WITH RECURSIVE m(i) AS (SELECT 0 UNION ALL SELECT i + 1 FROM m WHERE i < " + std::to_string(minutes - 1) +
                 ") "
                 "INSERT INTO AttackStatics (AttackID, AttackRate, PacketLength, DestIP, DestPort, AttackTime) "
                 "SELECT c.ID, 100 + (i * 7 + c.ID) % 900, 60 * (100 + (i * 7 + c.ID) % 900), "
                 "'192.168.1.' || (i % 250), CASE WHEN c.ID IN (3, 5, 6) THEN 0 ELSE 80 END, "
                 "strftime('%Y-%m-%d %H:%M:%S', " +
                 std::to_string(firstMinute) + " + i * 60 + c.ID, 'unixepoch') "
                 "FROM m, (SELECT 1 AS ID UNION ALL SELECT 2 UNION ALL SELECT 3 UNION ALL SELECT 4 "
                 "UNION ALL SELECT 5 UNION ALL SELECT 6) c");
        Exec(db, "COMMIT");
    }
    sqlite3_close(db);
}

}  // namespace vellmark::bench
