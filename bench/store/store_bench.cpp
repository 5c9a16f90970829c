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
#include "bench/store/minute_table.h"

namespace {

namespace fs = std::filesystem;
using namespace vellmark;
using vellmark::bench::MakeDatabase;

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
