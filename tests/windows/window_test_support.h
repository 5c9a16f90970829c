#pragma once

// Small helpers the window tests share: answering a modal window that a call
// under test opens, and a database of the test's own.

#include <QApplication>
#include <QTimer>
#include <QWidget>
#include <functional>

namespace vellmark::test {

// Once a modal window of type T is active, calls `act` with it (polls the
// event loop every 10 ms, at most ~10 s; never blocks).
template <typename T>
void WhenModal(std::function<void(T*)> act, int triesLeft = 1000) {
    QTimer::singleShot(10, [act = std::move(act), triesLeft] {
        if (auto* w = qobject_cast<T*>(QApplication::activeModalWidget())) {
            act(w);
        } else if (triesLeft > 0) {
            WhenModal<T>(act, triesLeft - 1);
        }
    });
}

}  // namespace vellmark::test
