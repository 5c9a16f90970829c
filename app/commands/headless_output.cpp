#include "app/commands/headless_output.h"

#include <array>
#include <string>

#include "engine/monitor/attack_time.h"
#include "engine/monitor/traffic_monitor.h"

namespace vellmark::cli {

namespace {

constexpr std::array<const char*, CTrafficMonitor::kRowCount> kJsonKeys{
    "syn", "ack", "fragment", "udp", "icmp", "ports"};

// "3.5" for 3512 ms.
std::string PeriodSeconds(const CTrafficMonitor& monitor) {
    const int64_t ms = monitor.LastPeriodMilliseconds();
    return std::to_string(ms / 1000) + "." + std::to_string(ms % 1000 / 100);
}

// A late tick's line shows average rates; it also carries the period's length
// and its exact counts, so that the lines still add up to what was captured:
// a line's count of a category (or of other traffic) is "packets" where
// present, else its rate.
std::string LatePeriodJson(const CTrafficMonitor& monitor) {
    std::string text = ", \"seconds\": " + PeriodSeconds(monitor) + ", \"packets\": {";
    for (int cat = 0; cat < kCountedCategories; ++cat) {
        text += cat == 0 ? "\"" : ", \"";
        text += kJsonKeys[static_cast<size_t>(cat)];
        text += "\": " + std::to_string(monitor.LastPeriodCounts()[static_cast<size_t>(cat)].count);
    }
    return text + ", \"other\": " + std::to_string(monitor.LastPeriodOther().count) + "}";
}

}  // namespace

std::string FormatSecondLine(const CTrafficMonitor& monitor, int64_t now, bool json) {
    std::string line;
    line.reserve(256);
    if (json) {
        line += "{\"time\": \"" + FormatLocalTime(now) + "\"";
        for (int row = 0; row < CTrafficMonitor::kRowCount; ++row) {
            // Rates and grades are the system's own digits and fixed texts:
            // nothing in them needs escaping.
            line += ", \"";
            line += kJsonKeys[static_cast<size_t>(row)];
            line += "\": [" + monitor.RowText(row, 1) + ", \"" + monitor.RowText(row, 2) + "\"]";
        }
        // Other traffic as replay gives it, packets and bytes, then its grade.
        const AttackCounter& other = monitor.LastSecondOther();
        line += ", \"other\": [" + std::to_string(other.count) + ", " + std::to_string(other.bytes) +
                "], \"otherGrade\": \"" + monitor.OtherText(2) + "\"";
        if (monitor.LastPeriodWasLate()) {
            line += LatePeriodJson(monitor);
        }
        line += "}";
        return line;
    }
    line += FormatLocalTime(now);
    for (int row = 0; row < CTrafficMonitor::kRowCount; ++row) {
        line += row == 0 ? "  " : " | ";
        line += monitor.RowText(row, 0) + " " + monitor.RowText(row, 1) + " " + monitor.RowText(row, 2);
    }
    line += " | " + monitor.OtherText(0) + " " + monitor.OtherText(1) + " " + monitor.OtherText(2);
    if (monitor.LastPeriodWasLate()) {
        line += "  (average of " + PeriodSeconds(monitor) + " s)";
    }
    return line;
}

std::string FormatMinuteLine(const CTrafficMonitor& monitor, int64_t now, bool json) {
    if (json) {
        return "{\"minute\": \"" + FormatLocalTime(now) + "\", \"max\": " + monitor.MinuteMaxText() +
               ", \"average\": " + monitor.MinuteAverageText() +
               ", \"maxPorts\": " + monitor.MaxPortConnectionsText() + "}";
    }
    return FormatLocalTime(now) + "  每分钟最大报文频率：" + monitor.MinuteMaxText() +
           "  每分钟平均报文频率：" + monitor.MinuteAverageText() +
           "  每分钟端口连接最大值：" + monitor.MaxPortConnectionsText();
}

}  // namespace vellmark::cli
