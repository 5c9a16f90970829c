#pragma once

#include <QEvent>

class QObject;

namespace vellmark {

// The notification the threshold settings dialog sends to the monitor window
// after storing new thresholds: both parameters of the original message were
// 0, so the event carries nothing.
inline constexpr int WM_THRESHOLD_CHANGED = 2025;

class CThresholdChangedEvent final : public QEvent {
public:
    static constexpr QEvent::Type kType = static_cast<QEvent::Type>(WM_THRESHOLD_CHANGED);
    CThresholdChangedEvent() : QEvent(kType) {}
};

// Sends it synchronously: when this returns, `receiver` has handled it (the
// monitor has reloaded its thresholds). Nothing happens for a null receiver.
void SendThresholdChanged(QObject* receiver);

}  // namespace vellmark
