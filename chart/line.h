#pragma once

#include <mutex>
#include <vector>

#include "chart/axis.h"

namespace vellmark {

class CLineChartCtrl;

// One plotted line: its pen and its values, oldest first. The x values are
// stored alongside but never drawn from. The lock guards the two arrays; every
// chart call comes from the window's thread, so it is never contended.
class CLine final {
public:
    CLine() = default;
    CLine(int penStyle, ColorRef color, int penWidth);
    // A copy gets the settings and both arrays, and a lock of its own.
    CLine(const CLine& other);
    CLine& operator=(const CLine& other);
    ~CLine() = default;

    void AddPoint(double x, double y);
    int GetPointCount() const;
    // Throws std::invalid_argument for an index outside 0..count-1.
    double GetY(int index) const;
    // Removes the entries at positions 0, 2, ..., 1208 (605 of them): every
    // second one of the oldest 1210. Fewer entries lose every second one from
    // the front as far as they go.
    void ThinHistory();

    int visible = 1;
    ColorRef color = 0;
    int penStyle = kPenSolid;
    int penWidth = 1;

private:
    friend class CLineChartCtrl;  // reads the values under the lock while painting

    mutable std::mutex m_lock;
    std::vector<double> m_xValues;
    std::vector<double> m_yValues;
};

}  // namespace vellmark
