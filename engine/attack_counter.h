#pragma once

#include <array>
#include <cstdint>

namespace vellmark {

// The one unit of statistics: accumulators, per-second values, peaks and the
// rows written to the database all use it. Plain value, zero = empty.
struct AttackCounter {
    uint32_t count = 0;
    uint32_t bytes = 0;
    uint32_t destIp = 0;    // network byte order, as in the IP header
    uint16_t destPort = 0;  // network byte order, as in the transport header
    int64_t time = 0;       // seconds since 1970, set on peaks only

    friend bool operator==(const AttackCounter&, const AttackCounter&) = default;
};

// Row of the rate list; AttackID in the database is the index + 1.
enum AttackCategory : int {
    ATTACK_SYN = 0,
    ATTACK_ACK = 1,
    ATTACK_FRAGMENT = 2,
    ATTACK_UDP = 3,
    ATTACK_ICMP = 4,
    ATTACK_TOTAL = 5,  // peak table only
};

// Categories the classifier counts into (all but ATTACK_TOTAL).
inline constexpr int kCountedCategories = 5;

using CategoryCounters = std::array<AttackCounter, kCountedCategories>;

}  // namespace vellmark
