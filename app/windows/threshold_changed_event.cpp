/*
 * Builds the empty threshold-changed event and delivers it synchronously to one receiver.
 */
#include "app/windows/threshold_changed_event.h"

#include <QCoreApplication>

namespace vellmark {

void SendThresholdChanged(QObject* receiver) {
    if (receiver == nullptr) {
        return;
    }
    CThresholdChangedEvent event;
    QCoreApplication::sendEvent(receiver, &event);
}

}  // namespace vellmark
