/*
 * Reads the database file a connection string names, and writes paths back as key values.
 * DatabaseFileFromConnectionString moves a string_view cursor through key=value pairs, trimming
 * keys and plain values and handing braced or quoted values to Unwrap. OdbcValue and OleDbValue
 * keep a path as it is only when PlainValueKeepsPath says that parse returns it unchanged;
 * otherwise Wrapped doubles each closing character, the inverse of Unwrap.
 */
#include "store/connection_string.h"

#include <algorithm>
#include <cctype>
#include <string_view>
#include <utility>

namespace vellmark {

namespace {

std::string_view Trim(std::string_view text) {
    while (!text.empty() && std::isspace(static_cast<unsigned char>(text.front()))) {
        text.remove_prefix(1);
    }
    while (!text.empty() && std::isspace(static_cast<unsigned char>(text.back()))) {
        text.remove_suffix(1);
    }
    return text;
}

bool EqualsNoCase(std::string_view a, std::string_view b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
           });
}

// A wrapped value: from just after `open` to the matching `close`, where a
// doubled `close` stands for one. `rest` is left after the value's ';'.
std::string Unwrap(std::string_view& rest, char close) {
    std::string value;
    // Starts at 1 because rest[0] is the opening character. Example: "{a}}b};X=1" gives "a}b" and
    // leaves "X=1".
    size_t i = 1;
    for (; i < rest.size(); ++i) {
        if (rest[i] == close) {
            if (i + 1 < rest.size() && rest[i + 1] == close) {
                value += close;
                ++i;
                continue;
            }
            break;
        }
        value += rest[i];
    }
    // With no closing character, i is rest.size(), the find fails and rest empties, so the value
    // runs to the end.
    const size_t semicolon = rest.find(';', i);
    rest = semicolon == std::string_view::npos ? std::string_view() : rest.substr(semicolon + 1);
    return value;
}

// True when a plain value would read back as `path` unchanged.
bool PlainValueKeepsPath(const std::string& path) {
    if (path.empty()) {
        return true;
    }
    const auto blank = [](char c) { return std::isspace(static_cast<unsigned char>(c)) != 0; };
    // A ';' would end the value, a '\\' would turn into '/', and edge blanks would be trimmed; '{'
    // and '"' are refused anywhere, which covers every place they could start a wrapped value.
    return path.find_first_of(";\\{\"") == std::string::npos && !blank(path.front()) && !blank(path.back());
}

std::string Wrapped(const std::string& path, char open, char close) {
    std::string out(1, open);
    for (const char c : path) {
        out += c;
        if (c == close) {
            out += close;
        }
    }
    return out + close;
}

}  // namespace

std::string DatabaseFileFromConnectionString(const std::string& connection) {
    std::string_view rest(connection);
    std::string file;
    while (!rest.empty()) {
        const size_t equals = rest.find('=');
        // Trailing text with no '=' names no key and is ignored.
        if (equals == std::string_view::npos) {
            break;
        }
        const std::string_view key = Trim(rest.substr(0, equals));
        rest.remove_prefix(equals + 1);

        // A braced or quoted value may hold ';' (Driver={...}) and is literal.
        std::string value;
        const std::string_view lead = Trim(rest);
        if (!lead.empty() && (lead.front() == '{' || lead.front() == '"')) {
            // Restarting at the trimmed text puts the opener at index 0, where Unwrap expects it.
            rest = lead;
            value = Unwrap(rest, lead.front() == '{' ? '}' : '"');
        } else {
            const size_t semicolon = rest.find(';');
            value.assign(Trim(rest.substr(0, semicolon)));
            rest = semicolon == std::string_view::npos ? std::string_view() : rest.substr(semicolon + 1);
            std::replace(value.begin(), value.end(), '\\', '/');
        }

        // Each match overwrites file, so the last Dbq or Data Source in the string wins.
        if (EqualsNoCase(key, "Dbq") || EqualsNoCase(key, "Data Source")) {
            file = std::move(value);
        }
    }
    return file;
}

std::string OdbcValue(const std::string& path) {
    return PlainValueKeepsPath(path) ? path : Wrapped(path, '{', '}');
}

std::string OleDbValue(const std::string& path) {
    return PlainValueKeepsPath(path) ? path : Wrapped(path, '"', '"');
}

}  // namespace vellmark
