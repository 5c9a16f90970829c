#include "tests/support/temp_database.h"

#include <gtest/gtest.h>
#include <sqlite3.h>
#include <stdlib.h>

#include <fstream>
#include <sstream>
#include <stdexcept>

namespace vellmark::test {

TempDir::TempDir() {
    std::string pattern = (std::filesystem::temp_directory_path() / "vellmark-test-XXXXXX").string();
    if (mkdtemp(pattern.data()) == nullptr) {
        throw std::runtime_error("mkdtemp failed");
    }
    m_path = pattern;
}

TempDir::~TempDir() {
    std::error_code ignored;
    std::filesystem::remove_all(m_path, ignored);
}

void RunSql(const std::filesystem::path& file, const std::string& sql) {
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open_v2(file.c_str(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr), SQLITE_OK);
    sqlite3_busy_timeout(db, 5000);
    char* error = nullptr;
    const int rc = sqlite3_exec(db, sql.c_str(), nullptr, nullptr, &error);
    const std::string message = error != nullptr ? error : "";
    sqlite3_free(error);
    sqlite3_close(db);
    ASSERT_EQ(rc, SQLITE_OK) << message;
}

void MakeDatabase(const std::filesystem::path& file) {
    std::ifstream in(VELLMARK_SCHEMA_SCRIPT);
    ASSERT_TRUE(in) << VELLMARK_SCHEMA_SCRIPT;
    std::stringstream script;
    script << in.rdbuf();
    RunSql(file, script.str());
}

}  // namespace vellmark::test
