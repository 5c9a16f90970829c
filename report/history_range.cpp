/*
 * Builds the history window's hour list texts, the start and end texts of a range, the subtitle
 * and the default selection, and checks command-line hour times. The range texts come from
 * RangeTimeText in the statements module, so the subtitle repeats the same bounds the statements
 * receive.
 */
#include "report/history_range.h"

#include <chrono>
#include <cstdio>

#include "store/statements.h"

namespace vellmark::report {

std::vector<std::string> HourListTexts() {
    std::vector<std::string> texts;
    for (int n = 1; n <= 24; ++n) {
        texts.push_back(std::to_string(n));
    }
    return texts;
}

HistoryRange MakeHistoryRange(int startYear, int startMonth, int startDay, const std::string& startHour,
                              int endYear, int endMonth, int endDay, const std::string& endHour) {
    return {RangeTimeText(startYear, startMonth, startDay, startHour, 0, 0),
            RangeTimeText(endYear, endMonth, endDay, endHour, 59, 59)};
}

std::string SubtitleText(const HistoryRange& range) { return "从" + range.start + "至" + range.end; }

// For example, hour 14 yields {0, "1", "14"}; hour 0 has no list entry and yields {-1, "23", "1"}.
DefaultSelection DefaultSelectionAt(int hour) {
    if (hour >= 1 && hour <= 23) {
        return {0, "1", std::to_string(hour)};
    }
    return {-1, "23", "1"};
}

std::optional<HourTime> ParseHourTime(const std::string& text, std::string& why) {
    HourTime t;
    char extra = 0;
    int consumed = 0;
    // %n stores how many characters the four numbers used; %c matches only when text is left over,
    // which makes the result 5. The text[4] test requires a four-digit year, so "24-01-01 05" is
    // refused.
    if (std::sscanf(text.c_str(), "%4d-%2d-%2d %2d%n%c", &t.year, &t.month, &t.day, &t.hour, &consumed, &extra) != 4 ||
        consumed != static_cast<int>(text.size()) || text.size() < 5 || text[4] != '-') {
        why = "'" + text + "' is not a time of the form YYYY-MM-DD HH";
        return std::nullopt;
    }
    using namespace std::chrono;
    const year_month_day date{year{t.year}, month{static_cast<unsigned>(t.month)}, day{static_cast<unsigned>(t.day)}};
    // ok() refuses days that do not exist, such as February 30. A year below 100 is refused even
    // when it is written with four digits, as in 0099.
    if (t.year < 100 || !date.ok()) {
        why = "'" + text + "' is not a date of the calendar";
        return std::nullopt;
    }
    if (t.hour < 1 || t.hour > 24) {
        why = "'" + text + "': the hour must be 1 to 24, as in the history window (24 is the day's last hour)";
        return std::nullopt;
    }
    return t;
}

}  // namespace vellmark::report
