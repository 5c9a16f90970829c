#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace vellmark {

// The statements are written for the Access/Jet engine; SQLite needs two
// things changed, nothing else.
//
// Date-time literals: Jet reads #2012-11-15 9:5:7# as a date-time. The file
// stores date-times as 'YYYY-MM-DD HH:MM:SS' text, which sorts and compares
// like time, so each literal outside quoted text becomes that text in single
// quotes. Accepted: year-month-day with "-" or "/", optionally followed by
// hour:minute or hour:minute:second, parts without leading zeros allowed.
// Hour 24 is midnight at the end of that day (24:0:0 -> next day 00:00:00),
// since the history window's hour lists run 1 to 24; a time past it within
// hour 24 is the day's last second (24:59:59 -> that day 23:59:59), so a
// range ending at hour "24" covers the day and not the next day's first hour. Any impossible date or time (month 13, 30 February, minute 60,
// second 60) is refused rather than read as some other moment.
//
// Names: SQLite, like Jet, matches table and column names without regard to
// case, so they pass unchanged. Text in '...', "..." and [...] is copied as it
// is; a '#' there is not a literal.

// 'YYYY-MM-DD HH:MM:SS' for the text between the '#'s, or nothing when it is
// not a possible date-time.
std::optional<std::string> NormaliseJetDateTime(std::string_view literal);

struct JetTranslation {
    bool ok = false;
    std::string statement;  // the SQLite text when ok
    std::string error;      // why not, when not ok
};

JetTranslation TranslateJetStatement(std::string_view statement);

}  // namespace vellmark
