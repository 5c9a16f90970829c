#pragma once

// Where the line chart puts things, in pixels, with no painting: the layout
// rectangles, the labels and grid lines of the frame, and the points of a line.
// Rectangles follow the classic convention: right and bottom lie just outside.

namespace vellmark::chart {

struct ChartRect final {
    int left = 0;
    int top = 0;
    int right = 0;
    int bottom = 0;

    int Width() const { return right - left; }
    int Height() const { return bottom - top; }
    bool operator==(const ChartRect&) const = default;
};

struct ChartPoint final {
    int x = 0;
    int y = 0;
    bool operator==(const ChartPoint&) const = default;
};

struct ChartMargins final {
    int left = 5;
    int right = 5;
    int top = 15;
    int bottom = 15;
};

inline constexpr int kLabelStripWidth = 50;  // left of the plot, holds the value labels
inline constexpr int kBottomStripHeight = 20; // kept free below the plot
inline constexpr int kLabelHalfHeight = 8;    // a label box is 16 pixels high around its y
inline constexpr int kLabelRightGap = 5;      // between a label's right edge and the plot
inline constexpr int kHorizontalDivisions = 60;
inline constexpr int kVerticalDivisions = 4;
inline constexpr int kPointBufferSize = 605;  // the polyline buffer never holds fewer points
inline constexpr int kThinAbove = 1210;       // a paint that finds more values thins the line

struct ChartLayout final {
    ChartRect client;
    ChartRect label;
    ChartRect plot;
};

ChartLayout ComputeLayout(const ChartRect& client, const ChartMargins& margins = {});

// (maxValue - minValue) / pixels; infinite or NaN for an empty extent.
double UnitsPerPixel(double minValue, double maxValue, int pixels);

// A scale values can be placed with: finite and not zero. An empty plot or a
// range whose ends are equal gives neither, and then nothing is placed.
bool IsUsableScale(double unitsPerPixel);

// The labelled (or gridded) values of an axis: base + i * step for i in 0..count-1.
// step is floor(range / divisions) truncated; count is divisions + 1 when the
// step is positive and every value fits an int, otherwise 0.
struct AxisTicks final {
    int base = 0;
    int step = 0;
    int count = 0;
    int Value(int i) const { return base + i * step; }
};
AxisTicks ComputeTicks(double minValue, double maxValue, int divisions);

// Screen positions of axis values, truncated toward zero. Positions beyond any
// screen are held at +-2^24 so that the truncation stays defined.
int ValueToY(double value, double minValue, double unitsPerPixel, int plotBottom);
int ValueToX(double value, double minValue, double unitsPerPixel, int plotRight);

// The box a label at height y is drawn right-aligned in.
ChartRect LabelBox(const ChartRect& label, int y);

// Of n values, the index of the oldest one drawn in a plot `plotWidth` wide.
int FirstDrawnIndex(int n, int plotWidth);

// Where value j of n (with y value `y`) is drawn: the newest at plot right - 1,
// each older one a pixel further left.
ChartPoint ValuePoint(int n, int j, double y, const ChartRect& plot, double yMin,
                      double yUnitsPerPixel);

}  // namespace vellmark::chart
