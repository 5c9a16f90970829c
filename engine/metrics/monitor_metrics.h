#pragma once

#include <array>
#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

#include <prometheus/collectable.h>
#include <prometheus/metric_family.h>

#include "engine/attack_counter.h"
#include "engine/capture/capture_status.h"
#include "engine/monitor/grading.h"

namespace vellmark {

class CTrafficMonitor;

// The figures one scrape shows, all from the same per-second step.
// Rates and totals hold the five categories, then other traffic; grades hold
// the five categories, the port row, then other traffic.
inline constexpr size_t kMetricRateSlots = kCountedCategories + 1;
inline constexpr size_t kMetricGradeSlots = kCountedCategories + 2;

struct MonitorSnapshot {
    std::array<uint32_t, kMetricRateSlots> packets{};  // last second
    std::array<uint32_t, kMetricRateSlots> bytes{};
    int32_t portConnections = 0;
    std::array<Grade, kMetricGradeSlots> grades{};
    uint32_t minuteMax = 0;
    uint32_t minuteAverage = 0;
    int32_t minuteMaxPortConnections = 0;
    bool capturing = false;
    std::string captureReason;
    uint64_t kernelDrops = 0;
    uint64_t datagrams = 0;
    // Kept here, on the monitor's thread, from step to step.
    std::array<double, kMetricRateSlots> packetsTotal{};
    std::array<double, kMetricRateSlots> bytesTotal{};
    uint64_t rowsWritten = 0;
    uint64_t rowsRefused = 0;
    uint64_t seconds = 0;
};

// The monitor's figures as Prometheus series. The monitor's thread records a
// snapshot after each step; scrapes (on the HTTP server's threads) copy the
// latest one under a lock held only for that copy, so a scrape never waits on
// the monitor's work and never sees half of one second and half of the next.
class CMonitorMetrics final : public prometheus::Collectable {
public:
    explicit CMonitorMetrics(std::string watchedAddress);

    // After UpdateRates and UpdatePortCensus.
    void RecordSecond(const CTrafficMonitor& monitor, const CaptureStatus& capture);
    // After WriteMinuteSummary.
    void RecordMinute(const CTrafficMonitor& monitor);

    std::vector<prometheus::MetricFamily> Collect() const override;

    MonitorSnapshot Published() const;

private:
    void Publish();

    const std::string m_address;
    // Touched only by the monitor's thread.
    MonitorSnapshot m_working;

    mutable std::mutex m_mutex;
    MonitorSnapshot m_published;
};

// The series of a snapshot, in exposition order.
std::vector<prometheus::MetricFamily> MetricFamilies(const MonitorSnapshot& snapshot,
                                                     const std::string& watchedAddress);

}  // namespace vellmark
