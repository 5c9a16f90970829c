#include "store/sqlite_connection.h"

#include <sqlite3.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>

#include "store/com_error.h"
#include "store/connection_string.h"
#include "store/error_codes.h"
#include "store/jet_dialect.h"
#include "store/schema_migrations.h"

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

namespace {

// SQLite's own header says how many pages the file has (when the header's
// size field is valid). A file shorter than that lost its end: truncated by a
// copy or a full disk. While a write-ahead log holds pages the file may
// legitimately lag behind, so the check is made only without one.
bool ShorterThanItsHeader(const std::string& file) {
    struct stat info {};
    if (stat(file.c_str(), &info) != 0) {
        return false;
    }
    struct stat wal {};
    if (stat((file + "-wal").c_str(), &wal) == 0 && wal.st_size > 0) {
        return false;
    }
    std::ifstream in(file, std::ios::binary);
    unsigned char header[100] = {};
    if (!in.read(reinterpret_cast<char*>(header), sizeof header)) {
        return false;
    }
    const auto be32 = [&](int at) {
        return static_cast<uint32_t>(header[at]) << 24 | static_cast<uint32_t>(header[at + 1]) << 16 |
               static_cast<uint32_t>(header[at + 2]) << 8 | static_cast<uint32_t>(header[at + 3]);
    };
    if (std::memcmp(header, "SQLite format 3", 16) != 0 || be32(24) != be32(92)) {
        return false;  // not SQLite (found later) or no valid size field
    }
    const uint32_t rawPageSize = static_cast<uint32_t>(header[16]) << 8 | header[17];
    const uint64_t pageSize = rawPageSize == 1 ? 65536 : rawPageSize;
    return pageSize * be32(28) > static_cast<uint64_t>(info.st_size);
}

// Why the program cannot write `file`, or empty when it can: the file itself
// and its folder (SQLite keeps its write-ahead log and index beside it).
std::string WriteRefusal(const std::string& file) {
    if (access(file.c_str(), W_OK) != 0) {
        return "the file " + file + " cannot be written (" + std::strerror(errno) + ")";
    }
    const std::string folder = std::filesystem::path(file).parent_path().string();
    if (access(folder.empty() ? "." : folder.c_str(), W_OK) != 0) {
        return "its folder " + folder + " cannot be written (" + std::strerror(errno) + ")";
    }
    return {};
}

// "file:" URI of a path for SQLite, every byte outside the unreserved set and
// "/" written as %XX, so no path character can be read as URI syntax.
std::string FileUri(const std::string& path, const char* query) {
    std::string uri = "file:";
    static constexpr char kHex[] = "0123456789ABCDEF";
    for (const char c : path) {
        const auto u = static_cast<unsigned char>(c);
        if (std::isalnum(u) || c == '/' || c == '-' || c == '.' || c == '_' || c == '~') {
            uri += c;
        } else {
            uri += '%';
            uri += kHex[u >> 4];
            uri += kHex[u & 15];
        }
    }
    return uri + "?" + query;
}

}  // namespace

void SqliteConnection::OpenHandle(const std::string& name, int flags) {
    sqlite3* db = nullptr;
    const int rc = sqlite3_open_v2(name.c_str(), &db, flags, nullptr);
    m_db = db;
    if (rc != SQLITE_OK) {
        ThrowLast(rc, "");
    }
    sqlite3_extended_result_codes(m_db, 1);
    sqlite3_busy_timeout(m_db, kBusyTimeoutMs);
}

void SqliteConnection::CheckTables(const std::string& file) {
    // Whatever the file is, SQLite reads nothing until asked; reading the
    // schema tells a database from any other file.
    static constexpr struct {
        const char* table;
        const char* columns[6];
    } kNeeded[] = {
        {"DDosThreshold", {"ID", "ThresholdValue"}},
        {"AttackType", {"ID", "AttackDescription"}},
        {"AttackStatics", {"AttackID", "AttackRate", "PacketLength", "DestIP", "DestPort", "AttackTime"}},
    };
    int tables = 0;
    {
        PreparedStatement count = Prepare("select count(*) from sqlite_schema where type = 'table'");
        Step(count.get());
        tables = sqlite3_column_int(count.get(), 0);
    }
    if (tables == 0) {
        throw LayerError(SQLITE_NOTADB, "the file holds no tables: " + file);
    }
    for (const auto& needed : kNeeded) {
        sqlite3_stmt* raw = nullptr;
        if (sqlite3_prepare_v2(m_db, "select name from pragma_table_info(?1)", -1, &raw, nullptr) != SQLITE_OK) {
            ThrowLast(SQLITE_ERROR, "");
        }
        PreparedStatement info(raw);
        sqlite3_bind_text(raw, 1, needed.table, -1, SQLITE_STATIC);
        std::string have = ";";
        while (Step(raw)) {
            std::string name = reinterpret_cast<const char*>(sqlite3_column_text(raw, 0));
            for (char& c : name) {
                c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
            }
            have += name + ";";
        }
        if (have == ";") {
            throw LayerError(SQLITE_NOTADB, std::string("not a Vellmark statistics database (an older or foreign "
                                                        "SQLite file): it has no table ") +
                                                needed.table + ": " + file);
        }
        for (const char* column : needed.columns) {
            if (column == nullptr) {
                break;
            }
            std::string lower = column;
            for (char& c : lower) {
                c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
            }
            if (have.find(";" + lower + ";") == std::string::npos) {
                throw LayerError(SQLITE_NOTADB, std::string("not a Vellmark statistics database (an older or "
                                                            "foreign SQLite file): table ") +
                                                    needed.table + " has no column " + column + ": " + file);
            }
        }
    }
    // The newest rows sit at the file's end, where a truncated or damaged
    // file breaks first; reading the last one finds that now, not at the
    // first minute's insert.
    PreparedStatement last = Prepare("select max(rowid) from AttackStatics");
    Step(last.get());
}

void SqliteConnection::Open(const std::string& connection) {
    Close();
    const std::string file = DatabaseFileFromConnectionString(connection);
    if (file.empty()) {
        throw LayerError(SQLITE_CANTOPEN, "the connection string names no database file (Dbq= or Data Source=)");
    }
    ++m_session;
    m_readOnlyReason.clear();
    m_upgrade = SchemaUpgrade{};
    try {
        // A missing file is left to SQLite, which refuses it without making one.
        struct stat info {};
        if (stat(file.c_str(), &info) == 0 && S_ISDIR(info.st_mode)) {
            throw LayerError(SQLITE_CANTOPEN, "a folder stands where the database file should be: " + file);
        }
        if (ShorterThanItsHeader(file)) {
            throw LayerError(SQLITE_CORRUPT, "the database file is shorter than its own header says (truncated): " +
                                                 file);
        }

        // No SQLITE_OPEN_CREATE: the file is delivered, never made here. No
        // URI names either: the text is a path.
        m_readOnlyReason = access(file.c_str(), F_OK) == 0 ? WriteRefusal(file) : std::string();
        if (m_readOnlyReason.empty()) {
            OpenHandle(file, SQLITE_OPEN_READWRITE);
            CheckTables(file);
            if (sqlite3_db_readonly(m_db, "main") == 1) {
                m_readOnlyReason = "SQLite could open " + file + " only for reading";
            }
        } else {
            // A read-only install: thresholds and history are still read.
            OpenHandle(file, SQLITE_OPEN_READONLY);
            try {
                CheckTables(file);
            } catch (const CComError& error) {
                // A file in write-ahead-log mode needs its -shm index, which
                // a read-only folder cannot hold. Without a log to replay the
                // file is whole and is read as an unchanging file.
                struct stat wal {};
                const bool walHoldsPages = stat((file + "-wal").c_str(), &wal) == 0 && wal.st_size > 0;
                const uint32_t primary = error.Error() & 0xFFu;
                if ((primary != SQLITE_CANTOPEN && primary != SQLITE_READONLY) || walHoldsPages) {
                    throw;
                }
                sqlite3_close_v2(m_db);
                m_db = nullptr;
                OpenHandle(FileUri(file, "immutable=1"), SQLITE_OPEN_READONLY | SQLITE_OPEN_URI);
                CheckTables(file);
            }
        }

        if (m_readOnlyReason.empty()) {
            // An older file is brought up to this program's schema in place.
            m_upgrade = UpgradeSchema(m_db);
            // Each Execute, or each minute's rows, is one transaction. FULL
            // makes a row reported written survive a power cut as well as a
            // killed process; a few rows a minute make the sync cheap.
            PreparedStatement sync = Prepare("PRAGMA synchronous = FULL");
            while (Step(sync.get())) {
            }
        }
    } catch (const CComError& error) {
        Close();
        // Say which file, whatever step refused it, and what SQLite's words
        // mean for the operator.
        std::string description = error.Description();
        const uint32_t primary = error.Error() & 0xFFu;
        if (error.Source() == kSourceSqlite && (primary == SQLITE_NOTADB || primary == SQLITE_CORRUPT)) {
            description = "the database file is damaged or is not a database at all (" + description + ")";
        }
        if (description.find(file) == std::string::npos) {
            description += ": " + file;
        }
        throw CComError(error.Error(), error.Source(), description);
    }
}

void SqliteConnection::ExecRaw(const char* sql) {
    if (m_db == nullptr) {
        throw LayerError(SQLITE_MISUSE, "the connection is closed");
    }
    const int rc = sqlite3_exec(m_db, sql, nullptr, nullptr, nullptr);
    if (rc != SQLITE_OK) {
        ThrowLast(rc, sql);
    }
}

bool SqliteConnection::InTransaction() const { return m_db != nullptr && sqlite3_get_autocommit(m_db) == 0; }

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
