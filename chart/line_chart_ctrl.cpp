/*
 * Draws the line chart widget with Qt. RecalcLayout, run on each resize, turns the client size and
 * the axis ranges into rectangles and units per pixel, and each paint uses those stored results to
 * fill the background, draw the frame and then each visible line. Lines are owned through
 * unique_ptr, and their values are read under each line's lock. A line holding more than
 * kThinAbove values is thinned after it is drawn, so only later paints show fewer values.
 */
#include "chart/line_chart_ctrl.h"

#include <algorithm>
#include <stdexcept>
#include <mutex>
#include <string>
#include <utility>

#include <QColor>
#include <QPainter>
#include <QPen>
#include <QRect>
#include <QString>

namespace vellmark {

namespace {

// Red sits in the low byte, so 0x0000FF becomes QColor(255, 0, 0).
QColor ToQColor(ColorRef c) {
    return QColor(static_cast<int>(c & 0xFF), static_cast<int>((c >> 8) & 0xFF),
                  static_cast<int>((c >> 16) & 0xFF));
}

// The classic numbers 1 to 5 map to Qt styles; 0 and any unknown number draw solid.
Qt::PenStyle ToQtPenStyle(int style) {
    switch (style) {
    case 1: return Qt::DashLine;
    case 2: return Qt::DotLine;
    case 3: return Qt::DashDotLine;
    case 4: return Qt::DashDotDotLine;
    case 5: return Qt::NoPen;
    default: return Qt::SolidLine;
    }
}

QPen MakePen(int style, int width, ColorRef color) {
    QPen pen(ToQColor(color));
    pen.setStyle(ToQtPenStyle(style));
    // A negative width becomes 0, which Qt draws as a one-pixel cosmetic pen.
    pen.setWidth(std::max(width, 0));
    // Flat caps keep a dotted line's dots one pixel long.
    pen.setCapStyle(Qt::FlatCap);
    return pen;
}

QRect ToQRect(const chart::ChartRect& r) {
    // Right and bottom lie outside, so Width and Height are QRect's sizes unchanged: {0, 0, 100,
    // 50} becomes QRect(0, 0, 100, 50).
    return QRect(r.left, r.top, r.Width(), r.Height());
}

}  // namespace

CLineChartCtrl::CLineChartCtrl(QWidget* parent)
    : QWidget(parent), m_points(chart::kPointBufferSize) {
    // The paint covers the whole client area, so nothing needs erasing first.
    setAttribute(Qt::WA_OpaquePaintEvent);
    // Each timeout only schedules a repaint; Qt merges pending updates into one paint.
    m_timer.setParent(this);
    connect(&m_timer, &QTimer::timeout, this, [this] { update(); });
}

CLineChartCtrl::~CLineChartCtrl() {
    m_timer.stop();
}

void CLineChartCtrl::AddLine(int penStyle, ColorRef color, int penWidth) {
    m_lines.push_back(std::make_unique<CLine>(penStyle, color, penWidth));
}

CLine& CLineChartCtrl::GetLine(int index) {
    // Shares the const overload's bounds check; the line itself is owned through a non-const
    // pointer, so casting const away is sound.
    return const_cast<CLine&>(std::as_const(*this).GetLine(index));
}

const CLine& CLineChartCtrl::GetLine(int index) const {
    if (index < 0 || index >= GetLineCount())
        throw std::invalid_argument("CLineChartCtrl::GetLine: index " + std::to_string(index) +
                                    " out of range");
    return *m_lines[static_cast<std::size_t>(index)];
}

int CLineChartCtrl::GetLineCount() const {
    return static_cast<int>(m_lines.size());
}

void CLineChartCtrl::RecalcLayout() {
    // Example: a 700x300 widget with default margins gives a plot from x 55 to 695 and y 15 to
    // 265, so a Y range of 0 to 10000 gives 40 units per pixel.
    m_layout = chart::ComputeLayout({0, 0, width(), height()}, m_margins);
    const chart::ChartRect& plot = m_layout.plot;
    m_yAxis.unitsPerPixel = chart::UnitsPerPixel(m_yAxis.minValue, m_yAxis.maxValue, plot.Height());
    m_xAxis.unitsPerPixel = chart::UnitsPerPixel(m_xAxis.minValue, m_xAxis.maxValue, plot.Width());
    // Sized here, never in a paint: wide enough for the newest plot-width values.
    if (static_cast<int>(m_points.size()) < plot.Width())
        m_points.resize(static_cast<std::size_t>(plot.Width()));
}

void CLineChartCtrl::SetRefreshInterval(int milliseconds) {
    m_nRefreshMs = milliseconds;
}

void CLineChartCtrl::StartRefresh() {
    // A period of 0 or less leaves the timer as it was.
    if (m_nRefreshMs > 0) m_timer.start(m_nRefreshMs);
}

void CLineChartCtrl::StopRefresh() {
    m_timer.stop();
}

void CLineChartCtrl::AddPoint(int line, double x, double y) {
    // An unknown line index throws from GetLine before anything is stored.
    GetLine(line).AddPoint(x, y);
}

void CLineChartCtrl::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    // The layout must be current before the scheduled paint reads it.
    RecalcLayout();
    update();
}

void CLineChartCtrl::paintEvent(QPaintEvent* /*event*/) {
    // Qt paints into its back buffer and shows it in one piece, so the chart
    // never flickers.
    QPainter painter(this);
    // The palette fill covers the whole widget even when the stored layout is from an older size,
    // as an opaque-paint widget must.
    painter.fillRect(rect(), palette().window());
    painter.fillRect(ToQRect(m_layout.client), ToQColor(m_background));
    DrawFrame(painter);
    DrawLines(painter);
}

bool CLineChartCtrl::ValuesPlaceable() const {
    // An empty plot or an empty range gives a scale of 0, infinity or NaN, and
    // positions from it would be garbage: such a chart shows no values or labels.
    const chart::ChartRect& plot = m_layout.plot;
    return plot.Width() > 0 && plot.Height() > 0 && chart::IsUsableScale(m_yAxis.unitsPerPixel);
}

void CLineChartCtrl::DrawFrame(QPainter& painter) {
    const chart::ChartRect& plot = m_layout.plot;
    const chart::ChartRect& label = m_layout.label;
    // The dotted pen is used for both grids; only the frame uses the axis's own style.
    painter.setPen(MakePen(kPenDot, m_yAxis.penWidth, m_yAxis.color));

    if (m_yAxis.visible && ValuesPlaceable()) {
        // For 0 to 10000 with 4 divisions the values are 0, 2500, ..., 10000; with 40 units per
        // pixel and bottom 265 they land at y 265, 202, 140, 77 and 15.
        const chart::AxisTicks ticks =
            chart::ComputeTicks(m_yAxis.minValue, m_yAxis.maxValue, m_nVerticalDivisions);
        if (ticks.count > 0) {
            const QPen gridPen = painter.pen();
            const QPen textPen(ToQColor(m_yAxis.color));
            // While opaque, the label text and the gaps of the dotted grid lines are filled with
            // the chart background.
            painter.setBackgroundMode(Qt::OpaqueMode);
            painter.setBackground(ToQColor(m_background));
            for (int i = 0; i < ticks.count; ++i) {
                const int value = ticks.Value(i);
                const int y = chart::ValueToY(value, m_yAxis.minValue, m_yAxis.unitsPerPixel,
                                              plot.bottom);
                painter.setPen(textPen);
                painter.drawText(ToQRect(chart::LabelBox(label, y)), Qt::AlignRight | Qt::AlignTop,
                                 QString::number(value));
                painter.setPen(gridPen);
                // Labels are drawn even when the grid is off.
                if (m_yAxis.showGrid) painter.drawLine(plot.left, y, plot.right, y);
            }
            painter.setBackgroundMode(Qt::TransparentMode);
        }
    }

    // The X axis checks its own scale here; ValuesPlaceable looks only at the Y scale.
    if (m_xAxis.visible && m_xAxis.showGrid && plot.Width() > 0 &&
        chart::IsUsableScale(m_xAxis.unitsPerPixel)) {
        const chart::AxisTicks ticks =
            chart::ComputeTicks(m_xAxis.minValue, m_xAxis.maxValue, m_nHorizontalDivisions);
        for (int j = 0; j < ticks.count; ++j) {
            const int x = chart::ValueToX(ticks.Value(j), m_xAxis.minValue, m_xAxis.unitsPerPixel,
                                          plot.right);
            painter.drawLine(x, plot.top, x, plot.bottom);
        }
    }

    // Drawn last so the solid axes lie over the grid lines.
    painter.setPen(MakePen(m_yAxis.penStyle, m_yAxis.penWidth, m_yAxis.color));
    painter.drawLine(plot.left, plot.bottom, plot.right, plot.bottom);
    painter.drawLine(plot.left, plot.bottom, plot.left, plot.top);
}

void CLineChartCtrl::DrawLines(QPainter& painter) {
    const chart::ChartRect& plot = m_layout.plot;
    const bool placeable = ValuesPlaceable();
    for (const std::unique_ptr<CLine>& line : m_lines) {
        if (!line->visible) continue;
        // n is kept outside the locked block for the thinning decision, which applies even when
        // nothing was placed.
        int n = 0;
        int count = 0;
        {
            // Uncontended here; taken so that a value appended elsewhere could not
            // move the array under the loop.
            std::lock_guard lock(line->m_lock);
            n = static_cast<int>(line->m_yValues.size());
            if (placeable) {
                // Example: 700 values in a plot 640 wide start at index 60, drawn at x 55; index
                // 699 lands at x 694.
                const int first = chart::FirstDrawnIndex(n, plot.Width());
                for (int j = first; j < n; ++j) {
                    const chart::ChartPoint p =
                        chart::ValuePoint(n, j, line->m_yValues[static_cast<std::size_t>(j)], plot,
                                          m_yAxis.minValue, m_yAxis.unitsPerPixel);
                    // RecalcLayout keeps the buffer at least plot-width long, and at most
                    // plot-width points are written here.
                    m_points[static_cast<std::size_t>(count++)] = QPoint(p.x, p.y);
                }
            }
        }
        // A single point makes no segment and shows nothing.
        if (count > 1) {
            painter.setPen(MakePen(line->penStyle, line->penWidth, line->color));
            painter.drawPolyline(m_points.data(), count);
        }
        // After drawing: this paint still showed all n values.
        if (n > chart::kThinAbove) line->ThinHistory();
    }
}

}  // namespace vellmark
