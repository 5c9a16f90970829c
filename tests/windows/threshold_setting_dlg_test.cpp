// The threshold settings dialog, built as the program builds it and driven
// with QTest on a private copy of the delivered statis.mdb. A stand-in for the
// monitor window owns a real monitor and reloads it on WM_THRESHOLD_CHANGED,
// so the tests see the grading change (or not) at the next tick.
#include <QApplication>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>
#include <QtTest>
#include <filesystem>
#include <functional>
#include <memory>

#include "app/gui/message_boxes.h"
#include "app/windows/threshold_changed_event.h"
#include "app/windows/threshold_setting_dlg.h"
#include "store/ado_database.h"
#include "store/statements.h"
#include "tests/monitor/monitor_harness.h"
#include "tests/monitor/threshold_file.h"
#include "tests/support/temp_database.h"
#include "tests/windows/layout_check.h"

namespace fs = std::filesystem;
using vellmark::CADODatabase;
using vellmark::CThreshHoldSettingDlg;
using vellmark::ThresholdValues;
using vellmark::gui::MessageBoxes;
using Rows = std::map<int, long long>;

namespace {

// The monitor window as far as the dialog knows it: the receiver of the
// notification, which reloads its monitor's thresholds from the database.
class MonitorWindowStub final : public QWidget {
public:
    // The thresholds are loaded once at construction, so the stub starts graded by what the
    // database held then. After that it reloads only in event(), which lets the tests tell a
    // reload apart from no reload.
    explicit MonitorWindowStub(CADODatabase* database) : harness(database) { harness.monitor->LoadThresholds(); }

    // Only the threshold-changed event type is consumed: it is counted, the monitor reloads from
    // the database, and true marks it handled. Every other event goes on to QWidget, so showing
    // and painting still work.
    bool event(QEvent* e) override {
        if (e->type() == vellmark::CThresholdChangedEvent::kType) {
            // The counter goes up before the reload, so a test reading received inside the modal
            // loop already sees it once OK has returned.
            ++received;
            harness.monitor->LoadThresholds();
            return true;
        }
        return QWidget::event(e);
    }

    // One tick with `syn` SYN packets and `connections` on port 80; the grades shown.
    QPair<QString, QString> Tick(uint32_t syn, int32_t connections) {
        // The counters start zeroed, so only the SYN category carries packets in this tick; every
        // other category stays at zero.
        vellmark::CategoryCounters counts{};
        counts[vellmark::ATTACK_SYN] = vellmark::test::Counter(syn, syn * 60, "10.0.0.1", 80);
        // One second of counts plus a census with a single entry, port 80 with `connections`. Row
        // 0's and kPortRow's third column are then read as the (SYN grade, port grade) pair.
        harness.Second(counts, {{80, connections}});
        return {QString::fromStdString(harness.monitor->RowText(0, 2)),
                QString::fromStdString(harness.monitor->RowText(vellmark::CTrafficMonitor::kPortRow, 2))};
    }

    int received = 0;
    vellmark::test::MonitorHarness harness;
};

// The grade texts the monitor writes in its third column, compared as they stand.
const QString kNormal = QStringLiteral("正常状态");
const QString kLight = QStringLiteral("轻度攻击");
const QString kModerate = QStringLiteral("中度攻击");
const QString kSevere = QStringLiteral("严重攻击");

// Widgets are found by an object name equal to the decimal control id; for example id 1025 finds
// the child named "1025". The result is null when no such child exists.
QLineEdit* Edit(QWidget& dlg, int id) { return dlg.findChild<QLineEdit*>(QString::number(id)); }
QPushButton* Button(QWidget& dlg, int id) { return dlg.findChild<QPushButton*>(QString::number(id)); }

// The texts are collected in kEditIds order, so index i of the result belongs to kEditIds[i]; the
// expected lists in the tests are written in that order.
QStringList EditTexts(QWidget& dlg) {
    QStringList texts;
    for (int id : CThreshHoldSettingDlg::kEditIds) {
        texts << Edit(dlg, id)->text();
    }
    return texts;
}

// Each field is cleared and then typed key by key, so the line edit receives real key events.
// `texts` needs at least as many entries as kEditIds has ids.
void TypeValues(QWidget& dlg, const QStringList& texts) {
    for (size_t i = 0; i < CThreshHoldSettingDlg::kEditIds.size(); ++i) {
        QLineEdit* edit = Edit(dlg, CThreshHoldSettingDlg::kEditIds[i]);
        edit->clear();
        QTest::keyClicks(edit, texts[static_cast<int>(i)]);
    }
}

// Each value becomes decimal text, e.g. {10, -1} gives {"10", "-1"}, to compare with EditTexts.
QStringList Texts(const ThresholdValues& values) {
    QStringList texts;
    for (int32_t v : values) {
        texts << QString::number(v);
    }
    return texts;
}

// Each recorded box becomes "caption: text", in the order they were shown, so a whole sequence of
// boxes can be compared in one QCOMPARE.
QStringList ShownTexts() {
    QStringList texts;
    for (const MessageBoxes::Shown& shown : MessageBoxes::History()) {
        texts << shown.caption + QStringLiteral(": ") + shown.text;
    }
    return texts;
}

// Runs the dialog modally, with `interact` inside its modal loop; the dialog
// is closed afterwards even when a check in `interact` failed.
int RunModal(QDialog& dlg, const std::function<void()>& interact) {
    // With a zero delay and dlg as context, the lambda runs once exec() has started its event
    // loop, so `interact` runs while the dialog is modal; if dlg is destroyed first, the call is
    // dropped.
    QTimer::singleShot(0, &dlg, [&] {
        // A failing QCOMPARE returns from this lambda early. The Closer's destructor still rejects
        // a dialog that is still visible, so exec() returns instead of waiting forever. If
        // `interact` already closed the dialog, it does nothing.
        struct Closer {
            QDialog& dlg;
            ~Closer() {
                if (dlg.isVisible()) {
                    dlg.reject();
                }
            }
        } closer{dlg};
        // This proves `interact` really runs inside the dialog's modal loop and not before exec().
        QCOMPARE(QApplication::activeModalWidget(), &dlg);
        interact();
    });
    // The result is exec()'s code, Accepted or Rejected, which the tests compare against.
    return dlg.exec();
}

}  // namespace

class ThresholdSettingDlgTest final : public QObject {
    Q_OBJECT

private:
    // The path is rebuilt from m_dir on each call, so it is valid only between init() and
    // cleanup().
    fs::path File() const { return m_dir->Path() / vellmark::kDatabaseFileName; }
    // Statements run on the file directly, not through m_db. An empty returned text is success;
    // anything else appears as the mismatch.
    void Sql(const std::string& sql) { QCOMPARE(QString::fromStdString(vellmark::test::ExecSql(File(), sql)), QString()); }
    Rows Stored() const { return vellmark::test::StoredThresholds(File()); }

    // cleanup() releases these in reverse: first the stub, which holds the database pointer, then
    // the database, then the directory with the file in it.
    std::unique_ptr<vellmark::test::TempDir> m_dir;
    std::unique_ptr<CADODatabase> m_db;
    std::unique_ptr<MonitorWindowStub> m_monitor;

private slots:
    // Set once for the run; init() clears the recorded History before each test.
    void initTestCase() { MessageBoxes::SetTestMode(true); }

    // A private copy of the delivered database for each test, opened as the
    // application opens it, and a monitor window graded by it.
    void init() {
        // A fresh directory for each test matters because copy_file with default options fails
        // when the target already exists.
        m_dir = std::make_unique<vellmark::test::TempDir>();
        fs::copy_file(VELLMARK_DATABASE_FILE, File());
        m_db = std::make_unique<CADODatabase>();
        QVERIFY(m_db->Open(vellmark::ApplicationConnectionString(m_dir->Str())));
        // The stub is built only after the database is open, because its constructor loads the
        // thresholds at once.
        m_monitor = std::make_unique<MonitorWindowStub>(m_db.get());
        MessageBoxes::ClearHistory();
    }

    void cleanup() {
        m_monitor.reset();
        m_db.reset();
        m_dir.reset();
    }

    void showsTheStoredValuesWhenOpened() {
        // Each row's value becomes ID*7-20, so IDs 1 to 6 give -13, -6, 1, 8, 15, 22, the six
        // field texts expected below. The extra row with ID 9 and value 99 shows in no field.
        Sql("update DDosThreshold set ThresholdValue = ID * 7 - 20; insert into DDosThreshold values (9, 99);");
        CThreshHoldSettingDlg dlg(m_db.get(), m_monitor.get());
        QCOMPARE(dlg.windowTitle(), QStringLiteral("阀值设置"));
        QCOMPARE(dlg.ThresholdReceiver(), m_monitor.get());
        RunModal(dlg, [&] {
            // Nothing is clicked, so RunModal's Closer rejects the dialog; neither a write nor a
            // notification can follow.
            QCOMPARE(EditTexts(dlg), (QStringList{"-13", "-6", "1", "8", "15", "22"}));
        });
        QVERIFY(MessageBoxes::History().empty());
        QCOMPARE(m_monitor->received, 0);
    }

    void rejectsFieldsThatAreNotIntegers_data() {
        QTest::addColumn<QStringList>("typed");
        QTest::addColumn<int>("badField");
        const QStringList good{"1", "2", "3", "4", "5", "6"};
        const auto with = [&](int index, const QString& text) {
            QStringList t = good;
            t[index] = text;
            return t;
        };
        // badField is the id at the same position in kEditIds: index 0 is 1024, 1 is 1025, 2 is
        // 1026, 3 is 1028, 4 is 1029 and 5 is 1030, the order the tab-order check in
        // layoutFitsItsTexts also lists.
        QTest::newRow("letters") << with(1, "abc") << 1025;
        QTest::newRow("empty") << with(0, "") << 1024;
        QTest::newRow("decimal point") << with(3, "1.5") << 1028;
        QTest::newRow("digits and letters") << with(4, "12abc") << 1029;
        // 2147483648 is INT32_MAX + 1, and -2147483649 in the next row is INT32_MIN - 1; both have
        // to be refused rather than wrapped.
        QTest::newRow("above the 32-bit range") << with(5, "2147483648") << 1030;
        QTest::newRow("below the 32-bit range") << with(2, "-2147483649") << 1026;
        QTest::newRow("far outside") << with(2, "99999999999999999999") << 1026;
        QStringList twoBad = with(4, "x");
        twoBad[1] = "y";
        // Fields at index 1 and 4 are both bad; the single warning and the focus go to 1025, the
        // earlier one in field order.
        QTest::newRow("two bad fields: the first one") << twoBad << 1025;
    }

    void rejectsFieldsThatAreNotIntegers() {
        QFETCH(QStringList, typed);
        QFETCH(int, badField);
        CThreshHoldSettingDlg dlg(m_db.get(), m_monitor.get());
        dlg.show();
        TypeValues(dlg, typed);
        // Button 1 is OK, the first stop in the tab order checked in layoutFitsItsTexts.
        QTest::mouseClick(Button(dlg, 1), Qt::LeftButton);

        QCOMPARE(ShownTexts(), QStringList{QApplication::applicationDisplayName() + ": Enter an integer."});
        QCOMPARE(MessageBoxes::History().back().icon, QMessageBox::Warning);
        QVERIFY(dlg.isVisible());  // still open
        QLineEdit* bad = Edit(dlg, badField);
        // Focus goes back to the bad field with all of its text selected, so the next keystroke
        // replaces it.
        QCOMPARE(dlg.focusWidget(), bad);
        QCOMPARE(bad->selectedText(), bad->text());
        QCOMPARE(EditTexts(dlg), typed);  // what was typed stays
        QCOMPARE(Stored(), vellmark::test::AsRows(vellmark::kDefaultThresholds));  // nothing written
        QCOMPARE(m_monitor->received, 0);
        dlg.reject();
    }

    // OK stores all six and tells the monitor window, which grades with the
    // new values from its next tick on; negative values are stored as typed.
    void okStoresTheSixAndTheMonitorGradesWithThem_data() {
        QTest::addColumn<QStringList>("typed");
        QTest::addColumn<ThresholdValues>("stored");
        QTest::addColumn<uint32_t>("syn");
        QTest::addColumn<int32_t>("connections");
        QTest::addColumn<QString>("synGrade");
        QTest::addColumn<QString>("portGrade");
        // Values 10, 20, 30, 1, 2, 3 are far below the delivered ones, so the same tick must grade
        // differently after the reload.
        QTest::newRow("small thresholds")
            << QStringList{"10", "20", "30", "1", "2", "3"} << ThresholdValues{10, 20, 30, 1, 2, 3} << 25u << 1
            << kModerate << kLight;
        // " 2 " and "+3" are accepted and stored as 2 and 3, and INT32_MIN is stored as typed.
        QTest::newRow("negative, with blanks and a sign")
            << QStringList{"-1", " 2 ", "+3", "-30", "-20", "-2147483648"}
            << ThresholdValues{-1, 2, 3, -30, -20, INT32_MIN} << 2u << 0 << kNormal << kSevere;
        QTest::newRow("32-bit limits")
            << QStringList{"2147483647", "2147483647", "2147483647", "2147483647", "2147483647", "2147483647"}
            << ThresholdValues{INT32_MAX, INT32_MAX, INT32_MAX, INT32_MAX, INT32_MAX, INT32_MAX} << 150u << 150
            << kNormal << kNormal;
    }

    void okStoresTheSixAndTheMonitorGradesWithThem() {
        QFETCH(QStringList, typed);
        QFETCH(ThresholdValues, stored);
        QFETCH(uint32_t, syn);
        QFETCH(int32_t, connections);
        QFETCH(QString, synGrade);
        QFETCH(QString, portGrade);
        // With the delivered thresholds the same tick grades otherwise.
        const auto before = m_monitor->Tick(syn, connections);

        // The receiver sees the six rows stored when it is told.
        Rows storedWhenTold;
        // Qt runs an object's event filters before its event(), so onEvent reads the stored rows
        // at the moment of notification, before the stub reloads. Returning false lets the event
        // reach event(), which counts it.
        struct Spy final : QObject {
            std::function<void()> onEvent;
            bool eventFilter(QObject*, QEvent* e) override {
                if (e->type() == vellmark::CThresholdChangedEvent::kType) {
                    onEvent();
                }
                return false;
            }
        } spy;
        spy.onEvent = [&] { storedWhenTold = Stored(); };
        m_monitor->installEventFilter(&spy);

        CThreshHoldSettingDlg dlg(m_db.get(), m_monitor.get());
        // OK closes the dialog itself, so the Closer finds it hidden and does nothing.
        const int result = RunModal(dlg, [&] {
            TypeValues(dlg, typed);
            QTest::mouseClick(Button(dlg, 1), Qt::LeftButton);
            QCOMPARE(m_monitor->received, 1);  // handled before OK returned
        });
        QCOMPARE(result, int(QDialog::Accepted));
        QVERIFY2(MessageBoxes::History().empty(), qPrintable(ShownTexts().join('\n')));
        QCOMPARE(Stored(), vellmark::test::AsRows(stored));
        QCOMPARE(storedWhenTold, vellmark::test::AsRows(stored));
        // Values() holds the parsed six after acceptance, in field order.
        QCOMPARE(dlg.Values(), stored);
        QCOMPARE(m_monitor->received, 1);

        const auto after = m_monitor->Tick(syn, connections);
        QCOMPARE(after.first, synGrade);
        QCOMPARE(after.second, portGrade);
        // This confirms that each data row really changes the grading, so the after grades come
        // from the reload and not from the delivered thresholds.
        QVERIFY(before != after);
    }

    // Unchanged values are still written, all six, and the monitor is still
    // told; Enter in a field presses OK.
    void okWithUnchangedValuesStillStoresAndTells() {
        CThreshHoldSettingDlg dlg(m_db.get(), m_monitor.get());
        const int result = RunModal(dlg, [&] {
            QCOMPARE(EditTexts(dlg), Texts(vellmark::kDefaultThresholds));
            // Changed behind the dialog's back after it read them.
            Sql("update DDosThreshold set ThresholdValue = 5");
            QTest::keyClick(Edit(dlg, 1029), Qt::Key_Return);
        });
        QCOMPARE(result, int(QDialog::Accepted));
        // What was stored matches the six fields and not the 5s written meanwhile, because OK
        // writes every field, changed or not.
        QCOMPARE(Stored(), vellmark::test::AsRows(vellmark::kDefaultThresholds));
        QCOMPARE(m_monitor->received, 1);
    }

    void restoreDefaultsStoresAtOnceAndCancelTellsNoOne() {
        // Row i gets the value i, so the thresholds are 1 to 6. The stub reloads only on the
        // notification, so the next line reloads it by hand before grading.
        Sql("update DDosThreshold set ThresholdValue = ID");
        m_monitor->harness.monitor->LoadThresholds();
        QCOMPARE(m_monitor->Tick(150, 150), qMakePair(kSevere, kSevere));

        CThreshHoldSettingDlg dlg(m_db.get(), m_monitor.get());
        const int result = RunModal(dlg, [&] {
            QCOMPARE(EditTexts(dlg), (QStringList{"1", "2", "3", "4", "5", "6"}));
            Edit(dlg, 1025)->setText(QStringLiteral("typed, then discarded"));
            // Restore defaults writes to the database at once and keeps the dialog open. The zero
            // received count checked below shows it notifies no one.
            QTest::mouseClick(Button(dlg, CThreshHoldSettingDlg::IDC_RESTORE_DEFAULTS), Qt::LeftButton);
            QVERIFY(dlg.isVisible());
            QCOMPARE(EditTexts(dlg), Texts(vellmark::kDefaultThresholds));
            QCOMPARE(Stored(), vellmark::test::AsRows(vellmark::kDefaultThresholds));  // at once
            QTest::mouseClick(Button(dlg, 2), Qt::LeftButton);
        });
        QCOMPARE(result, int(QDialog::Rejected));
        QVERIFY(MessageBoxes::History().empty());
        QCOMPARE(Stored(), vellmark::test::AsRows(vellmark::kDefaultThresholds));
        QCOMPARE(m_monitor->received, 0);
        // Still graded with the thresholds it had.
        QCOMPARE(m_monitor->Tick(150, 150), qMakePair(kSevere, kSevere));
    }

    void escapeAndCancelWriteNothing() {
        // Key_unknown is never sent; it only picks the branch that clicks Cancel (button 2)
        // instead of pressing Escape in the first field.
        for (const auto key : {Qt::Key_Escape, Qt::Key_unknown}) {
            CThreshHoldSettingDlg dlg(m_db.get(), m_monitor.get());
            const int result = RunModal(dlg, [&] {
                TypeValues(dlg, {"1", "2", "3", "4", "5", "6"});
                if (key == Qt::Key_Escape) {
                    QTest::keyClick(Edit(dlg, 1024), key);
                } else {
                    QTest::mouseClick(Button(dlg, 2), Qt::LeftButton);
                }
            });
            QCOMPARE(result, int(QDialog::Rejected));
        }
        QCOMPARE(Stored(), vellmark::test::AsRows(vellmark::kDefaultThresholds));
        QCOMPARE(m_monitor->received, 0);
    }

    // A database that is closed (or absent): the fields show 0 and the
    // operator is told they were not read; OK and restore defaults say the
    // values were not stored; OK still tells the monitor, which keeps what it had.
    void aClosedDatabaseIsReported() {
        const QString notRead = QStringLiteral("Error: The thresholds cannot be read: the statistics database is not open.");
        const QString notStored = QStringLiteral("Error: The thresholds were not stored: the statistics database is not open.");
        // The loop runs once with the closed database and once with a null pointer. Each run
        // starts with an empty history and a zero count, so both must give the same three boxes.
        m_db->Close();
        for (CADODatabase* db : {m_db.get(), static_cast<CADODatabase*>(nullptr)}) {
            MessageBoxes::ClearHistory();
            m_monitor->received = 0;
            CThreshHoldSettingDlg dlg(db, m_monitor.get());
            const int result = RunModal(dlg, [&] {
                QCOMPARE(EditTexts(dlg), (QStringList{"0", "0", "0", "0", "0", "0"}));
                QTest::mouseClick(Button(dlg, CThreshHoldSettingDlg::IDC_RESTORE_DEFAULTS), Qt::LeftButton);
                QCOMPARE(EditTexts(dlg), Texts(vellmark::kDefaultThresholds));
                QCOMPARE(m_monitor->received, 0);
                QTest::mouseClick(Button(dlg, 1), Qt::LeftButton);
            });
            QCOMPARE(result, int(QDialog::Accepted));
            // The three boxes come in order: one when the dialog opens and reads, one from restore
            // defaults, one from OK.
            QCOMPARE(ShownTexts(), (QStringList{notRead, notStored, notStored}));
            QCOMPARE(m_monitor->received, 1);
        }
        QCOMPARE(m_monitor->harness.monitor->PacketThresholds(), (vellmark::ThresholdSet{100, 1000, 10000}));
        QCOMPARE(Stored(), vellmark::test::AsRows(vellmark::kDefaultThresholds));
    }

    // An update the database refuses is reported; the others are stored and
    // the monitor reloads what the database holds.
    void aRefusedUpdateIsReported() {
        // The trigger aborts any update of row 2 with the text 'row 2 is locked', so exactly one
        // of the six writes fails while the others go through.
        Sql("create trigger refuse2 before update on DDosThreshold when old.ID = 2 "
            "begin select raise(abort, 'row 2 is locked'); end;");
        CThreshHoldSettingDlg dlg(m_db.get(), m_monitor.get());
        RunModal(dlg, [&] {
            TypeValues(dlg, {"10", "20", "30", "40", "50", "60"});
            QTest::mouseClick(Button(dlg, 1), Qt::LeftButton);
        });
        QCOMPARE(MessageBoxes::History().size(), size_t{1});
        QCOMPARE(MessageBoxes::History()[0].caption, QStringLiteral("Error"));
        QVERIFY2(MessageBoxes::History()[0].text.contains("1 of the 6 thresholds were not stored") &&
                     MessageBoxes::History()[0].text.contains("row 2 is locked"),
                 qPrintable(MessageBoxes::History()[0].text));
        // Row 2 keeps its delivered 1000, and the reload takes it from the database, giving packet
        // thresholds 10, 1000, 30.
        QCOMPARE(Stored(), (Rows{{1, 10}, {2, 1000}, {3, 30}, {4, 40}, {5, 50}, {6, 60}}));
        QCOMPARE(m_monitor->harness.monitor->PacketThresholds(), (vellmark::ThresholdSet{10, 1000, 30}));
    }

    // The receiver is the parent unless named otherwise; without either no one is told.
    void theReceiverIsExplicit() {
        // A second stub on the same database, so there are two possible receivers to tell apart.
        MonitorWindowStub other(m_db.get());
        {
            CThreshHoldSettingDlg dlg(m_db.get(), m_monitor.get());
            // The receiver named here replaces the parent, so only `other` counts the
            // notification.
            dlg.SetThresholdReceiver(&other);
            RunModal(dlg, [&] { QTest::mouseClick(Button(dlg, 1), Qt::LeftButton); });
        }
        QCOMPARE(other.received, 1);
        QCOMPARE(m_monitor->received, 0);
        // With no parent and no receiver there is no one to tell; OK still accepts.
        CThreshHoldSettingDlg orphan(m_db.get());
        QCOMPARE(orphan.ThresholdReceiver(), nullptr);
        QCOMPARE(RunModal(orphan, [&] { QTest::mouseClick(Button(orphan, 1), Qt::LeftButton); }),
                 int(QDialog::Accepted));
    }

    void layoutFitsItsTexts() {
        CThreshHoldSettingDlg dlg(m_db.get(), m_monitor.get());
        dlg.show();
        QVERIFY(QTest::qWaitForWindowExposed(&dlg));
        const QStringList problems = vellmark::test::LayoutProblems(dlg);
        QVERIFY2(problems.isEmpty(), qPrintable(problems.join('\n')));
        // The tab order of the layout: OK, Cancel, the six fields, restore defaults.
        QStringList order;
        // The walk starts at OK and follows the focus chain nine times, skipping widgets with
        // NoFocus, so labels and other passive children do not appear in the order.
        QWidget* w = Button(dlg, 1);
        for (int i = 0; i < 9; ++i) {
            order << w->objectName();
            do {
                w = w->nextInFocusChain();
            } while (w->focusPolicy() == Qt::NoFocus);
        }
        QCOMPARE(order, (QStringList{"1", "2", "1024", "1025", "1026", "1028", "1029", "1030", "1034"}));
        vellmark::test::GrabForReview(dlg, QStringLiteral("threshold_setting_dlg"));
        dlg.reject();
    }
};

QTEST_MAIN(ThresholdSettingDlgTest)
#include "threshold_setting_dlg_test.moc"
