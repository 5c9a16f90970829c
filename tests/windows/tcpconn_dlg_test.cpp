// The TCP connection window on this host's loopback: its columns, the
// refresh button, and the once-a-second refresh that runs only while
// "自动刷新" is checked (and the window shown). The rows of a known set of
// listeners are checked in a network namespace (tcpconn_dlg_netns_test).
#include <QCheckBox>
#include <QHeaderView>
#include <QPushButton>
#include <QTableWidget>
#include <QTimer>
#include <QtTest>

#include "app/windows/tcpconn_dlg.h"
#include "tests/windows/layout_check.h"
#include "tests/windows/tcp_sockets.h"

using vellmark::CTcpconnDlg;
using vellmark::test::CSockets;

namespace {

QTableWidget* List(QWidget& dlg) { return dlg.findChild<QTableWidget*>(QString::number(CTcpconnDlg::IDC_CONNECTIONS)); }
QCheckBox* AutoRefresh(QWidget& dlg) { return dlg.findChild<QCheckBox*>(QString::number(CTcpconnDlg::IDC_AUTO_REFRESH)); }
QPushButton* RefreshButton(QWidget& dlg) { return dlg.findChild<QPushButton*>(QString::number(CTcpconnDlg::IDC_REFRESH)); }

// The count shown for `port`, or an empty text when the port has no row.
QString CountShown(QWidget& dlg, uint16_t port) {
    QTableWidget* list = List(dlg);
    for (int row = 0; row < list->rowCount(); ++row) {
        if (list->item(row, 0)->text() == QString::number(port)) {
            return list->item(row, 1)->text();
        }
    }
    return {};
}

}  // namespace

class TcpconnDlgTest final : public QObject {
    Q_OBJECT

private slots:
    void opensWithTwoColumnsAndTheFirstCensus() {
        CSockets sockets;
        const int listener = sockets.Listen("127.0.0.1", 0);
        QVERIFY(listener >= 0);
        const uint16_t port = CSockets::LocalPort(listener);

        CTcpconnDlg dlg;
        dlg.m_strIpAddress = "127.0.0.1";
        QCOMPARE(List(dlg)->rowCount(), 0);  // nothing before the window opens
        dlg.show();
        QCOMPARE(dlg.windowTitle(), QStringLiteral("TCP连接监控"));
        QTableWidget* list = List(dlg);
        QCOMPARE(list->columnCount(), 2);
        QCOMPARE(list->horizontalHeaderItem(0)->text(), QStringLiteral("TCP Port"));
        QCOMPARE(list->horizontalHeaderItem(1)->text(), QStringLiteral("Connect Count"));
        QVERIFY(qAbs(list->columnWidth(0) - list->columnWidth(1)) <= 1);
        QCOMPARE(list->columnWidth(0) + list->columnWidth(1), list->viewport()->width());
        QCOMPARE(CountShown(dlg, port), QStringLiteral("0"));
        // Rows in ascending port order.
        for (int row = 1; row < list->rowCount(); ++row) {
            QVERIFY(list->item(row - 1, 0)->text().toInt() < list->item(row, 0)->text().toInt());
        }
        QVERIFY(!AutoRefresh(dlg)->isChecked());
        QVERIFY(!dlg.RefreshTimer()->isActive());
        dlg.reject();
    }

    void refreshButtonCountsAgain() {
        CSockets sockets;
        const int listener = sockets.Listen("127.0.0.1", 0);
        QVERIFY(listener >= 0);
        const uint16_t port = CSockets::LocalPort(listener);
        CTcpconnDlg dlg;
        dlg.m_strIpAddress = "127.0.0.1";
        dlg.show();
        QCOMPARE(CountShown(dlg, port), QStringLiteral("0"));
        QVERIFY(sockets.Connect("127.0.0.1", port, listener));
        QVERIFY(sockets.Connect("127.0.0.1", port, listener));
        QCOMPARE(CountShown(dlg, port), QStringLiteral("0"));  // until refreshed
        QTest::mouseClick(RefreshButton(dlg), Qt::LeftButton);
        QCOMPARE(CountShown(dlg, port), QStringLiteral("2"));
        dlg.reject();
    }

    // Checked: the window's timer runs and each tick counts again, with no
    // click. Unchecked, or the window closed: the timer stops.
    void autoRefreshRunsOnlyWhileChecked() {
        CTcpconnDlg dlg;
        dlg.m_strIpAddress = "127.0.0.1";
        dlg.show();
        const QTimer* timer = dlg.RefreshTimer();
        QVERIFY(!timer->isActive());

        QTest::mouseClick(AutoRefresh(dlg), Qt::LeftButton);
        QVERIFY(AutoRefresh(dlg)->isChecked());
        QVERIFY(dlg.IsAutoRefreshOn());
        QVERIFY(timer->isActive());
        QCOMPARE(timer->interval(), CTcpconnDlg::kRefreshIntervalMs);

        CSockets sockets;
        const int listener = sockets.Listen("127.0.0.1", 0);
        QVERIFY(listener >= 0);
        const uint16_t port = CSockets::LocalPort(listener);
        QTRY_COMPARE_WITH_TIMEOUT(CountShown(dlg, port), QStringLiteral("0"), 10000);

        QTest::mouseClick(AutoRefresh(dlg), Qt::LeftButton);
        QVERIFY(!AutoRefresh(dlg)->isChecked());
        QVERIFY(!dlg.IsAutoRefreshOn());
        QVERIFY(!timer->isActive());

        // Checked again, then the window closes: the timer ends with it.
        QTest::mouseClick(AutoRefresh(dlg), Qt::LeftButton);
        QVERIFY(timer->isActive());
        dlg.reject();
        QVERIFY(!timer->isActive());
        dlg.show();  // opened again with the box still checked
        QVERIFY(timer->isActive());
        dlg.reject();
    }

    void layoutFitsItsTexts() {
        CTcpconnDlg dlg;
        dlg.m_strIpAddress = "127.0.0.1";
        dlg.show();
        QVERIFY(QTest::qWaitForWindowExposed(&dlg));
        const QStringList problems = vellmark::test::LayoutProblems(dlg);
        QVERIFY2(problems.isEmpty(), qPrintable(problems.join('\n')));
        dlg.reject();
    }
};

QTEST_MAIN(TcpconnDlgTest)
#include "tcpconn_dlg_test.moc"
