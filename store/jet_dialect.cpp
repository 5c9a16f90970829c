/*
 * Rewrites Jet statements into SQLite text in one left-to-right pass: quoted text and bracketed
 * names are copied as they are, and each #...# literal is replaced by NormaliseJetDateTime's
 * result in single quotes. The readers in the unnamed namespace advance a string_view cursor past
 * what they consume and report whether they found what was expected. NormaliseJetDateTime reads
 * the literal as a chain of such steps and refuses it at the first step that fails.
 */
#include "store/jet_dialect.h"

#include <cctype>
#include <chrono>
#include <cstdio>

namespace vellmark {

namespace {

// Reads 1 to maxDigits decimal digits.
bool ReadNumber(std::string_view& text, int maxDigits, int& value) {
    int digits = 0;
    value = 0;
    while (!text.empty() && std::isdigit(static_cast<unsigned char>(text.front())) && digits < maxDigits) {
        value = value * 10 + (text.front() - '0');
        text.remove_prefix(1);
        ++digits;
    }
    // Refuses a number longer than maxDigits instead of splitting it: with maxDigits 2, "123"
    // reads 12, sees the digit 3 next and fails.
    return digits > 0 && (text.empty() || !std::isdigit(static_cast<unsigned char>(text.front())));
}

bool ReadChar(std::string_view& text, char c) {
    if (text.empty() || text.front() != c) {
        return false;
    }
    text.remove_prefix(1);
    return true;
}

bool SkipBlanks(std::string_view& text) {
    const size_t before = text.size();
    while (!text.empty() && std::isspace(static_cast<unsigned char>(text.front()))) {
        text.remove_prefix(1);
    }
    // Reports whether any blank was skipped, because the date and the time must be separated by
    // one.
    return text.size() != before;
}

}  // namespace

std::optional<std::string> NormaliseJetDateTime(std::string_view text) {
    SkipBlanks(text);
    int year = 0;
    int month = 0;
    int day = 0;
    if (!ReadNumber(text, 4, year) || text.empty() || (text.front() != '-' && text.front() != '/')) {
        return std::nullopt;
    }
    // The second separator must match the first, so "2012-11/15" is refused.
    const char separator = text.front();
    text.remove_prefix(1);
    if (!ReadNumber(text, 2, month) || !ReadChar(text, separator) || !ReadNumber(text, 2, day)) {
        return std::nullopt;
    }

    int hour = 0;
    int minute = 0;
    int second = 0;
    const bool blank = SkipBlanks(text);
    if (!text.empty()) {
        // Example: "2012-11-15T9:5" has text after the day but no blank, so it is refused.
        if (!blank || !ReadNumber(text, 2, hour) || !ReadChar(text, ':') || !ReadNumber(text, 2, minute)) {
            return std::nullopt;
        }
        // Seconds are optional, but a ':' must be followed by digits, so "9:5:" is refused.
        if (ReadChar(text, ':') && !ReadNumber(text, 2, second)) {
            return std::nullopt;
        }
        SkipBlanks(text);
        if (!text.empty()) {
            return std::nullopt;
        }
    }

    // Jet's calendar runs from year 100 to 9999.
    using namespace std::chrono;
    const year_month_day date{std::chrono::year{year}, std::chrono::month{static_cast<unsigned>(month)},
                              std::chrono::day{static_cast<unsigned>(day)}};
    // Only digits were read, so no part is negative; hour may still be 24 for the rule below.
    if (year < 100 || !date.ok() || hour > 24 || minute > 59 || second > 59) {
        return std::nullopt;
    }
    year_month_day moment = date;
    // Example: #2012-12-31 24:00# becomes 2013-01-01 00:00:00, while 9999-12-31 24:00 runs past
    // year 9999 and is refused.
    if (hour == 24) {
        if (minute == 0 && second == 0) {
            // 24:00:00 is the midnight that ends the day.
            moment = year_month_day{sys_days{date} + days{1}};
            hour = 0;
            if (static_cast<int>(moment.year()) > 9999) {
                return std::nullopt;
            }
        } else {
            // Nothing of the day lies past its midnight: a range that ends at
            // hour "24" (24:59:59) ends with the day's last second, not an
            // hour into the next day.
            hour = 23;
            minute = 59;
            second = 59;
        }
    }

    char buffer[64];
    std::snprintf(buffer, sizeof buffer, "%04d-%02u-%02u %02d:%02d:%02d", static_cast<int>(moment.year()),
                  static_cast<unsigned>(moment.month()), static_cast<unsigned>(moment.day()), hour, minute, second);
    return std::string(buffer);
}

JetTranslation TranslateJetStatement(std::string_view statement) {
    JetTranslation result;
    std::string& out = result.statement;
    out.reserve(statement.size() + 8);
    size_t i = 0;
    while (i < statement.size()) {
        const char c = statement[i];
        if (c == '\'' || c == '"' || c == '[') {
            // Quoted text or a bracketed name: copied whole; a doubled quote
            // stands for one quote inside.
            const char close = c == '[' ? ']' : c;
            size_t j = i + 1;
            while (j < statement.size()) {
                if (statement[j] == close) {
                    // Only quotes pair up as an escape; in a bracketed name the first ']' ends it.
                    if (close != ']' && j + 1 < statement.size() && statement[j + 1] == close) {
                        j += 2;
                        continue;
                    }
                    break;
                }
                ++j;
            }
            // An unclosed quote or bracket copies the rest of the statement unchanged.
            const size_t end = j < statement.size() ? j + 1 : j;
            out.append(statement.substr(i, end - i));
            i = end;
        } else if (c == '#') {
            const size_t close = statement.find('#', i + 1);
            if (close == std::string_view::npos) {
                // A failed literal clears the statement so that no half-translated text is used;
                // ok stays false.
                result.statement.clear();
                result.error = "date-time literal without its closing '#': " + std::string(statement.substr(i));
                return result;
            }
            const std::string_view literal = statement.substr(i + 1, close - i - 1);
            const std::optional<std::string> normal = NormaliseJetDateTime(literal);
            if (!normal) {
                result.statement.clear();
                result.error = "invalid date-time literal #" + std::string(literal) + "#";
                return result;
            }
            // Example: WHERE D < #2012-11-15 9:5:7# becomes WHERE D < '2012-11-15 09:05:07'.
            out += '\'';
            out += *normal;
            out += '\'';
            i = close + 1;
        } else {
            out += c;
            ++i;
        }
    }
    result.ok = true;
    return result;
}

}  // namespace vellmark
