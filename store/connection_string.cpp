#include "store/connection_string.h"

#include <algorithm>
#include <cctype>
#include <string_view>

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

}  // namespace

std::string DatabaseFileFromConnectionString(const std::string& connection) {
    std::string_view rest(connection);
    std::string file;
    while (!rest.empty()) {
        const size_t equals = rest.find('=');
        if (equals == std::string_view::npos) {
            break;
        }
        const std::string_view key = Trim(rest.substr(0, equals));
        rest.remove_prefix(equals + 1);

        // A braced value may hold ';' (Driver={...}); it runs to its '}'.
        std::string_view value;
        const std::string_view lead = Trim(rest);
        if (!lead.empty() && lead.front() == '{') {
            const size_t close = lead.find('}');
            value = close == std::string_view::npos ? lead.substr(1) : lead.substr(1, close - 1);
            const size_t after = close == std::string_view::npos ? lead.size() : close + 1;
            const size_t semicolon = lead.find(';', after);
            rest = semicolon == std::string_view::npos ? std::string_view() : lead.substr(semicolon + 1);
        } else {
            const size_t semicolon = rest.find(';');
            value = Trim(rest.substr(0, semicolon));
            rest = semicolon == std::string_view::npos ? std::string_view() : rest.substr(semicolon + 1);
        }

        if (EqualsNoCase(key, "Dbq") || EqualsNoCase(key, "Data Source")) {
            file.assign(value);
        }
    }
    std::replace(file.begin(), file.end(), '\\', '/');
    return file;
}

}  // namespace vellmark
