// Start-up: a second copy is refused without a window, a missing database
// gives its message and the adapter dialog still comes, and Cancel ends it.
#include <QtTest>

#include "app/gui/message_boxes.h"
#include "app/windows/card_list_dlg.h"
#include "app/windows/vellmark_app.h"
#include "engine/lock/instance_locks.h"
#include "store/ado_database.h"
#include "tests/support/temp_database.h"
#include "tests/windows/window_test_support.h"

using vellmark::CvellmarkApp;
using vellmark::gui::MessageBoxes;

class AppTest final : public QObject {
    Q_OBJECT

private slots:
    void init() {
        // Boxes are answered without showing, and the history is emptied, so each test counts only
        // its own boxes.
        MessageBoxes::SetTestMode(true);
        MessageBoxes::ClearHistory();
    }

    void secondCopyIsRefusedWithoutAWindow() {
        // A fresh runtime directory per test keeps the instance lock apart from any other run.
        vellmark::test::TempDir runtime;
        const std::string runtimeDir = runtime.Str();
        // Holding the instance lock here stands in for an already running copy.
        const vellmark::CFileLock first = vellmark::AcquireInstanceLock(runtimeDir.c_str());
        QVERIFY(first.Held());
        CvellmarkApp::Options options;
        // The c_str() pointer stays valid because runtimeDir lives until the end of the test,
        // after app.
        options.runtimeDir = runtimeDir.c_str();
        options.directory = runtime.Str();
        CvellmarkApp app(std::move(options));
        QVERIFY(!app.InitInstance());  // returns at once: no dialog ran
        QVERIFY(app.Refused());
        QVERIFY(app.Database() == nullptr);
        QCOMPARE(MessageBoxes::History().size(), size_t{1});
        QCOMPARE(MessageBoxes::History().front().text, QStringLiteral("应用程序已经在运行"));
        QCOMPARE(MessageBoxes::History().front().caption, QApplication::applicationName());
        QVERIFY(first.Held());  // the first copy is untouched
    }

    void missingDatabaseIsReportedAndTheDialogStillComes() {
        vellmark::test::TempDir runtime;
        const std::string runtimeDir = runtime.Str();
        vellmark::test::TempDir emptyProgramDir;
        CvellmarkApp::Options options;
        options.runtimeDir = runtimeDir.c_str();
        // An empty program directory has no database file, so opening it fails.
        options.directory = emptyProgramDir.Str();
        // No adapters are offered, so the dialog needs no network access.
        options.adapters = [] { return std::vector<vellmark::CardInfo>{}; };
        CvellmarkApp app(std::move(options));
        bool dialogCame = false;
        // Registered before InitInstance, which shows the adapter dialog itself, so the handler is
        // in place when that dialog turns modal.
        vellmark::test::WhenModal<vellmark::CCardListDlg>([&](vellmark::CCardListDlg* d) {
            dialogCame = true;
            d->reject();  // Cancel at once ends the application
        });
        // InitInstance is false here because the dialog was cancelled, not because the copy was
        // refused.
        QVERIFY(!app.InitInstance());
        QVERIFY(dialogCame);
        QVERIFY(!app.Refused());
        QCOMPARE(MessageBoxes::History().size(), size_t{1});
        QCOMPARE(MessageBoxes::History().front().text, QStringLiteral("打开数据库失败！"));
        QCOMPARE(MessageBoxes::History().front().caption, QStringLiteral("Error"));
        // The database object exists even though opening it failed.
        QVERIFY(app.Database() != nullptr && !app.Database()->IsOpen());
        // ExitInstance gives exit code 0 and releases the database object.
        QCOMPARE(app.ExitInstance(), 0);
        QVERIFY(app.Database() == nullptr);  // closed at exit
        // This copy holds the lock until it ends.
        QCOMPARE(vellmark::AcquireInstanceLock(runtimeDir.c_str()).GetState(),
                 vellmark::CFileLock::State::kRefused);
    }
};

QTEST_MAIN(AppTest)
#include "app_test.moc"
