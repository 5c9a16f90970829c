#pragma once

#include <arpa/inet.h>

#include <chrono>
#include <deque>
#include <memory>
#include <string>
#include <vector>

#include "engine/monitor/traffic_monitor.h"

namespace vellmark::test {

// A chart that records what the rate step did to it.
class FakeChart final : public IRateChart {
public:
    double GetYMin() const override { return yMin; }
    double GetYMax() const override { return yMax; }
    void SetYMin(double v) override { yMin = v; }
    void SetYMax(double v) override { yMax = v; }
    void RecalcLayout() override { ++layouts; }
    void AddPoint(int line, double x, double y) override {
        lines.push_back(line);
        xs.push_back(x);
        ys.push_back(y);
    }

    double yMin = 0.0;
    double yMax = 100.0;
    int layouts = 0;
    std::vector<int> lines;
    std::vector<double> xs;
    std::vector<double> ys;
};

inline AttackCounter Counter(uint32_t count, uint32_t bytes, const char* ip = "0.0.0.0",
                             uint16_t hostPort = 0) {
    AttackCounter c;
    c.count = count;
    c.bytes = bytes;
    inet_pton(AF_INET, ip, &c.destIp);
    c.destPort = htons(hostPort);
    return c;
}

// Drives a monitor second by second with scripted accumulators, census sums
// and clock.
struct MonitorHarness {
    explicit MonitorHarness(CADODatabase* database = nullptr) {
        CTrafficMonitor::Dependencies deps;
        deps.takeAccumulators = [this] {
            TakenCounters c{};
            if (!seconds.empty()) {
                c = seconds.front();
                seconds.pop_front();
            }
            return c;
        };
        deps.census = [this](CTrafficMonitor::PortCounts& counts) {
            counts.clear();
            if (!censuses.empty()) {
                counts = censuses.front();
                censuses.pop_front();
            }
        };
        deps.clock = [this] { return now; };
        deps.steadyClock = [this] { return steadyNow; };
        deps.chart = &chart;
        deps.database = database;
        deps.showError = [this](const std::string& text) { errors.push_back(text); };
        monitor = std::make_unique<CTrafficMonitor>(std::move(deps));
    }

    // One tick of the rate timer, a second after the last: the rate step,
    // then the census, then the clock moves on.
    void Second(const CategoryCounters& counts, const CTrafficMonitor::PortCounts& ports = {},
                const AttackCounter& other = {}) {
        Period(std::chrono::seconds(1), counts, ports, other);
    }

    // A tick that ends a period of `length` (a late one when well above a second).
    void Period(std::chrono::milliseconds length, const CategoryCounters& counts,
                const CTrafficMonitor::PortCounts& ports = {}, const AttackCounter& other = {}) {
        steadyNow += length;
        seconds.push_back(TakenCounters{counts, other});
        censuses.push_back(ports);
        monitor->UpdateRates();
        monitor->UpdatePortCensus();
        ++now;
    }

    void SecondWithTotal(uint32_t synCount) {
        CategoryCounters c{};
        c[ATTACK_SYN] = Counter(synCount, synCount * 60, "10.0.0.1", 80);
        Second(c);
    }

    std::deque<TakenCounters> seconds;
    std::deque<CTrafficMonitor::PortCounts> censuses;
    int64_t now = 1352970307;  // 2012-11-15 09:05:07 UTC
    std::chrono::steady_clock::time_point steadyNow{};
    FakeChart chart;
    std::vector<std::string> errors;
    std::unique_ptr<CTrafficMonitor> monitor;
};

}  // namespace vellmark::test
