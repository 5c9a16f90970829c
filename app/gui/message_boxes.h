#pragma once

#include <QMessageBox>
#include <QString>
#include <vector>

namespace vellmark::gui {

// Every message box of the program goes through here, so that a test can
// answer the next box in advance, see which texts were shown, and never block
// on a modal box it cannot see.
class MessageBoxes final {
public:
    struct Shown {
        QString caption;
        QString text;
        QMessageBox::Icon icon;
    };

    // Shows a modal box and returns the button pressed (Ok for a box that only
    // has Ok). `parent` may be null for a box without owner window.
    static QMessageBox::StandardButton Show(QWidget* parent, const QString& text, const QString& caption,
                                            QMessageBox::Icon icon = QMessageBox::NoIcon,
                                            QMessageBox::StandardButtons buttons = QMessageBox::Ok,
                                            QMessageBox::StandardButton defaultButton = QMessageBox::NoButton);

    // The box captioned "Error" with an OK button that callers show for a
    // database or report failure (no icon).
    static void ShowError(QWidget* parent, const QString& text);

    // Test hooks. In test mode no box is ever shown: each is recorded and
    // answered with the next preset answer, else with its default button
    // (Ok when it has none).
    static void SetTestMode(bool on);
    static void SetNextAnswer(QMessageBox::StandardButton answer);
    static const std::vector<Shown>& History();
    static void ClearHistory();
};

}  // namespace vellmark::gui
