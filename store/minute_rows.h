#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace vellmark {

class CADODatabase;

// One AttackStatics row as statement 3 appends it.
struct MinuteRow {
    int32_t attackId = 0;
    int32_t rate = 0;
    int32_t packetLength = 0;
    std::string destIp;
    int32_t destPort = 0;
    std::string attackTime;  // AttackTimeText form
};

struct MinuteStoreResult {
    int stored = 0;
    int refused = 0;
    std::string reason;  // why rows were refused: the layer's error record or the read-only reason
};

// Appends one minute's rows in one transaction, so a minute is stored whole
// or not at all: a crash or a refused row never leaves a minute without its
// total row, or a total without the categories it sums. A read-only database
// refuses them without a try. Rows are only counted here; nothing is shown.
MinuteStoreResult StoreMinuteRows(CADODatabase& database, const std::vector<MinuteRow>& rows);

}  // namespace vellmark
