#pragma once

#include <array>
#include <atomic>
#include <cstdint>

#include "engine/attack_counter.h"

namespace vellmark {

// The five accumulators, and the count of other traffic, shared by the capture
// thread and the rate step.
//
// Threading contract:
//  - ClassifyPacket is called by one thread at a time (the capture thread).
//  - Take is called by one thread at a time (the rate step's thread).
//  - The two may run concurrently. Take returns exactly what was counted since
//    the previous Take, in the categories and in other alike, all of one
//    moment, and starts the next period at zero: a packet counted
//    while Take runs belongs to the next period, none is lost or counted twice,
//    and destIp/destPort always belong to a packet counted in that period.
//
// How: the writer keeps running totals (modulo 2^32) under a sequence lock and
// never waits; Take copies a consistent snapshot and subtracts the previous one.
// The writer's cost is a few plain stores per packet; no locked instruction.
class CAttackAccumulators final {
public:
    CAttackAccumulators() = default;
    CAttackAccumulators(const CAttackAccumulators&) = delete;
    CAttackAccumulators& operator=(const CAttackAccumulators&) = delete;

    // Counts one IPv4 datagram (header first, `length` bytes received).
    void ClassifyPacket(uint32_t length, const uint8_t* packet) noexcept;

    // The counts since the previous Take, categories in order and other beside
    // them, all from one moment; `time` stays 0.
    TakenCounters Take() noexcept;

private:
    struct Slot {
        std::atomic<uint32_t> count{0};
        std::atomic<uint32_t> bytes{0};
        std::atomic<uint32_t> destIp{0};
        std::atomic<uint16_t> destPort{0};
    };

    void Add(Slot& slot, uint32_t bytes, uint32_t destIp, uint16_t destPort) noexcept;
    static AttackCounter Snapshot(const Slot& slot) noexcept;

    // Written by the capture thread only.
    alignas(64) std::atomic<uint32_t> m_seq{0};
    std::array<Slot, kCountedCategories> m_totals{};
    Slot m_other{};  // under the same sequence number, so a take is never torn

    // Touched by the taking thread only.
    alignas(64) TakenCounters m_taken{};
};

}  // namespace vellmark
