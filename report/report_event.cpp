#include "report/report_event.h"

#include "report/history_dialog.h"
#include "report/report.h"
#include "report/report_error.h"
#include "store/ado_recordset.h"
#include "store/com_error.h"

namespace vellmark::report {

void CReportEvent::FillChartPie() {
    // A failure stops the filling where it is; the report goes on building.
    try {
        if (m_pHistoryDlg == nullptr || m_pHistoryDlg->m_pReport == nullptr) {
            throw CReportError(kStatusPointer, "no report");
        }
        FillChartFromSummary(m_pHistoryDlg->m_pReport->ElementByName(QStringLiteral("ChartPie")).AsChartElement());
    } catch (const CReportError&) {
    } catch (const CComError&) {
    }
}

void FillChartFromSummarySet(CChartElement& chart, CADORecordset* summary) {
    chart.SetCategoryCount(6);
    chart.SetSeriesCount(1);
    if (summary == nullptr) {
        return;
    }
    // Every build reads the summary from its first row, so the pie of an
    // export is the pie on the screen.
    summary->MoveFirst();
    std::string label;
    double value = 0.0;
    int16_t row = 0;
    while (!summary->IsEOF()) {
        summary->GetFieldValue("AttackDescription", label);
        chart.SetCategoryLabel(row, QString::fromStdString(label));
        summary->GetFieldValue("AttackRate", value);
        chart.SetValue(row, 0, value);
        summary->MoveNext();
        ++row;
    }
}

void CReportEvent::FillChartFromSummary(CChartElement& chart) {
    FillChartFromSummarySet(chart, m_pHistoryDlg != nullptr ? m_pHistoryDlg->m_pSummarySet : nullptr);
}

}  // namespace vellmark::report
