/*
 * Builds a traffic monitor whose inputs are either the test seams from Options or the session's
 * own capture backend and census buffer, drives it from the owner's timers, and turns capture,
 * database and refusal state into operator text. The default lambdas capture this, so they read
 * m_capture and m_tableBuffer at call time, after StartCapture has set them. Second and Minute
 * forward to the monitor in a fixed order; Minute also accumulates refused rows and their last
 * reason for HealthText.
 */
#include "engine/monitor/monitor_session.h"

#include <utility>

#include "engine/census/census.h"
#include "store/ado_database.h"

namespace vellmark {

CMonitorSession::CMonitorSession(Options options) : m_options(std::move(options)) {
    CTrafficMonitor::Dependencies deps;
    if (m_options.takeAccumulators) {
        deps.takeAccumulators = m_options.takeAccumulators;
    } else {
        // Before StartCapture, or when the backend is null, the monitor takes empty counters.
        deps.takeAccumulators = [this] { return m_capture ? m_capture->Take() : TakenCounters{}; };
    }
    if (m_options.census) {
        deps.census = m_options.census;
    } else {
        deps.census = [this](CTrafficMonitor::PortCounts& counts) {
            // Reuses m_tableBuffer across calls; its last error is what CensusError reports.
            CountListeningPortConnections(m_tableBuffer, counts, kTcpTableSizeHint, m_options.address);
        };
    }
    deps.clock = m_options.clock;
    deps.steadyClock = m_options.steadyClock;
    deps.chart = m_options.chart;
    deps.database = m_options.database;
    deps.showError = m_options.showError;
    m_monitor = std::make_unique<CTrafficMonitor>(std::move(deps));
}

// The capture's thread must end before the monitor that takes from it dies.
CMonitorSession::~CMonitorSession() { StopCapture(); }

bool CMonitorSession::StartCapture() {
    // A test seam or an existing backend makes this repeat the earlier answer, so a second call
    // never starts a second capture.
    if (m_options.takeAccumulators || m_capture) {
        return m_captureStarted;
    }
    bool started = false;
    m_capture = StartCaptureBackend(m_options.capture, m_options.address, &m_captureNotice, &started);
    m_captureStarted = started;
    // Recorded so HealthText reports the thread failure instead of the capture's own reason.
    m_captureThreadFailed = !started;
    return m_captureStarted;
}

void CMonitorSession::StopCapture() {
    if (m_capture) {
        m_capture->Stop();
    }
}

void CMonitorSession::Second() {
    m_monitor->UpdateRates();
    m_monitor->UpdatePortCensus();
}

void CMonitorSession::Minute() {
    m_monitor->WriteMinuteSummary();
    // FailedInserts is read after WriteMinuteSummary and added to the session total as this
    // minute's count.
    if (m_monitor->FailedInserts() > 0) {
        m_refusedRows += m_monitor->FailedInserts();
        const std::string description =
            m_options.database != nullptr ? m_options.database->GetErrorDescription() : std::string();
        // The database's own description wins; the monitor's last insert error is the fallback
        // when it is empty.
        m_lastRefusal = description.empty() ? m_monitor->LastInsertError() : description;
    }
}

CaptureStatus CMonitorSession::GetCaptureStatus() const {
    return m_capture ? m_capture->GetStatus() : CaptureStatus{};
}

std::string CMonitorSession::CensusError() const { return m_tableBuffer.LastError(); }

std::string CMonitorSession::HealthText() const {
    const bool readOnly = m_options.database != nullptr && m_options.database->IsReadOnly();
    // captureExpected is false under the takeAccumulators seam, so a test session's capture reason
    // is not reported.
    return FormatHealthText(GetCaptureStatus(), !m_options.takeAccumulators, m_captureThreadFailed, m_refusedRows,
                            m_lastRefusal, readOnly ? m_options.database->ReadOnlyReason() : std::string());
}

namespace {

// The database's texts end with line breaks and tabs; a status line has one line.
std::string OneLine(const std::string& text) {
    std::string line;
    for (char ch : text) {
        // Each run of breaks and tabs becomes one space, leading ones vanish and trailing spaces
        // are trimmed: "Bad\r\n\tkey\n" gives "Bad key".
        if (ch == '\n' || ch == '\r' || ch == '\t') {
            if (!line.empty() && line.back() != ' ') {
                line += ' ';
            }
        } else {
            line += ch;
        }
    }
    while (!line.empty() && line.back() == ' ') {
        line.pop_back();
    }
    return line;
}

void Append(std::string& text, const std::string& sentence) {
    if (!text.empty()) {
        // Sentences are separated by line breaks, with none before the first.
        text += '\n';
    }
    text += sentence;
}

}  // namespace

std::string FormatHealthText(const CaptureStatus& capture, bool captureExpected, bool threadFailed,
                             int refusedRows, const std::string& lastRefusal, const std::string& readOnlyReason) {
    std::string text;
    // Sentences always appear in this order: read-only database, capture, kernel drops, refused
    // rows.
    if (!readOnlyReason.empty()) {
        Append(text, "Minute rows cannot be stored: the database can be read but not written (" +
                         OneLine(readOnlyReason) + ").");
    }
    // A failed thread outranks the capture's own reason, which is shown only when capture was
    // expected.
    if (threadFailed) {
        Append(text, "Capture is not running: the capture thread could not be created. Close this window "
                     "and start the monitor again.");
    } else if (captureExpected && !capture.reason.empty()) {
        // The worker's reason says what is wrong and, where there is a fix, how.
        Append(text, "Capture is not running: " + OneLine(capture.reason) + ".");
    }
    if (capture.kernelDrops > 0) {
        Append(text, "The kernel dropped " + std::to_string(capture.kernelDrops) +
                         " packets before capture could read them; the rates shown are short by at least that.");
    }
    if (refusedRows > 0) {
        // Plural except for 1: one refusal gives "1 minute row", three give "3 minute rows".
        Append(text, "The database refused " + std::to_string(refusedRows) + " minute row" +
                         (refusedRows == 1 ? "" : "s") + "; the last reason: " + OneLine(lastRefusal));
    }
    return text;
}

}  // namespace vellmark
