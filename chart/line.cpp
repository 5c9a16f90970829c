#include "chart/line.h"

#include <algorithm>
#include <cstddef>
#include <stdexcept>
#include <string>

namespace vellmark {

namespace {

// How many removals ThinHistory makes and from which positions: removal i takes
// position i of the shrinking array, i.e. original position 2i, while i is
// still inside it.
constexpr std::size_t kThinRemovals = 605;

void RemoveEveryOtherFromFront(std::vector<double>& values) {
    const std::size_t n = values.size();
    const std::size_t removals = std::min(kThinRemovals, (n + 1) / 2);
    // Original positions 0, 2, ..., 2(removals-1) go; everything else keeps its order.
    std::size_t out = 0;
    for (std::size_t k = 0; k < n; ++k) {
        if (k % 2 == 0 && k / 2 < removals) continue;
        values[out++] = values[k];
    }
    values.resize(out);
}

}  // namespace

CLine::CLine(int style, ColorRef colour, int width)
    : color(colour), penStyle(style), penWidth(width) {}

// A copy owns a lock of its own; only the settings and values come across.
CLine::CLine(const CLine& other) { *this = other; }

CLine& CLine::operator=(const CLine& other) {
    if (this == &other) return *this;
    std::scoped_lock lock(m_lock, other.m_lock);
    visible = other.visible;
    color = other.color;
    penStyle = other.penStyle;
    penWidth = other.penWidth;
    m_xValues = other.m_xValues;
    m_yValues = other.m_yValues;
    return *this;
}

void CLine::AddPoint(double x, double y) {
    std::lock_guard lock(m_lock);
    m_xValues.push_back(x);
    m_yValues.push_back(y);
}

int CLine::GetPointCount() const {
    std::lock_guard lock(m_lock);
    return static_cast<int>(m_yValues.size());
}

double CLine::GetY(int index) const {
    std::lock_guard lock(m_lock);
    if (index < 0 || static_cast<std::size_t>(index) >= m_yValues.size())
        throw std::invalid_argument("CLine::GetY: index " + std::to_string(index) + " out of range");
    return m_yValues[static_cast<std::size_t>(index)];
}

void CLine::ThinHistory() {
    std::lock_guard lock(m_lock);
    RemoveEveryOtherFromFront(m_xValues);
    RemoveEveryOtherFromFront(m_yValues);
}

}  // namespace vellmark
