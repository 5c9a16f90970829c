/*
 * Produces console notices about the statistics database: a read-only warning at start, then
 * per-minute text that states the refusal reason only when it differs from the one last shown.
 * m_shownReason carries that reason between minutes, and its clearing drives a single recovery
 * line once rows are stored again.
 */
#include "engine/monitor/storage_notice.h"

#include "engine/monitor/traffic_monitor.h"
#include "store/ado_database.h"

namespace vellmark {

std::string CStorageNotice::AtOpen(const CADODatabase& database) {
    if (!database.IsReadOnly()) {
        return {};
    }
    return "vellmark: the database can be read but not written: " + database.ReadOnlyReason() +
           ".\nThresholds and history are read from it; minute rows cannot be stored and are counted as refused.\n";
}

std::string CStorageNotice::AfterMinute(const CTrafficMonitor& monitor) {
    if (monitor.FailedInserts() == 0) {
        // Recovery is announced only after a reason was shown and a row was stored; clearing the
        // reason makes it print once.
        if (monitor.StoredRows() > 0 && !m_shownReason.empty()) {
            m_shownReason.clear();
            return "vellmark: minute rows are stored again\n";
        }
        return {};
    }
    std::string text = "vellmark: " + std::to_string(monitor.FailedInserts()) + " minute rows were not stored (" +
                       std::to_string(monitor.RefusedRowsTotal()) + " refused since the start)";
    // An unchanged reason is referred to instead of repeated.
    if (monitor.LastInsertError() == m_shownReason) {
        return text + ", for the reason above\n";
    }
    m_shownReason = monitor.LastInsertError();
    text += ":\n" + m_shownReason;
    // The notice always ends with a line break, whether or not the reason carried one.
    if (text.back() != '\n') {
        text += '\n';
    }
    return text;
}

}  // namespace vellmark
