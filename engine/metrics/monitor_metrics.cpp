/*
 * Keeps the traffic monitor's figures as a snapshot and turns the latest published one into
 * Prometheus metric families. The monitor's thread fills m_working in RecordSecond and
 * RecordMinute, each ending in Publish, which copies it under the mutex into m_published. Collect,
 * called for scrapes, copies m_published under the same mutex and hands it to MetricFamilies.
 * Totals accumulate in m_working across steps, so each publish carries them forward.
 * MetricFamilies builds every series through FamilyBuilder, which tags each sample with the
 * watched address.
 */
#include "engine/metrics/monitor_metrics.h"

#include <charconv>
#include <utility>

#include "engine/monitor/traffic_monitor.h"

namespace vellmark {

namespace {

using prometheus::ClientMetric;
using prometheus::MetricFamily;
using prometheus::MetricType;

// Indexes match the snapshot arrays: the counted categories, then other traffic last; the grade
// labels put port_connections between the categories and other.
constexpr std::array<const char*, kMetricRateSlots> kRateLabels{"syn", "ack", "fragment", "udp", "icmp", "other"};
constexpr std::array<const char*, kMetricGradeSlots> kGradeLabels{
    "syn", "ack", "fragment", "udp", "icmp", "port_connections", "other"};

// The minute labels hold the monitor's own decimal digits.
template <typename T>
T LabelValue(const std::string& text) {
    // Zero-initialised so text that from_chars cannot read (empty, or not starting with a digit)
    // yields 0; the error is not checked, and "12abc" gives 12.
    T value{};
    std::from_chars(text.data(), text.data() + text.size(), value);
    return value;
}

std::string NotRunningReason(const CaptureStatus& status) {
    // A reason from the capture wins over the state's fixed word.
    if (!status.reason.empty()) {
        return status.reason;
    }
    switch (status.state) {
    case CaptureStatus::State::NotStarted:
        return "not started";
    case CaptureStatus::State::SettingUp:
        return "setting up";
    case CaptureStatus::State::Capturing:
        break;
    case CaptureStatus::State::Ended:
        return "ended";
    }
    // Capturing gives an empty reason; RecordSecond calls this only when not capturing.
    return {};
}

// Collects families in the order Start is called; each Add appends a sample to the family most
// recently started, so a Start must come before any Add.
class FamilyBuilder final {
public:
    explicit FamilyBuilder(const std::string& address) : m_address(address) {}

    void Start(const char* name, const char* help, MetricType type) {
        m_families.push_back(MetricFamily{name, help, type, {}});
    }

    void Add(double value, std::vector<ClientMetric::Label> labels = {}) {
        ClientMetric metric;
        metric.label.push_back({"address", m_address});
        for (auto& label : labels) {
            metric.label.push_back(std::move(label));
        }
        // The family's type picks which ClientMetric field carries the value; the other stays at
        // its default.
        if (m_families.back().type == MetricType::Counter) {
            metric.counter.value = value;
        } else {
            metric.gauge.value = value;
        }
        m_families.back().metric.push_back(std::move(metric));
    }

    // Moves the families out, leaving the builder empty, so it is taken once.
    std::vector<MetricFamily> Take() { return std::move(m_families); }

private:
    // A reference: the address string must outlive the builder, as MetricFamilies' parameter does.
    const std::string& m_address;
    std::vector<MetricFamily> m_families;
};

template <typename Values>
void AddPerCategory(FamilyBuilder& out, const Values& values) {
    for (size_t cat = 0; cat < values.size(); ++cat) {
        // Labels come from kRateLabels by index, so values may hold at most kMetricRateSlots
        // entries; both per-category arrays hold exactly that many.
        out.Add(static_cast<double>(values[cat]), {{"category", kRateLabels[cat]}});
    }
}

}  // namespace

CMonitorMetrics::CMonitorMetrics(std::string watchedAddress) : m_address(std::move(watchedAddress)) {
    // Grades start normal and Publish makes this starting snapshot visible at once, so a scrape
    // before the first second gets every series with zeros and normal grades.
    m_working.grades.fill(GRADE_NORMAL);
    Publish();
}

void CMonitorMetrics::RecordSecond(const CTrafficMonitor& monitor, const CaptureStatus& capture) {
    MonitorSnapshot& s = m_working;
    // Rates are what the monitor shows (a late tick's average); the totals add
    // the period's exact counts, so that none is lost when a tick comes late.
    const CategoryCounters& last = monitor.LastSecond();
    const CategoryCounters& exact = monitor.LastPeriodCounts();
    // Rates are overwritten each second while totals grow by the exact period counts: a shown rate
    // of 1500 with a period count of 3000 sets packets to 1500 and adds 3000 to packetsTotal.
    const auto record = [&s](size_t slot, const AttackCounter& rate, const AttackCounter& counted) {
        s.packets[slot] = rate.count;
        s.bytes[slot] = rate.bytes;
        s.packetsTotal[slot] += counted.count;
        s.bytesTotal[slot] += counted.bytes;
    };
    // Only the counted categories are graded by packet rate here; slot kCountedCategories holds
    // other traffic, whose grade comes from the monitor itself.
    for (size_t cat = 0; cat < last.size(); ++cat) {
        record(cat, last[cat], exact[cat]);
        s.grades[cat] = GradePacketRate(last[cat].count, monitor.PacketThresholds());
    }
    record(kCountedCategories, monitor.LastSecondOther(), monitor.LastPeriodOther());
    s.portConnections = monitor.LastPortConnections();
    // Port connections are graded by their own thresholds, separately from the packet-rate loop.
    s.grades[CTrafficMonitor::kPortRow] = GradePortConnections(s.portConnections, monitor.PortThresholds());
    s.grades[kMetricGradeSlots - 1] = monitor.OtherGrade();
    // Minute figures are reread from the monitor's text every second, not only in RecordMinute.
    s.minuteMax = LabelValue<uint32_t>(monitor.MinuteMaxText());
    s.minuteAverage = LabelValue<uint32_t>(monitor.MinuteAverageText());
    s.minuteMaxPortConnections = LabelValue<int32_t>(monitor.MaxPortConnectionsText());

    s.capturing = capture.state == CaptureStatus::State::Capturing;
    // The reason is cleared while capturing, so the capture_running series then carries an empty
    // reason label.
    s.captureReason = s.capturing ? std::string() : NotRunningReason(capture);
    s.kernelDrops = capture.kernelDrops;
    s.datagrams = capture.packetsSeen;
    // Counts per-second steps; published as vellmark_monitor_seconds_total.
    ++s.seconds;
    Publish();
}

void CMonitorMetrics::RecordMinute(const CTrafficMonitor& monitor) {
    MonitorSnapshot& s = m_working;
    s.minuteMax = LabelValue<uint32_t>(monitor.MinuteMaxText());
    s.minuteAverage = LabelValue<uint32_t>(monitor.MinuteAverageText());
    s.minuteMaxPortConnections = LabelValue<int32_t>(monitor.MaxPortConnectionsText());
    // Stored rows are added each minute, taking StoredRows as that minute's count; refused rows
    // are assigned, taking the monitor's figure as already cumulative.
    s.rowsWritten += static_cast<uint64_t>(monitor.StoredRows());
    s.rowsRefused = static_cast<uint64_t>(monitor.RefusedRowsTotal());
    Publish();
}

void CMonitorMetrics::Publish() {
    // The lock covers only the copy; the monitor's work on m_working happens outside it.
    std::lock_guard lock(m_mutex);
    m_published = m_working;
}

MonitorSnapshot CMonitorMetrics::Published() const {
    std::lock_guard lock(m_mutex);
    return m_published;
}

std::vector<MetricFamily> CMonitorMetrics::Collect() const {
    // Published returns a copy, so the lock is released before the families are built.
    return MetricFamilies(Published(), m_address);
}

std::vector<MetricFamily> MetricFamilies(const MonitorSnapshot& s, const std::string& watchedAddress) {
    FamilyBuilder out(watchedAddress);

    out.Start("vellmark_packets_per_second",
              "Packets of each flood category, and of other traffic, in the last completed second.",
              MetricType::Gauge);
    AddPerCategory(out, s.packets);
    out.Start("vellmark_bytes_per_second",
              "Bytes of each flood category, and of other traffic, in the last completed second.",
              MetricType::Gauge);
    AddPerCategory(out, s.bytes);
    out.Start("vellmark_port_connections",
              "TCP connections on the watched address's listening ports at the last census.",
              MetricType::Gauge);
    // Single-sample families carry only the address label.
    out.Add(s.portConnections);

    out.Start("vellmark_grade",
              "Current grade of each figure: 0 normal, 1 light, 2 moderate, 3 severe attack; "
              "the label grade holds the monitor's own text.",
              MetricType::Gauge);
    // Each grade sample carries both its number and GradeText's text; a change of grade changes
    // the label set and so starts a different series.
    for (size_t row = 0; row < s.grades.size(); ++row) {
        out.Add(s.grades[row],
                {{"category", kGradeLabels[row]}, {"grade", std::string(GradeText(s.grades[row]))}});
    }

    out.Start("vellmark_minute_max_packets_per_second",
              "Highest all-category packet rate of the last completed minute.", MetricType::Gauge);
    out.Add(s.minuteMax);
    out.Start("vellmark_minute_average_packets_per_second",
              "All-category packets of the last completed minute divided by 60.", MetricType::Gauge);
    out.Add(s.minuteAverage);
    out.Start("vellmark_minute_max_port_connections",
              "Largest listening-port connection count of the last completed minute.", MetricType::Gauge);
    out.Add(s.minuteMaxPortConnections);

    out.Start("vellmark_packets_total", "Packets of each flood category counted since the monitor started.",
              MetricType::Counter);
    AddPerCategory(out, s.packetsTotal);
    out.Start("vellmark_bytes_total", "Bytes of each flood category counted since the monitor started.",
              MetricType::Counter);
    AddPerCategory(out, s.bytesTotal);

    out.Start("vellmark_capture_running",
              "1 while capture runs; 0 otherwise, with the reason in the label reason.", MetricType::Gauge);
    // The reason label is always present, empty while capture runs.
    out.Add(s.capturing ? 1 : 0, {{"reason", s.captureReason}});
    out.Start("vellmark_capture_kernel_drops_total",
              "Packets the kernel dropped before capture could read them.", MetricType::Counter);
    out.Add(static_cast<double>(s.kernelDrops));
    out.Start("vellmark_capture_datagrams_total", "IPv4 datagrams capture handed to the classifier.",
              MetricType::Counter);
    out.Add(static_cast<double>(s.datagrams));
    out.Start("vellmark_minute_rows_written_total", "Minute peak rows the statistics database stored.",
              MetricType::Counter);
    out.Add(static_cast<double>(s.rowsWritten));
    out.Start("vellmark_minute_rows_refused_total", "Minute peak rows the statistics database refused.",
              MetricType::Counter);
    out.Add(static_cast<double>(s.rowsRefused));
    out.Start("vellmark_monitor_seconds_total", "Per-second steps the monitor has completed.",
              MetricType::Counter);
    out.Add(static_cast<double>(s.seconds));
    return out.Take();
}

}  // namespace vellmark
