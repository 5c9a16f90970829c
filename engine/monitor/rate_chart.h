#pragma once

namespace vellmark {

// What the per-second rate step needs of the chart: its vertical range, a
// layout pass after a range change, and a point appended to a line. The chart
// control implements it; tests use a fake. Called on the window's thread only.
class IRateChart {
public:
    virtual ~IRateChart() = default;

    virtual double GetYMin() const = 0;
    virtual double GetYMax() const = 0;
    virtual void SetYMin(double value) = 0;
    virtual void SetYMax(double value) = 0;
    virtual void RecalcLayout() = 0;
    virtual void AddPoint(int line, double x, double y) = 0;
};

}  // namespace vellmark
