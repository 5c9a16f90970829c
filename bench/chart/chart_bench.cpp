// One paint of the monitor window's chart: 380 x 100 dialog units, one line
// holding 1210 values (the most a line holds after a paint), ranges 0..1050 and
// 0..60. Runs on the offscreen platform unless QT_QPA_PLATFORM says otherwise.

#include <cmath>

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QFontMetrics>
#include <QImage>

#include "chart/line_chart_ctrl.h"

namespace {

// Dialog units to pixels from the default font: x = average width / 4, y = height / 8.
QSize DialogUnitsToPixels(int x, int y) {
    const QFontMetrics metrics(QApplication::font());
    return QSize(x * metrics.averageCharWidth() / 4, y * metrics.height() / 8);
}

void SetUpMonitorChart(vellmark::CLineChartCtrl& chart) {
    chart.resize(DialogUnitsToPixels(380, 100));
    chart.AddLine(vellmark::kPenSolid, 0x0000FF00, 1);
    chart.GetYAxis().color = 0;
    chart.GetXAxis().color = 0;
    chart.GetYAxis().minValue = 0;
    chart.GetYAxis().maxValue = 1050;
    chart.GetXAxis().minValue = 0;
    chart.GetXAxis().maxValue = 60;
    chart.RecalcLayout();
    for (int i = 0; i < 1210; ++i)
        chart.GetLine(0).AddPoint(0.0, 500 + 450 * std::sin(i * 0.05) * std::cos(i * 0.013));
}

void SetCounters(benchmark::State& state, const vellmark::CLineChartCtrl& chart) {
    state.counters["width_px"] = chart.width();
    state.counters["height_px"] = chart.height();
    state.counters["values"] = chart.GetLine(0).GetPointCount();
}

// The paint procedure alone, into an image of the control's size.
void BM_PaintIntoImage(benchmark::State& state) {
    vellmark::CLineChartCtrl chart;
    SetUpMonitorChart(chart);
    QImage image(chart.size(), QImage::Format_RGB32);
    for (auto _ : state) {
        chart.render(&image);
        benchmark::DoNotOptimize(image.constBits());
    }
    SetCounters(state, chart);
}
BENCHMARK(BM_PaintIntoImage)->Unit(benchmark::kMicrosecond);

// A repaint of the shown control, through the window's back buffer.
void BM_RepaintShown(benchmark::State& state) {
    vellmark::CLineChartCtrl chart;
    SetUpMonitorChart(chart);
    chart.show();
    QApplication::processEvents();
    for (auto _ : state) chart.repaint();
    SetCounters(state, chart);
}
BENCHMARK(BM_RepaintShown)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
