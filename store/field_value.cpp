/*
 * Turns SQLite's stored values into the typed FieldValue the layer reads, and converts them on
 * request. KindFromDeclaredType maps a column's declared type to a ValueKind, MakeFieldValue
 * combines that with the value's storage class, and the Convert functions read a FieldValue back
 * as an integer, a double or text. ParseDateTime serves two steps: MakeFieldValue uses it only to
 * decide whether text is a date-time, and ConvertToText parses the text again to format it.
 */
#include "store/field_value.h"

#include <sqlite3.h>

#include <algorithm>
#include <cctype>
#include <charconv>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <limits>
#include <optional>
#include <string_view>
#include <utility>

namespace vellmark {

namespace {

// Example: "decimal (10, 2)" becomes "DECIMAL": everything from '(' on is cut, the trailing blank
// is dropped and letters are upper-cased, so the matching below ignores case and size.
std::string UpperBaseName(const char* declaredType) {
    std::string name(declaredType);
    name.erase(std::find(name.begin(), name.end(), '('), name.end());
    while (!name.empty() && std::isspace(static_cast<unsigned char>(name.back()))) {
        name.pop_back();
    }
    for (char& c : name) {
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    }
    return name;
}

bool Contains(const std::string& text, std::string_view part) { return text.find(part) != std::string::npos; }

bool IsOneOf(const std::string& name, std::initializer_list<std::string_view> names) {
    return std::find(names.begin(), names.end(), name) != names.end();
}

// Example: 3000000000 is above the 32-bit maximum, so it is Int64; -5 is Int32.
ValueKind IntegerKind(int64_t value) {
    return value >= std::numeric_limits<int32_t>::min() && value <= std::numeric_limits<int32_t>::max()
               ? ValueKind::Int32
               : ValueKind::Int64;
}

// Fixed-width decimal field at `at`; -1 when a character is not a digit.
int Digits(std::string_view text, size_t at, size_t width) {
    // There is no bounds check here: ParseDateTime fixes the length at 10 or 19 before every call,
    // which keeps each field inside the text.
    int value = 0;
    for (size_t i = at; i < at + width; ++i) {
        if (!std::isdigit(static_cast<unsigned char>(text[i]))) {
            return -1;
        }
        value = value * 10 + (text[i] - '0');
    }
    return value;
}

// 'YYYY-MM-DD HH:MM:SS' or 'YYYY-MM-DD', the forms the layer writes. Read for
// every date-time field of every row, so parsed by hand.
std::optional<std::tm> ParseDateTime(std::string_view text) {
    // The length test comes first so that text[4] and text[7] exist.
    if ((text.size() != 19 && text.size() != 10) || text[4] != '-' || text[7] != '-') {
        return std::nullopt;
    }
    const int year = Digits(text, 0, 4);
    const int month = Digits(text, 5, 2);
    const int day = Digits(text, 8, 2);
    int hour = 0;
    int minute = 0;
    int second = 0;
    if (text.size() == 19) {
        if (text[10] != ' ' || text[13] != ':' || text[16] != ':') {
            return std::nullopt;
        }
        hour = Digits(text, 11, 2);
        minute = Digits(text, 14, 2);
        second = Digits(text, 17, 2);
    }
    // Hour, minute and second need no check here; a -1 from Digits fails the range test below.
    if (year < 0 || month < 0 || day < 0) {
        return std::nullopt;
    }
    using namespace std::chrono;
    const year_month_day date{std::chrono::year{year}, std::chrono::month{static_cast<unsigned>(month)},
                              std::chrono::day{static_cast<unsigned>(day)}};
    // date.ok() refuses month 13 or 30 February rather than rolling the date over into the next
    // month.
    if (!date.ok() || hour < 0 || hour > 23 || minute < 0 || minute > 59 || second < 0 || second > 59) {
        return std::nullopt;
    }
    std::tm tm{};
    tm.tm_year = year - 1900;
    tm.tm_mon = month - 1;
    tm.tm_mday = day;
    tm.tm_hour = hour;
    tm.tm_min = minute;
    tm.tm_sec = second;
    tm.tm_isdst = -1;  // a local time whose zone the text does not tell
    // Weekday and day of the year, for formats that ask for them.
    const sys_days days{date};
    tm.tm_wday = static_cast<int>(weekday{days}.c_encoding());
    tm.tm_yday = static_cast<int>((days - sys_days{date.year() / January / 1}).count());
    return tm;
}

std::string FormatTm(const std::tm& tm, const std::string& format) {
    if (format.empty()) {
        return {};
    }
    // strftime returns 0 when the buffer is too small, so the buffer grows through 64, 256, 1024,
    // 4096, 16384 and 65536 bytes; a format whose output is empty also returns 0 every time and
    // ends with empty text.
    for (size_t size = 64; size <= 65536; size *= 4) {
        std::string out(size, '\0');
        const size_t written = std::strftime(out.data(), out.size(), format.c_str(), &tm);
        if (written > 0) {
            out.resize(written);
            return out;
        }
    }
    return {};
}

std::string Gcvt(double value, int digits) {
    char buffer[64];
    return ::gcvt(value, digits, buffer);
}

// A decimal held as a floating value: the shortest text that reads back as
// the same value, which is the decimal the engine was given (12.34, not
// 12.339999999999999858).
std::string DecimalText(double value) {
    char buffer[64];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
    return std::string(buffer, result.ptr);
}

}  // namespace

ValueKind KindFromDeclaredType(const char* declaredType) {
    if (declaredType == nullptr) {
        return ValueKind::Empty;
    }
    const std::string name = UpperBaseName(declaredType);
    // This test comes first, so DATETIME, TIMESTAMP and any name holding DATE or TIME is a
    // date-time, whatever else the name contains.
    if (Contains(name, "DATE") || Contains(name, "TIME")) {
        return ValueKind::DateTime;
    }
    if (IsOneOf(name, {"BOOLEAN", "BOOL", "BIT", "YESNO", "LOGICAL"})) {
        return ValueKind::Boolean;
    }
    if (IsOneOf(name, {"BYTE", "TINYINT"})) {
        return ValueKind::UInt8;
    }
    if (IsOneOf(name, {"SMALLINT", "SHORT", "INT2"})) {
        return ValueKind::Int16;
    }
    // The exact lists above come first because TINYINT, SMALLINT and INT2 also contain INT; this
    // test catches INTEGER, BIGINT and the like.
    if (Contains(name, "INT") || IsOneOf(name, {"LONG", "COUNTER", "AUTOINCREMENT"})) {
        return ValueKind::Int32;
    }
    if (IsOneOf(name, {"SINGLE"})) {
        return ValueKind::Single;
    }
    if (Contains(name, "REAL") || Contains(name, "FLOA") || Contains(name, "DOUB")) {
        return ValueKind::Double;
    }
    if (IsOneOf(name, {"DECIMAL", "NUMERIC", "CURRENCY", "MONEY"})) {
        return ValueKind::Decimal;
    }
    if (Contains(name, "CHAR") || Contains(name, "TEXT") || Contains(name, "CLOB") || Contains(name, "MEMO") ||
        Contains(name, "STRING")) {
        return ValueKind::Text;
    }
    return ValueKind::Empty;
}

FieldValue MakeFieldValue(ValueKind declared, int storageClass, int64_t integer, double real, std::string text) {
    FieldValue value;
    switch (storageClass) {
        case SQLITE_NULL:
            return value;
        case SQLITE_INTEGER:
            value.integer = integer;
            // real is filled too, because a SINGLE or DOUBLE column keeps integer storage under a
            // floating kind, and ConvertToDouble reads those kinds from real.
            value.real = static_cast<double>(integer);
            switch (declared) {
                // Any stored integer is kept; nonzero reads as true.
                case ValueKind::Boolean:
                    value.kind = ValueKind::Boolean;
                    break;
                case ValueKind::Int16:
                    // Example: 40000 in a SMALLINT column is out of 16-bit range and becomes
                    // Int32.
                    value.kind = integer >= -32768 && integer <= 32767 ? ValueKind::Int16 : IntegerKind(integer);
                    break;
                case ValueKind::UInt8:
                    value.kind = integer >= 0 && integer <= 255 ? ValueKind::UInt8 : IntegerKind(integer);
                    break;
                case ValueKind::Single:
                case ValueKind::Double:
                    value.kind = declared;
                    break;
                case ValueKind::Decimal:
                    value.kind = ValueKind::Decimal;
                    break;
                default:
                    value.kind = IntegerKind(integer);
                    break;
            }
            return value;
        case SQLITE_FLOAT:
            value.real = real;
            value.kind = ValueKind::Double;
            if (declared == ValueKind::Single) {
                value.kind = ValueKind::Single;
            } else if (declared == ValueKind::Decimal) {
                value.kind = ValueKind::Decimal;
                // This marks that the decimal lives in real; a Decimal from integer storage leaves
                // the flag false and keeps its value in integer.
                value.decimalIsReal = true;
            }
            return value;
        case SQLITE_TEXT:
            // Text that fails ParseDateTime stays Text; for example, '2012-11-15 9:05:07' has 18
            // characters and is not a date-time.
            value.kind = declared == ValueKind::DateTime && ParseDateTime(text) ? ValueKind::DateTime : ValueKind::Text;
            value.text = std::move(text);
            return value;
        default:
            // Blobs keep no payload, and every conversion refuses them.
            value.kind = ValueKind::Other;
            return value;
    }
}

bool ConvertToInteger(const FieldValue& value, int32_t& out) {
    switch (value.kind) {
        case ValueKind::Empty:
            out = 0;
            return true;
        case ValueKind::Boolean:
            // True converts to -1, not 1, for any nonzero stored value.
            out = value.integer != 0 ? -1 : 0;
            return true;
        case ValueKind::Int16:
        case ValueKind::Int32:
        case ValueKind::UInt8:
            out = static_cast<int32_t>(value.integer);
            return true;
        // Int64 lands here and is refused instead of being truncated; so are Single, Double,
        // Decimal, DateTime, Text and Other.
        default:
            return false;
    }
}

bool ConvertToDouble(const FieldValue& value, double& out) {
    switch (value.kind) {
        case ValueKind::Empty:
            out = 0.0;
            return true;
        case ValueKind::Int16:
        case ValueKind::Int32:
        case ValueKind::UInt8:
        case ValueKind::Int64:
            out = static_cast<double>(value.integer);
            return true;
        case ValueKind::Single:
            // Passing the value through float drops the digits a SINGLE column could not hold.
            out = static_cast<double>(static_cast<float>(value.real));
            return true;
        case ValueKind::Double:
            out = value.real;
            return true;
        case ValueKind::Decimal:
            out = value.decimalIsReal ? value.real : static_cast<double>(value.integer);
            return true;
        default:
            return false;
    }
}

bool ConvertToText(const FieldValue& value, const std::string& dateFormat, std::string& out) {
    switch (value.kind) {
        case ValueKind::Empty:
            out.clear();
            return true;
        case ValueKind::Boolean:
            // A Boolean reads as the single letter T or F.
            out.assign(1, value.integer != 0 ? 'T' : 'F');
            return true;
        case ValueKind::Int16:
        case ValueKind::Int32:
        case ValueKind::UInt8:
        case ValueKind::Int64:
            out = std::to_string(value.integer);
            return true;
        case ValueKind::Single:
            // The second argument is the number of significant digits: 10 for a Single, 20 for a
            // Double.
            out = Gcvt(static_cast<double>(static_cast<float>(value.real)), 10);
            return true;
        case ValueKind::Double:
            out = Gcvt(value.real, 20);
            return true;
        case ValueKind::Decimal:
            out = value.decimalIsReal ? DecimalText(value.real) : std::to_string(value.integer);
            return true;
        case ValueKind::DateTime: {
            const std::optional<std::tm> tm = ParseDateTime(value.text);
            if (!tm) {
                return false;
            }
            // An empty dateFormat means the layer's own 'YYYY-MM-DD HH:MM:SS' form.
            out = FormatTm(*tm, dateFormat.empty() ? std::string("%Y-%m-%d %H:%M:%S") : dateFormat);
            return true;
        }
        case ValueKind::Text:
            out = value.text;
            return true;
        default:
            return false;
    }
}

}  // namespace vellmark
