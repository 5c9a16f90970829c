/*
 * One writer thread inserts six rows per minute for 150 minutes through the application
 * connection, while two reader threads repeatedly run the history detail and totals statements
 * through report connections. Three atomics coordinate them. writing tells readers to stop, after
 * one more read. readsWhileWriting counts reads made during writing. readersGone counts readers
 * that could not open. Errors collect in per-thread vectors that are inspected only after every
 * thread has been joined.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "store/ado_database.h"
#include "store/ado_recordset.h"
#include "store/statements.h"
#include "tests/support/temp_database.h"

namespace vellmark {
namespace {

// The monitor appends rows while history windows read, each over a
// connection of its own: no statement may fail with "database is locked".
TEST(Concurrency, ReadersWhileTheMonitorWrites) {
    test::TempDir dir;
    test::MakeDatabase(dir.Path() / kDatabaseFileName);
    constexpr int kMinutes = 150;
    constexpr int kReaders = 2;
    const std::string start = "2012-11-15 1:0:0";
    const std::string end = "2012-11-15 24:59:59";

    std::atomic<bool> writing{true};
    // The last minute waits until the readers have read while rows were
    // being written, so the overlap never depends on scheduling.
    std::atomic<int> readsWhileWriting{0};
    std::atomic<int> readersGone{0};
    std::vector<std::string> writerErrors;
    std::thread writer([&] {
        CADODatabase database;
        if (!database.Open(ApplicationConnectionString(dir.Str()))) {
            writerErrors.push_back(database.GetLastErrorString());
        }
        // Checkpoints after a few pages, so readers meet them too.
        database.Execute("PRAGMA wal_autocheckpoint = 4");
        for (int minute = 0; minute < kMinutes; ++minute) {
            // Only before the last minute, the writer waits until 2 * kReaders = 4 reads have been
            // counted during writing, failed reads included, or until every reader has failed to
            // open, so a reader that never connects cannot stall it.
            while (minute == kMinutes - 1 && readsWhileWriting.load() < 2 * kReaders &&
                   readersGone.load() < kReaders) {
                std::this_thread::yield();
            }
            for (int32_t category = 1; category <= 6; ++category) {
                // Minutes 0..149 map to hours 1..3; for example, minute 149 gives hour 3, minute
                // 29, inside the read window.
                const std::string time = AttackTimeText(2012, 11, 15, 1 + minute / 60, minute % 60, category);
                if (!database.Execute(InsertAttackStaticsStatement(category, 100 + minute, 6000, "192.168.1.10",
                                                                   80, time))) {
                    writerErrors.push_back(database.GetLastErrorString());
                }
            }
        }
        writing = false;
    });

    std::vector<std::vector<std::string>> readerErrors(kReaders);
    std::vector<int> queries(kReaders, 0);
    std::vector<std::thread> readers;
    for (int r = 0; r < kReaders; ++r) {
        readers.emplace_back([&, r] {
            CADODatabase database;
            if (!database.Open(ReportConnectionString(dir.Str()))) {
                readerErrors[r].push_back(database.GetLastErrorString());
                ++readersGone;
                return;
            }
            int32_t seen = 0;
            bool last = false;
            while (!last) {
                // writing is sampled before the query, so the read flagged last starts after every
                // insert has been executed.
                last = !writing;  // one more read after the writer is done
                CADORecordset set(&database);
                if (!set.Open(r == 0 ? HistoryDetailStatement(start, end) : HistoryTotalsStatement(start, end))) {
                    readerErrors[r].push_back(set.GetLastErrorString());
                    readsWhileWriting += last ? 0 : 1;  // a failed read must not hold the writer up
                    continue;
                }
                ++queries[r];
                if (!last) {
                    ++readsWhileWriting;
                }
                if (r == 0) {
                    const int32_t rows = set.GetRecordCount();
                    // Reads of a table that only grows must never see fewer rows than an earlier
                    // read did.
                    if (rows < seen) {
                        readerErrors[r].push_back("row count went from " + std::to_string(seen) + " to " +
                                                  std::to_string(rows));
                    }
                    seen = rows;
                    // Six rows are written per minute, but the detail statement must end with five
                    // per minute: 150 * 5 = 750.
                    if (last && rows != kMinutes * 5) {
                        readerErrors[r].push_back("final count " + std::to_string(rows));
                    }
                }
            }
        });
    }
    writer.join();
    for (std::thread& reader : readers) {
        reader.join();
    }

    // The streamed message is evaluated only when the expectation fails, so front() is reached
    // only on a non-empty vector.
    EXPECT_TRUE(writerErrors.empty()) << writerErrors.size() << " failed inserts, first: " << writerErrors.front();
    for (int r = 0; r < kReaders; ++r) {
        EXPECT_TRUE(readerErrors[r].empty()) << "reader " << r << ": " << readerErrors[r].front();
        EXPECT_GT(queries[r], 0);
    }
}

}  // namespace
}  // namespace vellmark
