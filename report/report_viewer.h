#pragma once

#include <QAbstractScrollArea>
#include <cstdint>
#include <map>
#include <vector>

#include "report/record_cursor.h"

namespace vellmark::report {

class CReport;

// Shows a report page below page, scaled to the viewer's width. Only the
// pages in view are read and drawn, and only their rows are kept, so a report
// of thousands of pages opens as fast as one of a single page.
class CReportViewer final : public QAbstractScrollArea {
    Q_OBJECT
public:
    explicit CReportViewer(QWidget* parent = nullptr);

    // The report to show; nullptr unbinds it. Not owned.
    void SetReport(CReport* report);
    CReport* Report() const { return m_pReport; }
    // Builds the bound report and shows its first page.
    void Start();
    // Builds it again (after a new query) and shows its first page.
    void Refresh();

    int64_t PageCount() const;
    // The page at the top of the view, from 0.
    int64_t CurrentPage() const;
    void ShowPage(int64_t page);
    // How many pages the last paint drew (for tests and benchmarks).
    int PagesDrawnLastPaint() const { return m_nDrawnLastPaint; }
    uint64_t PaintCount() const { return m_nPaints; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    double Scale() const;  // pixels per point
    int PageStridePx() const;
    void UpdateScrollBars();
    const std::vector<RowTexts>& RowsOf(int64_t page);

    CReport* m_pReport = nullptr;
    std::map<int64_t, std::vector<RowTexts>> m_rows;  // the pages last in view
    int m_nDrawnLastPaint = 0;
    uint64_t m_nPaints = 0;
};

}  // namespace vellmark::report
