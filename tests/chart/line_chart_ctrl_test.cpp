/*
 * Qt Test suite that checks what CLineChartCtrl paints by rendering it into a white RGB32 image
 * and counting exact pixels of the axis, line and grid colours at coordinates derived from the
 * layout. Each paint test first calls SetUp, which adds one line, sets the axis colour and ranges
 * and then lays the control out, and then calls Paint. Other tests cover thinning of stored points
 * during a paint, degenerate geometries, index checks that throw, the IRateChart view of the Y
 * axis, and the refresh timer.
 */
#include <stdexcept>

#include <QImage>
#include <QTimer>
#include <QtTest>

#include "chart/chart_geometry.h"
#include "chart/line_chart_ctrl.h"

using vellmark::CLineChartCtrl;
using vellmark::ColorRef;
namespace chart = vellmark::chart;

namespace {

constexpr ColorRef kAxisColor = 0x000000FF;  // red, in the chart's 0x00BBGGRR form
constexpr ColorRef kLineColor = 0x0000FF00;  // green
const QColor kRed(255, 0, 0);
const QColor kGreen(0, 255, 0);
// The colour expected at plot pixel (150, 100), which lies between the label rows 90 and 127 and
// on no line.
const QColor kGrey(0xC0, 0xC0, 0xC0);

// 300 x 200: label strip 5..55, plot 55..295 x 15..165, 0..100 over 150 px.
void SetUp(CLineChartCtrl& c, int width = 300, int height = 200, double yMin = 0,
           double yMax = 100) {
    c.resize(width, height);
    c.AddLine(vellmark::kPenSolid, kLineColor, 1);
    c.GetYAxis().color = kAxisColor;
    c.GetYAxis().minValue = yMin;
    c.GetYAxis().maxValue = yMax;
    c.GetXAxis().minValue = 0;
    c.GetXAxis().maxValue = 60;
    // Layout comes last so it sees the final axis ranges; tests that later change showGrid or
    // visible do not lay out again.
    c.RecalcLayout();
}

QImage Paint(CLineChartCtrl& c) {
    // RGB32 has no alpha and the white fill marks every unpainted pixel, so an exact QColor
    // comparison is enough.
    QImage image(c.size(), QImage::Format_RGB32);
    image.fill(Qt::white);
    c.render(&image);
    return image;
}

bool Is(const QImage& image, int x, int y, const QColor& colour) {
    return image.pixelColor(x, y) == colour;
}

// Both bounds are inclusive: 56..294 covers 239 pixels.
int CountInRow(const QImage& image, int y, int x0, int x1, const QColor& colour) {
    int n = 0;
    for (int x = x0; x <= x1; ++x) n += Is(image, x, y, colour);
    return n;
}

int CountInColumn(const QImage& image, int x, int y0, int y1, const QColor& colour) {
    int n = 0;
    for (int y = y0; y <= y1; ++y) n += Is(image, x, y, colour);
    return n;
}

int CountInImage(const QImage& image, const QColor& colour) {
    int n = 0;
    for (int y = 0; y < image.height(); ++y) n += CountInRow(image, y, 0, image.width() - 1, colour);
    return n;
}

}  // namespace

class LineChartCtrlTest final : public QObject {
    Q_OBJECT

private slots:
    void axisLinesHorizontalGridAndLabels();
    void verticalGridHasSixtyOneLines();
    void lineEndsOnePixelLeftOfPlotRight_data();
    void lineEndsOnePixelLeftOfPlotRight();
    void thinsAfterThePaintThatDrewAllValues_data();
    void thinsAfterThePaintThatDrewAllValues();
    void degenerateDrawsNoValuesAndNoLabels_data();
    void degenerateDrawsNoValuesAndNoLabels();
    void indexOutOfRangeThrows();
    void rateChartMapsToAxisAndLines();
    void refreshTimer();
};

void LineChartCtrlTest::axisLinesHorizontalGridAndLabels() {
    CLineChartCtrl c;
    SetUp(c);
    c.GetXAxis().showGrid = 0;  // leave only the horizontal grid lines in the plot
    const QImage image = Paint(c);

    // A plot pixel on no grid row or line.
    QCOMPARE(Is(image, 150, 100, kGrey), true);
    // All 239 pixels strictly inside the plot's x range are red, so the bottom axis has no gaps.
    QCOMPARE(CountInRow(image, 165, 56, 294, kRed), 239);    // bottom axis, solid
    // Rows 16..164 give 149 pixels, all red.
    QCOMPARE(CountInColumn(image, 55, 16, 164, kRed), 149);  // left axis, solid
    // Label ys 165, 127, 90, 52, 15: dotted grid rows, nothing between them.
    for (int y : {127, 90, 52}) {
        // 150 px over 100 units puts the quarter steps at 165, 127.5, 90, 52.5 and 15, seen here
        // as rows 127, 90 and 52. More than 60 red pixels of 239 shows a grid row is drawn without
        // asking it to be solid.
        QVERIFY2(CountInRow(image, y, 56, 294, kRed) > 60, qPrintable(QString::number(y)));
        // Empty rows on either side mean each grid row is one pixel thick and lies on the expected
        // row.
        QCOMPARE(CountInRow(image, y - 1, 56, 294, kRed), 0);
        QCOMPARE(CountInRow(image, y + 1, 56, 294, kRed), 0);
    }
    // Each label is drawn in the axis colour, right-aligned in its box (5..50).
    for (int y : {165, 127, 90, 52, 15}) {
        // The scan covers rows y-8..y+7 around each label and x below 55, so the rightmost red
        // pixel must fall in 45..49, within 5 px of the box's right edge at 50.
        int rightmost = -1;
        for (int x = 0; x < 55; ++x)
            if (CountInColumn(image, x, y - 8, y + 7, kRed) > 0) rightmost = x;
        QVERIFY2(rightmost >= 45 && rightmost < 50, qPrintable(QString::number(rightmost)));
    }
}

void LineChartCtrlTest::verticalGridHasSixtyOneLines() {
    CLineChartCtrl c;
    SetUp(c);
    // This leaves the vertical grid and the axis lines as the only red.
    c.GetYAxis().visible = 0;  // no labels and no horizontal grid
    const QImage image = Paint(c);

    int columns = 0;
    // Rows 20..160 exclude the bottom axis at 165. X runs 0..60 over 240 px, so there are 4 px per
    // unit and (295 - 55) / 4 + 1 = 61 grid columns.
    for (int x = 0; x < image.width(); ++x) columns += CountInColumn(image, x, 20, 160, kRed) > 0;
    QCOMPARE(columns, 61);  // 295, 291, ..., 55 (the last shared with the left axis)
    QVERIFY(CountInColumn(image, 295, 20, 160, kRed) > 30);
    QVERIFY(CountInColumn(image, 291, 20, 160, kRed) > 30);
    // Empty columns 292 and 290 beside 291 confirm the 4-pixel spacing.
    QCOMPARE(CountInColumn(image, 292, 20, 160, kRed), 0);
    QCOMPARE(CountInColumn(image, 290, 20, 160, kRed), 0);
}

void LineChartCtrlTest::lineEndsOnePixelLeftOfPlotRight_data() {
    QTest::addColumn<int>("width");
    QTest::addColumn<int>("n");
    QTest::newRow("fewer values than pixels") << 300 << 10;
    QTest::newRow("plot wider than 605, more values") << 800 << 1000;
}

void LineChartCtrlTest::lineEndsOnePixelLeftOfPlotRight() {
    QFETCH(int, width);
    QFETCH(int, n);
    CLineChartCtrl c;
    SetUp(c, width);
    c.GetXAxis().showGrid = 0;
    for (int i = 0; i < n; ++i) c.GetLine(0).AddPoint(0.0, 40);  // y = 165 - 60 = 105
    const QImage image = Paint(c);

    const chart::ChartRect plot = chart::ComputeLayout({0, 0, width, 200}).plot;
    // At most one value is drawn per plot pixel, so only the newest plot-width values appear. For
    // 300 x 200 the plot is 240 px wide and n = 10 gives drawn = 10.
    const int drawn = std::min(n, plot.Width());
    // Points at plot right - drawn .. plot right - 1; like the classic polyline,
    // the flat-capped pen leaves the final point itself unset.
    QCOMPARE(CountInRow(image, 105, plot.right - drawn, plot.right - 2, kGreen), drawn - 1);
    // The whole row holds the same count, so nothing outside the polyline is green.
    QCOMPARE(CountInRow(image, 105, 0, image.width() - 1, kGreen), drawn - 1);
    // Rows 104 and 106 stay clear, so the flat line is one pixel thick.
    QCOMPARE(CountInRow(image, 104, 0, width - 1, kGreen) + CountInRow(image, 106, 0, width - 1, kGreen), 0);
}

void LineChartCtrlTest::thinsAfterThePaintThatDrewAllValues_data() {
    QTest::addColumn<int>("n");
    QTest::addColumn<int>("after");
    QTest::newRow("1210 stay") << 1210 << 1210;
    // 1210 values are kept as they are, while 1211 are cut to 606 during the paint.
    QTest::newRow("1211 become 606") << 1211 << 606;
}

void LineChartCtrlTest::thinsAfterThePaintThatDrewAllValues() {
    QFETCH(int, n);
    QFETCH(int, after);
    CLineChartCtrl c;
    SetUp(c);
    c.GetXAxis().showGrid = 0;
    // All zero but value n - 3, a spike to the top at x = plot right - 3. Thinning
    // removes it, so a spike in the picture means the paint drew before thinning.
    for (int i = 0; i < n; ++i) c.GetLine(0).AddPoint(0.0, i == n - 3 ? 100 : 0);

    const QImage first = Paint(c);
    // The point count is checked right after the first paint, which is where any thinning happens.
    QCOMPARE(c.GetLine(0).GetPointCount(), after);
    // The spike at x = 292 rises from row 165 to row 15 (165 - 100 x 1.5), so row 90 is on it.
    // Green here means the first paint drew every value before thinning.
    QVERIFY(Is(first, 292, 90, kGreen));

    const QImage second = Paint(c);
    QCOMPARE(c.GetLine(0).GetPointCount(), after);
    // The second paint shows the spike only when no thinning took place.
    QCOMPARE(Is(second, 292, 90, kGreen), n == after);
}

void LineChartCtrlTest::degenerateDrawsNoValuesAndNoLabels_data() {
    QTest::addColumn<QSize>("size");
    QTest::addColumn<double>("yMin");
    QTest::addColumn<double>("yMax");
    QTest::newRow("max equals min") << QSize(300, 200) << 5.0 << 5.0;
    // With the plot at 15..height-35, a height of 50 gives top = bottom and a height of 40 gives
    // bottom 5, above the top.
    QTest::newRow("zero plot height") << QSize(300, 50) << 0.0 << 100.0;
    QTest::newRow("negative plot height") << QSize(300, 40) << 0.0 << 100.0;
    // With the plot from 55 to width - 5, a width of 60 gives left = right and a width of 40 gives
    // right 35.
    QTest::newRow("zero plot width") << QSize(60, 200) << 0.0 << 100.0;
    QTest::newRow("negative plot width") << QSize(40, 200) << 0.0 << 100.0;
}

void LineChartCtrlTest::degenerateDrawsNoValuesAndNoLabels() {
    QFETCH(QSize, size);
    QFETCH(double, yMin);
    QFETCH(double, yMax);
    CLineChartCtrl c;
    SetUp(c, size.width(), size.height(), yMin, yMax);
    for (int i = 0; i < 20; ++i) c.GetLine(0).AddPoint(0.0, i * 10);
    const QImage image = Paint(c);

    // No value is drawn anywhere in the image.
    QCOMPARE(CountInImage(image, kGreen), 0);
    // The label boxes end at x = 50; a negative-width plot's bottom axis line
    // reaches into them along its own row only.
    const int axisRow = chart::ComputeLayout({0, 0, size.width(), size.height()}).plot.bottom;
    int labelPixels = 0;
    for (int y = 0; y < image.height(); ++y)
        if (y != axisRow) labelPixels += CountInRow(image, y, 0, std::min(50, image.width()) - 1, kRed);
    QCOMPARE(labelPixels, 0);
    QVERIFY(CountInImage(image, kRed) > 0);  // the axis lines
}

void LineChartCtrlTest::indexOutOfRangeThrows() {
    CLineChartCtrl c;
    // There are no lines yet, so even index 0 throws.
    QVERIFY_THROWS_EXCEPTION(std::invalid_argument, c.GetLine(0));
    c.AddLine(vellmark::kPenSolid, kLineColor, 1);
    QCOMPARE(c.GetLineCount(), 1);
    QVERIFY_THROWS_EXCEPTION(std::invalid_argument, c.GetLine(1));
    QVERIFY_THROWS_EXCEPTION(std::invalid_argument, c.GetLine(-1));
    QVERIFY_THROWS_EXCEPTION(std::invalid_argument, c.AddPoint(1, 0.0, 1.0));
    // Reading point 0 of an empty line throws as well.
    QVERIFY_THROWS_EXCEPTION(std::invalid_argument, c.GetLine(0).GetY(0));
}

void LineChartCtrlTest::rateChartMapsToAxisAndLines() {
    CLineChartCtrl c;
    c.AddLine(vellmark::kPenSolid, kLineColor, 1);
    // Through the interface, SetYMin and SetYMax write the Y axis fields directly, and the getters
    // read them back, even after the axis is changed directly.
    vellmark::IRateChart& rate = c;
    rate.SetYMin(-1);
    rate.SetYMax(1050);
    QCOMPARE(c.GetYAxis().minValue, -1.0);
    QCOMPARE(c.GetYAxis().maxValue, 1050.0);
    c.GetYAxis().maxValue = 70;
    QCOMPARE(rate.GetYMax(), 70.0);
    QCOMPARE(rate.GetYMin(), -1.0);
    rate.AddPoint(0, 0.0, 7.0);
    QCOMPARE(c.GetLine(0).GetPointCount(), 1);
    QCOMPARE(c.GetLine(0).GetY(0), 7.0);
}

void LineChartCtrlTest::refreshTimer() {
    CLineChartCtrl c;
    // The control owns a single QTimer child, found here without any accessor.
    auto* timer = c.findChild<QTimer*>();
    QVERIFY(timer);
    QVERIFY(!timer->isActive());
    c.StartRefresh();
    QVERIFY(timer->isActive());
    // The interval defaults to 500 ms.
    QCOMPARE(timer->interval(), 500);
    c.SetRefreshInterval(1000);  // stored only; the running timer keeps 500
    QCOMPARE(timer->interval(), 500);
    c.StartRefresh();
    // Starting again applies the stored interval.
    QCOMPARE(timer->interval(), 1000);
    c.StopRefresh();
    QVERIFY(!timer->isActive());
    c.SetRefreshInterval(0);
    c.StartRefresh();
    // With an interval of 0, StartRefresh leaves the timer stopped.
    QVERIFY(!timer->isActive());
}

QTEST_MAIN(LineChartCtrlTest)
#include "line_chart_ctrl_test.moc"
