#include "store/sqlite_connection.h"

#include <sqlite3.h>

#include <cctype>

#include "store/com_error.h"
#include "store/connection_string.h"
#include "store/error_codes.h"
#include "store/jet_dialect.h"

namespace vellmark {

void StatementDeleter::operator()(sqlite3_stmt* statement) const { sqlite3_finalize(statement); }

SqliteConnection::~SqliteConnection() { Close(); }

void SqliteConnection::ThrowLast(int resultCode, const std::string& context) const {
    const int extended = m_db != nullptr ? sqlite3_extended_errcode(m_db) : resultCode;
    std::string description = m_db != nullptr ? sqlite3_errmsg(m_db) : sqlite3_errstr(resultCode);
    if (!context.empty()) {
        description += ": " + context;
    }
    throw SqliteError(extended != 0 ? extended : resultCode, description);
}

void SqliteConnection::Open(const std::string& connection) {
    Close();
    const std::string file = DatabaseFileFromConnectionString(connection);
    if (file.empty()) {
        throw LayerError(SQLITE_CANTOPEN, "the connection string names no database file (Dbq= or Data Source=)");
    }

    // No SQLITE_OPEN_CREATE: the file is delivered, never made here. No URI
    // names either: the text is a path.
    sqlite3* db = nullptr;
    const int rc = sqlite3_open_v2(file.c_str(), &db, SQLITE_OPEN_READWRITE, nullptr);
    m_db = db;
    ++m_session;
    try {
        if (rc != SQLITE_OK) {
            ThrowLast(rc, file);
        }
        sqlite3_extended_result_codes(m_db, 1);
        sqlite3_busy_timeout(m_db, kBusyTimeoutMs);

        // SQLite reads nothing until asked; reading the schema tells a
        // database from any other file.
        PreparedStatement tables = Prepare("select count(*) from sqlite_schema where type = 'table'");
        if (!Step(tables.get()) || sqlite3_column_int(tables.get(), 0) == 0) {
            throw LayerError(SQLITE_NOTADB, "the file holds no tables: " + file);
        }
        tables.reset();

        // SQLite opens a file it may not write read-only without a word; the
        // monitor would then lose every row it appends.
        if (sqlite3_db_readonly(m_db, "main") == 1) {
            throw LayerError(SQLITE_READONLY, "the database file cannot be written: " + file);
        }

        // Each Execute is its own transaction. FULL makes a row that Execute
        // reported written survive a power cut as well as a killed process;
        // at six rows a minute the extra sync costs nothing that matters.
        PreparedStatement sync = Prepare("PRAGMA synchronous = FULL");
        while (Step(sync.get())) {
        }
    } catch (const CComError& error) {
        Close();
        // Say which file, whatever step refused it.
        const std::string& description = error.Description();
        if (description.find(file) != std::string::npos) {
            throw;
        }
        throw CComError(error.Error(), error.Source(), description + ": " + file);
    }
}

void SqliteConnection::Close() noexcept {
    if (m_db != nullptr) {
        // Every statement is finalised before its call returns, so the handle
        // closes at once.
        sqlite3_close_v2(m_db);
        m_db = nullptr;
        ++m_session;
    }
}

PreparedStatement SqliteConnection::Prepare(const std::string& jetStatement) {
    if (m_db == nullptr) {
        throw LayerError(SQLITE_MISUSE, "the connection is closed");
    }
    const JetTranslation translation = TranslateJetStatement(jetStatement);
    if (!translation.ok) {
        throw LayerError(SQLITE_ERROR, translation.error);
    }
    sqlite3_stmt* raw = nullptr;
    const char* tail = nullptr;
    const int rc = sqlite3_prepare_v2(m_db, translation.statement.c_str(),
                                      static_cast<int>(translation.statement.size()), &raw, &tail);
    PreparedStatement statement(raw);
    if (rc != SQLITE_OK) {
        ThrowLast(rc, "");
    }
    if (!statement) {
        throw LayerError(SQLITE_ERROR, "the statement is empty");
    }
    for (; tail != nullptr && *tail != '\0'; ++tail) {
        if (!std::isspace(static_cast<unsigned char>(*tail)) && *tail != ';') {
            throw LayerError(SQLITE_ERROR, std::string("text after the end of the statement: ") + tail);
        }
    }
    return statement;
}

bool SqliteConnection::Step(sqlite3_stmt* statement) {
    const int rc = sqlite3_step(statement);
    if (rc == SQLITE_ROW) {
        return true;
    }
    if (rc == SQLITE_DONE) {
        return false;
    }
    ThrowLast(rc, "");
}

}  // namespace vellmark
