#include "chart/chart_geometry.h"

#include <cmath>
#include <limits>

namespace vellmark::chart {

namespace {

// Far beyond any control, yet small enough for the raster engine's fixed point.
constexpr double kPixelLimit = 1 << 24;

// Dividing by a rounded units-per-pixel leaves results such as 734.9999999999
// where the exact answer is 735; truncating those would put the last grid line
// or the top label a pixel off. A result within 1e-6 of a whole number is taken
// as that number (far above double rounding at these magnitudes, far below a
// pixel), then truncated toward zero.
int TruncatePixel(double v) {
    if (!(v > -kPixelLimit)) return -static_cast<int>(kPixelLimit);  // also NaN
    if (!(v < kPixelLimit)) return static_cast<int>(kPixelLimit);
    const double whole = std::nearbyint(v);
    if (std::fabs(v - whole) < 1e-6) v = whole;
    return static_cast<int>(v);  // toward zero
}

bool FitsInt(double v) {
    return v >= std::numeric_limits<int>::min() && v <= std::numeric_limits<int>::max();
}

}  // namespace

ChartLayout ComputeLayout(const ChartRect& client, const ChartMargins& margins) {
    ChartLayout layout;
    layout.client = client;
    layout.label.left = client.left + margins.left;
    layout.label.right = layout.label.left + kLabelStripWidth;
    layout.label.top = client.top + margins.top;
    layout.label.bottom = client.bottom - margins.bottom;
    layout.plot.left = layout.label.right;
    layout.plot.right = client.right - margins.right;
    layout.plot.top = client.top + margins.top;
    layout.plot.bottom = client.bottom - margins.bottom - kBottomStripHeight;
    return layout;
}

double UnitsPerPixel(double minValue, double maxValue, int pixels) {
    return (maxValue - minValue) / pixels;
}

bool IsUsableScale(double unitsPerPixel) {
    return std::isfinite(unitsPerPixel) && unitsPerPixel != 0.0;
}

AxisTicks ComputeTicks(double minValue, double maxValue, int divisions) {
    if (divisions <= 0) return {};
    const double step = std::trunc(std::floor((maxValue - minValue) / divisions));
    const double base = std::trunc(minValue);
    // NaN fails every comparison and lands here too.
    if (!(step > 0) || !FitsInt(step) || !FitsInt(base) || !FitsInt(base + divisions * step))
        return {};
    return {static_cast<int>(base), static_cast<int>(step), divisions + 1};
}

int ValueToY(double value, double minValue, double unitsPerPixel, int plotBottom) {
    return TruncatePixel(plotBottom - (value - minValue) / unitsPerPixel);
}

int ValueToX(double value, double minValue, double unitsPerPixel, int plotRight) {
    return TruncatePixel(plotRight - (value - minValue) / unitsPerPixel);
}

ChartRect LabelBox(const ChartRect& label, int y) {
    return {label.left, y - kLabelHalfHeight, label.right - kLabelRightGap, y + kLabelHalfHeight};
}

int FirstDrawnIndex(int n, int plotWidth) {
    return n > plotWidth ? n - plotWidth : 0;
}

ChartPoint ValuePoint(int n, int j, double y, const ChartRect& plot, double yMin,
                      double yUnitsPerPixel) {
    return {plot.right - (n - j), ValueToY(y, yMin, yUnitsPerPixel, plot.bottom)};
}

}  // namespace vellmark::chart
