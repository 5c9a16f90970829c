#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace vellmark {
class SqliteConnection;
}

namespace vellmark::report {

// One column the report lists: the result column it reads (matched without
// regard to case) and the date format for date-time values (empty: the
// layer's "%Y-%m-%d %H:%M:%S").
struct CursorColumn {
    std::string field;
    std::string format;
};

using RowTexts = std::vector<std::string>;

// The rows of a query, read forward one statement step at a time over a
// connection of its own, so that a result of any size is walked with the
// memory of a few rows: the report reads only the rows of the pages it draws.
// Values become texts by the access layer's conversions. Failures are thrown
// as CComError.
class RecordCursor final {
public:
    // Opens the file the connection string names; the query is in the Jet
    // dialect of the access layer.
    RecordCursor(const std::string& connection, std::string query, std::vector<CursorColumn> columns);
    ~RecordCursor();
    RecordCursor(const RecordCursor&) = delete;
    RecordCursor& operator=(const RecordCursor&) = delete;

    // How many rows the query gives.
    int64_t Count();
    // Stands before row `index` (0 = the first): forward by stepping over
    // rows, backward by running the query again.
    void Seek(int64_t index);
    // Up to `count` rows from the current one on; fewer at the end.
    std::vector<RowTexts> Read(size_t count);
    // The first `count` rows, by a query of their own that asks for no more:
    // SQLite then keeps only the best `count` rows while it sorts, so the
    // first page shows without the whole result being sorted. Leaves the
    // cursor where it was.
    std::vector<RowTexts> ReadFirst(size_t count);
    // Calls `row` for each row from the current one to the end.
    template <typename RowFunction>
    void ForEach(RowFunction&& row) {
        RowTexts texts;
        while (Next(texts)) {
            row(texts);
        }
    }
    int64_t Position() const { return m_position; }

private:
    struct Statement;
    std::unique_ptr<Statement> Prepare(const std::string& query);
    void Restart();
    void ReadRow(Statement& statement, RowTexts& texts);
    // The next row's texts; false at the end.
    bool Next(RowTexts& texts);
    bool Step();

    std::shared_ptr<SqliteConnection> m_connection;
    std::string m_query;
    std::vector<CursorColumn> m_columns;
    std::unique_ptr<Statement> m_statement;
    int64_t m_position = 0;
    bool m_atEnd = false;
};

}  // namespace vellmark::report
