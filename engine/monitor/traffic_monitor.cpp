/*
 * Turns each tick's taken counters into per-second rates, grades, peaks and a chart point, and
 * turns each minute's peaks into stored rows. UpdateRates fills m_lastSecond, m_peak,
 * m_minuteTotal and the row texts. WriteMinuteSummary stores from m_peak and m_minuteTotal and
 * then resets them, so it must follow the ticks it summarises. UpdatePortCensus keeps the port row
 * and its minute maximum apart from the packet categories. Thresholds start at the delivered
 * values until LoadThresholds reads the table, and CComError failures go to showError.
 */
#include "engine/monitor/traffic_monitor.h"

#include <arpa/inet.h>

#include <ctime>
#include <stdexcept>
#include <utility>
#include <vector>

#include "engine/monitor/attack_time.h"
#include "store/ado_database.h"
#include "store/ado_recordset.h"
#include "store/com_error.h"
#include "store/delivered_thresholds.h"
#include "store/minute_rows.h"
#include "store/statements.h"

namespace vellmark {

namespace {

// Column-0 texts of the six list rows, in row order, with index kPortRow as the port row.
constexpr std::array<const char*, CTrafficMonitor::kRowCount> kRowLabels{
    "SYN攻击", "ACK攻击", "碎片攻击", "UDP攻击", "ICMP攻击", "端口连接数"};
constexpr const char* kOtherLabel = "其他流量";

// Formats an address held in network byte order as dotted text, the form stored in the minute
// rows.
std::string DottedAddress(uint32_t networkOrder) {
    in_addr address{};
    address.s_addr = networkOrder;
    char text[INET_ADDRSTRLEN] = {};
    inet_ntop(AF_INET, &address, text, sizeof text);
    return text;
}

}  // namespace

// Fills a missing clock or error callback with a default so the other methods can call them
// unchecked. takeAccumulators, census, chart and database stay optional and are checked at each
// use.
CTrafficMonitor::CTrafficMonitor(Dependencies dependencies) : m_deps(std::move(dependencies)) {
    if (!m_deps.clock) {
        m_deps.clock = [] { return static_cast<int64_t>(std::time(nullptr)); };
    }
    if (!m_deps.showError) {
        m_deps.showError = [](const std::string&) {};
    }
    if (!m_deps.steadyClock) {
        m_deps.steadyClock = [] { return std::chrono::steady_clock::now(); };
    }
    // The first period runs from here: the capture starts after the monitor.
    m_periodStart = m_deps.steadyClock();
    for (int row = 0; row < kRowCount; ++row) {
        m_rows[static_cast<size_t>(row)][0] = kRowLabels[static_cast<size_t>(row)];
    }
    m_otherTexts[0] = kOtherLabel;
    // Until the file's own are read (or when it has none): the delivered values.
    for (size_t i = 0; i < 3; ++i) {
        // The delivered list holds the packet-rate values at indices 0 to 2 and the port values at
        // 3 to 5, the same split LoadThresholds applies to IDs 1-3 and 4-6.
        m_packetThreshold[i] = kDeliveredThresholds[i];
        m_portThreshold[i] = kDeliveredThresholds[i + 3];
    }
}

CTrafficMonitor::~CTrafficMonitor() {
    // Closes the recordset that LoadThresholds left open, and swallows a CComError because a
    // destructor must not throw.
    if (m_pThresholdSet) {
        try {
            if (m_pThresholdSet->IsOpen()) {
                m_pThresholdSet->Close();
            }
        } catch (const CComError&) {
            // Going away: nothing is left to show the error in.
        }
    }
}

const std::string& CTrafficMonitor::RowText(int row, int column) const {
    if (row < 0 || row >= kRowCount || column < 0 || column >= kColumnCount) {
        throw std::invalid_argument("rate list cell out of range");
    }
    return m_rows[static_cast<size_t>(row)][static_cast<size_t>(column)];
}

const std::string& CTrafficMonitor::OtherText(int column) const {
    if (column < 0 || column >= kColumnCount) {
        throw std::invalid_argument("other traffic column out of range");
    }
    return m_otherTexts[static_cast<size_t>(column)];
}

void CTrafficMonitor::UpdateRates() {
    const int64_t now = m_deps.clock();
    const auto tick = m_deps.steadyClock();
    const TakenCounters taken =
        m_deps.takeAccumulators ? m_deps.takeAccumulators() : TakenCounters{};

    // A late tick (the process was stopped or starved) must not show several
    // seconds' packets as one second's rate, nor make a peak or a grade of
    // them: its counts become the average per second of the period. The
    // exact counts stay in LastPeriodCounts and in the minute total.
    const auto elapsed = std::chrono::duration_cast<std::chrono::milliseconds>(tick - m_periodStart);
    m_periodStart = tick;
    // Anything under kLatePeriod counts as exactly one second. For example, 6400 packets over 3200
    // ms give 6400 * 1000 / 3200 = 2000 per second, while 6400 packets over 1400 ms stay 6400.
    m_lastPeriodMs = elapsed >= kLatePeriod ? elapsed.count() : 1000;
    // Widens to 64 bits before multiplying by 1000 so large counts do not overflow, and
    // m_lastPeriodMs is never below 1000, so the divisor is never zero.
    const auto perSecond = [this](uint32_t value) {
        return static_cast<uint32_t>(static_cast<uint64_t>(value) * 1000 /
                                     static_cast<uint64_t>(m_lastPeriodMs));
    };

    m_lastPeriodCounts = taken.categories;
    m_lastPeriodOther = taken.other;
    uint32_t periodTotal = 0;
    for (int cat = 0; cat < kCountedCategories; ++cat) {
        const AttackCounter& a = taken.categories[static_cast<size_t>(cat)];
        AttackCounter& last = m_lastSecond[static_cast<size_t>(cat)];
        last.count = perSecond(a.count);
        last.bytes = perSecond(a.bytes);
        // The destination address and port are taken as handed over, with no averaging.
        last.destIp = a.destIp;
        last.destPort = a.destPort;
        // m_secondTotal sums the per-second rates for the chart and the total peak, while
        // periodTotal sums the exact counts for the minute total.
        m_secondTotal.count += last.count;
        m_secondTotal.bytes += last.bytes;
        periodTotal += a.count;
    }

    // Runs while m_secondTotal still holds this tick's sum, before it is cleared below.
    FeedChart();

    AttackCounter& totalPeak = m_peak[ATTACK_TOTAL];
    if (totalPeak.count < m_secondTotal.count) {
        totalPeak.count = m_secondTotal.count;
        totalPeak.bytes = m_secondTotal.bytes;
        totalPeak.time = now;
    }
    // Strictly greater: a later second that only equals the peak keeps the first.
    for (int cat = 0; cat < kCountedCategories; ++cat) {
        const AttackCounter& last = m_lastSecond[static_cast<size_t>(cat)];
        AttackCounter& peak = m_peak[static_cast<size_t>(cat)];
        if (peak.count < last.count) {
            peak.count = last.count;
            peak.bytes = last.bytes;
            peak.destIp = last.destIp;
            peak.destPort = last.destPort;
            peak.time = now;
        }
    }

    // With one-second ticks, 60 ticks of 100 packets give a minute total of 6000, which
    // WriteMinuteSummary turns into an average of 100.
    m_minuteTotal += periodTotal;
    m_secondTotal = AttackCounter{};

    for (int cat = 0; cat < kCountedCategories; ++cat) {
        const uint32_t rate = m_lastSecond[static_cast<size_t>(cat)].count;
        auto& row = m_rows[static_cast<size_t>(cat)];
        row[1] = std::to_string(rate);
        row[2] = GradeText(GradePacketRate(rate, m_packetThreshold));
    }

    // Beside the categories only: no total, peak or stored row includes it.
    // A late tick shows its average per second, like the categories.
    m_lastOther = taken.other;
    m_lastOther.count = perSecond(taken.other.count);
    m_lastOther.bytes = perSecond(taken.other.bytes);
    m_otherGrade = GradePacketRate(m_lastOther.count, m_packetThreshold);
    m_otherTexts[1] = std::to_string(m_lastOther.count);
    m_otherTexts[2] = GradeText(m_otherGrade);
}

void CTrafficMonitor::FeedChart() {
    if (m_deps.chart == nullptr) {
        return;
    }
    IRateChart& chart = *m_deps.chart;
    const double v = static_cast<double>(m_secondTotal.count);
    // The axis only grows outward, with a 5% margin: a total of 200 above a maximum of 150 sets
    // the maximum to 210.
    if (v < chart.GetYMin()) {
        chart.SetYMin(v * 0.95);
    }
    if (v > chart.GetYMax()) {
        chart.SetYMax(v * 1.05);
    }
    chart.RecalcLayout();
    chart.AddPoint(0, 0.0, v);
}

void CTrafficMonitor::UpdatePortCensus() {
    if (m_deps.census) {
        // The census fills the map afresh, and without one the map is emptied so the port row
        // shows 0.
        m_deps.census(m_portCounts);
    } else {
        m_portCounts.clear();
    }
    for (const auto& [port, connections] : m_portCounts) {
        // Sums the connections over all ports into the running counter, which is reset at the end
        // so each census counts from zero.
        m_nPortConnections += connections;
    }
    auto& row = m_rows[kPortRow];
    row[1] = std::to_string(m_nPortConnections);
    row[2] = GradeText(GradePortConnections(m_nPortConnections, m_portThreshold));
    // The minute maximum keeps the highest census since WriteMinuteSummary last cleared it.
    if (m_nPortConnections > m_nMaxPortConnections) {
        m_nMaxPortConnections = m_nPortConnections;
    }
    m_lastPortConnections = m_nPortConnections;
    m_nPortConnections = 0;
}

void CTrafficMonitor::WriteMinuteSummary() {
    m_minuteAverage = m_minuteTotal / 60;  // 60 whatever the number of ticks
    m_minuteAverageText = std::to_string(m_minuteAverage);
    m_minuteMaxText = std::to_string(m_peak[ATTACK_TOTAL].count);
    m_maxPortText = std::to_string(m_nMaxPortConnections);

    m_failedInserts = 0;
    m_lastInsertError.clear();
    m_storedRows = 0;
    try {
        if (m_deps.database != nullptr && m_deps.database->IsOpen()) {
            std::vector<MinuteRow> rows;
            // Peak slot i becomes row type i + 1, and a slot whose peak count is zero gives no
            // row, so a quiet minute stores nothing.
            for (size_t i = 0; i < m_peak.size(); ++i) {
                const AttackCounter& peak = m_peak[i];
                if (peak.count == 0) {
                    continue;
                }
                // The port goes through ntohs because destPort is held in network byte order, and
                // the time is the wall-clock second of the peak's tick.
                rows.push_back({static_cast<int32_t>(i + 1), static_cast<int32_t>(peak.count),
                                static_cast<int32_t>(peak.bytes), DottedAddress(peak.destIp),
                                static_cast<int32_t>(ntohs(peak.destPort)), FormatAttackTime(peak.time)});
            }
            // The minute's rows go in whole or not at all.
            const MinuteStoreResult result = StoreMinuteRows(*m_deps.database, rows);
            // These figures are cleared at the start of each summary, so they describe this minute
            // only, while m_refusedRowsTotal accumulates across minutes.
            m_storedRows = result.stored;
            m_failedInserts = result.refused;
            m_lastInsertError = result.reason;
            m_refusedRowsTotal += result.refused;
        }
    } catch (const CComError& e) {
        m_deps.showError(e.ErrorMessage());
    }

    // Peaks, the minute total and the port maximum are cleared even when nothing was stored, so
    // each minute starts from zero.
    m_peak = {};
    m_minuteTotal = 0;
    m_nMaxPortConnections = 0;
}

void CTrafficMonitor::LoadThresholds() {
    if (m_deps.database == nullptr) {
        return;
    }
    try {
        if (m_pThresholdSet && m_pThresholdSet->IsOpen()) {
            m_pThresholdSet->Close();
        }
        m_pThresholdSet = std::make_unique<CADORecordset>(m_deps.database);
        CADORecordset& set = *m_pThresholdSet;
        // An empty table or a failed open keeps the thresholds already held, which at first are
        // the delivered values.
        if (set.Open(SelectThresholdsStatement()) && set.GetRecordCount() > 0) {
            while (!set.IsEOF()) {
                int32_t id = 0;  // an unreadable ID counts as 0 and is skipped
                set.GetFieldValue("ID", id);
                // IDs 1-3 fill the packet thresholds and IDs 4-6 fill the port thresholds, and
                // other IDs are ignored.
                if (id >= 1 && id <= 3) {
                    set.GetFieldValue("ThresholdValue", m_packetThreshold[static_cast<size_t>(id - 1)]);
                } else if (id >= 4 && id <= 6) {
                    set.GetFieldValue("ThresholdValue", m_portThreshold[static_cast<size_t>(id - 4)]);
                }
                set.MoveNext();
            }
        }
        set.Close();
    } catch (const CComError& e) {
        m_deps.showError(e.ErrorMessage());
    }
}

}  // namespace vellmark
