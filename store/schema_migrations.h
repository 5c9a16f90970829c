#pragma once

#include <string>

struct sqlite3;

namespace vellmark {

// The schema version this program makes and writes, kept in the file's
// PRAGMA user_version. Files made before versioning read 0. The schema script
// (store/schema/statis.sql) sets this number for a new file; the steps below
// bring an older file up to it in place. Both run them: the build (through
// vellmark_upgrade_database, on the statis.mdb beside the program) and the
// program, whenever it opens a file it may write, so a file copied in from
// an older install is upgraded too. A read-only file is read as it is.
inline constexpr int kSchemaVersion = 1;

// One step: the SQL that takes a file from version `to` - 1 to `to`.
struct MigrationStep {
    int to;
    const char* purpose;
    const char* sql;
};

// Every step, in order; the last one's `to` is kSchemaVersion.
const MigrationStep* MigrationSteps(int* count);

struct SchemaUpgrade {
    int from = 0;  // the file's version before
    int to = 0;    // and after; equal when nothing ran
};

// Runs every step above the file's version, each in its own immediate
// transaction that re-reads the version first, so two processes upgrading
// the same file at once never run one step twice, and a failed step leaves
// the file at the version before it. A file newer than this program is left
// as it is. Needs a writable connection to one of our files (its tables
// checked by the caller). Throws CComError.
SchemaUpgrade UpgradeSchema(sqlite3* db);

// The file's PRAGMA user_version. Throws CComError.
int SchemaVersionOf(sqlite3* db);

}  // namespace vellmark
