// The hand-off between the capture thread and the rate step: a writer counts a
// known stream while a reader takes about every 100 us. Every take must be
// exactly a run of consecutive packets of each category and of other traffic,
// with the destination of the last of them; the takes must add up to the whole
// stream.
#include <arpa/inet.h>
#include <gtest/gtest.h>

#include <array>
#include <atomic>
#include <chrono>
#include <cstring>
#include <thread>
#include <vector>

#include "engine/attack_accumulators.h"

namespace vellmark {
namespace {

// The k-th packet (1-based) of a category is 40 + (7k mod 61) bytes long.
uint32_t LengthOf(uint64_t k) { return 40 + static_cast<uint32_t>((7 * k) % 61); }

// Other traffic takes the slot after the categories here.
constexpr int kOther = kCountedCategories;
constexpr int kSlots = kCountedCategories + 1;

// Packet j of the stream: 0 SYN, 1 ACK, 2 UDP first fragment, 3 ICMP, 4 RST (other).
constexpr int kKinds = 5;
constexpr std::array<int, kKinds> kKindCategory{ATTACK_SYN, ATTACK_ACK, ATTACK_UDP, ATTACK_ICMP,
                                                kOther};

void Fill(std::array<uint8_t, 128>& p, int kind, uint32_t k) {
    p.fill(0);
    p[0] = 0x45;
    p[9] = kind <= 1 || kind == 4 ? 6 : kind == 2 ? 17 : 1;
    if (kind == 2) {
        p[6] = 0x20;  // more fragments
    }
    const uint32_t dest = htonl(k);  // the destination names the packet
    std::memcpy(&p[16], &dest, 4);
    p[22] = static_cast<uint8_t>(k >> 8);  // destination port = low 16 bits of k
    p[23] = static_cast<uint8_t>(k);
    p[20 + 13] = kind == 0 ? 0x02 : kind == 4 ? 0x04 : 0x10;
}

TEST(AccumulatorHandoff, ConcurrentTakesNeitherLoseNorTearCounts) {
    constexpr uint32_t kPerKind = 250000;
    CAttackAccumulators accum;
    std::atomic<bool> done{false};

    std::thread writer([&] {
        std::array<uint8_t, 128> p{};
        for (uint32_t k = 1; k <= kPerKind; ++k) {
            for (int kind = 0; kind < kKinds; ++kind) {
                Fill(p, kind, k);
                accum.ClassifyPacket(LengthOf(k), p.data());
            }
        }
        done.store(true, std::memory_order_release);
    });

    std::vector<TakenCounters> takes;
    while (!done.load(std::memory_order_acquire)) {
        std::this_thread::sleep_for(std::chrono::microseconds(100));
        takes.push_back(accum.Take());
    }
    writer.join();
    takes.push_back(accum.Take());
    ASSERT_GT(takes.size(), 2u) << "the reader never overlapped the writer";

    // Replay the takes against the known stream, category by category.
    std::array<uint64_t, kSlots> seen{};
    for (size_t t = 0; t < takes.size(); ++t) {
        for (int cat = 0; cat < kSlots; ++cat) {
            const AttackCounter& got =
                cat == kOther ? takes[t].other : takes[t].categories[static_cast<size_t>(cat)];
            const uint64_t first = seen[static_cast<size_t>(cat)] + 1;
            const uint64_t last = seen[static_cast<size_t>(cat)] + got.count;
            uint32_t bytes = 0;
            for (uint64_t k = first; k <= last; ++k) {
                bytes += cat == ATTACK_FRAGMENT ? LengthOf(k) : LengthOf(k) - 20;
            }
            ASSERT_EQ(got.bytes, bytes) << "take " << t << " category " << cat;
            if (got.count == 0) {
                ASSERT_EQ(got.destIp, 0u);
                ASSERT_EQ(got.destPort, 0u);
            } else {
                ASSERT_EQ(ntohl(got.destIp), last) << "take " << t << " category " << cat;
                const bool hasPort = cat == ATTACK_SYN || cat == ATTACK_ACK || cat == ATTACK_UDP;
                ASSERT_EQ(ntohs(got.destPort), hasPort ? (last & 0xFFFF) : 0u);
            }
            seen[static_cast<size_t>(cat)] = last;
        }
    }
    for (int kind = 0; kind < kKinds; ++kind) {
        EXPECT_EQ(seen[static_cast<size_t>(kKindCategory[static_cast<size_t>(kind)])], kPerKind);
    }
    EXPECT_EQ(seen[ATTACK_FRAGMENT], kPerKind);
}

}  // namespace
}  // namespace vellmark
