/*
 * Builds the connection strings and the SQL text of every statement as plain strings. Numbers are
 * formatted with printf, and text values are spliced in after escaping: quoted strings get their
 * single quotes doubled, and date-time literals between '#' lose every '#'. The time-text builders
 * produce the forms that the insert and history statements expect.
 */
#include "store/statements.h"

#include "store/connection_string.h"

#include <algorithm>
#include <cstdarg>
#include <cstdio>

namespace vellmark {

namespace {

// printf into a new text, as the statements are built.
[[gnu::format(printf, 1, 2)]] std::string Format(const char* format, ...) {
    va_list args;
    va_start(args, format);
    va_list again;
    va_copy(again, args);
    // The first vsnprintf only measures the text. The copied va_list is needed because args is
    // spent after one use.
    const int size = std::vsnprintf(nullptr, 0, format, args);
    va_end(args);
    // The extra byte holds the terminator vsnprintf writes, and the resize cuts it off again: "%d"
    // with 42 measures 2, writes "42\0" into 3 bytes and keeps 2.
    std::string text(static_cast<size_t>(size) + 1, '\0');
    std::vsnprintf(text.data(), text.size(), format, again);
    va_end(again);
    text.resize(static_cast<size_t>(size));
    return text;
}

// For '%s': a quote inside the value stays inside the text.
std::string QuotedValue(const std::string& value) {
    std::string out;
    out.reserve(value.size());
    for (const char c : value) {
        out += c;
        // Doubling keeps the quote inside the literal: a'b becomes a''b.
        if (c == '\'') {
            out += '\'';
        }
    }
    return out;
}

// For #%s#: a date-time literal has no escape, so a '#' cannot stay; without
// it the literal is a date-time or the statement fails.
std::string DateTimeValue(std::string value) {
    // For example, "2012-1-2 3:4:5#" becomes "2012-1-2 3:4:5".
    value.erase(std::remove(value.begin(), value.end(), '#'), value.end());
    return value;
}

}  // namespace

std::string ApplicationConnectionString(const std::string& directory) {
    return "Driver={Microsoft Access Driver (*.mdb)};Dbq=" + OdbcValue(directory + "/" + kDatabaseFileName) + ";" +
           "Uid=;Pwd=;";
}

std::string ReportConnectionString(const std::string& directory) {
    return "Provider=Microsoft.Jet.OLEDB.4.0;User ID=Admin;Data Source=" + OleDbValue(directory + "/" + kDatabaseFileName) +
           ";";
}

std::string SelectThresholdsStatement() { return "select * from DDosThreshold"; }

std::string UpdateThresholdStatement(int32_t value, int32_t id) {
    // Only %d values go in, so the text holds digits and a sign and needs no escaping.
    return Format("Update DDosThreshold set ThresholdValue = %d where ID = %d", value, id);
}

std::string InsertAttackStaticsStatement(int32_t attackId, int32_t rate, int32_t packetLength,
                                         const std::string& destIp, int32_t destPort, const std::string& attackTime) {
    return Format(
        "insert into attackstatics(AttackID, AttackRate, PacketLength, DestIP, DestPort, AttackTime) "
        "values(%d, %d, %d, '%s', %d, #%s#)",
        attackId, rate, packetLength, QuotedValue(destIp).c_str(), destPort, DateTimeValue(attackTime).c_str());
}

std::string HistoryTotalsStatement(const std::string& start, const std::string& end) {
    // Grouping by description and ID sums each category's rows into one line, ordered by ID. The
    // between bounds are inclusive at both ends.
    return Format(
        "select a.AttackDescription, sum(b.AttackRate) as AttackRate , sum(b.PacketLength) as PacketLength "
        "from AttackType a, AttackStatics b where a.ID = b.AttackID and b.AttackID <> 6 "
        "and b.AttackTime between #%s# and #%s# group by a.AttackDescription, b.AttackID order by b.AttackID",
        DateTimeValue(start).c_str(), DateTimeValue(end).c_str());
}

std::string HistoryDetailStatement(const std::string& start, const std::string& end) {
    return Format(
        "select b.AttackTime, a.AttackDescription, b.destIP, b.destPort, b.AttackRate , b.PacketLength "
        "from AttackType a, AttackStatics b where a.ID = b.AttackID and b.AttackID <> 6 "
        "and b.AttackTime between #%s# and #%s# order by b.AttackID, b.AttackTime",
        DateTimeValue(start).c_str(), DateTimeValue(end).c_str());
}

std::string AttackTimeText(int year, int month, int day, int hour, int minute, int second) {
    // Parts are not zero-padded: 9:05:07 on 2012-11-15 gives "2012-11-15 9:5:7".
    return Format("%d-%d-%d %d:%d:%d", year, month, day, hour, minute, second);
}

std::string RangeTimeText(int year, int month, int day, const std::string& hour, int minute, int second) {
    // The hour text is copied as it stands, so "24" passes through unchanged, as in "2012-11-15
    // 24:59:59".
    return Format("%d-%d-%d %s:%d:%d", year, month, day, hour.c_str(), minute, second);
}

}  // namespace vellmark
