/*
 * Gives tests their own temporary directory, lets them run SQL on a database file directly through
 * SQLite, and builds such a file from the schema script. MakeDatabase reads the whole script into
 * memory and hands it to RunSql, and QueryText reads results back as plain text for string
 * comparisons. RunSql and MakeDatabase report failure through gtest assertions, so they must run
 * inside a gtest test. QueryText puts errors into its returned text instead.
 */
#include "tests/support/temp_database.h"

#include <gtest/gtest.h>
#include <sqlite3.h>
#include <stdlib.h>

#include <fstream>
#include <sstream>
#include <stdexcept>

namespace vellmark::test {

TempDir::TempDir() {
    // mkdtemp fills in the trailing six X's in place, so the pattern needs a writable buffer; that
    // is why it is a std::string written through data().
    std::string pattern = (std::filesystem::temp_directory_path() / "vellmark-test-XXXXXX").string();
    if (mkdtemp(pattern.data()) == nullptr) {
        throw std::runtime_error("mkdtemp failed");
    }
    m_path = pattern;
}

TempDir::~TempDir() {
    // The error_code overload keeps removal failures from throwing out of the destructor.
    std::error_code ignored;
    std::filesystem::remove_all(m_path, ignored);
}

void RunSql(const std::filesystem::path& file, const std::string& sql) {
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open_v2(file.c_str(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr), SQLITE_OK);
    // Waits up to five seconds on another connection's lock instead of failing at once with
    // SQLITE_BUSY.
    sqlite3_busy_timeout(db, 5000);
    char* error = nullptr;
    const int rc = sqlite3_exec(db, sql.c_str(), nullptr, nullptr, &error);
    // The message is copied before sqlite3_free releases it; on success error stays null and the
    // message is empty.
    const std::string message = error != nullptr ? error : "";
    sqlite3_free(error);
    sqlite3_close(db);
    ASSERT_EQ(rc, SQLITE_OK) << message;
}

std::string QueryText(const std::filesystem::path& file, const std::string& sql) {
    sqlite3* db = nullptr;
    std::string text;
    if (sqlite3_open_v2(file.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK) {
        text = std::string("error: ") + sqlite3_errmsg(db);
        sqlite3_close(db);
        return text;
    }
    sqlite3_busy_timeout(db, 5000);
    sqlite3_stmt* statement = nullptr;
    // When prepare fails, rc is neither OK nor ROW, so the loop is skipped and the check below
    // turns the failure into "error: ..." text.
    int rc = sqlite3_prepare_v2(db, sql.c_str(), -1, &statement, nullptr);
    while (rc == SQLITE_OK || rc == SQLITE_ROW) {
        if ((rc = sqlite3_step(statement)) != SQLITE_ROW) {
            break;
        }
        for (int i = 0; i < sqlite3_column_count(statement); ++i) {
            const unsigned char* value = sqlite3_column_text(statement, i);
            // A row (1, NULL, 'a') becomes "1||a"; a NULL column gives an empty field.
            text += (i > 0 ? "|" : "") + std::string(value != nullptr ? reinterpret_cast<const char*>(value) : "");
        }
        text += "\n";
    }
    if (rc != SQLITE_DONE) {
        // An error part-way through replaces any rows already gathered.
        text = std::string("error: ") + sqlite3_errmsg(db);
    }
    sqlite3_finalize(statement);
    sqlite3_close(db);
    return text;
}

void MakeDatabase(const std::filesystem::path& file) {
    std::ifstream in(VELLMARK_SCHEMA_SCRIPT);
    ASSERT_TRUE(in) << VELLMARK_SCHEMA_SCRIPT;
    std::stringstream script;
    script << in.rdbuf();
    RunSql(file, script.str());
}

}  // namespace vellmark::test
