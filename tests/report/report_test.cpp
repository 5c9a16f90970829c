// The history report built from a fixture database: the window, its report,
// the pie, the PDF, and the report's events.
#include <QApplication>
#include <QComboBox>
#include <QDateEdit>
#include <QFileInfo>
#include <QProcess>
#include <QPushButton>
#include <QRegularExpression>
#include <QtTest>
#include <memory>

#include "app/gui/file_dialogs.h"
#include "app/gui/message_boxes.h"
#include "report/history_dialog.h"
#include "report/report.h"
#include "report/report_error.h"
#include "report/report_event_impl.h"
#include "report/report_viewer.h"
#include "store/ado_database.h"
#include "store/statements.h"
#include "tests/report/report_fixture.h"

using namespace vellmark;
using namespace vellmark::report;
using vellmark::gui::FileDialogs;
using vellmark::gui::MessageBoxes;

namespace {

using Slice = std::pair<QString, double>;
using Row = std::vector<std::string>;

// 15 November 2012; the window opens at 14:35.
void AddRows(const test::ProgramDir& dir) {
    dir.AddRow(1, 1520, 91200, "192.168.1.10", 80, "2012-11-15 09:05:07");
    dir.AddRow(1, 200, 12000, "192.168.1.10", 443, "2012-11-15 01:00:00");   // first second of the default range
    dir.AddRow(4, 70, 700, "10.0.0.4", 53, "2012-11-15 14:59:59");           // last second of the default range
    dir.AddRow(6, 3000, 180000, "0.0.0.0", 0, "2012-11-15 09:05:07");        // all categories: never listed
    dir.AddRow(1, 999, 1, "1.1.1.1", 1, "2012-11-15 00:59:59");              // before hour "1"
    dir.AddRow(2, 300, 18000, "10.0.0.2", 22, "2012-11-15 15:00:00");        // after the default range
    dir.AddRow(5, 40, 2400, "10.0.0.3", 0, "2012-11-15 23:59:59");           // hour "24"
    dir.AddRow(3, 888, 1, "1.1.1.1", 1, "2012-11-16 00:30:00");              // the next day's first hour
    dir.AddRow(6, 500, 1, "0.0.0.0", 0, "2012-11-20 10:00:00");              // a day of category 6 only
}

std::vector<Slice> SlicesOf(CReport* report) {
    std::vector<Slice> slices;
    for (const auto& s : report->ElementByName(QStringLiteral("ChartPie")).AsChartElement().Slices()) {
        slices.emplace_back(s.label, s.value);
    }
    return slices;
}

std::vector<Row> AllRows(CReport* report) {
    std::vector<Row> rows;
    for (int64_t page = 0; page < report->Layout().pages; ++page) {
        for (auto& row : report->PageRows(page)) {
            rows.push_back(row);
        }
    }
    return rows;
}

QString Run(const QString& program, const QStringList& args) {
    QProcess process;
    process.start(program, args);
    if (!process.waitForFinished(60000) || process.exitCode() != 0) {
        return QStringLiteral("<%1 failed: %2>").arg(program, QString::fromUtf8(process.readAllStandardError()));
    }
    return QString::fromUtf8(process.readAllStandardOutput());
}

// Every font of the PDF is embedded, and there is at least one.
bool AllFontsEmbedded(const QString& pdf, QString& listing) {
    listing = Run(QStringLiteral("pdffonts"), {pdf});
    const QStringList lines = listing.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    if (lines.size() < 3) {
        return false;
    }
    for (const QString& line : lines.mid(2)) {
        // name type encoding emb sub uni object ID: emb is the fourth field from the end but three.
        const QStringList fields = line.split(QLatin1Char(' '), Qt::SkipEmptyParts);
        if (fields.size() < 7 || fields.at(fields.size() - 5) != QLatin1String("yes")) {
            return false;
        }
    }
    return true;
}

class Sink final : public CGridppReportEventImpl {
public:
    std::vector<int> events;
    int32_t rows = -1;
    void OnEvent1() override { events.push_back(1); }
    void OnEvent3() override { events.push_back(3); }
    void OnEvent34() override { events.push_back(34); }
    void OnEvent42(int32_t value) override {
        events.push_back(42);
        rows = value;
    }
};

}  // namespace

class ReportTest final : public QObject {
    Q_OBJECT

    std::unique_ptr<test::ProgramDir> m_dir;
    std::unique_ptr<CADODatabase> m_database;

    std::unique_ptr<CHistroyDialog> Open(const QDateTime& now = QDateTime(QDate(2012, 11, 15), QTime(14, 35))) {
        CHistroyDialog::SetNowForTest(now);
        return std::make_unique<CHistroyDialog>(m_database.get(), m_dir->Path());
    }

    static void Choose(CHistroyDialog& dialog, QDate start, const QString& startHour, QDate end, const QString& endHour) {
        dialog.findChild<QDateEdit*>(QStringLiteral("1020"))->setDate(start);
        dialog.findChild<QDateEdit*>(QStringLiteral("1021"))->setDate(end);
        auto* startList = dialog.findChild<QComboBox*>(QStringLiteral("1029"));
        auto* endList = dialog.findChild<QComboBox*>(QStringLiteral("1030"));
        startList->setCurrentIndex(startList->findText(startHour));
        endList->setCurrentIndex(endList->findText(endHour));
        QTest::mouseClick(dialog.findChild<QPushButton*>(QStringLiteral("1003")), Qt::LeftButton);
    }

private slots:
    void init() {
        MessageBoxes::SetTestMode(true);
        MessageBoxes::ClearHistory();
        m_dir = std::make_unique<test::ProgramDir>();
        AddRows(*m_dir);
        m_database = std::make_unique<CADODatabase>();
        QVERIFY(m_database->Open(ApplicationConnectionString(m_dir->Path().toStdString())));
    }

    void cleanup() {
        m_database.reset();
        m_dir.reset();
        CHistroyDialog::SetNowForTest(std::nullopt);
    }

    // Opened at 14:35 with the pickers untouched: today from hour "1" to the
    // end of hour 14, its rows by category then time, and its pie.
    void opensOnTodayUpToTheCurrentHour() {
        auto dialog = Open();
        QVERIFY(MessageBoxes::History().empty());
        QCOMPARE(dialog->findChild<QComboBox*>(QStringLiteral("1029"))->count(), 24);
        QCOMPARE(dialog->findChild<QComboBox*>(QStringLiteral("1030"))->itemText(23), QStringLiteral("24"));
        QCOMPARE(dialog->findChild<QComboBox*>(QStringLiteral("1029"))->currentText(), QStringLiteral("1"));
        QCOMPARE(dialog->findChild<QComboBox*>(QStringLiteral("1030"))->currentText(), QStringLiteral("14"));
        const QString subtitle = QStringLiteral("从2012-11-15 1:0:0至2012-11-15 14:59:59");
        QCOMPARE(dialog->Subtitle(), subtitle);
        QCOMPARE(dialog->Report()->ElementByName(QStringLiteral("SubTitle")).AsTextElement().Text(), subtitle);
        QVERIFY(dialog->Viewer()->PageCount() == 1);
        QCOMPARE(AllRows(dialog->Report()),
                 (std::vector<Row>{{"2012-11-15 01:00:00", "SYN攻击", "192.168.1.10", "443", "200", "12000"},
                                   {"2012-11-15 09:05:07", "SYN攻击", "192.168.1.10", "80", "1520", "91200"},
                                   {"2012-11-15 14:59:59", "UDP攻击", "10.0.0.4", "53", "70", "700"}}));
        QCOMPARE(SlicesOf(dialog->Report()), (std::vector<Slice>{{QStringLiteral("SYN攻击"), 1720.0},
                                                                   {QStringLiteral("UDP攻击"), 70.0}}));
    }

    // In the first hour of the day there is no entry for hour 0: the window
    // opens from 23:00 yesterday to the end of hour "1", the last hour's records.
    void opensInTheFirstHourOnTheLastHour() {
        m_dir->AddRow(2, 11, 1, "10.0.0.9", 9, "2012-11-15 23:40:00");
        m_dir->AddRow(2, 22, 1, "10.0.0.9", 9, "2012-11-16 00:10:00");
        auto dialog = Open(QDateTime(QDate(2012, 11, 16), QTime(0, 30)));
        QVERIFY(MessageBoxes::History().empty());
        QCOMPARE(dialog->Subtitle(), QStringLiteral("从2012-11-15 23:0:0至2012-11-16 1:59:59"));
        const std::vector<Row> rows = AllRows(dialog->Report());
        QCOMPARE(rows.size(), size_t{4});
        QCOMPARE(rows[0][0], std::string("2012-11-15 23:40:00"));
        QCOMPARE(rows[1][0], std::string("2012-11-16 00:10:00"));
    }

    // The pie: one slice per category present, in attack id order; none for
    // category 6; none for an empty period.
    void pieSlices_data() {
        QTest::addColumn<QDate>("day");
        QTest::addColumn<QString>("endHour");
        QTest::addColumn<std::vector<Slice>>("slices");
        QTest::addColumn<int>("rows");
        QTest::newRow("SYN and UDP") << QDate(2012, 11, 15) << QStringLiteral("14")
                                     << std::vector<Slice>{{QStringLiteral("SYN攻击"), 1720.0},
                                                           {QStringLiteral("UDP攻击"), 70.0}}
                                     << 3;
        QTest::newRow("hour 24: the whole day, not the next day's first hour")
            << QDate(2012, 11, 15) << QStringLiteral("24")
            << std::vector<Slice>{{QStringLiteral("SYN攻击"), 1720.0},
                                  {QStringLiteral("ACK攻击"), 300.0},
                                  {QStringLiteral("UDP攻击"), 70.0},
                                  {QStringLiteral("ICMP攻击"), 40.0}}
            << 5;
        QTest::newRow("category 6 only") << QDate(2012, 11, 20) << QStringLiteral("24") << std::vector<Slice>{} << 0;
        QTest::newRow("empty period") << QDate(2013, 1, 1) << QStringLiteral("24") << std::vector<Slice>{} << 0;
    }
    void pieSlices() {
        QFETCH(QDate, day);
        QFETCH(QString, endHour);
        QFETCH(std::vector<Slice>, slices);
        QFETCH(int, rows);
        auto dialog = Open();
        Choose(*dialog, day, QStringLiteral("1"), day, endHour);
        QVERIFY(MessageBoxes::History().empty());
        QCOMPARE(SlicesOf(dialog->Report()), slices);
        QCOMPARE(static_cast<int>(dialog->Report()->Layout().rows), rows);
        QCOMPARE(static_cast<int>(AllRows(dialog->Report()).size()), rows);
        const auto& chart = dialog->Report()->ElementByName(QStringLiteral("ChartPie")).AsChartElement();
        QCOMPARE(chart.CategoryCount(), int16_t{6});
        QCOMPARE(chart.SeriesCount(), int16_t{1});
    }

    // Building again without a new query (a refresh, an export) shows the same slices.
    void secondBuildShowsTheSameSlices() {
        auto dialog = Open();
        const std::vector<Slice> first = SlicesOf(dialog->Report());
        QCOMPARE(first.size(), size_t{2});
        dialog->Viewer()->Refresh();
        QCOMPARE(SlicesOf(dialog->Report()), first);
        dialog->Report()->Build();
        QCOMPARE(SlicesOf(dialog->Report()), first);
    }

    // Export with a preset file name: the PDF's text holds the subtitle and
    // every row as written, its fonts are embedded, and its pie is the screen's.
    void exportsThePdf() {
        auto dialog = Open();
        Choose(*dialog, QDate(2012, 11, 15), QStringLiteral("1"), QDate(2012, 11, 15), QStringLiteral("24"));
        const std::vector<Slice> screen = SlicesOf(dialog->Report());
        const QString pdf = m_dir->Path() + QStringLiteral("/report.pdf");
        FileDialogs::SetNextSaveFileName(pdf);
        QTest::mouseClick(dialog->findChild<QPushButton*>(QStringLiteral("1010")), Qt::LeftButton);
        QVERIFY2(MessageBoxes::History().empty(), qPrintable(MessageBoxes::History().empty()
                                                                 ? QString()
                                                                 : MessageBoxes::History().front().text));
        QVERIFY(QFileInfo::exists(pdf));
        QCOMPARE(SlicesOf(dialog->Report()), screen);

        const auto options = FileDialogs::LastAnswered();
        QVERIFY(options.has_value());
        QCOMPARE(options->defaultSuffix, QStringLiteral("pdf"));
        QVERIFY(options->confirmOverwrite);
        QVERIFY(options->filter.startsWith(QStringLiteral("pdf files(*.pdf)")));
        QVERIFY(options->fileName.isEmpty());

        const QString text = Run(QStringLiteral("pdftotext"), {QStringLiteral("-layout"), pdf, QStringLiteral("-")});
        QVERIFY2(text.contains(QStringLiteral("从2012-11-15 1:0:0至2012-11-15 24:59:59")), qPrintable(text));
        QVERIFY2(!text.contains(QChar(0x2FC4)), "至 came out as the Kangxi radical");
        for (const Row& row : AllRows(dialog->Report())) {
            QStringList cells;
            for (const std::string& cell : row) {
                cells << QRegularExpression::escape(QString::fromStdString(cell));
            }
            const QRegularExpression line(QStringLiteral("(^|\\n)\\s*") + cells.join(QStringLiteral("\\s+")) +
                                          QStringLiteral("\\s*(\\n|$)"));
            QVERIFY2(line.match(text).hasMatch(), qPrintable(cells.join(QLatin1Char(' ')) + QLatin1Char('\n') + text));
        }
        for (const Slice& slice : screen) {
            QVERIFY2(text.contains(slice.first), qPrintable(slice.first));
        }
        QString fonts;
        QVERIFY2(AllFontsEmbedded(pdf, fonts), qPrintable(fonts));
    }

    // Cancel writes nothing and shows nothing; a path that cannot be written
    // shows the failure box and leaves no file.
    void exportCancelledOrRefused() {
        auto dialog = Open();
        FileDialogs::SetNextSaveFileName(QString());
        QTest::mouseClick(dialog->findChild<QPushButton*>(QStringLiteral("1010")), Qt::LeftButton);
        QVERIFY(MessageBoxes::History().empty());
        QVERIFY(QDir(m_dir->Path()).entryList({QStringLiteral("*.pdf")}).isEmpty());

        const QString missing = m_dir->Path() + QStringLiteral("/no-such-folder/report.pdf");
        FileDialogs::SetNextSaveFileName(missing);
        QTest::mouseClick(dialog->findChild<QPushButton*>(QStringLiteral("1010")), Qt::LeftButton);
        QCOMPARE(MessageBoxes::History().size(), size_t{1});
        QCOMPARE(MessageBoxes::History().front().caption, QStringLiteral("Error"));
        QCOMPARE(MessageBoxes::History().front().text, QStringLiteral("The system cannot find the path specified."));
        QCOMPARE(MessageBoxes::History().front().icon, QMessageBox::NoIcon);
        QVERIFY(!QFileInfo::exists(missing));
    }

    // Without its template the report has no "SubTitle": the query shows the
    // failure box with the invalid-pointer text, and the window stays usable.
    void missingTemplateShowsTheFailureBox() {
        QFile::remove(m_dir->Path() + QStringLiteral("/vellmark.grf"));
        auto dialog = Open();
        QCOMPARE(MessageBoxes::History().size(), size_t{1});
        QCOMPARE(MessageBoxes::History().front().text, QStringLiteral("Invalid pointer"));
        QTest::mouseClick(dialog->findChild<QPushButton*>(QStringLiteral("1003")), Qt::LeftButton);
        QCOMPARE(MessageBoxes::History().size(), size_t{2});
        // The summary of every query is kept, one at a time.
        QVERIFY(dialog->SummarySet() != nullptr);
    }

    // Without a database the window still opens: no rows, no slices, no box.
    void opensWithoutADatabase() {
        m_database->Close();
        auto dialog = Open();
        QVERIFY(MessageBoxes::History().empty());
        QCOMPARE(SlicesOf(dialog->Report()).size(), size_t{0});  // the summary needs the database
        QCOMPARE(static_cast<int>(dialog->Report()->Layout().rows), 3);  // the report reads over its own connection
    }

    // Thousands of rows: the viewer reads and draws only the pages in view.
    void viewerDrawsOnlyThePagesInView() {
        test::ExecSql(m_dir->Database(),
                      "WITH RECURSIVE m(i) AS (SELECT 0 UNION ALL SELECT i + 1 FROM m WHERE i < 2999) "
                      "INSERT INTO AttackStatics SELECT 2, 100 + i, 6000, '10.1.0.1', 80, "
                      "strftime('%Y-%m-%d %H:%M:%S', 1354060800 + i * 10, 'unixepoch') FROM m");  // 2012-11-28
        auto dialog = Open();
        Choose(*dialog, QDate(2012, 11, 28), QStringLiteral("1"), QDate(2012, 11, 28), QStringLiteral("24"));
        CReportViewer* viewer = dialog->Viewer();
        const PageLayout& layout = dialog->Report()->Layout();
        QVERIFY(layout.pages > 40);
        dialog->show();
        QVERIFY(QTest::qWaitForWindowExposed(dialog.get()));
        viewer->grab();
        QVERIFY(viewer->PagesDrawnLastPaint() >= 1 && viewer->PagesDrawnLastPaint() <= 2);
        viewer->ShowPage(layout.pages - 1);
        viewer->grab();
        QCOMPARE(viewer->CurrentPage(), layout.pages - 1);
        QVERIFY(viewer->PagesDrawnLastPaint() >= 1 && viewer->PagesDrawnLastPaint() <= 2);
        const std::vector<Row> last = dialog->Report()->PageRows(layout.pages - 1);
        QCOMPARE(static_cast<int64_t>(last.size()), layout.RowsOn(layout.pages - 1));
        QCOMPARE(last.back()[4], std::string("3099"));
        // Back to the first page after the last: the rows start again.
        // (00:00 to 00:59 lies before hour "1": the first row is the 361st.)
        QCOMPARE(dialog->Report()->PageRows(0).front()[4], std::string("460"));
    }

    // Events by dispatch identifier: the build's order, unknown identifiers,
    // wrong arguments, missing descriptions, one connection per sink.
    void eventsRouteByDispatchId() {
        CReport report;
        QVERIFY(report.LoadFromFile(m_dir->Path() + QStringLiteral("/vellmark.grf")));
        report.DetailGrid().RecordSource().SetConnectionString(
            QString::fromStdString(ReportConnectionString(m_dir->Path().toStdString())));
        report.DetailGrid().RecordSource().SetQuerySQL(QString::fromStdString(
            HistoryDetailStatement("2012-11-15 1:0:0", "2012-11-15 24:59:59")));
        auto* sink = new Sink();
        sink->AddRef();
        QCOMPARE(sink->DispEventAdvise(report), kStatusOk);
        QCOMPARE(sink->DispEventAdvise(report), kStatusAdviseLimit);
        report.Build();
        QCOMPARE(sink->events, (std::vector<int>{1, 42, 34, 3}));
        QCOMPARE(sink->rows, 5);

        sink->events.clear();
        bool flag = false;
        QCOMPARE(sink->Invoke(99, {}), kStatusOk);
        QCOMPARE(sink->Invoke(2, {&flag}), kStatusOk);
        QCOMPARE(sink->Invoke(42, {}), kStatusBadParamCount);
        QCOMPARE(sink->Invoke(42, {QStringLiteral("7")}), kStatusTypeMismatch);
        QCOMPARE(sink->Invoke(4, {QStringLiteral("text")}), kStatusOk);
        QVERIFY(sink->events.empty());
        SetEventDescriptionsRegistered(false);
        QCOMPARE(sink->Invoke(34, {}), kStatusOk);
        QVERIFY(sink->events.empty());
        SetEventDescriptionsRegistered(true);
        QCOMPARE(sink->Invoke(34, {}), kStatusOk);
        QCOMPARE(sink->events, std::vector<int>{34});

        QCOMPARE(sink->DispEventUnadvise(report), kStatusOk);
        QCOMPARE(sink->DispEventUnadvise(report), kStatusNoConnection);
        QVERIFY(!sink->IsConnected());
        sink->Release();
    }

    // Failures carry a status whose text the failure box shows.
    void statusTexts() {
        QCOMPARE(CReportError(kStatusInvalidArg).ErrorMessage(), std::string("The parameter is incorrect."));
        QCOMPARE(CReportError(kStatusAdviseLimit).ErrorMessage(), std::string("IDispatch error #1"));
        QCOMPARE(CReportError(0x80001234u).ErrorMessage(), std::string("Unknown error 0x80001234"));
        CReport report;
        QVERIFY(!report.LoadFromFile(m_dir->Path() + QStringLiteral("/statis.mdb")));
        try {
            report.ExportBegin(4);
            QFAIL("export kind 4 must be refused");
        } catch (const CReportError& error) {
            QCOMPARE(error.Error(), kStatusInvalidArg);
        }
    }
};

QTEST_MAIN(ReportTest)
#include "report_test.moc"
