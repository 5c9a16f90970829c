#pragma once

#include <optional>
#include <string>
#include <vector>

namespace vellmark::report {

// The history window's hour lists: "1" to "24". A range starts at h:00 of its
// start hour and ends at h:59:59 of its end hour; hour 24 is the midnight that
// ends the day, so a range ending at "24" ends at 23:59:59 of that day.
std::vector<std::string> HourListTexts();

struct HistoryRange {
    std::string start;  // "%d-%d-%d %s:%d:%d", minute 0, second 0
    std::string end;    // the same form, minute 59, second 59
};

HistoryRange MakeHistoryRange(int startYear, int startMonth, int startDay, const std::string& startHour,
                              int endYear, int endMonth, int endDay, const std::string& endHour);

// "从<start>至<end>".
std::string SubtitleText(const HistoryRange& range);

// The range a window opened at `hour` (0 to 23) of today proposes: from hour
// "1" today to the end of the current hour. In the first hour of the day
// there is no entry for hour 0, so the range reaches back to 23:00 yesterday
// and ends with hour "1", which holds the last hour's records.
struct DefaultSelection {
    int startDayOffset = 0;  // 0 today, -1 yesterday
    std::string startHour;
    std::string endHour;
};
DefaultSelection DefaultSelectionAt(int hour);

// A command-line time "YYYY-MM-DD HH" with HH in the window's numbering 1 to
// 24. Nothing, with the reason in `why`, when it is not one.
struct HourTime {
    int year = 0;
    int month = 0;
    int day = 0;
    int hour = 0;  // 1 to 24
};
std::optional<HourTime> ParseHourTime(const std::string& text, std::string& why);

}  // namespace vellmark::report
