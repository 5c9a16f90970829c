#pragma once

#include <cstdint>
#include <string>

namespace vellmark {

// The database file beside the program.
inline constexpr const char kDatabaseFileName[] = "statis.mdb";

// The two connection strings, as the old Access driver and Jet provider wrote
// them; `directory` is the program's directory without a trailing separator
// and joins the file name with "/". The access layer reads the file from
// their Dbq= and Data Source= parts; a path holding ';', '\\' or outer blanks
// is wrapped (braces, quotes) so that it names its own file.
std::string ApplicationConnectionString(const std::string& directory);
std::string ReportConnectionString(const std::string& directory);

// Every statement the system issues, written once. Texts spliced into quotes
// have each single quote doubled, and texts spliced into #...# lose any '#',
// so no value can end its literal and change the statement.

// 1: read the thresholds.
std::string SelectThresholdsStatement();
// 2: change one threshold.
std::string UpdateThresholdStatement(int32_t value, int32_t id);
// 3: append one peak record; `attackTime` in the form of AttackTimeText.
std::string InsertAttackStaticsStatement(int32_t attackId, int32_t rate, int32_t packetLength,
                                         const std::string& destIp, int32_t destPort, const std::string& attackTime);
// 4: history totals per category; `start` and `end` in the form of RangeTimeText.
std::string HistoryTotalsStatement(const std::string& start, const std::string& end);
// 5: history detail rows.
std::string HistoryDetailStatement(const std::string& start, const std::string& end);

// Date-time texts, parts without leading zeros.
// "%d-%d-%d %d:%d:%d": year, month 1-12, day, hour 0-23, minute, second (2012-11-15 9:5:7).
std::string AttackTimeText(int year, int month, int day, int hour, int minute, int second);
// "%d-%d-%d %s:%d:%d": year, month, day, the hour text of the history window's
// lists ("1" to "24"), minute, second (2012-11-15 24:59:59).
std::string RangeTimeText(int year, int month, int day, const std::string& hour, int minute, int second);

}  // namespace vellmark
