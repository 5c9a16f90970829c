#pragma once

#include <array>
#include <cstdint>

namespace vellmark {

// The threshold values the delivered statis.mdb holds for DDosThreshold IDs
// 1 to 6 (the schema script inserts the same numbers; a test keeps them
// equal). The monitor grades with them until it has read the file's own, so
// a missing, damaged or foreign file still gives sound grades.
inline constexpr std::array<int32_t, 6> kDeliveredThresholds{100, 1000, 10000, 100, 200, 300};

}  // namespace vellmark
