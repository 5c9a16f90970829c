#pragma once

#include <QString>
#include <cstdint>
#include <variant>
#include <vector>

namespace vellmark::report {

class CReportElement;

// The report's events, by dispatch identifier. The report raises, in this
// order while it builds: kEventBuildBegin, kEventRowsCounted (the row count),
// kEventFillCharts (handlers fill the chart elements now), kEventBuildEnd; and
// around an export kEventExportBegin, kEventExportEnd, or kEventFailed with
// the failure's text. The other identifiers belong to the event interface and
// are routed, but this report never raises them.
inline constexpr int kEventBuildBegin = 1;
inline constexpr int kEventBuildEnd = 3;
inline constexpr int kEventFailed = 4;
inline constexpr int kEventFillCharts = 34;
inline constexpr int kEventExportBegin = 40;
inline constexpr int kEventExportEnd = 41;
inline constexpr int kEventRowsCounted = 42;

// An event argument: a boolean by reference, a text, an object, or a 32-bit
// integer.
enum class ArgKind { BoolRef, Text, Object, Int32 };
using EventArgument = std::variant<bool*, QString, CReportElement*, int32_t>;
using EventArguments = std::vector<EventArgument>;

struct EventDescription {
    std::vector<ArgKind> arguments;
};

// The report's registered description of its event interface (what the old
// engine's type library held): the arguments of every event. Nothing for an
// identifier the interface does not have, or while unregistered.
const EventDescription* DescribeRegisteredEvent(int dispid);
// Unregistering is how a test stands for a report whose descriptions are missing.
void SetEventDescriptionsRegistered(bool registered);

bool ArgumentMatches(const EventArgument& argument, ArgKind kind);

}  // namespace vellmark::report
