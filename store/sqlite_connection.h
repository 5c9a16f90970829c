#pragma once

#include <cstdint>
#include <memory>
#include <string>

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

    // Opens the file the connection string names. Never creates it, and
    // refuses a file that is not a database, has no tables or cannot be
    // written, since the system appends rows to it.
    void Open(const std::string& connection);
    bool IsOpen() const { return m_db != nullptr; }
    void Close() noexcept;

    // Changes at every Open and Close.
    uint64_t Session() const { return m_session; }

    // One statement in the Jet dialect, translated and prepared. Refuses text
    // after the statement's end, so a statement never runs a second one.
    PreparedStatement Prepare(const std::string& jetStatement);

    // Steps `statement` once: true for a row, false when done.
    bool Step(sqlite3_stmt* statement);

private:
    [[noreturn]] void ThrowLast(int resultCode, const std::string& context) const;

    sqlite3* m_db = nullptr;
    uint64_t m_session = 0;
};

}  // namespace vellmark
