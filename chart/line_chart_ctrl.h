#pragma once

#include <memory>
#include <vector>

#include <QPoint>
#include <QTimer>
#include <QWidget>

class QPainter;

#include "chart/axis.h"
#include "chart/chart_geometry.h"
#include "chart/line.h"
#include "engine/monitor/rate_chart.h"

namespace vellmark {

// A self-drawn chart of one or more lines on a scrolling time base: the newest
// value of a line sits one pixel left of the plot's right edge, each older one a
// pixel further left. The vertical axis has value labels and dotted grid lines,
// the horizontal axis dotted grid lines only. A timer repaints it; it never
// changes its own ranges. All calls come from the window's thread.
class CLineChartCtrl final : public QWidget, public IRateChart {
    Q_OBJECT

public:
    explicit CLineChartCtrl(QWidget* parent = nullptr);
    ~CLineChartCtrl() override;

    void AddLine(int penStyle, ColorRef color, int penWidth);
    // Throws std::invalid_argument for an index outside 0..count-1.
    CLine& GetLine(int index);
    const CLine& GetLine(int index) const;
    int GetLineCount() const;

    // A change of minValue or maxValue takes effect at the next RecalcLayout.
    CAxis& GetYAxis() { return m_yAxis; }
    const CAxis& GetYAxis() const { return m_yAxis; }
    CAxis& GetXAxis() { return m_xAxis; }
    const CAxis& GetXAxis() const { return m_xAxis; }

    // Rectangles from the client area, units per pixel from the ranges.
    void RecalcLayout() override;

    // Stores the period; a running timer keeps its old one until StartRefresh.
    void SetRefreshInterval(int milliseconds);
    // Starts the repaint timer when the period is above 0.
    void StartRefresh();
    void StopRefresh();

    // IRateChart
    double GetYMin() const override { return m_yAxis.minValue; }
    double GetYMax() const override { return m_yAxis.maxValue; }
    void SetYMin(double value) override { m_yAxis.minValue = value; }
    void SetYMax(double value) override { m_yAxis.maxValue = value; }
    void AddPoint(int line, double x, double y) override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    bool ValuesPlaceable() const;
    void DrawFrame(QPainter& painter);
    void DrawLines(QPainter& painter);

    chart::ChartLayout m_layout;            // as of the last RecalcLayout
    std::vector<QPoint> m_points;           // one line's polyline, at least as wide as the plot
    chart::ChartMargins m_margins;
    CAxis m_yAxis;
    CAxis m_xAxis;
    int m_nHorizontalDivisions = chart::kHorizontalDivisions;
    int m_nVerticalDivisions = chart::kVerticalDivisions;
    std::vector<std::unique_ptr<CLine>> m_lines;  // through pointers: a lock never moves
    ColorRef m_background = 0xC0C0C0;
    int m_nRefreshMs = 500;
    QTimer m_timer;
};

}  // namespace vellmark
