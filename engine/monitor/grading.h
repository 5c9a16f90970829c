#pragma once

#include <array>
#include <cstdint>
#include <string_view>

namespace vellmark {

// The three thresholds of one kind, in DDosThreshold ID order.
using ThresholdSet = std::array<int32_t, 3>;

enum Grade : int { GRADE_NORMAL = 0, GRADE_LIGHT = 1, GRADE_MODERATE = 2, GRADE_SEVERE = 3 };

// Packet rates compare as unsigned numbers, so a negative threshold acts as a
// very large one; port sums compare as signed numbers. The thresholds are
// tested in order and never checked against each other.
Grade GradePacketRate(uint32_t rate, const ThresholdSet& thresholds) noexcept;
Grade GradePortConnections(int32_t sum, const ThresholdSet& thresholds) noexcept;

std::string_view GradeText(Grade grade) noexcept;

}  // namespace vellmark
