/*
 * Shows traffic history in a report viewer with a date and hour range picked by the user. The
 * constructor builds the controls in code, fills the hour lists and default dates, loads the
 * report template from the program directory and binds its detail grid to the database. RunQuery
 * turns the picked dates and hours into a range, reopens a summary recordset for the totals, and
 * sets the report's subtitle and detail query. The query button reruns it and refreshes the
 * viewer; the export button writes the report to a PDF file. Report and database errors go to a
 * message box, and OnDestroy, run from the destructor, unhooks and frees what SetUpReport made.
 */
#include "report/history_dialog.h"

#include <QComboBox>
#include <QDateEdit>
#include <QLabel>
#include <QPushButton>

#include "app/gui/dialog_units.h"
#include "app/gui/file_dialogs.h"
#include "app/gui/message_boxes.h"
#include "report/history_range.h"
#include "report/report.h"
#include "report/report_error.h"
#include "report/report_event.h"
#include "report/report_viewer.h"
#include "store/ado_recordset.h"
#include "store/com_error.h"
#include "store/statements.h"

namespace vellmark::report {

namespace {

// A function-local static that stays set until SetNowForTest is given nullopt. It is read once per
// construction, for m_openedAt.
std::optional<QDateTime>& TestNow() {
    static std::optional<QDateTime> now;
    return now;
}

// Appended directly to the program directory, so a directory without a trailing separator still
// forms a file path.
constexpr char kTemplateFile[] = "/vellmark.grf";

}  // namespace

// Affects only dialogs constructed after the call.
void CHistroyDialog::SetNowForTest(std::optional<QDateTime> now) { TestNow() = std::move(now); }

CHistroyDialog::CHistroyDialog(CADODatabase* database, QString programDir, QWidget* parent)
    : QDialog(parent),
      m_pDatabase(database),
      m_strProgramDir(std::move(programDir)),
      m_openedAt(TestNow().value_or(QDateTime::currentDateTime())) {
    // The controls must exist before OnInitDialog fills them.
    CreateControls();
    OnInitDialog();
}

CHistroyDialog::~CHistroyDialog() { OnDestroy(); }

// Dialog resource 133.
void CHistroyDialog::CreateControls() {
    setWindowTitle(QStringLiteral("数据流量历史"));
    setFont(gui::DialogFont());
    setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint);
    const gui::DialogUnits du(font());
    // Width and height are in dialog units, converted through the current font.
    setFixedSize(du.Size(399, 312));

    const auto label = [&](const char* text, int x, int y, int w, int h) {
        // Parented to the dialog, which frees it. No member keeps the pointer.
        auto* l = new QLabel(QString::fromUtf8(text), this);
        du.Place(l, x, y, w, h);
    };
    const auto picker = [&](int id) {
        // Both pickers start at the opening date. FillHourLists may move the start date.
        auto* edit = new QDateEdit(m_openedAt.date(), this);
        edit->setObjectName(QString::number(id));
        edit->setCalendarPopup(true);
        edit->setDisplayFormat(QStringLiteral("yyyy/M/d"));  // short date
        return edit;
    };
    const auto hours = [&](int id) {
        auto* combo = new QComboBox(this);
        combo->setObjectName(QString::number(id));
        combo->setEditable(true);
        combo->setInsertPolicy(QComboBox::NoInsert);  // typed text never becomes an entry
        combo->setMaxVisibleItems(8);
        return combo;
    };

    // Tab order is creation order: the buttons, the pickers, the lists, the viewer.
    m_buttonExport = new QPushButton(QStringLiteral("导出pdf"), this);
    m_buttonExport->setObjectName(QStringLiteral("1010"));
    du.Place(m_buttonExport, 213, 41, 50, 14);
    m_buttonQuery = new QPushButton(QStringLiteral("查询"), this);
    m_buttonQuery->setObjectName(QStringLiteral("1003"));
    du.Place(m_buttonQuery, 110, 41, 50, 14);
    m_dateStart = picker(1020);
    du.Place(m_dateStart, 47, 14, 63, 15);
    m_dateEnd = picker(1021);
    du.Place(m_dateEnd, 237, 15, 63, 15);
    m_comboStartHour = hours(1029);
    du.Place(m_comboStartHour, 150, 15, 48, 15);
    m_comboEndHour = hours(1030);
    du.Place(m_comboEndHour, 342, 15, 48, 15);
    m_viewerControl = new CReportViewer(this);
    m_viewerControl->setObjectName(QStringLiteral("1033"));
    du.Place(m_viewerControl, 0, 57, 399, 254);

    label("开始日期", 10, 17, 36, 8);
    label("开始时间", 115, 17, 40, 8);
    label("结束日期", 202, 18, 35, 8);
    label("结束时间", 306, 17, 32, 8);

    connect(m_buttonQuery, &QPushButton::clicked, this, &CHistroyDialog::OnBnClickedQuery);
    connect(m_buttonExport, &QPushButton::clicked, this, &CHistroyDialog::OnBnClickedExportPdf);
}

bool CHistroyDialog::OnInitDialog() {
    FillHourLists();
    SetUpReport();
    return true;
}

void CHistroyDialog::FillHourLists() {
    for (const std::string& text : HourListTexts()) {
        // Both lists get the same texts in the same order, so a text found in one is found in the
        // other.
        m_comboStartHour->addItem(QString::fromStdString(text));
        m_comboEndHour->addItem(QString::fromStdString(text));
    }
    // From hour "1" today to the end of the current hour; in the first hour
    // of the day, from 23:00 yesterday, so the window opens on the last
    // hour's records rather than on a missing choice.
    const DefaultSelection selection = DefaultSelectionAt(m_openedAt.time().hour());
    m_dateStart->setDate(m_openedAt.date().addDays(selection.startDayOffset));
    // findText gives -1 for a text missing from the list. That leaves no current item, which
    // RunQuery then refuses with an invalid-argument message.
    m_comboStartHour->setCurrentIndex(m_comboStartHour->findText(QString::fromStdString(selection.startHour)));
    m_comboEndHour->setCurrentIndex(m_comboEndHour->findText(QString::fromStdString(selection.endHour)));
}

void CHistroyDialog::ShowFailure(const std::string& message) {
    gui::MessageBoxes::ShowError(this, QString::fromStdString(message));
}

void CHistroyDialog::SetUpReport() {
    try {
        // Created before the viewer is given it. Each later step can throw into the catches below.
        m_pReport = std::make_shared<CReport>();
        m_pViewer = m_viewerControl;
        // A missing template leaves a report without elements: the subtitle
        // step of the query then reports it.
        m_pReport->LoadFromFile(m_strProgramDir + QLatin1String(kTemplateFile));

        m_pEventSink = CReportEvent::CreateInstance();
        // The sink is reference-counted. This AddRef is balanced by the Release in OnDestroy.
        m_pEventSink->AddRef();
        m_pEventSink->m_pHistoryDlg = this;
        // Report events reach this dialog through m_pHistoryDlg, set just before.
        m_pEventSink->DispEventAdvise(*m_pReport);

        m_pReport->DetailGrid().RecordSource().SetConnectionString(
            QString::fromStdString(ReportConnectionString(m_strProgramDir.toStdString())));
        m_pViewer->SetReport(m_pReport.get());
        // The subtitle and detail query must be in place before the viewer starts. On failure the
        // message has already been shown and the viewer stays unstarted.
        if (!RunQuery()) {
            return;
        }
        m_pViewer->Start();
    } catch (const CReportError& error) {
        ShowFailure(error.ErrorMessage());
    } catch (const CComError& error) {
        ShowFailure(error.ErrorMessage());
    }
}

bool CHistroyDialog::RunQuery() {
    const int startIndex = m_comboStartHour->currentIndex();
    const int endIndex = m_comboEndHour->currentIndex();
    // -1 means a list has no selected item. The range is then not built and nothing is queried.
    if (startIndex < 0 || endIndex < 0) {
        ShowFailure(StatusMessage(kStatusInvalidArg));
        return false;
    }
    // The selected entry's text is used, not what was typed into the editable field.
    const std::string startHour = m_comboStartHour->itemText(startIndex).toStdString();
    const std::string endHour = m_comboEndHour->itemText(endIndex).toStdString();
    const QDate start = m_dateStart->date();
    const QDate end = m_dateEnd->date();
    const HistoryRange range =
        MakeHistoryRange(start.year(), start.month(), start.day(), startHour, end.year(), end.month(), end.day(), endHour);

    try {
        // The previous set is closed and freed first, so at most one summary set is held.
        if (m_pSummarySet != nullptr) {
            m_pSummarySet->Close();
            delete m_pSummarySet;
            m_pSummarySet = nullptr;
        }
        m_pSummarySet = new CADORecordset(m_pDatabase);
        // A failed statement leaves the set closed: the pie gets no slices.
        m_pSummarySet->Open(HistoryTotalsStatement(range.start, range.end));

        // Checked after the recordset opens, so the totals set is replaced even when there is no
        // report.
        if (m_pReport == nullptr) {
            throw CReportError(kStatusPointer, "no report");
        }
        m_strSubtitle = QString::fromStdString(SubtitleText(range));
        m_pReport->ElementByName(QStringLiteral("SubTitle")).AsTextElement().SetText(m_strSubtitle);
        // Only stored here. The grid runs it when the viewer starts or refreshes.
        m_pReport->DetailGrid().RecordSource().SetQuerySQL(
            QString::fromStdString(HistoryDetailStatement(range.start, range.end)));
    } catch (const CReportError& error) {
        ShowFailure(error.ErrorMessage());
        return false;
    } catch (const CComError& error) {
        ShowFailure(error.ErrorMessage());
        return false;
    }
    return true;
}

void CHistroyDialog::OnBnClickedQuery() {
    // A failed query has already shown its message, and the viewer keeps its old pages.
    if (!RunQuery()) {
        return;
    }
    try {
        if (m_pViewer == nullptr) {
            throw CReportError(kStatusPointer, "no viewer");
        }
        m_pViewer->Refresh();
    } catch (const CReportError& error) {
        ShowFailure(error.ErrorMessage());
    } catch (const CComError& error) {
        ShowFailure(error.ErrorMessage());
    }
}

void CHistroyDialog::OnBnClickedExportPdf() {
    gui::FileDialogs::SaveOptions options;
    options.caption = QStringLiteral("另存为");
    options.filter = QStringLiteral("pdf files(*.pdf);;All files(*.*)");
    options.defaultSuffix = QStringLiteral("pdf");
    options.confirmOverwrite = true;
    const QString path = gui::FileDialogs::GetSaveFileName(this, options);
    // An empty path means the save dialog was cancelled, so nothing is exported.
    if (path.isEmpty()) {
        return;
    }
    try {
        if (m_pReport == nullptr) {
            throw CReportError(kStatusPointer, "no report");
        }
        CExportOptions& exportOptions = m_pReport->ExportBegin(kExportPdf);
        exportOptions.SetFileName(path);
        try {
            m_pReport->ExportRun(1);
        } catch (...) {
            // The export begun above is ended on every failure too, and the error is then passed
            // to the outer catches. Exception types other than those two leave this method after
            // ExportEnd.
            m_pReport->ExportEnd();
            throw;
        }
        m_pReport->ExportEnd();
    } catch (const CReportError& error) {
        ShowFailure(error.ErrorMessage());
    } catch (const CComError& error) {
        ShowFailure(error.ErrorMessage());
    }
    // The export built the report again: the viewer reads its pages afresh.
    if (m_pViewer != nullptr) {
        // Runs whether or not the export succeeded.
        m_pViewer->SetReport(m_pReport.get());
    }
}

void CHistroyDialog::OnDestroy() {
    if (m_pEventSink != nullptr) {
        if (m_pReport != nullptr) {
            // Unadvised from the report it was advised on, before that report is released below.
            m_pEventSink->DispEventUnadvise(*m_pReport);
        }
        m_pEventSink->Release();
        m_pEventSink = nullptr;
    }
    if (m_pViewer != nullptr) {
        // Detached before the report is reset, so the viewer never keeps a pointer to a freed
        // report. The viewer widget itself belongs to the dialog and is not deleted here.
        m_pViewer->SetReport(nullptr);
        m_pViewer = nullptr;
    }
    m_pReport.reset();
    if (m_pSummarySet != nullptr) {
        // A failed Open leaves the set closed, so Close runs only on an open set.
        if (m_pSummarySet->IsOpen()) {
            m_pSummarySet->Close();
        }
        delete m_pSummarySet;
        m_pSummarySet = nullptr;
    }
}

}  // namespace vellmark::report
