#pragma once

#include <array>
#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>

#include "engine/attack_counter.h"
#include "engine/monitor/grading.h"
#include "engine/monitor/rate_chart.h"

namespace vellmark {

class CADODatabase;
class CADORecordset;

// The per-second and per-minute steps of the monitor: rates, grades, peaks,
// the chart point, the minute figures and the rows written to AttackStatics.
// The main window (or the headless monitor) owns one, calls UpdateRates and
// UpdatePortCensus every second and WriteMinuteSummary every minute, and shows
// the texts it offers. Everything here runs on the owner's thread.
class CTrafficMonitor final {
public:
    using PortCounts = std::map<uint16_t, int32_t>;

    struct Dependencies {
        // Takes the accumulators the capture thread fills (the hand-off):
        // the five categories and other, from one moment.
        std::function<TakenCounters()> takeAccumulators;
        // Fills the map afresh with each listening port and its connections.
        std::function<void(PortCounts&)> census;
        // Seconds since 1970; the run-time clock unless a test sets it.
        std::function<int64_t()> clock;
        // A clock that never jumps, for how long each rate period really
        // lasted; steady_clock unless a test scripts it.
        std::function<std::chrono::steady_clock::time_point()> steadyClock;
        // Borrowed; null for a monitor without a chart.
        IRateChart* chart = nullptr;
        // Borrowed; null or closed means nothing is stored.
        CADODatabase* database = nullptr;
        // Shows a database error's message text (a box captioned "Error").
        std::function<void(const std::string&)> showError;
    };

    static constexpr int kRowCount = 6;     // five categories, then the port row
    static constexpr int kPortRow = 5;
    static constexpr int kColumnCount = 3;  // label, rate, grade

    // A rate period this long or longer is a late tick (the process was
    // starved or stopped): its counts are spread over its real length, so it
    // shows the average rate of those seconds. Shorter periods are timer
    // jitter around one second and show their counts as they are.
    static constexpr std::chrono::milliseconds kLatePeriod{1500};

    explicit CTrafficMonitor(Dependencies dependencies);
    ~CTrafficMonitor();
    CTrafficMonitor(const CTrafficMonitor&) = delete;
    CTrafficMonitor& operator=(const CTrafficMonitor&) = delete;

    void UpdateRates();
    void UpdatePortCensus();
    void FeedChart();
    void WriteMinuteSummary();
    void LoadThresholds();

    // What the rate list shows: row 0..5, column 0 label, 1 rate, 2 grade.
    const std::string& RowText(int row, int column) const;
    // The three minute labels.
    const std::string& MinuteMaxText() const { return m_minuteMaxText; }
    const std::string& MinuteAverageText() const { return m_minuteAverageText; }
    const std::string& MaxPortConnectionsText() const { return m_maxPortText; }

    // The rate of each category over the last period: its counts, or for a
    // late tick their average per second (rounded down).
    const CategoryCounters& LastSecond() const { return m_lastSecond; }

    // Other traffic of the last second (IPv4 in none of the five categories):
    // shown beside the rate list, never one of its rows, not in the chart total,
    // the peaks or the stored rows. Graded with the packet thresholds.
    const AttackCounter& LastSecondOther() const { return m_lastOther; }
    Grade OtherGrade() const { return m_otherGrade; }
    // Column 0 label "其他流量", 1 rate, 2 grade text, as for a row of the list.
    const std::string& OtherText(int column) const;
    // What the last period really counted, to the packet, and how long it
    // lasted: 1000 ms unless it was a late tick. The minute total sums these
    // exact counts, never the averages.
    const CategoryCounters& LastPeriodCounts() const { return m_lastPeriodCounts; }
    const AttackCounter& LastPeriodOther() const { return m_lastPeriodOther; }
    int64_t LastPeriodMilliseconds() const { return m_lastPeriodMs; }
    bool LastPeriodWasLate() const { return m_lastPeriodMs >= kLatePeriod.count(); }
    const std::array<AttackCounter, 6>& Peaks() const { return m_peak; }
    uint32_t MinuteTotal() const { return m_minuteTotal; }
    uint32_t MinuteAverage() const { return m_minuteAverage; }
    int32_t LastPortConnections() const { return m_lastPortConnections; }
    int32_t MaxPortConnections() const { return m_nMaxPortConnections; }
    const PortCounts& PortCountsOfLastCensus() const { return m_portCounts; }
    const ThresholdSet& PacketThresholds() const { return m_packetThreshold; }
    const ThresholdSet& PortThresholds() const { return m_portThreshold; }

    // Rows of the last minute that the database refused (a minute is stored
    // whole or not at all), with the reason. The window shows nothing for
    // them; the command line does.
    int FailedInserts() const { return m_failedInserts; }
    const std::string& LastInsertError() const { return m_lastInsertError; }
    // Rows of the last minute stored, and rows refused since the start.
    int StoredRows() const { return m_storedRows; }
    int64_t RefusedRowsTotal() const { return m_refusedRowsTotal; }

private:
    Dependencies m_deps;

    CategoryCounters m_lastSecond{};
    AttackCounter m_lastOther{};
    Grade m_otherGrade = GRADE_NORMAL;
    CategoryCounters m_lastPeriodCounts{};
    AttackCounter m_lastPeriodOther{};
    int64_t m_lastPeriodMs = 1000;
    std::chrono::steady_clock::time_point m_periodStart;
    AttackCounter m_secondTotal{};
    std::array<AttackCounter, 6> m_peak{};
    uint32_t m_minuteTotal = 0;
    uint32_t m_minuteAverage = 0;
    int32_t m_nPortConnections = 0;
    int32_t m_nMaxPortConnections = 0;
    int32_t m_lastPortConnections = 0;
    ThresholdSet m_packetThreshold{};
    ThresholdSet m_portThreshold{};
    std::unique_ptr<CADORecordset> m_pThresholdSet;
    PortCounts m_portCounts;

    std::array<std::array<std::string, kColumnCount>, kRowCount> m_rows;
    std::array<std::string, kColumnCount> m_otherTexts;
    std::string m_minuteMaxText = "0";
    std::string m_minuteAverageText = "0";
    std::string m_maxPortText = "0";

    int m_failedInserts = 0;
    std::string m_lastInsertError;
    int m_storedRows = 0;
    int64_t m_refusedRowsTotal = 0;
};

}  // namespace vellmark
