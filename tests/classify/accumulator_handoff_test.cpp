// The hand-off between the capture thread and the rate step: a writer counts a
// known stream while a reader takes as fast as it can. Every take must be
// exactly a run of consecutive packets of each category and of other traffic,
// with the destination of the last of them; the takes must add up to the whole stream. The writer
// goes on until the reader has taken non-empty counts many times while it
// was still writing, so the overlap never depends on how the threads are
// scheduled.
#include <arpa/inet.h>
#include <gtest/gtest.h>

#include <array>
#include <atomic>
#include <cstring>
#include <string>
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

// Checks take by take that each is the next run of the stream.
class StreamChecker final {
public:
    // Empty when `got` continues the stream, else what is wrong.
    std::string Check(const TakenCounters& got) {
        std::string wrong;
        for (int cat = 0; cat < kSlots && wrong.empty(); ++cat) {
            wrong = CheckCategory(cat, cat == kOther ? got.other : got.categories[static_cast<size_t>(cat)]);
        }
        ++m_takes;
        return wrong;
    }

    uint64_t Seen(int category) const { return m_seen[static_cast<size_t>(category)]; }

private:
    std::string CheckCategory(int cat, const AttackCounter& got) {
        const uint64_t first = m_seen[static_cast<size_t>(cat)] + 1;
        const uint64_t last = m_seen[static_cast<size_t>(cat)] + got.count;
        uint32_t bytes = 0;
        for (uint64_t k = first; k <= last; ++k) {
            bytes += cat == ATTACK_FRAGMENT ? LengthOf(k) : LengthOf(k) - 20;
        }
        m_seen[static_cast<size_t>(cat)] = last;
        const std::string where = "take " + std::to_string(m_takes) + " category " + std::to_string(cat);
        if (got.bytes != bytes) {
            return where + ": bytes " + std::to_string(got.bytes) + ", expected " + std::to_string(bytes);
        }
        const bool hasPort = cat == ATTACK_SYN || cat == ATTACK_ACK || cat == ATTACK_UDP;
        const uint32_t ip = got.count == 0 ? 0 : static_cast<uint32_t>(last);
        const uint32_t port = got.count == 0 || !hasPort ? 0 : static_cast<uint32_t>(last & 0xFFFF);
        if (ntohl(got.destIp) != ip || ntohs(got.destPort) != port) {
            return where + ": destination " + std::to_string(ntohl(got.destIp)) + ":" +
                   std::to_string(ntohs(got.destPort)) + ", expected " + std::to_string(ip) + ":" +
                   std::to_string(port);
        }
        return {};
    }

    std::array<uint64_t, kSlots> m_seen{};
    uint64_t m_takes = 0;
};

bool AnyCounted(const TakenCounters& c) {
    for (const AttackCounter& a : c.categories) {
        if (a.count != 0) {
            return true;
        }
    }
    return c.other.count != 0;
}

TEST(AccumulatorHandoff, ConcurrentTakesNeitherLoseNorTearCounts) {
    // At least this stream, and on until the reader has seen the writer at
    // work this often. Destinations name the packet, so k stays below 2^32.
    constexpr uint32_t kMinPerKind = 250000;
    constexpr uint32_t kOverlappingTakes = 64;
    CAttackAccumulators accum;
    std::atomic<uint32_t> nonEmptyTakes{0};
    std::atomic<bool> stop{false};  // the reader found a fault
    std::atomic<bool> done{false};
    std::atomic<uint32_t> written{0};

    std::thread writer([&] {
        std::array<uint8_t, 128> p{};
        uint32_t k = 0;
        while ((k < kMinPerKind || nonEmptyTakes.load(std::memory_order_acquire) < kOverlappingTakes) &&
               !stop.load(std::memory_order_relaxed)) {
            ++k;
            for (int kind = 0; kind < kKinds; ++kind) {
                Fill(p, kind, k);
                accum.ClassifyPacket(LengthOf(k), p.data());
            }
        }
        written.store(k, std::memory_order_relaxed);
        done.store(true, std::memory_order_release);
    });

    // Only takes that start before the writer ends count as overlapping; the
    // writer cannot end before kOverlappingTakes of them returned counts.
    StreamChecker checker;
    std::string fault;
    uint32_t overlapping = 0;
    while (!done.load(std::memory_order_acquire)) {
        const TakenCounters take = accum.Take();
        fault = checker.Check(take);
        if (!fault.empty()) {
            stop.store(true, std::memory_order_relaxed);
            break;
        }
        if (AnyCounted(take)) {
            ++overlapping;
            nonEmptyTakes.store(overlapping, std::memory_order_release);
        } else {
            std::this_thread::yield();  // on one core, let the writer run
        }
    }
    writer.join();
    ASSERT_EQ(fault, "");
    ASSERT_EQ(checker.Check(accum.Take()), "");
    EXPECT_GE(overlapping, kOverlappingTakes);

    const uint32_t perKind = written.load(std::memory_order_relaxed);
    EXPECT_GE(perKind, kMinPerKind);
    for (int kind = 0; kind < kKinds; ++kind) {
        EXPECT_EQ(checker.Seen(kKindCategory[static_cast<size_t>(kind)]), perKind);
    }
    EXPECT_EQ(checker.Seen(ATTACK_FRAGMENT), perKind);
}

}  // namespace
}  // namespace vellmark
