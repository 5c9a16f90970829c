#include "store/schema_migrations.h"

#include <sqlite3.h>

#include <iterator>

#include "store/error_codes.h"

namespace vellmark {

namespace {

// Append only: a step, once delivered, never changes; a new schema change is
// a new step, and the schema script gets the same change and the new number.
constexpr MigrationStep kSteps[] = {
    {1, "the time index of the history queries (files made before it lack it)",
     "CREATE INDEX IF NOT EXISTS AttackStaticsByTime ON AttackStatics (AttackTime);"},
};
// Ties the step table to kSchemaVersion at compile time, so raising the version without its step,
// or adding a step past it, fails the build.
static_assert(std::size(kSteps) > 0 && kSteps[std::size(kSteps) - 1].to == kSchemaVersion,
              "the last migration step must reach kSchemaVersion");

[[noreturn]] void Throw(sqlite3* db, const std::string& context) {
    throw SqliteError(sqlite3_extended_errcode(db), std::string(sqlite3_errmsg(db)) + ": " + context);
}

void Exec(sqlite3* db, const char* sql, const std::string& context) {
    if (sqlite3_exec(db, sql, nullptr, nullptr, nullptr) != SQLITE_OK) {
        Throw(db, context);
    }
}

}  // namespace

const MigrationStep* MigrationSteps(int* count) {
    *count = static_cast<int>(std::size(kSteps));
    return kSteps;
}

int SchemaVersionOf(sqlite3* db) {
    sqlite3_stmt* statement = nullptr;
    if (sqlite3_prepare_v2(db, "PRAGMA user_version", -1, &statement, nullptr) != SQLITE_OK) {
        Throw(db, "reading the schema version");
    }
    const int rc = sqlite3_step(statement);
    // On an unexpected step result the version is set to 0 only so the statement can still be
    // finalised before the throw below.
    const int version = rc == SQLITE_ROW ? sqlite3_column_int(statement, 0) : 0;
    sqlite3_finalize(statement);
    if (rc != SQLITE_ROW) {
        Throw(db, "reading the schema version");
    }
    return version;
}

SchemaUpgrade UpgradeSchema(sqlite3* db) {
    SchemaUpgrade upgrade;
    upgrade.from = SchemaVersionOf(db);
    upgrade.to = upgrade.from;
    for (const MigrationStep& step : kSteps) {
        // Skips steps the file already has. A file newer than every step skips them all and keeps
        // its version: from 3 with steps up to 1 gives from 3, to 3.
        if (step.to <= upgrade.to) {
            continue;
        }
        const std::string context = "schema step to version " + std::to_string(step.to) + " (" + step.purpose + ")";
        Exec(db, "BEGIN IMMEDIATE", context);
        try {
            // Another process may have run it while this one waited for the lock.
            if (SchemaVersionOf(db) < step.to) {
                Exec(db, step.sql, context);
                Exec(db, ("PRAGMA user_version = " + std::to_string(step.to)).c_str(), context);
            }
            Exec(db, "COMMIT", context);
        } catch (...) {
            // The rollback's own result is ignored, so the caller receives the step's error.
            sqlite3_exec(db, "ROLLBACK", nullptr, nullptr, nullptr);
            throw;
        }
        upgrade.to = step.to;
    }
    return upgrade;
}

}  // namespace vellmark
