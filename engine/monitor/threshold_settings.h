#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "store/delivered_thresholds.h"

namespace vellmark {

class CADODatabase;

// What the threshold settings dialog reads, checks and stores, without a
// window: the six DDosThreshold values, index = ID - 1 (packet rate normal,
// light, moderate; port connections normal, light, moderate).
inline constexpr size_t kThresholdCount = 6;
using ThresholdValues = std::array<int32_t, kThresholdCount>;

// What "restore defaults" stores, IDs 1 to 6: the delivered values.
inline constexpr ThresholdValues kDefaultThresholds = kDeliveredThresholds;

// A field's text as a signed 32-bit integer, read the way the old dialog data
// exchange read "%d": optional blanks, an optional sign, decimal digits,
// optional blanks. Anything else is not an integer, and neither is a number
// outside the 32-bit range (it would otherwise be stored wrapped or cut).
std::optional<int32_t> ParseInt32(std::string_view text);

// The outcome of a read or a write: empty when everything went well, else the
// text the operator is shown (in a box captioned "Error").
struct ThresholdOutcome {
    std::string error;
    bool Ok() const { return error.empty(); }
};

// Reads the thresholds (select * from DDosThreshold) into `values`: rows with
// ID 1 to 6 set their value, other rows are skipped, and an ID without a row
// keeps what `values` held. On a failure `values` keep what was read so far.
// A database that is null, closed or cannot run the query is a failure: the
// dialog would otherwise show zeros as if they were stored.
ThresholdOutcome LoadThresholdValues(CADODatabase* database, ThresholdValues& values);

// Stores the six values with one update per ID, 1 to 6 in that order. Every
// update is tried even after one fails; a failure names how many were not
// stored and why, so the operator is never told nothing while the monitor
// goes on grading with the old values.
ThresholdOutcome StoreThresholdValues(CADODatabase* database, const ThresholdValues& values);

}  // namespace vellmark
