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
struct MonitorSnapshot {
    std::array<uint32_t, kCountedCategories> packets{};  // last second
    std::array<uint32_t, kCountedCategories> bytes{};
    int32_t portConnections = 0;
    std::array<Grade, kCountedCategories + 1> grades{};  // the categories, then the port row
    uint32_t minuteMax = 0;
    uint32_t minuteAverage = 0;
    int32_t minuteMaxPortConnections = 0;
    bool capturing = false;
    std::string captureReason;
    uint64_t kernelDrops = 0;
    uint64_t datagrams = 0;
    // Kept here, on the monitor's thread, from step to step.
    std::array<double, kCountedCategories> packetsTotal{};
    std::array<double, kCountedCategories> bytesTotal{};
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
    // After WriteMinuteSummary; `databaseOpen` tells whether rows were tried at all.
    void RecordMinute(const CTrafficMonitor& monitor, bool databaseOpen);

    std::vector<prometheus::MetricFamily> Collect() const override;

    MonitorSnapshot Published() const;

private:
    void Publish();

    const std::string m_address;
    // Touched only by the monitor's thread.
    MonitorSnapshot m_working;
    int m_rowsDue = 0;  // peaks with traffic at the last step: the rows the minute will try

    mutable std::mutex m_mutex;
    MonitorSnapshot m_published;
};

// The series of a snapshot, in exposition order.
std::vector<prometheus::MetricFamily> MetricFamilies(const MonitorSnapshot& snapshot,
                                                     const std::string& watchedAddress);

}  // namespace vellmark
