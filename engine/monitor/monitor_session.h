#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "engine/attack_accumulators.h"
#include "engine/capture/capture_status.h"
#include "engine/capture/capture_worker.h"
#include "engine/census/tcp_table_buffer.h"
#include "engine/monitor/traffic_monitor.h"

namespace vellmark {

// One monitor's engine: the accumulators, the capture thread that fills them,
// the census buffer and the per-second and per-minute steps, wired together.
// The monitor window and the headless monitor each own one and call Second()
// and Minute() from their timers; everything but the capture thread runs on
// the owner's thread.
class CMonitorSession final {
public:
    struct Options {
        std::string address;  // the watched local IPv4 address, dotted
        // Borrowed; null for no chart / no database.
        IRateChart* chart = nullptr;
        CADODatabase* database = nullptr;
        std::function<void(const std::string&)> showError;

        // Seams for tests. A set takeAccumulators replaces the capture: no
        // capture thread is started and the status reports none.
        std::function<CategoryCounters()> takeAccumulators;
        std::function<void(CTrafficMonitor::PortCounts&)> census;
        std::function<int64_t()> clock;
    };

    explicit CMonitorSession(Options options);
    ~CMonitorSession();  // stops the capture and waits for it
    CMonitorSession(const CMonitorSession&) = delete;
    CMonitorSession& operator=(const CMonitorSession&) = delete;

    // Starts the capture thread; false when it cannot be created (the status
    // line then says so). Loads nothing: the owner calls LoadThresholds in its
    // own order.
    bool StartCapture();
    // Asks the capture to end and waits for it (about a second at most).
    void StopCapture();
    bool CaptureStarted() const { return m_captureStarted; }

    // The timers' steps.
    void Second();  // UpdateRates, then UpdatePortCensus
    void Minute();  // WriteMinuteSummary
    void LoadThresholds() { m_monitor->LoadThresholds(); }

    CTrafficMonitor& Monitor() { return *m_monitor; }
    const CTrafficMonitor& Monitor() const { return *m_monitor; }
    const std::string& Address() const { return m_options.address; }

    // The capture's state; NotStarted for a session whose capture is replaced
    // by a test seam.
    CaptureStatus GetCaptureStatus() const;
    // Why the last census failed; empty after a good one.
    std::string CensusError() const;

    // What the owner should tell the operator about this session: empty while
    // all is well; otherwise one sentence per problem (capture not running and
    // why, packets the kernel dropped, minute rows the database refused).
    std::string HealthText() const;

private:
    Options m_options;
    CAttackAccumulators m_accum;
    std::unique_ptr<CCaptureWorker> m_capture;  // null when a test feeds the counts
    CTcpTableBuffer m_tableBuffer;
    std::unique_ptr<CTrafficMonitor> m_monitor;
    bool m_captureStarted = false;
    bool m_captureThreadFailed = false;
    // Minute rows refused since the session began, with the last reason.
    int m_refusedRows = 0;
    std::string m_lastRefusal;
};

// The health text from its parts, for the window's status line and the tests.
// `threadFailed`: the capture thread could not be created at all.
std::string FormatHealthText(const CaptureStatus& capture, bool captureExpected, bool threadFailed,
                             int refusedRows, const std::string& lastRefusal);

}  // namespace vellmark
