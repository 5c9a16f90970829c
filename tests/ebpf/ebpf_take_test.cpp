// How the eBPF backend turns two snapshots of per-CPU counters into one
// period: sums over CPUs, counts modulo 2^32 like the accumulators, and the
// destination of the latest datagram among the CPUs that counted.
#include <gtest/gtest.h>

#include <vector>

#include "engine/capture/capture_backend.h"
#include "engine/capture/ebpf/ebpf_backend.h"

namespace vellmark {
namespace {

vm_tally Tally(int slot, uint64_t count, uint64_t bytes, uint32_t ip, uint16_t port, uint64_t time) {
    vm_tally t{};
    t.slot[slot] = {count, bytes, ip | (static_cast<uint64_t>(port) << 32), time};
    return t;
}

TEST(EbpfTake, SumsTheCpusAndNamesTheLatestDestinationCountedInThePeriod) {
    // CPU 0 counted twice since; CPU 1 counted later; CPU 2 holds a newer
    // time from before the period, which must not be named.
    const std::vector<vm_tally> before = {Tally(ATTACK_SYN, 10, 100, 1, 80, 5),
                                          Tally(ATTACK_SYN, 3, 30, 2, 81, 6),
                                          Tally(ATTACK_SYN, 7, 70, 9, 99, 900)};
    const std::vector<vm_tally> now = {Tally(ATTACK_SYN, 12, 140, 3, 443, 50),
                                       Tally(ATTACK_SYN, 4, 50, 4, 444, 60),
                                       Tally(ATTACK_SYN, 7, 70, 9, 99, 900)};
    const EbpfCounters period = CEbpfBackend::Difference(before, now);
    EXPECT_EQ(period[ATTACK_SYN], (AttackCounter{3, 60, 4, 444, 0}));
    for (int s = 0; s < kEbpfSlots; ++s) {
        if (s != ATTACK_SYN) {
            EXPECT_EQ(period[static_cast<size_t>(s)], AttackCounter{}) << s;
        }
    }
}

TEST(EbpfTake, CountsWrapModulo32BitsAsTheAccumulatorsDo) {
    const uint64_t base = (uint64_t{1} << 32) - 2;
    const std::vector<vm_tally> before = {Tally(ATTACK_UDP, base, base, 1, 53, 1)};
    const std::vector<vm_tally> now = {Tally(ATTACK_UDP, base + 5, base + 500, 1, 53, 2)};
    const AttackCounter udp = CEbpfBackend::Difference(before, now)[ATTACK_UDP];
    EXPECT_EQ(udp.count, 5u);
    EXPECT_EQ(udp.bytes, 500u);
    // A period of exactly 2^32 datagrams reads as empty, as it would in 32 bits.
    const std::vector<vm_tally> full = {Tally(ATTACK_UDP, base + (uint64_t{1} << 32), base, 1, 53, 3)};
    EXPECT_EQ(CEbpfBackend::Difference(before, full)[ATTACK_UDP], AttackCounter{});
}

TEST(CaptureKindNames, RoundTrip) {
    EXPECT_EQ(ParseCaptureKind("pcap"), CaptureKind::Pcap);
    EXPECT_EQ(ParseCaptureKind("ebpf"), CaptureKind::Ebpf);
    EXPECT_EQ(ParseCaptureKind("EBPF"), std::nullopt);
    EXPECT_STREQ(CaptureKindName(CaptureKind::Ebpf), "ebpf");
    EXPECT_STREQ(CaptureKindName(CaptureKind::Pcap), "pcap");
}

}  // namespace
}  // namespace vellmark
