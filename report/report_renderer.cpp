/*
 * Draws a built report's pages with QPainter in point units taken from the template, so the same
 * code paints the screen and the PDF. DrawPage paints the first page's title and template
 * elements. On every page it then draws the column headings, the rows the caller hands in, any
 * data error, and the footer. Charts go through DrawChart, which draws the chart element's slices
 * as the event sinks left them. Font turns template point sizes into sizes that survive the
 * painter's scaling.
 */
#include "report/report_renderer.h"

#include <QFontMetricsF>
#include <QPaintDevice>
#include <QPainter>
#include <QPainterPath>
#include <cmath>

#include "report/report.h"

namespace vellmark::report {

namespace {

// Slice colours, one per attack category in id order.
const QColor kSliceColours[] = {QColor(0x4e, 0x79, 0xa7), QColor(0xf2, 0x8e, 0x2b), QColor(0xe1, 0x57, 0x59),
                                QColor(0x76, 0xb7, 0xb2), QColor(0x59, 0xa1, 0x4f), QColor(0xed, 0xc9, 0x48)};

// Whole values print without a decimal point, so 12.0 reads "12". Others get up to 10 significant
// digits, so 12.5 reads "12.5". The 1e15 bound keeps the cast within long long.
QString ValueText(double value) {
    if (std::floor(value) == value && std::fabs(value) < 1e15) {
        return QString::number(static_cast<long long>(value));
    }
    return QString::number(value, 'g', 10);
}

}  // namespace

CReportRenderer::CReportRenderer(const CReport& report) : m_report(report) {}

// Example: a size of 10 on a 96 dpi device is set as 7.5 points. The device takes that as 10 of
// its pixels, which the painter's scale turns into 10 points on the page.
QFont CReportRenderer::Font(const ReportTemplate& t, const QPaintDevice& device, double sizePt, bool bold) {
    QFont font;
    // The template names the faces deliberately: Latin text from the first,
    // Chinese from a CJK face whose PDF text extracts as the same characters.
    if (!t.fonts.isEmpty()) {
        font.setFamilies(t.fonts);
    }
    // The painter draws in points; the device turns font points into its own
    // pixels, which the painter's scale would enlarge a second time.
    font.setPointSizeF(sizePt * 72.0 / device.logicalDpiY());
    font.setBold(bold);
    // Unhinted outlines keep text widths in proportion at every scale, so the
    // screen and the PDF break and clip text alike.
    font.setHintingPreference(QFont::PreferNoHinting);
    return font;
}

QSizeF CReportRenderer::PageSizePt() const {
    const ReportTemplate& t = m_report.Template();
    return {t.pageWidthPt, t.pageHeightPt};
}

void CReportRenderer::DrawChart(QPainter& painter, const QRectF& area, const QString& name, double sizePt) const {
    // Nothing is drawn when the name is missing or names an element of another kind.
    const CReportElement* element = m_report.FindElement(name);
    const auto* chart = dynamic_cast<const CChartElement*>(element);
    if (chart == nullptr) {
        return;
    }
    const ReportTemplate& t = m_report.Template();
    const QPaintDevice& device = *painter.device();
    painter.setFont(Font(t, device, sizePt + 1, true));
    const QFontMetricsF titleMetrics(painter.font());
    painter.setPen(Qt::black);
    painter.drawText(QRectF(area.left(), area.top(), area.width(), titleMetrics.height()), Qt::AlignHCenter,
                     chart->Title());

    const std::vector<CChartElement::Slice> slices = chart->Slices();
    double total = 0;
    for (const auto& slice : slices) {
        // Negative values count as zero, both in the total here and in the slice angles.
        total += std::max(0.0, slice.value);
    }
    const double top = area.top() + titleMetrics.height() + 6;
    // The pie fills the height left under the title, less a gap. It is never wider than 40% of the
    // area's width and never less than 10 across.
    const double diameter = std::max(10.0, std::min(area.height() - (top - area.top()) - 6, area.width() * 0.4));
    const QRectF pie(area.left() + area.width() * 0.08, top, diameter, diameter);

    painter.setFont(Font(t, device, sizePt));
    const QFontMetricsF metrics(painter.font());
    // With no slices, or nothing positive to share, an empty grey circle stands in for the pie.
    if (slices.empty() || total <= 0) {
        painter.setPen(QPen(Qt::gray, 0.5));
        painter.setBrush(Qt::NoBrush);
        painter.drawEllipse(pie);
        painter.drawText(pie, Qt::AlignCenter, QStringLiteral("无数据"));
    } else {
        // Angles in 1/16 degree, from twelve o'clock clockwise.
        int start = 90 * 16;
        double sum = 0;
        for (size_t i = 0; i < slices.size(); ++i) {
            const double value = std::max(0.0, slices[i].value);
            // The end comes from the running sum rather than from this slice alone, so rounding
            // does not pile up and the last slice ends exactly one full turn from the start.
            // Example: values 1 and 3 give ends 0 and -4320, which are spans of -1440 and -4320.
            const int end = 90 * 16 - static_cast<int>(std::lround((sum + value) / total * 360 * 16));
            painter.setPen(QPen(Qt::white, 0.75));
            painter.setBrush(kSliceColours[i % std::size(kSliceColours)]);
            // A single slice is drawn as a whole ellipse. A zero slice has start equal to end and
            // is left out.
            if (slices.size() == 1) {
                painter.drawEllipse(pie);
            } else if (start != end) {
                painter.drawPie(pie, start, end - start);
            }
            // The slice's share, inside it where there is room.
            const double share = value / total;
            // Shares under 6% get no percentage label.
            if (share >= 0.06) {
                // The mid angle goes from 1/16 degree to radians, and the label sits 0.32 of the
                // diameter from the centre. y is subtracted because page y grows downward.
                const double mid = (start + end) / 2.0 / 16.0 * M_PI / 180.0;
                const QPointF at(pie.center().x() + std::cos(mid) * diameter * 0.32,
                                 pie.center().y() - std::sin(mid) * diameter * 0.32);
                const QString percent = QString::number(share * 100, 'f', 1) + QLatin1Char('%');
                const double w = metrics.horizontalAdvance(percent);
                painter.setPen(Qt::white);
                painter.drawText(QRectF(at.x() - w / 2 - 2, at.y() - metrics.height() / 2, w + 4, metrics.height()),
                                 Qt::AlignCenter, percent);
            }
            sum += value;
            start = end;
        }
    }

    // Legend: colour, name and value of each slice.
    double y = top + 4;
    const double x = pie.right() + area.width() * 0.08;
    const double box = metrics.height() * 0.7;
    // The legend lists every slice, zero or negative ones included, with the value as given rather
    // than clamped.
    for (size_t i = 0; i < slices.size(); ++i) {
        painter.setPen(Qt::NoPen);
        painter.setBrush(kSliceColours[i % std::size(kSliceColours)]);
        painter.drawRect(QRectF(x, y + (metrics.height() - box) / 2, box, box));
        painter.setPen(Qt::black);
        const QString line = slices[i].label + QStringLiteral("  ") + ValueText(slices[i].value);
        painter.drawText(QRectF(x + box + 6, y, area.right() - x - box - 6, metrics.height()),
                         Qt::AlignLeft | Qt::AlignVCenter, line);
        y += metrics.height() * 1.5;
    }
    painter.setBrush(Qt::NoBrush);
}

void CReportRenderer::DrawPage(QPainter& painter, int64_t page, const std::vector<RowTexts>& rows) const {
    const ReportTemplate& t = m_report.Template();
    const PageLayout& layout = m_report.Layout();
    const QPaintDevice& device = *painter.device();
    // Everything set from here on is undone by the matching restore, so the caller's painter comes
    // back unchanged.
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::TextAntialiasing);
    painter.fillRect(QRectF(0, 0, t.pageWidthPt, t.pageHeightPt), Qt::white);

    const double left = t.marginPt;
    const double width = t.pageWidthPt - 2 * t.marginPt;
    double y = t.marginPt;
    painter.setPen(Qt::black);
    // Only the first page carries the title and the template elements stacked under it. This fits
    // PageLayout's smaller first-page row count.
    if (page == 0) {
        painter.setFont(Font(t, device, t.titleSizePt, true));
        painter.drawText(QRectF(left, y, width, t.titleHeightPt), Qt::AlignHCenter | Qt::AlignVCenter, t.title);
        y += t.titleHeightPt;
        for (const TemplateElement& element : t.elements) {
            const QRectF area(left, y, width, element.heightPt);
            if (element.kind == QLatin1String("chart")) {
                DrawChart(painter, area, element.name, element.sizePt);
            } else if (const auto* text = dynamic_cast<const CTextElement*>(m_report.FindElement(element.name))) {
                painter.setPen(Qt::black);
                painter.setFont(Font(t, device, element.sizePt));
                painter.drawText(area, Qt::AlignHCenter | Qt::AlignVCenter, text->Text());
            }
            y += element.heightPt;
        }
    }

    // The grid: a heading row, then the page's rows.
    double tableWidth = 0;
    for (const TemplateColumn& column : t.columns) {
        tableWidth += column.widthPt;
    }
    // A table narrower than the content width is centred. A wider one starts at the left margin
    // and runs past the right one.
    const double tableLeft = left + std::max(0.0, (width - tableWidth) / 2);
    const double pad = 3;
    painter.setFont(Font(t, device, t.detailSizePt, true));
    painter.fillRect(QRectF(tableLeft, y, tableWidth, t.headerHeightPt), QColor(0xe8, 0xec, 0xf2));
    double x = tableLeft;
    for (const TemplateColumn& column : t.columns) {
        painter.drawText(QRectF(x + pad, y, column.widthPt - 2 * pad, t.headerHeightPt),
                         Qt::AlignHCenter | Qt::AlignVCenter, column.heading);
        x += column.widthPt;
    }
    painter.setPen(QPen(QColor(0x80, 0x80, 0x80), 0.5));
    painter.drawLine(QLineF(tableLeft, y + t.headerHeightPt, tableLeft + tableWidth, y + t.headerHeightPt));
    y += t.headerHeightPt;

    painter.setFont(Font(t, device, t.detailSizePt));
    const QFontMetricsF metrics(painter.font());
    // The data error is written at the top of the table body, wrapped within three row heights.
    if (!m_report.DataError().isEmpty()) {
        painter.setPen(Qt::darkRed);
        painter.drawText(QRectF(tableLeft, y, tableWidth, t.rowHeightPt * 3), Qt::AlignLeft | Qt::TextWordWrap,
                         m_report.DataError());
    }
    for (size_t r = 0; r < rows.size(); ++r) {
        if (r % 2 == 1) {
            painter.fillRect(QRectF(tableLeft, y, tableWidth, t.rowHeightPt), QColor(0xf6, 0xf7, 0xf9));
        }
        painter.setPen(Qt::black);
        x = tableLeft;
        // Only as many cells are drawn as both the template's columns and the row have. Extra
        // cells are dropped, and missing ones stay blank.
        for (size_t c = 0; c < t.columns.size() && c < rows[r].size(); ++c) {
            const TemplateColumn& column = t.columns[c];
            // Text wider than the column's inner width is cut with an ellipsis rather than
            // wrapped, so every row keeps its height.
            const QString text = metrics.elidedText(QString::fromStdString(rows[r][c]), Qt::ElideRight,
                                                    column.widthPt - 2 * pad);
            painter.drawText(QRectF(x + pad, y, column.widthPt - 2 * pad, t.rowHeightPt),
                             column.align | Qt::AlignVCenter, text);
            x += column.widthPt;
        }
        y += t.rowHeightPt;
    }
    painter.setPen(QPen(QColor(0x80, 0x80, 0x80), 0.5));
    painter.drawLine(QLineF(tableLeft, y, tableLeft + tableWidth, y));

    if (!t.footer.isEmpty()) {
        painter.setPen(Qt::black);
        painter.setFont(Font(t, device, t.footerSizePt));
        // The footer is anchored to the bottom margin, however far the rows reached.
        const double footerTop = t.pageHeightPt - t.marginPt - t.footerHeightPt;
        painter.drawText(QRectF(left, footerTop, width, t.footerHeightPt), Qt::AlignHCenter | Qt::AlignBottom,
                         t.footer.arg(page + 1).arg(layout.pages));
    }
    painter.restore();
}

}  // namespace vellmark::report
