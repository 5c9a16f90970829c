// The adapter dialog from an injected adapter source: what it offers and
// proposes, changing the adapter, no adapters, OK with no address, a database
// another monitor writes, and a monitor run that ends with the dialog back.
#include <unistd.h>

#include <QComboBox>
#include <QPushButton>
#include <QtTest>

#include "app/gui/message_boxes.h"
#include "app/windows/card_list_dlg.h"
#include "app/windows/vellmark_dlg.h"
#include "engine/lock/instance_locks.h"
#include "store/ado_database.h"
#include "store/statements.h"
#include "tests/support/temp_database.h"
#include "tests/windows/window_test_support.h"

using vellmark::AdapterSource;
using vellmark::CardInfo;
using vellmark::CCardListDlg;
using vellmark::CvellmarkDlg;
using vellmark::gui::MessageBoxes;

namespace {

// The vector is captured by value, so every call returns the same list, whatever happens to the
// caller's copy.
AdapterSource Source(std::vector<CardInfo> cards) {
    return [cards] { return cards; };
}

// Item texts in combo-box order, so whole lists can be compared with QCOMPARE.
QStringList Items(const QComboBox* box) {
    QStringList items;
    for (int i = 0; i < box->count(); ++i) {
        items << box->itemText(i);
    }
    return items;
}

const std::vector<CardInfo> kTwoAdapters{
    {"VMware Virtual Ethernet Adapter for VMnet1", {"192.168.56.1"}, {{"192.168.56.10", "255.255.255.0"}}},
    {"eth0 (e1000e)",
     {"192.168.1.1", "10.0.0.1"},
     {{"10.0.0.5", "255.0.0.0"}, {"192.168.1.20", "255.255.255.0"}}},
    {"wlan0 (vmware lower case)", {}, {{"172.16.4.4", "255.255.0.0"}, {"172.17.4.4", "255.255.0.0"}}},
    {"lo (loopback)", {""}, {{"127.0.0.1", "255.0.0.0"}}},
};

}  // namespace

class CardListDlgTest final : public QObject {
    Q_OBJECT

private:
    // The dialog shown as the application shows it, without a database.
    std::unique_ptr<CCardListDlg> Shown(std::vector<CardInfo> cards) {
        // No database and an empty file path: these dialog tests only use the adapter source.
        auto dialog = std::make_unique<CCardListDlg>(nullptr, std::string(), Source(std::move(cards)));
        dialog->show();
        return dialog;
    }
    // Controls are found by object name; the names are the numeric strings the dialog gives them,
    // and "1" is the OK button.
    static QComboBox* Cards(QWidget* d) { return d->findChild<QComboBox*>(QStringLiteral("1036")); }
    static QComboBox* Addresses(QWidget* d) { return d->findChild<QComboBox*>(QStringLiteral("1037")); }
    static QPushButton* Ok(QWidget* d) { return d->findChild<QPushButton*>(QStringLiteral("1")); }

private slots:
    void init() {
        MessageBoxes::SetTestMode(true);
        MessageBoxes::ClearHistory();
    }

    void offersAdaptersWithoutVMwareAndProposesTheGatewaySubnetAddress() {
        const auto dialog = Shown(kTwoAdapters);
        QCOMPARE(dialog->windowTitle(), QStringLiteral("网卡列表"));
        QCOMPARE(Items(Cards(dialog.get())),
                 (QStringList{"eth0 (e1000e)", "wlan0 (vmware lower case)", "lo (loopback)"}));
        // The first adapter left after filtering is selected at start.
        QCOMPARE(Cards(dialog.get())->currentIndex(), 0);
        QCOMPARE(Items(Addresses(dialog.get())), (QStringList{"10.0.0.5", "192.168.1.20"}));
        // Two gateways: the first one that matches an address decides, although
        // the second matches the earlier address.
        QCOMPARE(Addresses(dialog.get())->currentText(), QStringLiteral("192.168.1.20"));
    }

    // Indices refer to the filtered list: 0 is eth0, 1 wlan0, 2 lo. Returning to 0 last checks
    // that eth0's proposal comes back after other adapters replaced the list.
    void changingTheAdapterReplacesTheAddresses() {
        const auto dialog = Shown(kTwoAdapters);
        struct {
            int adapter;
            QStringList addresses;
            QString proposed;
        } const cases[] = {
            {1, {"172.16.4.4", "172.17.4.4"}, "172.16.4.4"},  // no gateway: the first address
            {2, {"127.0.0.1"}, "127.0.0.1"},
            {0, {"10.0.0.5", "192.168.1.20"}, "192.168.1.20"},
        };
        for (const auto& c : cases) {
            Cards(dialog.get())->setCurrentIndex(c.adapter);
            // setCurrentIndex does not emit activated, so the test emits it to reach the dialog's
            // handler as a user's choice would.
            emit Cards(dialog.get())->activated(c.adapter);
            QCOMPARE(Items(Addresses(dialog.get())), c.addresses);
            QCOMPARE(Addresses(dialog.get())->currentText(), c.proposed);
        }
    }

    void withoutAdaptersOrAnAddressOkStartsNothing() {
        const auto empty = Shown({});
        QCOMPARE(Cards(empty.get())->count(), 0);
        QCOMPARE(Addresses(empty.get())->count(), 0);
        // With both lists empty, OK leaves the dialog open and starts no monitor.
        QTest::mouseClick(Ok(empty.get()), Qt::LeftButton);
        QVERIFY(empty->isVisible());
        QVERIFY(empty->RunningMonitor() == nullptr);

        // Text typed into the address field is not an entry: nothing starts.
        const auto typed = Shown(kTwoAdapters);
        Addresses(typed.get())->setEditText(QStringLiteral("10.0.0."));
        QTest::mouseClick(Ok(typed.get()), Qt::LeftButton);
        QVERIFY(typed->isVisible());
        QVERIFY(typed->RunningMonitor() == nullptr);
        // The typed text "10.0.0." was not added as an item to the editable box.
        QCOMPARE(Addresses(typed.get())->count(), 2);  // nothing was inserted
        // Neither refusal showed a message box.
        QVERIFY(MessageBoxes::History().empty());
    }

    void refusesAMonitorOnADatabaseAnotherMonitorWrites() {
        vellmark::test::TempDir dir;
        const auto file = dir.Path() / vellmark::kDatabaseFileName;
        vellmark::test::MakeDatabase(file);
        vellmark::CADODatabase database;
        QVERIFY(database.Open(vellmark::ApplicationConnectionString(dir.Str())));
        // A headless monitor (or another window) holds the database.
        const vellmark::CFileLock other = vellmark::AcquireDatabaseLock(file.string());
        QVERIFY(other.Held());

        CCardListDlg dialog(&database, file.string(), Source(kTwoAdapters));
        dialog.show();
        QTest::mouseClick(Ok(&dialog), Qt::LeftButton);
        // The dialog stays open; the only feedback is the warning naming the locked file.
        QVERIFY(dialog.isVisible());
        QVERIFY(dialog.RunningMonitor() == nullptr);
        QCOMPARE(MessageBoxes::History().size(), size_t{1});
        QVERIFY(MessageBoxes::History().front().text.contains(QString::fromStdString(file.string())));
        QCOMPARE(MessageBoxes::History().front().icon, QMessageBox::Warning);
    }

    void closingTheMonitorStopsCaptureAndBringsTheDialogBack() {
        // Skips rather than fails when capture on loopback cannot be opened without privileges.
        if (geteuid() != 0) {
            QSKIP("live capture on loopback needs root or CAP_NET_RAW (run as root; CI does)");
        }
        vellmark::test::TempDir dir;
        const auto file = dir.Path() / vellmark::kDatabaseFileName;
        vellmark::test::MakeDatabase(file);
        vellmark::CADODatabase database;
        QVERIFY(database.Open(vellmark::ApplicationConnectionString(dir.Str())));
        CCardListDlg dialog(&database, file.string(), Source(kTwoAdapters));

        bool monitorSeen = false;
        bool captureRan = false;
        bool captureEnded = false;
        bool lockHeldWhileRunning = false;
        QString cardAfter;
        QString addressAfter;
        int runs = 0;
        // Nothing here may return before closing what it opened: the checks
        // come after exec().
        std::function<void(CCardListDlg*)> chooseLoopback = [&](CCardListDlg* d) {
            ++runs;
            if (runs == 2) {
                cardAfter = Cards(d)->currentText();
                addressAfter = Addresses(d)->currentText();
                d->reject();
                return;
            }
            // Index 2 is "lo (loopback)" in the filtered list, so the proposed address is
            // 127.0.0.1.
            Cards(d)->setCurrentIndex(2);
            emit Cards(d)->activated(2);
            // d is captured by value because this handler runs after the outer call has returned,
            // when a reference to its parameter would dangle.
            vellmark::test::WhenModal<CvellmarkDlg>([&, d](CvellmarkDlg* monitor) {
                monitorSeen = monitor->m_strIpAddress == "127.0.0.1" && !d->isVisible();
                // While the monitor runs, its database lock must refuse a second taker.
                lockHeldWhileRunning =
                    vellmark::AcquireDatabaseLock(file.string()).GetState() == vellmark::CFileLock::State::kRefused;
                (void)QTest::qWaitFor(
                    [&] {
                        const auto status = monitor->Session()->GetCaptureStatus();
                        return status.state == vellmark::CaptureStatus::State::Capturing || !status.reason.empty();
                    },
                    10000);
                captureRan = monitor->Session()->GetCaptureStatus().state ==
                             vellmark::CaptureStatus::State::Capturing;
                monitor->close();
                // close() returned: the capture thread has ended.
                captureEnded = monitor->Session()->GetCaptureStatus().state == vellmark::CaptureStatus::State::Ended;
                // Registered again for when the adapter dialog returns after the monitor closes.
                vellmark::test::WhenModal<CCardListDlg>(chooseLoopback);
            });
            // OK starts the monitor; the handler registered above takes over once the monitor is
            // modal.
            QTest::mouseClick(Ok(d), Qt::LeftButton);
        };
        vellmark::test::WhenModal<CCardListDlg>(chooseLoopback);
        // Rejected comes from the reject() of the second appearance; exec covers the whole round
        // trip.
        QCOMPARE(dialog.exec(), static_cast<int>(QDialog::Rejected));
        QVERIFY(monitorSeen);
        QVERIFY2(captureRan, "the capture never ran on loopback");
        QVERIFY(captureEnded);
        QVERIFY(lockHeldWhileRunning);
        QCOMPARE(runs, 2);
        // Back again, as the operator left it.
        QCOMPARE(cardAfter, QStringLiteral("lo (loopback)"));
        // The address proposed for lo again, as it was chosen before the monitor ran.
        QCOMPARE(addressAfter, QStringLiteral("127.0.0.1"));
        // The database is free again once the monitor has gone.
        QVERIFY(vellmark::AcquireDatabaseLock(file.string()).Held());
    }
};

QTEST_MAIN(CardListDlgTest)
#include "card_list_dlg_test.moc"
