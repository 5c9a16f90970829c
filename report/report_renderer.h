#pragma once

#include <QFont>
#include <QSizeF>
#include <vector>

#include "report/record_cursor.h"

class QPainter;
class QPaintDevice;

namespace vellmark::report {

class CReport;
struct ReportTemplate;

// Draws one page of a built report. The screen and the PDF use this same
// drawing: the painter comes scaled so that one unit is one point, and the
// fonts are made for the device, so both show the same page.
class CReportRenderer final {
public:
    explicit CReportRenderer(const CReport& report);

    QSizeF PageSizePt() const;
    // `rows` are the page's detail rows (CReport::PageRows or a cursor).
    void DrawPage(QPainter& painter, int64_t page, const std::vector<RowTexts>& rows) const;

    // The template's fonts at `sizePt` points on `device`, for a painter that
    // draws in points.
    static QFont Font(const ReportTemplate& t, const QPaintDevice& device, double sizePt, bool bold = false);

private:
    void DrawChart(QPainter& painter, const QRectF& area, const QString& name, double sizePt) const;

    const CReport& m_report;
};

}  // namespace vellmark::report
