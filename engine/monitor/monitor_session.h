#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "engine/capture/capture_backend.h"
#include "engine/capture/capture_status.h"
#include "engine/census/tcp_table_buffer.h"
#include "engine/monitor/traffic_monitor.h"

namespace vellmark {

// One monitor's engine: the capture (a libpcap thread filling the
// accumulators, or the kernel's counters), the census buffer and the per-second and per-minute steps, wired together.
// The monitor window and the headless monitor each own one and call Second()
// and Minute() from their timers; everything but the capture thread runs on
// the owner's thread.
class CMonitorSession final {
public:
    struct Options {
        std::string address;  // the watched local IPv4 address, dotted
        CaptureKind capture = CaptureKind::Pcap;
        // Borrowed; null for no chart / no database.
        IRateChart* chart = nullptr;
        CADODatabase* database = nullptr;
        std::function<void(const std::string&)> showError;

        // Seams for tests. A set takeAccumulators replaces the capture: no
        // capture thread is started and the status reports none.
        std::function<TakenCounters()> takeAccumulators;
        std::function<void(CTrafficMonitor::PortCounts&)> census;
        std::function<int64_t()> clock;
        std::function<std::chrono::steady_clock::time_point()> steadyClock;
    };

    explicit CMonitorSession(Options options);
    ~CMonitorSession();  // stops the capture and waits for it
    CMonitorSession(const CMonitorSession&) = delete;
    CMonitorSession& operator=(const CMonitorSession&) = delete;

    // Starts the capture; false when not even a capture thread can be created
    // (the status line then says so). Loads nothing: the owner calls
    // LoadThresholds in its own order.
    bool StartCapture();
    // Why the capture asked for gave way to another (an eBPF capture without
    // the privilege it needs runs on libpcap); empty when it did not.
    const std::string& CaptureNotice() const { return m_captureNotice; }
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
    std::unique_ptr<ICaptureBackend> m_capture;  // null before StartCapture and when a test feeds the counts
    std::string m_captureNotice;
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
// `readOnlyReason`: why the database cannot be written; empty when it can.
std::string FormatHealthText(const CaptureStatus& capture, bool captureExpected, bool threadFailed,
                             int refusedRows, const std::string& lastRefusal,
                             const std::string& readOnlyReason = {});

}  // namespace vellmark
