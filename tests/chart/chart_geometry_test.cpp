/*
 * Checks chart geometry. ComputeLayout splits a client rectangle into a label strip and a plot,
 * and ComputeTicks and UnitsPerPixel give axis labels and scale. ValueToY and ValueToX place
 * values from an edge with truncation toward zero. ValuePoint places line samples so the newest
 * sits one pixel inside the plot's right side. The CLine tests cover ThinHistory, range-checked
 * GetY and copying.
 */
#include <stdexcept>
#include <vector>

#include <gtest/gtest.h>

#include "chart/chart_geometry.h"
#include "chart/line.h"

namespace vellmark::chart {
namespace {

TEST(ChartGeometry, LayoutKeepsMarginsLabelStripAndBottomStrip) {
    struct Row {
        ChartRect client, label, plot;
    };
    // From {0,0,300,200} the label is inset 5 on the left and 15 at top and bottom, and is 50
    // wide. The plot runs from the label's right to 5 short of the client's right and ends 35
    // above the client's bottom. The second client is 50 high, so the plot's top and bottom meet
    // at 35.
    const Row rows[] = {
        {{0, 0, 300, 200}, {5, 15, 55, 185}, {55, 15, 295, 165}},
        {{10, 20, 110, 70}, {15, 35, 65, 55}, {65, 35, 105, 35}},  // plot of zero height
    };
    for (const Row& r : rows) {
        const ChartLayout layout = ComputeLayout(r.client);
        EXPECT_EQ(layout.client, r.client);
        EXPECT_EQ(layout.label, r.label);
        EXPECT_EQ(layout.plot, r.plot);
    }
}

TEST(ChartGeometry, VerticalLabelsAndTheirPositions) {
    // Plot 150 pixels high with its bottom at 165.
    struct Row {
        double min, max;
        std::vector<int> values, ys;
    };
    // For 0..100 a pixel is 100/150 units, so 25 lands at 165 - 37.5 = 127.5, truncated to 127.
    // For 0..1050 the step of 262.5 becomes 262.
    const Row rows[] = {
        {0, 100, {0, 25, 50, 75, 100}, {165, 127, 90, 52, 15}},
        {0, 1050, {0, 262, 524, 786, 1048}, {165, 127, 90, 52, 15}},
        {0, 3, {}, {}},  // step 0: no labels, no horizontal grid
        // Base truncated toward zero: -2 sits 0.5 units (0.75 px) above the bottom.
        {-2.5, 97.5, {-2, 23, 48, 73, 98}, {164, 126, 89, 51, 14}},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.max);
        const AxisTicks ticks = ComputeTicks(r.min, r.max, kVerticalDivisions);
        const double upp = UnitsPerPixel(r.min, r.max, 150);
        std::vector<int> values, ys;
        for (int i = 0; i < ticks.count; ++i) {
            values.push_back(ticks.Value(i));
            ys.push_back(ValueToY(ticks.Value(i), r.min, upp, 165));
        }
        EXPECT_EQ(values, r.values);
        EXPECT_EQ(ys, r.ys);
    }
}

TEST(ChartGeometry, PositionsTruncateTowardZero) {
    struct Row {
        double value, min, upp;
        int edge, y;
    };
    const Row rows[] = {
        {0.5, 0, 1, 10, 9},       // 9.5 -> 9
        {100.5, 0, 1, 0, -100},   // -100.5 -> -100, not -101
        {1e300, 0, 1, 0, -(1 << 24)},  // far off screen stays a defined int
    };
    for (const Row& r : rows) {
        EXPECT_EQ(ValueToY(r.value, r.min, r.upp, r.edge), r.y) << r.value;
        EXPECT_EQ(ValueToX(r.value, r.min, r.upp, r.edge), r.y) << r.value;
    }
}

TEST(ChartGeometry, SixtyOneVerticalGridLinesFromRightEdgeToLeftEdge) {
    // 735 is a width where dividing by the rounded units per pixel lands just
    // below the whole number.
    struct Row {
        int width, middle;  // middle: 30 of 60, truncated toward zero
    };
    // At width 240 a unit is 4 px, so 30 lands 120 px left of 295, at 175. At 735 the left tick
    // must still come out as 55.
    for (const auto [width, middle] : {Row{240, 175}, Row{600, 355}, Row{735, 422}}) {
        SCOPED_TRACE(width);
        const int right = 55 + width;
        const AxisTicks ticks = ComputeTicks(0, 60, kHorizontalDivisions);
        ASSERT_EQ(ticks.count, 61);
        const double upp = UnitsPerPixel(0, 60, width);
        EXPECT_EQ(ValueToX(ticks.Value(0), 0, upp, right), right);
        EXPECT_EQ(ValueToX(ticks.Value(30), 0, upp, right), middle);
        EXPECT_EQ(ValueToX(ticks.Value(60), 0, upp, right), 55);
    }
}

TEST(ChartGeometry, DegenerateScalesAreNotUsable) {
    EXPECT_TRUE(IsUsableScale(UnitsPerPixel(0, 100, 150)));
    EXPECT_FALSE(IsUsableScale(UnitsPerPixel(0, 100, 0)));   // plot of no height
    EXPECT_FALSE(IsUsableScale(UnitsPerPixel(5, 5, 150)));   // max equals min
    EXPECT_FALSE(IsUsableScale(UnitsPerPixel(5, 5, 0)));     // both: NaN
    EXPECT_EQ(ComputeTicks(5, 5, kVerticalDivisions).count, 0);
}

TEST(ChartGeometry, PointsEndOnePixelLeftOfPlotRight) {
    const ChartRect plot{55, 15, 295, 165};  // 240 wide, 0..100 over 150 px
    const double upp = UnitsPerPixel(0, 100, 150);
    struct Row {
        int n, first;
        ChartPoint oldestDrawn, newest;
    };
    // The newest point sits at 294, one pixel left of the right edge 295, and each older one steps
    // a pixel left. So ten points start at 285 and 240 points fill the plot. With 1000 points the
    // first drawn is 1000 - 240 = 760. Value 50 is 75 px above 165, at 90.
    const Row rows[] = {
        {1, 0, {294, 90}, {294, 90}},
        {10, 0, {285, 90}, {294, 90}},
        {240, 0, {55, 90}, {294, 90}},
        {1000, 760, {55, 90}, {294, 90}},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.n);
        EXPECT_EQ(FirstDrawnIndex(r.n, plot.Width()), r.first);
        EXPECT_EQ(ValuePoint(r.n, r.first, 50, plot, 0, upp), r.oldestDrawn);
        EXPECT_EQ(ValuePoint(r.n, r.n - 1, 50, plot, 0, upp), r.newest);
    }
    EXPECT_EQ(ValuePoint(2, 0, 100, plot, 0, upp), (ChartPoint{293, 15}));
}

std::vector<double> Values(const CLine& line) {
    std::vector<double> v;
    for (int i = 0; i < line.GetPointCount(); ++i) v.push_back(line.GetY(i));
    return v;
}

CLine LineOf(int n) {
    CLine line;
    for (int i = 0; i < n; ++i) line.AddPoint(0.0, i);
    return line;
}

TEST(Line, ThinHistoryRemovesEverySecondOfTheOldest1210) {
    std::vector<double> after1211;
    for (int i = 1; i <= 1209; i += 2) after1211.push_back(i);
    after1211.push_back(1210);
    ASSERT_EQ(after1211.size(), 606u);

    struct Row {
        int n;
        std::vector<double> after;
    };
    // ThinHistory drops indices 0, 2, 4 and so on among the first 1210 points. Five points 0..4
    // keep 1 and 3, and 1211 points keep the 605 odd values below 1210 plus 1210 itself.
    const Row rows[] = {
        {0, {}}, {1, {}}, {2, {1}}, {5, {1, 3}}, {1211, after1211},
    };
    for (const Row& r : rows) {
        CLine line = LineOf(r.n);
        line.ThinHistory();
        EXPECT_EQ(Values(line), r.after) << r.n;
    }
    // 2000 points lose 605 and the points from index 1210 on stay, so the value 1210 moves to
    // index 605.
    CLine big = LineOf(2000);
    big.ThinHistory();
    EXPECT_EQ(big.GetPointCount(), 2000 - 605);
    EXPECT_EQ(big.GetY(604), 1209);
    EXPECT_EQ(big.GetY(605), 1210);
}

TEST(Line, GetYOutOfRangeThrows) {
    const CLine line = LineOf(3);
    EXPECT_EQ(line.GetY(2), 2);
    // Valid indices run from 0 to count - 1; one past the end, a negative index or any index on an
    // empty line throws.
    EXPECT_THROW(line.GetY(3), std::invalid_argument);
    EXPECT_THROW(line.GetY(-1), std::invalid_argument);
    EXPECT_THROW(CLine().GetY(0), std::invalid_argument);
}

TEST(Line, CopyHasTheSettingsAndValuesAndGoesItsOwnWay) {
    CLine line(kPenDot, 0x0000FF00, 2);
    line.AddPoint(0, 7);
    // The copy keeps pen style, colour, width and values, and adding to it leaves the original
    // with its one point.
    CLine copy = line;
    copy.AddPoint(0, 8);
    EXPECT_EQ(copy.penStyle, kPenDot);
    EXPECT_EQ(copy.color, 0x0000FF00u);
    EXPECT_EQ(copy.penWidth, 2);
    EXPECT_EQ(Values(copy), (std::vector<double>{7, 8}));
    EXPECT_EQ(Values(line), (std::vector<double>{7}));
}

}  // namespace
}  // namespace vellmark::chart
