#pragma once

#include <cstdint>

namespace vellmark {

// A colour as the chart stores it: 0x00BBGGRR, red in the low byte.
using ColorRef = std::uint32_t;

// Pen styles by their classic numbers.
inline constexpr int kPenSolid = 0;
inline constexpr int kPenDot = 2;

// One axis of the line chart. The vertical axis record also supplies the pen of
// the whole frame; the horizontal record's pen fields are kept but not drawn with.
struct CAxis final {
    int visible = 1;
    int showGrid = 1;
    double minValue = 0.0;     // bottom edge (vertical) or right edge (horizontal)
    double maxValue = 10000.0; // top edge (vertical) or left edge (horizontal)
    double unitsPerPixel = 0.0;  // written by RecalcLayout only; 0 means "not laid out"
    ColorRef color = 0;
    int penStyle = kPenSolid;
    int penWidth = 1;
};

}  // namespace vellmark
