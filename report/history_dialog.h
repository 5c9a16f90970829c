#pragma once

#include <QDateTime>
#include <QDialog>
#include <QString>
#include <memory>
#include <optional>

class QComboBox;
class QDateEdit;
class QPushButton;

namespace vellmark {
class CADODatabase;
class CADORecordset;
}  // namespace vellmark

namespace vellmark::report {

class CReport;
class CReportEvent;
class CReportViewer;

// The history window: a date and hour range, a query button that shows the
// report of the range (subtitle, detail rows, pie chart of the summed rates)
// and an export button that writes it as PDF.
//
// The database is borrowed (it may be null or closed: the report then shows
// no rows). `programDir` is where vellmark.grf and statis.mdb are.
class CHistroyDialog final : public QDialog {
    Q_OBJECT
public:
    CHistroyDialog(CADODatabase* database, QString programDir, QWidget* parent = nullptr);
    ~CHistroyDialog() override;

    // Test hook: the local time the next window opens at.
    static void SetNowForTest(std::optional<QDateTime> now);

    void OnBnClickedQuery();
    void OnBnClickedExportPdf();

    CReport* Report() const { return m_pReport.get(); }
    CReportViewer* Viewer() const { return m_pViewer; }
    CADORecordset* SummarySet() const { return m_pSummarySet; }
    // The range of the last query, as the statements got it.
    const QString& Subtitle() const { return m_strSubtitle; }

private:
    friend class CReportEvent;  // reads m_pReport and m_pSummarySet

    void CreateControls();
    bool OnInitDialog();
    void FillHourLists();
    void SetUpReport();
    // False when the query did not run (the failure is shown).
    bool RunQuery();
    void OnDestroy();
    void ShowFailure(const std::string& message);

    CADODatabase* m_pDatabase;
    QString m_strProgramDir;
    QDateTime m_openedAt;
    CADORecordset* m_pSummarySet = nullptr;
    std::shared_ptr<CReport> m_pReport;
    CReportViewer* m_pViewer = nullptr;
    CReportEvent* m_pEventSink = nullptr;
    QDateEdit* m_dateStart = nullptr;
    QDateEdit* m_dateEnd = nullptr;
    QComboBox* m_comboStartHour = nullptr;
    QComboBox* m_comboEndHour = nullptr;
    QPushButton* m_buttonQuery = nullptr;
    QPushButton* m_buttonExport = nullptr;
    CReportViewer* m_viewerControl = nullptr;  // control 1033, a child of the window
    QString m_strSubtitle;
};

}  // namespace vellmark::report
