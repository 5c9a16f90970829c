#pragma once

#include <filesystem>
#include <string>

namespace vellmark::test {

// A directory of its own under the system's temp directory, removed with
// everything in it at the end of the test.
class TempDir final {
public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    const std::filesystem::path& Path() const { return m_path; }
    std::string Str() const { return m_path.string(); }

private:
    std::filesystem::path m_path;
};

// Makes `file` from the repository's schema script, as the build makes
// statis.mdb.
void MakeDatabase(const std::filesystem::path& file);

// Runs SQL straight through SQLite, beside the layer under test; fails the
// test on error.
void RunSql(const std::filesystem::path& file, const std::string& sql);

// The rows of one query read straight through SQLite (read-only): columns
// joined by "|", rows ended by "\n"; "error: ..." when SQLite refuses.
std::string QueryText(const std::filesystem::path& file, const std::string& sql);

}  // namespace vellmark::test
