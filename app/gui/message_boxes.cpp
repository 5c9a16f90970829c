/*
 * Routes every message box through one shared state kept in a function-local static. With test
 * mode off, Show runs a real modal QMessageBox. With it on, Show records the caption, text and
 * icon, then returns the oldest queued answer or a default. Answers queue first in, first out.
 * ClearHistory empties both the history and the queue, while SetTestMode touches neither.
 */
#include "app/gui/message_boxes.h"

#include <deque>

namespace vellmark::gui {

namespace {

struct TestState {
    bool on = false;
    std::deque<QMessageBox::StandardButton> answers;
    std::vector<MessageBoxes::Shown> history;
};

TestState& State() {
    static TestState state;
    return state;
}

}  // namespace

QMessageBox::StandardButton MessageBoxes::Show(QWidget* parent, const QString& text, const QString& caption,
                                               QMessageBox::Icon icon, QMessageBox::StandardButtons buttons,
                                               QMessageBox::StandardButton defaultButton) {
    TestState& state = State();
    if (state.on) {
        state.history.push_back({caption, text, icon});
        if (!state.answers.empty()) {
            const QMessageBox::StandardButton answer = state.answers.front();
            state.answers.pop_front();
            return answer;
        }
        // Example: buttons Yes|No with default No answers No; with no default it answers Ok, even
        // when the box has no Ok button.
        return defaultButton != QMessageBox::NoButton ? defaultButton : QMessageBox::Ok;
    }
    QMessageBox box(icon, caption, text, buttons, parent);
    if (defaultButton != QMessageBox::NoButton) {
        box.setDefaultButton(defaultButton);
    }
    return static_cast<QMessageBox::StandardButton>(box.exec());
}

void MessageBoxes::ShowError(QWidget* parent, const QString& text) {
    Show(parent, text, QStringLiteral("Error"));
}

void MessageBoxes::SetTestMode(bool on) { State().on = on; }
void MessageBoxes::SetNextAnswer(QMessageBox::StandardButton answer) { State().answers.push_back(answer); }
const std::vector<MessageBoxes::Shown>& MessageBoxes::History() { return State().history; }
void MessageBoxes::ClearHistory() {
    State().history.clear();
    State().answers.clear();
}

}  // namespace vellmark::gui
