#pragma once

#include <cstdint>
#include <string>

namespace vellmark {

class CTrafficMonitor;

namespace cli {

// One second of the monitor: the six rows (label, rate, grade) and other
// traffic on one line, or one JSON object (other as "other": [count, bytes]
// with "otherGrade").
std::string FormatSecondLine(const CTrafficMonitor& monitor, int64_t now, bool json);

// One minute: the three minute figures, as text or one JSON object.
std::string FormatMinuteLine(const CTrafficMonitor& monitor, int64_t now, bool json);

}  // namespace cli
}  // namespace vellmark
