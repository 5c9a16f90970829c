// What every window relies on: dialog units, the answerable message boxes and
// save-as dialog, and the synchronous threshold notification.
#include <QApplication>
#include <QLabel>
#include <QtTest>

#include "app/gui/dialog_units.h"
#include "app/gui/file_dialogs.h"
#include "app/gui/message_boxes.h"
#include "app/windows/threshold_changed_event.h"

using vellmark::gui::DialogUnits;
using vellmark::gui::FileDialogs;
using vellmark::gui::MessageBoxes;

namespace {

class EventCounter final : public QObject {
public:
    int received = 0;
    bool event(QEvent* e) override {
        if (e->type() == vellmark::CThresholdChangedEvent::kType) {
            ++received;
            return true;
        }
        return QObject::event(e);
    }
};

}  // namespace

class GuiSupportTest final : public QObject {
    Q_OBJECT

private slots:
    void dialogUnitsScaleWithTheFont() {
        // Base units 6 x 12 px: 4 horizontal units are one average character,
        // 8 vertical units one character height.
        const DialogUnits units(6.0, 12.0);
        QCOMPARE(units.X(4), 6);
        QCOMPARE(units.Y(8), 12);
        QCOMPARE(units.Rect(48, 135, 50, 14), QRect(72, 203, 75, 21));
        // Controls laid edge to edge in units stay edge to edge in pixels.
        const DialogUnits odd(7.3, 15.1);
        QCOMPARE(odd.Rect(10, 10, 33, 7).right() + 1, odd.Rect(43, 10, 5, 7).left());
        QCOMPARE(odd.Rect(10, 10, 33, 7).bottom() + 1, odd.Rect(10, 17, 5, 7).top());
    }

    void dialogFontFitsChineseLabels() {
        // A six-character label laid out 49 units wide must not be clipped.
        const QFont font = vellmark::gui::DialogFont();
        const DialogUnits units(font);
        QLabel label(QStringLiteral("请选择网卡："));
        label.setFont(font);
        QVERIFY2(label.sizeHint().width() <= units.X(49) + 1,
                 qPrintable(QStringLiteral("label needs %1 px, layout gives %2")
                                .arg(label.sizeHint().width())
                                .arg(units.X(49))));
    }

    void messageBoxesAreAnsweredInTestMode() {
        MessageBoxes::SetTestMode(true);
        MessageBoxes::ClearHistory();
        MessageBoxes::SetNextAnswer(QMessageBox::No);
        QCOMPARE(MessageBoxes::Show(nullptr, "q?", "caption", QMessageBox::Question,
                                    QMessageBox::Yes | QMessageBox::No, QMessageBox::Yes),
                 QMessageBox::No);
        // Without a preset answer the default button is pressed.
        QCOMPARE(MessageBoxes::Show(nullptr, "q2?", "caption", QMessageBox::Question,
                                    QMessageBox::Yes | QMessageBox::No, QMessageBox::Yes),
                 QMessageBox::Yes);
        MessageBoxes::ShowError(nullptr, QStringLiteral("打开数据库失败！"));
        QCOMPARE(MessageBoxes::History().size(), size_t{3});
        QCOMPARE(MessageBoxes::History().back().caption, QStringLiteral("Error"));
        QCOMPARE(MessageBoxes::History().back().text, QStringLiteral("打开数据库失败！"));
    }

    void saveDialogHookAnswersOnce() {
        FileDialogs::SetNextSaveFileName(QStringLiteral("/tmp/x.pdf"));
        FileDialogs::SaveOptions options;
        options.defaultSuffix = QStringLiteral("pdf");
        QCOMPARE(FileDialogs::GetSaveFileName(nullptr, options), QStringLiteral("/tmp/x.pdf"));
        QVERIFY(FileDialogs::LastAnswered().has_value());
        QCOMPARE(FileDialogs::LastAnswered()->defaultSuffix, QStringLiteral("pdf"));
        FileDialogs::SetNextSaveFileName(QString());
        QVERIFY(FileDialogs::GetSaveFileName(nullptr, options).isEmpty());  // cancel
    }

    void thresholdNotificationIsSynchronous() {
        EventCounter receiver;
        vellmark::SendThresholdChanged(&receiver);
        QCOMPARE(receiver.received, 1);  // handled before the call returned
        vellmark::SendThresholdChanged(nullptr);
    }
};

QTEST_MAIN(GuiSupportTest)
#include "gui_support_test.moc"
