// The monitor window fed through the engine's seams: the rate list, grades and
// minute labels after ticks, thresholds reloaded on the notification, the
// status line of a capture that cannot start, the disabled buttons and the
// About entry.
#include <QAction>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableWidget>
#include <QtTest>
#include <deque>

#include "app/gui/message_boxes.h"
#include "app/windows/about_dlg.h"
#include "app/windows/hyper_link.h"
#include "app/windows/tcpconn_dlg.h"
#include "app/windows/threshold_changed_event.h"
#include "app/windows/threshold_setting_dlg.h"
#include "app/windows/vellmark_dlg.h"
#include "chart/line_chart_ctrl.h"
#include "report/history_dialog.h"
#include "store/ado_database.h"
#include "store/statements.h"
#include "tests/support/temp_database.h"
#include "tests/windows/window_test_support.h"

using vellmark::CategoryCounters;
using vellmark::TakenCounters;
using vellmark::CTrafficMonitor;
using vellmark::CvellmarkDlg;
using vellmark::gui::MessageBoxes;

namespace {

// A monitor window on a database of its own whose counts, census and clock
// the test scripts.
struct ScriptedWindow {
    // The database file is made fresh in the temp directory and opened before the window is built
    // with it. The seams replace counting, census and both clocks with test-driven values, and
    // they are set before the window is shown.
    ScriptedWindow() {
        vellmark::test::MakeDatabase(dir.Path() / vellmark::kDatabaseFileName);
        database.Open(vellmark::ApplicationConnectionString(dir.Str()));
        window = std::make_unique<CvellmarkDlg>(&database);
        window->m_strIpAddress = "10.0.0.5";
        vellmark::MonitorSeams seams;
        // Each call pops one queued second; with an empty queue the counters are zero, so a rate
        // tick with nothing queued reads all zeros.
        seams.takeAccumulators = [this] {
            TakenCounters c{};
            if (!seconds.empty()) {
                c = seconds.front();
                seconds.pop_front();
            }
            return c;
        };
        // The current `ports` map is copied on each census, so changing w.ports between ticks
        // changes what the next tick sees.
        seams.census = [this](CTrafficMonitor::PortCounts& counts) { counts = ports; };
        // Each call returns `now` and then moves it on by one.
        seams.clock = [this] { return now++; };
        // Each tick a second after the last, however slowly the test runs.
        seams.steadyClock = [this] { return steady += std::chrono::seconds(1); };
        window->SetSeams(std::move(seams));
        window->show();
    }
    ~ScriptedWindow() { window->close(); }

    // One second is queued with SYN, UDP and other counts, and the rate timer's handler is then
    // called directly, so a tick happens without waiting on a real timer.
    void Tick(uint32_t syn, uint32_t udp, uint32_t other = 0) {
        TakenCounters c{};
        c.categories[vellmark::ATTACK_SYN].count = syn;
        c.categories[vellmark::ATTACK_UDP].count = udp;
        c.other.count = other;
        seconds.push_back(c);
        window->OnTimer(CvellmarkDlg::TIMER_RATES);
    }
    // The list is found by its object name "1000"; the item at row and column must exist.
    QString Cell(int row, int column) const {
        return window->findChild<QTableWidget*>(QStringLiteral("1000"))->item(row, column)->text();
    }
    QString Label(const char* id) const {
        return window->findChild<QLabel*>(QString::fromLatin1(id))->text();
    }

    // Declared before `window`, the directory and database are built first and destroyed after the
    // window.
    vellmark::test::TempDir dir;
    vellmark::CADODatabase database;
    std::deque<TakenCounters> seconds;
    CTrafficMonitor::PortCounts ports;
    int64_t now = 1352970307;
    std::chrono::steady_clock::time_point steady{};
    std::unique_ptr<CvellmarkDlg> window;
};

}  // namespace

class VellmarkDlgTest final : public QObject {
    Q_OBJECT

private slots:
    void init() {
        MessageBoxes::SetTestMode(true);
        MessageBoxes::ClearHistory();
    }

    void showsTheLayoutAndTheEmptyList() {
        ScriptedWindow w;
        CvellmarkDlg& d = *w.window;
        QCOMPARE(d.windowTitle(), QStringLiteral("Vellmark  v1.1"));
        auto* list = d.findChild<QTableWidget*>(QStringLiteral("1000"));
        QVERIFY(list != nullptr);
        // Six rows: five attack categories and the port connection row.
        QCOMPARE(list->rowCount(), 6);
        QCOMPARE(list->columnCount(), 3);
        QCOMPARE(list->horizontalHeaderItem(0)->text(), QStringLiteral("攻击类型"));
        QCOMPARE(list->horizontalHeaderItem(1)->text(), QStringLiteral("报文频率"));
        QCOMPARE(list->horizontalHeaderItem(2)->text(), QStringLiteral("警告状态"));
        const QStringList rows{"SYN攻击", "ACK攻击", "碎片攻击", "UDP攻击", "ICMP攻击", "端口连接数"};
        for (int row = 0; row < 6; ++row) {
            QCOMPARE(w.Cell(row, 0), rows[row]);
            QCOMPARE(w.Cell(row, 1), QString());  // empty until the first tick
            QCOMPARE(w.Cell(row, 2), QString());
        }
        for (const char* id : {"1026", "1027", "1029"}) {
            QCOMPARE(w.Label(id), QStringLiteral("0"));
        }
        for (const char* id : {"1025", "1009", "1010"}) {
            QVERIFY(d.findChild<QPushButton*>(QString::fromLatin1(id))->isEnabled());
        }
        auto* link = d.findChild<vellmark::CHyperLink*>(QStringLiteral("1002"));
        QVERIFY(link != nullptr);
        QCOMPARE(link->GetUnderlineMode(), static_cast<int>(vellmark::CHyperLink::UnderlineAlways));
        QVERIFY(link->font().underline());
        QVERIFY(link->toolTip().startsWith(QStringLiteral("https://")));
        auto* chart = d.findChild<vellmark::CLineChartCtrl*>(QStringLiteral("1028"));
        QCOMPARE(chart->GetLineCount(), 1);
        QCOMPARE(chart->GetXAxis().maxValue, 60.0);
        QCOMPARE(w.window->StatusText(), QString());
    }

    void ticksFillTheListGradesAndMinuteLabels() {
        ScriptedWindow w;
        // Delivered thresholds: packets 100 / 1000 / 10000, ports 100 / 200 / 300.
        w.ports = {{80, 150}, {443, 10}};
        w.Tick(50, 20000);
        QCOMPARE(w.Cell(0, 1), QStringLiteral("50"));
        QCOMPARE(w.Cell(0, 2), QStringLiteral("正常状态"));
        QCOMPARE(w.Cell(1, 1), QStringLiteral("0"));
        QCOMPARE(w.Cell(3, 1), QStringLiteral("20000"));
        QCOMPARE(w.Cell(3, 2), QStringLiteral("严重攻击"));
        QCOMPARE(w.Cell(5, 1), QStringLiteral("160"));
        QCOMPARE(w.Cell(5, 2), QStringLiteral("轻度攻击"));
        w.ports = {{80, 250}};
        w.Tick(500, 0);
        QCOMPARE(w.Cell(0, 2), QStringLiteral("轻度攻击"));
        QCOMPARE(w.Cell(3, 2), QStringLiteral("正常状态"));
        QCOMPARE(w.Cell(5, 2), QStringLiteral("中度攻击"));
        // Minute labels move only on the minute.
        QCOMPARE(w.Label("1026"), QStringLiteral("0"));
        w.window->OnTimer(CvellmarkDlg::TIMER_MINUTE);
        QCOMPARE(w.Label("1026"), QStringLiteral("20050"));
        // 20050 + 500 = 20550, divided by 60 in integer arithmetic, gives 342.
        QCOMPARE(w.Label("1027"), QString::number((20050 + 500) / 60));
        QCOMPARE(w.Label("1029"), QStringLiteral("250"));
        QCOMPARE(w.window->StatusText(), QString());
        QVERIFY(MessageBoxes::History().empty());
    }

    void otherTrafficIsShownApartFromTheSixRows() {
        ScriptedWindow w;
        w.Tick(50, 0, 500);
        // The other count is shown with its own grade in its own label; it is not part of the six
        // rows.
        QCOMPARE(w.Label("other"), QStringLiteral("其他流量：500  轻度攻击"));
        QCOMPARE(w.Cell(0, 1), QStringLiteral("50"));  // the six rows leave it out
        w.window->OnTimer(CvellmarkDlg::TIMER_MINUTE);
        QCOMPARE(w.Label("1026"), QStringLiteral("50"));  // and so do the minute figures
        w.Tick(0, 0, 0);
        QCOMPARE(w.Label("other"), QStringLiteral("其他流量：0  正常状态"));
    }

    // Each button runs its window modally over the monitor, whose timers go on.
    void buttonsOpenTheirWindows() {
        ScriptedWindow w;
        QString tcpAddress;
        // Each WhenModal handler runs once its dialog type is modal. It reads or drives the dialog
        // and closes it, so the button click below returns.
        vellmark::test::WhenModal<vellmark::CTcpconnDlg>([&](vellmark::CTcpconnDlg* dlg) {
            tcpAddress = QString::fromStdString(dlg->m_strIpAddress);
            dlg->reject();
        });
        QTest::mouseClick(w.window->findChild<QPushButton*>(QStringLiteral("1025")), Qt::LeftButton);
        QCOMPARE(tcpAddress, QStringLiteral("10.0.0.5"));

        bool historyShown = false;
        vellmark::test::WhenModal<vellmark::report::CHistroyDialog>([&](vellmark::report::CHistroyDialog* dlg) {
            historyShown = true;
            dlg->reject();
        });
        QTest::mouseClick(w.window->findChild<QPushButton*>(QStringLiteral("1009")), Qt::LeftButton);
        QVERIFY(historyShown);
        MessageBoxes::ClearHistory();  // no report template beside the test program

        // The settings dialog stores and notifies this window, which reloads.
        w.Tick(500, 0);
        QCOMPARE(w.Cell(0, 2), QStringLiteral("轻度攻击"));
        // Changing the first field from the delivered 100 to 1000 makes SYN 500 fall below the
        // first threshold, so the next tick grades it normal.
        vellmark::test::WhenModal<vellmark::CThreshHoldSettingDlg>([&](vellmark::CThreshHoldSettingDlg* dlg) {
            QCOMPARE(dlg->ThresholdReceiver(), static_cast<QObject*>(w.window.get()));
            auto* first = dlg->findChild<QLineEdit*>(QStringLiteral("1024"));
            first->setText(QStringLiteral("1000"));
            QTest::mouseClick(dlg->findChild<QPushButton*>(QStringLiteral("1")), Qt::LeftButton);
        });
        QTest::mouseClick(w.window->findChild<QPushButton*>(QStringLiteral("1010")), Qt::LeftButton);
        w.Tick(500, 0);
        QCOMPARE(w.Cell(0, 2), QStringLiteral("正常状态"));
        QVERIFY(MessageBoxes::History().empty());
    }

    void thresholdsReloadOnTheNotification() {
        ScriptedWindow w;
        w.Tick(500, 0);
        QCOMPARE(w.Cell(0, 2), QStringLiteral("轻度攻击"));
        // The SQL goes to the file directly, so the window knows nothing of it until the
        // notification.
        vellmark::test::RunSql(w.dir.Path() / vellmark::kDatabaseFileName,
                               "UPDATE DDosThreshold SET ThresholdValue = 1000 WHERE ID = 1");
        w.Tick(500, 0);
        QCOMPARE(w.Cell(0, 2), QStringLiteral("轻度攻击"));  // not reloaded until told
        // After the notification the window reloads: ID 1 is now 1000, so SYN 500 grades normal.
        vellmark::SendThresholdChanged(w.window.get());
        w.Tick(500, 0);
        QCOMPARE(w.Cell(0, 2), QStringLiteral("正常状态"));
    }

    void statusLineSaysWhyCaptureIsNotRunning() {
        // No database is given; the window must still show and tick.
        CvellmarkDlg window(nullptr);
        window.m_strIpAddress = "198.51.100.77";  // documentation range: on no host
        window.show();
        // Each poll runs one rate tick before it reads the status text, so ticks repeat until the
        // text appears or 10 seconds pass.
        QTRY_VERIFY_WITH_TIMEOUT((window.OnTimer(CvellmarkDlg::TIMER_RATES),
                                  window.StatusText() ==
                                      "Capture is not running: the address 198.51.100.77 is not on this host."),
                                 10000);
        // The rates stay at zero and are shown as such; the window goes on.
        QCOMPARE(window.findChild<QTableWidget*>(QStringLiteral("1000"))->item(0, 1)->text(), QStringLiteral("0"));
        window.close();
    }

    void aboutEntryOpensTheAboutBox() {
        ScriptedWindow w;
        // The context menu is built from the window's actions, so the About action has to be among
        // them.
        QCOMPARE(w.window->contextMenuPolicy(), Qt::ActionsContextMenu);
        auto* about = w.window->findChild<QAction*>(QStringLiteral("about"));
        QVERIFY(about != nullptr);
        QVERIFY(w.window->actions().contains(about));
        QCOMPARE(about->text(), QStringLiteral("关于 vellmark(&A)..."));
        QCOMPARE(about->shortcut(), QKeySequence(Qt::Key_F1));

        QString title;
        QStringList texts;
        vellmark::test::WhenModal<vellmark::CAboutDlg>([&](vellmark::CAboutDlg* box) {
            title = box->windowTitle();
            for (const QLabel* label : box->findChildren<QLabel*>()) {
                texts << label->text();
            }
            QTest::mouseClick(box->findChild<QPushButton*>(QStringLiteral("1")), Qt::LeftButton);
        });
        // The handler above reads the box's title and labels, then clicks button 1 to close it so
        // trigger() returns.
        about->trigger();
        QCOMPARE(title, QStringLiteral("关于 Vellmark"));
        QVERIFY(texts.contains(QStringLiteral("Vellmark Version 1.1")));

        // Other commands do nothing.
        w.window->OnSysCommand(0xF060);
        // No dialog may be left modal: either none is, or only the monitor window itself.
        QVERIFY(QApplication::activeModalWidget() == nullptr || QApplication::activeModalWidget() == w.window.get());
    }

    void closeStopsTheTimersAndWritesNoPartialMinute() {
        ScriptedWindow w;
        w.Tick(500, 0);
        w.window->close();
        w.window->OnTimer(CvellmarkDlg::TIMER_MINUTE);  // a late tick after the close writes nothing
        vellmark::CADODatabase& db = w.database;
        // Closing the window leaves open the database it was given; that database is owned by
        // ScriptedWindow.
        QVERIFY(db.IsOpen());
        QCOMPARE(w.Label("1026"), QStringLiteral("0"));
    }
};

QTEST_MAIN(VellmarkDlgTest)
#include "vellmark_dlg_test.moc"
