#include "app/commands/headless_output.h"

#include <array>
#include <string>

#include "engine/monitor/attack_time.h"
#include "engine/monitor/traffic_monitor.h"

namespace vellmark::cli {

namespace {

constexpr std::array<const char*, CTrafficMonitor::kRowCount> kJsonKeys{
    "syn", "ack", "fragment", "udp", "icmp", "ports"};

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
                "], \"otherGrade\": \"" + monitor.OtherText(2) + "\"}";
        return line;
    }
    line += FormatLocalTime(now);
    for (int row = 0; row < CTrafficMonitor::kRowCount; ++row) {
        line += row == 0 ? "  " : " | ";
        line += monitor.RowText(row, 0) + " " + monitor.RowText(row, 1) + " " + monitor.RowText(row, 2);
    }
    line += " | " + monitor.OtherText(0) + " " + monitor.OtherText(1) + " " + monitor.OtherText(2);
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
