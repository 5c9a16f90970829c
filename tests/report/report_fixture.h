/*
 * Builds a throwaway program directory for the report tests, with statis.mdb created from the
 * schema script and the delivered vellmark.grf beside it. ExecSql runs SQL through its own
 * short-lived SQLite connection, so each call sees and commits changes independently of any
 * connection the code under test holds. ProgramDir must be constructed before AddRow is used, and
 * the directory goes away with the object.
 */
#pragma once

// A program directory for the report tests: statis.mdb made from the schema
// script with the rows a test gives, and the delivered vellmark.grf.

#include <sqlite3.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <string>

namespace vellmark::test {

inline void ExecSql(const QString& file, const std::string& sql) {
    sqlite3* db = nullptr;
    // Creates the file when it is missing. On failure SQLite may still allocate a handle, so it is
    // closed before throwing.
    if (sqlite3_open_v2(file.toUtf8().constData(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr) !=
        SQLITE_OK) {
        sqlite3_close(db);
        throw std::runtime_error("cannot open " + file.toStdString());
    }
    // Waits up to 5 s when another connection holds a lock, rather than failing at once.
    sqlite3_busy_timeout(db, 5000);
    char* error = nullptr;
    const int rc = sqlite3_exec(db, sql.c_str(), nullptr, nullptr, &error);
    // The message is copied before sqlite3_free, and an empty message is used when SQLite gave
    // none.
    const std::string message = error != nullptr ? error : "";
    sqlite3_free(error);
    sqlite3_close(db);
    if (rc != SQLITE_OK) {
        throw std::runtime_error(message);
    }
}

class ProgramDir final {
public:
    ProgramDir() {
        std::ifstream in(VELLMARK_SCHEMA_SCRIPT);
        std::stringstream script;
        script << in.rdbuf();
        ExecSql(Database(), script.str());
        QFile::copy(QStringLiteral(VELLMARK_REPORT_TEMPLATE), Path() + QStringLiteral("/vellmark.grf"));
    }
    QString Path() const { return m_dir.path(); }
    QString Database() const { return m_dir.path() + QStringLiteral("/statis.mdb"); }

    // One peak row; time as 'YYYY-MM-DD HH:MM:SS'.
    void AddRow(int id, int rate, int length, const std::string& ip, int port, const std::string& time) const {
        ExecSql(Database(), "insert into AttackStatics values(" + std::to_string(id) + "," + std::to_string(rate) + "," +
                                std::to_string(length) + ",'" + ip + "'," + std::to_string(port) + ",'" + time + "')");
    }

private:
    QTemporaryDir m_dir;
};

}  // namespace vellmark::test
