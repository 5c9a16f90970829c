// The TCP connection window's rows for a known set of listeners, in a network
// namespace made for the test: the window counts in the namespace of the
// thread that runs it, so this test's thread enters it. Connections come from
// the other end of a veth pair. Needs root; skips with a message without it.
#include <QTableWidget>
#include <QtTest>
#include <unistd.h>

#include <memory>
#include <utility>

#include "app/windows/tcpconn_dlg.h"
#include "tests/support/netns_pair.h"
#include "tests/windows/layout_check.h"
#include "tests/windows/tcp_sockets.h"

using vellmark::CTcpconnDlg;
using vellmark::test::CSockets;
using vellmark::test::InNetns;
using vellmark::test::NetnsPair;

namespace {

constexpr const char* kWatched = NetnsPair::kAddressA;  // 10.213.7.1
constexpr const char* kOther = "10.213.7.3";            // a second address beside it
constexpr const char* kRemote = NetnsPair::kAddressB;   // the far end, in the other namespace

using Rows = QList<QPair<QString, QString>>;

Rows Shown(QWidget& dlg) {
    auto* list = dlg.findChild<QTableWidget*>(QString::number(CTcpconnDlg::IDC_CONNECTIONS));
    Rows rows;
    for (int row = 0; row < list->rowCount(); ++row) {
        rows.append({list->item(row, 0)->text(), list->item(row, 1)->text()});
    }
    return rows;
}

}  // namespace

class TcpconnDlgNetnsTest final : public QObject {
    Q_OBJECT

    std::unique_ptr<NetnsPair> m_pair;
    std::unique_ptr<InNetns> m_inside;  // this thread, in the watched namespace
    std::unique_ptr<CSockets> m_sockets;
    int m_listener443 = -1;
    bool m_built = false;

    // Connects from the far namespace to `address`:`port`, accepted on `listener`.
    bool ConnectFromRemote(const char* address, uint16_t port, int listener) {
        InNetns remote(m_pair->b);
        return remote.Entered() && m_sockets->Connect(address, port, listener);
    }

    // The listeners and connections the rows are checked against, made once.
    bool EnsureListeners() {
        if (m_built) {
            return true;
        }
        CSockets& s = *m_sockets;
        // 80 on the watched address and the wildcard, two connections.
        const int l80 = s.Listen(kWatched, 80, true);
        // 443 on the watched address, nothing connected.
        m_listener443 = s.Listen(kWatched, 443);
        // 8082 on the wildcard: one connection to each address.
        const int l8082 = s.Listen("0.0.0.0", 8082);
        // 7000 on the other address only, one connection.
        const int l7000 = s.Listen(kOther, 7000);
        m_built = l80 >= 0 && s.Listen("0.0.0.0", 80, true) >= 0 && ConnectFromRemote(kWatched, 80, l80) &&
                  ConnectFromRemote(kWatched, 80, l80) && m_listener443 >= 0 && l8082 >= 0 &&
                  ConnectFromRemote(kWatched, 8082, l8082) && ConnectFromRemote(kOther, 8082, l8082) &&
                  l7000 >= 0 && ConnectFromRemote(kOther, 7000, l7000);
        return m_built;
    }

private slots:
    void initTestCase() {
        if (::geteuid() != 0) {
            QSKIP("needs root to make network namespaces");
        }
        m_pair = std::make_unique<NetnsPair>();
        if (!m_pair->Ok() || !NetnsPair::Sh("ip -n " + m_pair->a + " link set lo up") ||
            !NetnsPair::Sh("ip -n " + m_pair->a + " addr add " + kOther + "/24 dev " + m_pair->vethA)) {
            QSKIP("network namespaces and veth pairs cannot be made here");
        }
        m_inside = std::make_unique<InNetns>(m_pair->a);
        QVERIFY(m_inside->Entered());
        m_sockets = std::make_unique<CSockets>();
    }

    void cleanupTestCase() {
        m_sockets.reset();
        m_inside.reset();
        m_pair.reset();
    }

    void noListenerShowsAnEmptyList() {
        CTcpconnDlg dlg;
        dlg.m_strIpAddress = kWatched;
        dlg.show();
        QCOMPARE(Shown(dlg), Rows{});
        dlg.reject();
    }

    void rowsPerWatchedAddress_data() {
        QTest::addColumn<QString>("address");
        QTest::addColumn<Rows>("rows");
        QTest::newRow("watched address") << QString(kWatched) << Rows{{"80", "2"}, {"443", "0"}, {"8082", "1"}};
        QTest::newRow("the other address") << QString(kOther) << Rows{{"80", "0"}, {"7000", "1"}, {"8082", "1"}};
        QTest::newRow("an address not here") << QString(kRemote) << Rows{{"80", "0"}, {"8082", "0"}};
        QTest::newRow("not an address") << QStringLiteral("not-an-address") << Rows{{"80", "0"}, {"8082", "0"}};
    }

    void rowsPerWatchedAddress() {
        QFETCH(QString, address);
        QFETCH(Rows, rows);
        QVERIFY(EnsureListeners());
        CTcpconnDlg dlg;
        dlg.m_strIpAddress = address.toStdString();
        dlg.show();
        QCOMPARE(Shown(dlg), rows);
        dlg.reject();
    }

    // Each refresh counts again from empty; a selection does not survive it.
    void refreshShowsNewConnections() {
        QVERIFY(EnsureListeners());
        CTcpconnDlg dlg;
        dlg.m_strIpAddress = kWatched;
        dlg.show();
        auto* list = dlg.findChild<QTableWidget*>(QString::number(CTcpconnDlg::IDC_CONNECTIONS));
        list->selectRow(1);
        QVERIFY(ConnectFromRemote(kWatched, 443, m_listener443));
        dlg.Refresh();
        QCOMPARE(Shown(dlg), (Rows{{"80", "2"}, {"443", "1"}, {"8082", "1"}}));
        QVERIFY(list->selectedItems().isEmpty());
        QVERIFY(QTest::qWaitForWindowExposed(&dlg));
        vellmark::test::GrabForReview(dlg, QStringLiteral("tcpconn_dlg"));
        const QStringList problems = vellmark::test::LayoutProblems(dlg);
        QVERIFY2(problems.isEmpty(), qPrintable(problems.join('\n')));
        dlg.reject();
    }
};

QTEST_MAIN(TcpconnDlgNetnsTest)
#include "tcpconn_dlg_netns_test.moc"
