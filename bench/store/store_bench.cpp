// The history statements over a year of per-minute rows against the same
// statements over a table that holds only the chosen day; and the cost of one
// minute's appends.
//
//   store_bench                      all of it (the year table takes a few
//                                    seconds to generate, once per run)
//
// The history window's question is one day: with the time index the year
// table should cost less than twice the one-day table.

#include <benchmark/benchmark.h>
#include <sqlite3.h>
#include <stdlib.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <string>

#include "store/ado_database.h"
#include "store/ado_recordset.h"
#include "store/statements.h"

namespace {

namespace fs = std::filesystem;
using namespace vellmark;

void Exec(sqlite3* db, const std::string& sql) {
    char* error = nullptr;
    if (sqlite3_exec(db, sql.c_str(), nullptr, nullptr, &error) != SQLITE_OK) {
        const std::string message = error != nullptr ? error : "?";
        sqlite3_free(error);
        throw std::runtime_error(message);
    }
}

// A database made by the delivered schema script, then filled in one
// transaction with six rows (categories 1 to 6) for every minute from
// `firstMinute` (seconds since 1970, UTC) for `minutes` minutes.
void MakeDatabase(const fs::path& file, long long firstMinute, long long minutes) {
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

constexpr long long kYearStart = 1325376000;   // 2012-01-01 00:00:00
constexpr long long kDayStart = 1339722000;    // 2012-06-15 01:00:00, the range's first minute
constexpr long long kYearMinutes = 366 * 1440; // 2012 is a leap year
constexpr long long kDayMinutes = 1440;        // hours "1" to "24"

// The chosen range: 15 June 2012, hours "1" to "24", as the history window writes it.
const std::string kStart = RangeTimeText(2012, 6, 15, "1", 0, 0);
const std::string kEnd = RangeTimeText(2012, 6, 15, "24", 59, 59);

class Files final {
public:
    Files() {
        std::string pattern = (fs::temp_directory_path() / "vellmark-store-bench-XXXXXX").string();
        if (mkdtemp(pattern.data()) == nullptr) {
            throw std::runtime_error("mkdtemp failed");
        }
        m_dir = pattern;
        fs::create_directory(m_dir / "year");
        fs::create_directory(m_dir / "day");
        fs::create_directory(m_dir / "insert");
        const auto begin = std::chrono::steady_clock::now();
        MakeDatabase(m_dir / "year" / kDatabaseFileName, kYearStart, kYearMinutes);
        const auto end = std::chrono::steady_clock::now();
        std::fprintf(stderr, "year table: %lld rows generated in %.1f s\n", kYearMinutes * 6,
                     std::chrono::duration<double>(end - begin).count());
        MakeDatabase(m_dir / "day" / kDatabaseFileName, kDayStart, kDayMinutes);
        MakeDatabase(m_dir / "insert" / kDatabaseFileName, 0, 0);
    }
    ~Files() {
        std::error_code ignored;
        fs::remove_all(m_dir, ignored);
    }

    std::string Connection(const char* which) const { return ReportConnectionString((m_dir / which).string()); }

private:
    fs::path m_dir;
};

const Files& TheFiles() {
    static const Files files;
    return files;
}

// Statement 4, read as the pie chart reads it.
void HistoryTotals(benchmark::State& state, const char* which) {
    CADODatabase database;
    if (!database.Open(TheFiles().Connection(which))) {
        state.SkipWithError(database.GetLastErrorString().c_str());
        return;
    }
    const std::string statement = HistoryTotalsStatement(kStart, kEnd);
    int64_t rows = 0;
    for (auto _ : state) {
        CADORecordset set(&database);
        if (!set.Open(statement)) {
            state.SkipWithError(set.GetLastErrorString().c_str());
            return;
        }
        for (; !set.IsEOF(); set.MoveNext()) {
            std::string name;
            double rate = 0.0;
            set.GetFieldValue("AttackDescription", name);
            set.GetFieldValue("AttackRate", rate);
            benchmark::DoNotOptimize(rate);
            ++rows;
        }
    }
    state.counters["rows"] = benchmark::Counter(static_cast<double>(rows), benchmark::Counter::kAvgIterations);
}

// Statement 5, every field of every row read as the report's grid reads it.
void HistoryDetail(benchmark::State& state, const char* which) {
    CADODatabase database;
    if (!database.Open(TheFiles().Connection(which))) {
        state.SkipWithError(database.GetLastErrorString().c_str());
        return;
    }
    const std::string statement = HistoryDetailStatement(kStart, kEnd);
    int64_t rows = 0;
    for (auto _ : state) {
        CADORecordset set(&database);
        if (!set.Open(statement)) {
            state.SkipWithError(set.GetLastErrorString().c_str());
            return;
        }
        for (; !set.IsEOF(); set.MoveNext()) {
            std::string time;
            std::string name;
            std::string ip;
            int32_t port = 0;
            int32_t rate = 0;
            int32_t length = 0;
            set.GetFieldValue("AttackTime", time);
            set.GetFieldValue("AttackDescription", name);
            set.GetFieldValue("destIP", ip);
            set.GetFieldValue("destPort", port);
            set.GetFieldValue("AttackRate", rate);
            set.GetFieldValue("PacketLength", length);
            benchmark::DoNotOptimize(length);
            ++rows;
        }
    }
    state.counters["rows"] = benchmark::Counter(static_cast<double>(rows), benchmark::Counter::kAvgIterations);
}

BENCHMARK_CAPTURE(HistoryTotals, year, "year")->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(HistoryTotals, day, "day")->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(HistoryDetail, year, "year")->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(HistoryDetail, day, "day")->Unit(benchmark::kMicrosecond);

// One minute's appends: six Execute calls of statement 3, each its own
// transaction. `synchronous` as the layer sets it (FULL), and NORMAL for
// comparison.
void MinuteInserts(benchmark::State& state, const char* synchronous) {
    CADODatabase database;
    if (!database.Open(TheFiles().Connection("insert"))) {
        state.SkipWithError(database.GetLastErrorString().c_str());
        return;
    }
    database.Execute(std::string("PRAGMA synchronous = ") + synchronous);
    long long minute = 0;
    for (auto _ : state) {
        const long long t = minute++;
        const std::string time = AttackTimeText(2013, 1 + static_cast<int>(t / 40000) % 12, 1 + static_cast<int>(t / 1440) % 28,
                                                static_cast<int>(t / 60) % 24, static_cast<int>(t % 60), 7);
        for (int32_t category = 1; category <= 6; ++category) {
            if (!database.Execute(
                    InsertAttackStaticsStatement(category, 1520, 91200, "192.168.1.10", category == 6 ? 0 : 80, time))) {
                state.SkipWithError(database.GetLastErrorString().c_str());
                return;
            }
        }
    }
}

BENCHMARK_CAPTURE(MinuteInserts, full, "FULL")->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(MinuteInserts, normal, "NORMAL")->Unit(benchmark::kMicrosecond);

}  // namespace
