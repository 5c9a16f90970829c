#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "store/schema_migrations.h"

struct sqlite3;
struct sqlite3_stmt;

namespace vellmark {

struct StatementDeleter {
    void operator()(sqlite3_stmt* statement) const;
};
using PreparedStatement = std::unique_ptr<sqlite3_stmt, StatementDeleter>;

// The connection object the database and its recordsets share: one SQLite
// handle, opened and closed by the database. Recordsets keep a reference, so
// they never outlive it, and notice through Session() when it was closed or
// opened again under them. Every failure is thrown as CComError.
class SqliteConnection final {
public:
    // Waiting for another connection's lock, in milliseconds. With WAL the
    // monitor's writes and the report's reads do not block each other; this
    // only covers checkpoints and two writers.
    static constexpr int kBusyTimeoutMs = 5000;

    SqliteConnection() = default;
    SqliteConnection(const SqliteConnection&) = delete;
    SqliteConnection& operator=(const SqliteConnection&) = delete;
    ~SqliteConnection();

    // Opens the file the connection string names. Never creates it, never
    // replaces or repairs it. Refuses a folder, a damaged or truncated file
    // and an SQLite file without our tables, each with a description that
    // says so. A file the program cannot write (read-only file, folder or
    // file system) is opened for reading; ReadOnlyReason says why. A
    // writable file older than this program's schema is upgraded in place.
    void Open(const std::string& connection);
    bool IsOpen() const { return m_db != nullptr; }
    void Close() noexcept;

    // Why the open file cannot be written; empty when it can.
    const std::string& ReadOnlyReason() const { return m_readOnlyReason; }
    // The schema versions before and after the last Open's upgrade.
    SchemaUpgrade LastUpgrade() const { return m_upgrade; }

    // Changes at every Open and Close.
    uint64_t Session() const { return m_session; }

    // One statement in the Jet dialect, translated and prepared. Refuses text
    // after the statement's end, so a statement never runs a second one.
    PreparedStatement Prepare(const std::string& jetStatement);

    // Runs SQL of the layer's own (transactions), untranslated.
    void ExecRaw(const char* sql);
    bool InTransaction() const;

    // Steps `statement` once: true for a row, false when done.
    bool Step(sqlite3_stmt* statement);

private:
    void OpenHandle(const std::string& name, int flags);
    void CheckTables(const std::string& file);
    [[noreturn]] void ThrowLast(int resultCode, const std::string& context) const;

    sqlite3* m_db = nullptr;
    uint64_t m_session = 0;
    std::string m_readOnlyReason;
    SchemaUpgrade m_upgrade;
};

}  // namespace vellmark
