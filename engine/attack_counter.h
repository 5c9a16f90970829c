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

// What one hand-off from the capture thread delivers: the five categories and,
// counted over the same packets, "other": the IPv4 datagrams of at least 20
// bytes that are no fragment and fall in no category (SYN-ACK, RST, FIN, GRE,
// ESP, ...). Floods of those would otherwise go unseen. Other is shown beside
// the categories only: it is no category, no row of the rate list, not part of
// the chart total and never stored. Its destIp is that of the last such
// datagram; destPort stays 0 and time is never set.
struct TakenCounters {
    CategoryCounters categories{};
    AttackCounter other{};

    friend bool operator==(const TakenCounters&, const TakenCounters&) = default;
};

}  // namespace vellmark
