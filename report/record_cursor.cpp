/*
 * Walks a SQLite query's result forward over a connection of its own and turns each listed column
 * into text. A Statement pairs the prepared statement with the result index of each listed column
 * and a kind for each result column. Restart replaces the Statement and resets the position, Step
 * advances it, and Seek, Next, Read and ForEach build on those two. Count runs a separate
 * statement. ReadFirst also runs a separate statement, except when the query text contains
 * "limit".
 */
#include "report/record_cursor.h"

#include <sqlite3.h>

#include <algorithm>
#include <cctype>
#include <utility>

#include "store/error_codes.h"
#include "store/field_value.h"
#include "store/sqlite_connection.h"

namespace vellmark::report {

// index has one entry per listed column, while kinds has one per result column, so kinds is
// indexed through index.
struct RecordCursor::Statement {
    PreparedStatement prepared;
    std::vector<int> index;  // result column of each listed column
    std::vector<ValueKind> kinds;
};

namespace {

// Letters are compared without regard to ASCII case. A null column name counts as empty, so it
// matches only an empty field.
bool SameName(const std::string& a, const char* b) {
    const std::string other(b != nullptr ? b : "");
    return a.size() == other.size() && std::equal(a.begin(), a.end(), other.begin(), [](char x, char y) {
               return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
           });
}

// The query without its closing top-level "order by" clause: counting needs
// no order, and without it SQLite counts without sorting every row first.
std::string WithoutFinalOrderBy(const std::string& query) {
    size_t found = std::string::npos;
    int depth = 0;
    for (size_t i = 0; i < query.size(); ++i) {
        const char c = query[i];
        // Quoted strings, bracketed names and #-delimited literals are skipped whole, so words
        // inside them are not matched. If one is never closed, the query is returned unchanged.
        if (c == '\'' || c == '"' || c == '[' || c == '#') {
            const char close = c == '[' ? ']' : c;
            const size_t end = query.find(close, i + 1);
            if (end == std::string::npos) {
                return query;
            }
            i = end;
        } else if (c == '(') {
            ++depth;
        } else if (c == ')') {
            --depth;
        } else if (depth == 0 && (i == 0 || std::isspace(static_cast<unsigned char>(query[i - 1]))) &&
                   query.size() - i > 8) {
            std::string word = query.substr(i, 5);
            std::transform(word.begin(), word.end(), word.begin(),
                           [](unsigned char ch) { return static_cast<char>(std::tolower(ch)); });
            if (word == "order") {
                size_t j = i + 5;
                while (j < query.size() && std::isspace(static_cast<unsigned char>(query[j]))) {
                    ++j;
                }
                std::string by = query.substr(j, 2);
                std::transform(by.begin(), by.end(), by.begin(),
                               [](unsigned char ch) { return static_cast<char>(std::tolower(ch)); });
                if (j > i + 5 && by == "by") {
                    found = i;
                }
            }
        }
    }
    if (found == std::string::npos) {
        return query;
    }
    // A limit after the order changes which rows there are: keep it all.
    std::string rest = query.substr(found);
    std::transform(rest.begin(), rest.end(), rest.begin(),
                   [](unsigned char ch) { return static_cast<char>(std::tolower(ch)); });
    return rest.find("limit") != std::string::npos || rest.find("offset") != std::string::npos
               ? query
               : query.substr(0, found);
}

}  // namespace

RecordCursor::RecordCursor(const std::string& connection, std::string query, std::vector<CursorColumn> columns)
    : m_connection(std::make_shared<SqliteConnection>()), m_query(std::move(query)), m_columns(std::move(columns)) {
    m_connection->Open(connection);
}

RecordCursor::~RecordCursor() {
    // The statement goes before its connection.
    m_statement.reset();
    m_connection->Close();
}

int64_t RecordCursor::Count() {
    // Wrapping the query as a subquery lets any select be counted.
    PreparedStatement count = m_connection->Prepare("select count(*) from (" + WithoutFinalOrderBy(m_query) + ")");
    return m_connection->Step(count.get()) ? sqlite3_column_int64(count.get(), 0) : 0;
}

std::unique_ptr<RecordCursor::Statement> RecordCursor::Prepare(const std::string& query) {
    auto statement = std::make_unique<Statement>();
    statement->prepared = m_connection->Prepare(query);
    sqlite3_stmt* raw = statement->prepared.get();
    const int count = sqlite3_column_count(raw);
    for (const CursorColumn& column : m_columns) {
        int found = -1;
        // The first result column whose name matches is used. A listed field that is missing from
        // the result makes the whole prepare throw.
        for (int i = 0; i < count && found < 0; ++i) {
            if (SameName(column.field, sqlite3_column_name(raw, i))) {
                found = i;
            }
        }
        if (found < 0) {
            throw LayerError(SQLITE_ERROR, "no such column in the result: " + column.field);
        }
        statement->index.push_back(found);
    }
    for (int i = 0; i < count; ++i) {
        statement->kinds.push_back(KindFromDeclaredType(sqlite3_column_decltype(raw, i)));
    }
    return statement;
}

void RecordCursor::Restart() {
    m_statement.reset();
    m_statement = Prepare(m_query);
    m_position = 0;
    m_atEnd = false;
}

// The statement is prepared lazily on first use. Once the end is reached, Step keeps returning
// false without stepping until Restart runs.
bool RecordCursor::Step() {
    if (!m_statement) {
        Restart();
    }
    if (m_atEnd) {
        return false;
    }
    if (!m_connection->Step(m_statement->prepared.get())) {
        m_atEnd = true;
        return false;
    }
    return true;
}

// Going backward reruns the query and skips forward. At position 50, Seek(10) restarts and steps
// over 10 rows, while Seek(60) steps over 10 more. Reaching the end early leaves the position at
// the row count.
void RecordCursor::Seek(int64_t index) {
    if (!m_statement || index < m_position) {
        Restart();
    }
    while (m_position < index && Step()) {
        ++m_position;
    }
}

bool RecordCursor::Next(RowTexts& texts) {
    if (!Step()) {
        return false;
    }
    ++m_position;
    ReadRow(*m_statement, texts);
    return true;
}

void RecordCursor::ReadRow(Statement& statement, RowTexts& texts) {
    sqlite3_stmt* raw = statement.prepared.get();
    texts.resize(m_columns.size());
    for (size_t c = 0; c < m_columns.size(); ++c) {
        const int i = statement.index[c];
        // Only the value that matches the storage class is fetched; the others stay zero or empty.
        // MakeFieldValue combines that value with the declared kind.
        const int storage = sqlite3_column_type(raw, i);
        std::string text;
        if (storage == SQLITE_TEXT) {
            text.assign(reinterpret_cast<const char*>(sqlite3_column_text(raw, i)),
                        static_cast<size_t>(sqlite3_column_bytes(raw, i)));
        }
        const FieldValue value =
            MakeFieldValue(statement.kinds[static_cast<size_t>(i)], storage,
                           storage == SQLITE_INTEGER ? sqlite3_column_int64(raw, i) : 0,
                           storage == SQLITE_FLOAT ? sqlite3_column_double(raw, i) : 0.0, std::move(text));
        texts[c].clear();
        if (!ConvertToText(value, m_columns[c].format, texts[c])) {
            texts[c].clear();  // a value with no text form (a blob) shows empty
        }
    }
}

std::vector<RowTexts> RecordCursor::ReadFirst(size_t count) {
    std::string lower = m_query;
    std::transform(lower.begin(), lower.end(), lower.begin(),
                   [](unsigned char ch) { return static_cast<char>(std::tolower(ch)); });
    // The letters "limit" may appear anywhere in the query. A query that has them gets no second
    // limit; instead the main cursor is rewound and read, which moves it.
    if (lower.find("limit") != std::string::npos) {
        Seek(0);
        return Read(count);
    }
    // With count 40 this appends " limit 40". The statement is local, so m_statement and
    // m_position do not change.
    std::unique_ptr<Statement> first = Prepare(m_query + " limit " + std::to_string(count));
    std::vector<RowTexts> rows;
    RowTexts texts;
    while (rows.size() < count && m_connection->Step(first->prepared.get())) {
        ReadRow(*first, texts);
        rows.push_back(texts);
    }
    return rows;
}

// The full count is reserved even when fewer rows remain. Each pushed row is a copy of the reused
// texts buffer.
std::vector<RowTexts> RecordCursor::Read(size_t count) {
    std::vector<RowTexts> rows;
    rows.reserve(count);
    RowTexts texts;
    while (rows.size() < count && Next(texts)) {
        rows.push_back(texts);
    }
    return rows;
}

}  // namespace vellmark::report
