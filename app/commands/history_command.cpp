// vellmark --history FROM TO [--pdf FILE]: the history window's report of a
// range, for servers without a display. FROM and TO are "YYYY-MM-DD HH" with
// the window's hours 1 to 24. Without --pdf the detail rows go to stdout as
// CSV, read straight from the store; with it the report is written as PDF on
// Qt's offscreen platform.

#include <filesystem>
#include <iostream>
#include <optional>
#include <string>
#include <vector>

#include "app/app_directory.h"
#include "app/commands/commands.h"
#include "store/com_error.h"
#include "store/jet_dialect.h"
#include "store/statements.h"

#if VELLMARK_WITH_REPORT
#include <QGuiApplication>

#include "report/history_range.h"
#include "report/record_cursor.h"
#include "report/report.h"
#include "report/report_error.h"
#include "report/report_event.h"
#include "store/ado_database.h"
#include "store/ado_recordset.h"
#endif

namespace vellmark::cli {

#if VELLMARK_WITH_REPORT
namespace {

// Printed after each argument error of RunHistory.
constexpr const char* kUsage = "usage: vellmark --history \"YYYY-MM-DD HH\" \"YYYY-MM-DD HH\" [--pdf FILE]\n";

// A CSV field, quoted when it holds a separator, a quote or a line break.
std::string CsvField(const std::string& text) {
    // Only fields holding a comma, quote, CR or LF are quoted, with inner quotes doubled: a"b
    // becomes "a""b".
    if (text.find_first_of(",\"\r\n") == std::string::npos) {
        return text;
    }
    std::string quoted = "\"";
    for (const char c : text) {
        quoted += c;
        if (c == '"') {
            quoted += '"';
        }
    }
    return quoted + "\"";
}

// Streams the detail rows for the range as CSV; the header names match the cursor's columns in
// order. Returns 1 when stdout has failed, e.g. a closed pipe.
int WriteCsv(const std::string& directory, const report::HistoryRange& range) {
    const std::vector<report::CursorColumn> columns = {{"AttackTime", ""}, {"AttackDescription", ""}, {"DestIP", ""},
                                                       {"DestPort", ""},   {"AttackRate", ""},        {"PacketLength", ""}};
    report::RecordCursor cursor(ReportConnectionString(directory), HistoryDetailStatement(range.start, range.end),
                                columns);
    std::cout << "AttackTime,AttackDescription,DestIP,DestPort,AttackRate,PacketLength\n";
    cursor.ForEach([](const report::RowTexts& row) {
        for (size_t i = 0; i < row.size(); ++i) {
            std::cout << (i > 0 ? "," : "") << CsvField(row[i]);
        }
        std::cout << '\n';
    });
    std::cout.flush();
    return std::cout ? 0 : 1;
}

// The report's pie, filled from the summary as the window's sink fills it.
class SummarySink final : public report::CGridppReportEventImpl {
public:
    // Holds references only: report and summary are locals of WritePdf declared before the sink,
    // which is released before either is destroyed.
    SummarySink(report::CReport& report, CADORecordset& summary) : m_report(report), m_summary(summary) {}
    ~SummarySink() override = default;
    // When the report raises this event, its element named ChartPie is filled from the summary
    // recordset.
    void OnEvent34() override {
        report::FillChartFromSummarySet(m_report.ElementByName("ChartPie").AsChartElement(), &m_summary);
    }

private:
    report::CReport& m_report;
    CADORecordset& m_summary;
};

int WritePdf(const std::string& directory, const report::HistoryRange& range, const std::string& file) {
    // No display is needed for a PDF.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    // Qt requires argc and argv to stay valid while the application object lives; both are locals
    // of the same scope.
    int argc = 1;
    char name[] = "vellmark";
    char* argv[] = {name, nullptr};
    QGuiApplication application(argc, argv);

    CADODatabase database;
    if (!database.Open(ApplicationConnectionString(directory))) {
        std::cerr << "vellmark: cannot open the database: " << database.GetLastErrorString();
        return 1;
    }
    // Opened on this function's database; a failure exits with 1 before the template is read.
    CADORecordset summary(&database);
    if (!summary.Open(HistoryTotalsStatement(range.start, range.end))) {
        std::cerr << "vellmark: " << summary.GetLastErrorString();
        return 1;
    }
    report::CReport report;
    // The template is read from beside the program.
    const QString templatePath = QString::fromStdString(directory + "/vellmark.grf");
    if (!report.LoadFromFile(templatePath)) {
        std::cerr << "vellmark: cannot read the report template " << templatePath.toStdString() << '\n';
        return 1;
    }
    // Reference counted like the window's sink; released at the end.
    auto* sink = new SummarySink(report, summary);
    // AddRef before advising; at the end the sink is unadvised and then released, in that order.
    sink->AddRef();
    sink->DispEventAdvise(report);
    report.ElementByName("SubTitle").AsTextElement().SetText(QString::fromStdString(report::SubtitleText(range)));
    // The detail grid reads its rows through its own connection, not through this function's
    // database.
    report.DetailGrid().RecordSource().SetConnectionString(QString::fromStdString(ReportConnectionString(directory)));
    report.DetailGrid().RecordSource().SetQuerySQL(
        QString::fromStdString(HistoryDetailStatement(range.start, range.end)));
    int status = 0;
    try {
        report.ExportBegin(report::kExportPdf).SetFileName(QString::fromStdString(file));
        report.ExportRun(1);
        // A data error gives status 1 even though the export ran.
        if (!report.DataError().isEmpty()) {
            std::cerr << "vellmark: " << report.DataError().toStdString() << '\n';
            status = 1;
        }
    } catch (const report::CReportError& error) {
        std::cerr << "vellmark: cannot write " << file << ": " << error.ErrorMessage() << " (" << error.Description()
                  << ")\n";
        status = 1;
    }
    // Runs whether the export succeeded or threw.
    report.ExportEnd();
    sink->DispEventUnadvise(report);
    sink->Release();
    return status;
}

}  // namespace

// --pdf may appear anywhere and its last value wins; every other argument is taken as a time, and
// exactly two are required.
int RunHistory(const std::vector<std::string>& args) {
    std::optional<std::string> pdf;
    std::vector<std::string> times;
    for (size_t i = 0; i < args.size(); ++i) {
        if (args[i] == "--pdf") {
            if (i + 1 >= args.size()) {
                std::cerr << "vellmark: --pdf needs a file name\n" << kUsage;
                return 2;
            }
            pdf = args[++i];
        } else {
            times.push_back(args[i]);
        }
    }
    if (times.size() != 2) {
        std::cerr << "vellmark: --history needs FROM and TO\n" << kUsage;
        return 2;
    }
    std::string why;
    const auto from = report::ParseHourTime(times[0], why);
    if (!from) {
        std::cerr << "vellmark: FROM " << why << '\n';
        return 2;
    }
    const auto to = report::ParseHourTime(times[1], why);
    if (!to) {
        std::cerr << "vellmark: TO " << why << '\n';
        return 2;
    }
    const report::HistoryRange range =
        report::MakeHistoryRange(from->year, from->month, from->day, std::to_string(from->hour), to->year, to->month,
                                 to->day, std::to_string(to->hour));
    // Each end is normalised to a calendar time, and the comparison uses these, not the raw
    // strings; either failing to normalise exits with 2.
    const auto first = NormaliseJetDateTime(range.start);
    const auto last = NormaliseJetDateTime(range.end);
    if (!first || !last) {
        std::cerr << "vellmark: the range " << range.start << " to " << range.end << " is outside the calendar\n";
        return 2;
    }
    if (*first > *last) {
        std::cerr << "vellmark: FROM (" << range.start << ") is after TO (" << range.end << ")\n";
        return 2;
    }
    // Before the program's directory becomes the current one.
    if (pdf) {
        // Resolved against the caller's working directory, since GetAppDirectory changes it.
        pdf = std::filesystem::absolute(*pdf).string();
    }
    const std::string directory = GetAppDirectory();
    try {
        // A CComError thrown from either writer is reported and gives exit status 1.
        return pdf ? WritePdf(directory, range, *pdf) : WriteCsv(directory, range);
    } catch (const CComError& error) {
        std::cerr << "vellmark: " << error.ErrorMessage() << ": " << error.Description() << '\n';
        return 1;
    }
}

#else

// Without report support, every call fails with status 1 whatever the arguments.
int RunHistory(const std::vector<std::string>&) {
    std::cerr << "vellmark: this build has no history reports (built without VELLMARK_GUI)\n";
    return 1;
}

#endif

}  // namespace vellmark::cli
