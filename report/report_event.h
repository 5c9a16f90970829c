#pragma once

#include "report/report_event_impl.h"

namespace vellmark {
class CADORecordset;
}

namespace vellmark::report {

class CChartElement;
class CHistroyDialog;

// Fills a pie from a summary result set (statement 4): 6 categories, 1 series,
// then one slice per row from the first, labelled with AttackDescription and
// sized by AttackRate. A set that is missing or not open gives no slices.
void FillChartFromSummarySet(CChartElement& chart, vellmark::CADORecordset* summary);

// The history window's sink: when the report fills its charts (event 34) it
// fills the pie "ChartPie" from the window's summary result set, one slice per
// category in the period, in attack id order.
class CReportEvent final : public CGridppReportEventImpl {
public:
    // A new sink with no references; the window takes the first.
    static CReportEvent* CreateInstance() { return new CReportEvent(); }

    void OnEvent34() override { FillChartPie(); }

    void FillChartPie();
    void FillChartFromSummary(CChartElement& chart);

    CHistroyDialog* m_pHistoryDlg = nullptr;  // not owned

private:
    CReportEvent() = default;
    ~CReportEvent() override = default;
};

}  // namespace vellmark::report
