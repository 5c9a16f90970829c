#pragma once

#include <memory>
#include <string>

#include "engine/metrics/metrics_endpoint.h"
#include "engine/metrics/monitor_metrics.h"

namespace prometheus {
class Exposer;
}

namespace vellmark {

// Serves the monitor's series at GET /metrics on one endpoint. Every other
// request, whatever its method or path, gets 404. The owner calls
// RecordSecond after each per-second step and RecordMinute after each
// minute; both only copy a few figures.
class CMetricsExporter final {
public:
    // Null, with the reason in `error`, when the endpoint cannot be served.
    static std::unique_ptr<CMetricsExporter> Start(const MetricsEndpoint& endpoint, std::string watchedAddress,
                                                   std::string* error);
    ~CMetricsExporter();
    CMetricsExporter(const CMetricsExporter&) = delete;
    CMetricsExporter& operator=(const CMetricsExporter&) = delete;

    void RecordSecond(const CTrafficMonitor& monitor, const CaptureStatus& capture) {
        m_metrics->RecordSecond(monitor, capture);
    }
    void RecordMinute(const CTrafficMonitor& monitor) {
        m_metrics->RecordMinute(monitor);
    }

    // Where it listens, with the port actually bound (the system's choice for port 0).
    const std::string& Url() const { return m_url; }

private:
    CMetricsExporter() = default;

    std::shared_ptr<CMonitorMetrics> m_metrics;
    std::unique_ptr<prometheus::Exposer> m_exposer;
    std::string m_url;
};

}  // namespace vellmark
