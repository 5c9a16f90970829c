// The in-kernel classifier against the C++ one, frame by frame, through
// BPF_PROG_TEST_RUN: the classifier's table, the replay tests' datagrams in
// every framing, and a few million random and mutated datagrams. Needs root
// (CAP_BPF and CAP_NET_ADMIN); skips otherwise.
#include <gtest/gtest.h>

#include <memory>
#include <random>
#include <string>
#include <vector>

#include "engine/capture/ebpf/ebpf_backend.h"
#include "tests/capture/frames.h"
#include "tests/ebpf/ebpf_reference.h"

// The classifier's own table, shared rather than copied.
#include "tests/classify/classify_cases.h"

namespace vellmark {
namespace {

using test::Bytes;
using test::CIpFilter;
using test::Outcome;

// The kernel program loaded for one link header size, with the matching
// capture filter.
class CKernelClassifier final {
public:
    CKernelClassifier(uint32_t linkHeader, int linkType, bool helperReads = false) : m_filter(linkType) {
        CEbpfCounter::Options options;
        options.linkHeader = linkHeader;
        options.helperReads = helperReads;
        options.recordResults = true;
        m_counter = CEbpfCounter::Load(options, &m_why);
    }
    bool Ok() const { return m_counter != nullptr && m_filter.Ok(); }
    const std::string& Why() const { return m_why; }
    const CIpFilter& Filter() const { return m_filter; }
    CEbpfCounter& Counter() { return *m_counter; }

    // What the program made of `frame`: nothing when it saw no datagram.
    // False when the run itself failed.
    bool Run(const Bytes& frame, std::optional<Outcome>* outcome) {
        const uint32_t before = m_counter->LastResult().runs;
        if (!m_counter->TestRun(frame.data(), static_cast<uint32_t>(frame.size()))) {
            return false;
        }
        if (m_counter->LastResult().runs == before) {
            outcome->reset();
        } else {
            *outcome = test::FromKernel(m_counter->LastResult());
        }
        return true;
    }

    // Runs `frame` and compares; a mismatch names `what` and `index`.
    void Check(const Bytes& frame, const std::string& what, size_t index = 0) {
        if (frame.size() < 14) {
            return;  // the test run takes no frame shorter than a MAC header
        }
        std::optional<Outcome> got;
        if (!Run(frame, &got)) {
            // The kernel's test run takes bytes 12-13 as an EtherType and
            // refuses an "IPv4" frame too short for an IPv4 header. Raw-IP
            // runs and the other framing cover those datagrams.
            ASSERT_TRUE(frame[12] == 0x08 && frame[13] == 0x00 && frame.size() < 34)
                << what << " #" << index << ": the test run failed on " << Hex(frame);
            ++m_refused;
            return;
        }
        const std::optional<Outcome> want = test::Expected(m_filter, frame);
        EXPECT_EQ(got, want) << what << " #" << index << "\n  kernel: " << test::Describe(got)
                             << "\n  C++:    " << test::Describe(want) << "\n  frame:  " << Hex(frame);
        if (want) {
            ++m_datagrams;
        }
    }
    uint64_t Datagrams() const { return m_datagrams; }
    uint64_t Refused() const { return m_refused; }

    static std::string Hex(const Bytes& b) {
        static const char* digits = "0123456789abcdef";
        std::string s;
        for (size_t i = 0; i < b.size() && i < 96u; ++i) {
            s += digits[b[i] >> 4];
            s += digits[b[i] & 15];
        }
        return s;
    }

private:
    CIpFilter m_filter;
    std::unique_ptr<CEbpfCounter> m_counter;
    std::string m_why;
    uint64_t m_datagrams = 0;
    uint64_t m_refused = 0;
};

class EbpfExactness : public ::testing::Test {
protected:
    void SetUp() override {
        if (!HasEbpfPrivileges()) {
            GTEST_SKIP() << "needs CAP_BPF and CAP_NET_ADMIN (run as root) to load eBPF programs";
        }
        ethernet = std::make_unique<CKernelClassifier>(14, DLT_EN10MB);
        raw = std::make_unique<CKernelClassifier>(0, DLT_RAW);
        // Paged frames are read through the helper: the same rules must hold.
        paged = std::make_unique<CKernelClassifier>(14, DLT_EN10MB, true);
        ASSERT_TRUE(ethernet->Ok()) << ethernet->Why();
        ASSERT_TRUE(paged->Ok()) << paged->Why();
        ASSERT_TRUE(raw->Ok()) << raw->Why();
    }

    // The datagram as the two kinds of device carry it.
    void CheckBoth(const Bytes& datagram, const std::string& context) {
        ethernet->Check(test::Frame(DLT_EN10MB, datagram), context + " (Ethernet)");
        paged->Check(test::Frame(DLT_EN10MB, datagram), context + " (Ethernet, helper reads)");
        raw->Check(datagram, context + " (raw IP)");
    }

    std::unique_ptr<CKernelClassifier> ethernet;
    std::unique_ptr<CKernelClassifier> raw;
    std::unique_ptr<CKernelClassifier> paged;
};

TEST_F(EbpfExactness, AgreesOnTheClassifierTable) {
    for (const ClassifyCase& c : Cases()) {
        CheckBoth(c.packet, c.name);
    }
}

TEST_F(EbpfExactness, AgreesOnTheReplayDatagramsInEveryFraming) {
    const auto vlan = [](const Bytes& d) {
        return test::Concat(test::Concat(test::EtherHeader(0x8100), test::Tag(42, 0x0800)), d);
    };
    const auto qinq = [](const Bytes& d) {
        return test::Concat(test::Concat(test::Concat(test::EtherHeader(0x88A8), test::Tag(1, 0x8100)),
                                         test::Tag(42, 0x0800)),
                            d);
    };
    std::vector<Bytes> datagrams = test::Mix();
    datagrams.push_back(test::Tcp(0x02, 80));
    datagrams.push_back(test::Udp(53, 2));
    datagrams.push_back(test::Tcp(0x12, 80));
    for (size_t i = 0; i < datagrams.size(); ++i) {
        const Bytes& d = datagrams[i];
        const std::string name = "datagram " + std::to_string(i);
        CheckBoth(d, name);
        Bytes padded = test::Frame(DLT_EN10MB, d);
        padded.resize(std::max<size_t>(padded.size(), 60), 0xA5);
        ethernet->Check(padded, name + " padded");
        // Tags still in the frame fail the capture's filter, as in the kernel.
        ethernet->Check(vlan(d), name + " 802.1Q");
        ethernet->Check(qinq(d), name + " QinQ");
    }
    ethernet->Check(test::Concat(test::EtherHeader(0x0806), Bytes(28, 0)), "ARP");
}

// Datagrams that are mostly plausible, so that every rule is reached often.
Bytes RandomDatagram(std::mt19937_64& rng) {
    std::uniform_int_distribution<int> byte(0, 255);
    std::uniform_int_distribution<int> percent(0, 99);
    const size_t length = percent(rng) < 90 ? std::uniform_int_distribution<size_t>(0, 80)(rng)
                                            : std::uniform_int_distribution<size_t>(0, 1500)(rng);
    Bytes d(length);
    for (auto& b : d) {
        b = static_cast<uint8_t>(byte(rng));
    }
    if (length > 0 && percent(rng) < 90) {
        d[0] = static_cast<uint8_t>(0x40 | (percent(rng) < 70 ? 5 : byte(rng) & 15));
    }
    if (length > 3 && percent(rng) < 50) {  // a total length that fits, mostly
        const uint32_t total = std::uniform_int_distribution<uint32_t>(0, static_cast<uint32_t>(length) + 8)(rng);
        d[2] = static_cast<uint8_t>(total >> 8);
        d[3] = static_cast<uint8_t>(total);
    }
    if (length > 7 && percent(rng) < 60) {
        d[6] = percent(rng) < 50 ? 0x40 : 0;  // not a fragment, mostly
        d[7] = 0;
    }
    if (length > 9) {
        static const uint8_t kProtocols[] = {1, 6, 17, 6, 17, 47};
        if (percent(rng) < 85) {
            d[9] = kProtocols[std::uniform_int_distribution<size_t>(0, 5)(rng)];
        }
    }
    if (length > 33 && d[9] == 6 && percent(rng) < 60) {
        static const uint8_t kFlags[] = {0x02, 0x10, 0x12, 0xC2, 0x50, 0x18};
        const size_t flagsAt = static_cast<size_t>((d[0] & 15) * 4 + 13);
        d[flagsAt < length ? flagsAt : 33] =
            kFlags[std::uniform_int_distribution<size_t>(0, 5)(rng)];
    }
    return d;
}

// A known datagram with a few bytes changed, cut or lengthened.
Bytes Mutated(std::mt19937_64& rng, const std::vector<Bytes>& seeds) {
    Bytes d = seeds[std::uniform_int_distribution<size_t>(0, seeds.size() - 1)(rng)];
    std::uniform_int_distribution<int> byte(0, 255);
    const int changes = std::uniform_int_distribution<int>(1, 3)(rng);
    for (int i = 0; i < changes && !d.empty(); ++i) {
        const size_t at = std::uniform_int_distribution<size_t>(0, std::min<size_t>(d.size() - 1, 40))(rng);
        d[at] = static_cast<uint8_t>(byte(rng));
    }
    switch (std::uniform_int_distribution<int>(0, 3)(rng)) {
    case 0:
        d.resize(std::uniform_int_distribution<size_t>(0, d.size())(rng));
        break;
    case 1:
        d.resize(d.size() + std::uniform_int_distribution<size_t>(1, 30)(rng), 0x5A);
        break;
    default:
        break;
    }
    return d;
}

TEST_F(EbpfExactness, AgreesOnRandomAndMutatedDatagrams) {
    // 2.25 million test runs in all (a million datagrams, each framed both
    // ways, a quarter also read through the helper): some seconds, and
    // every rule is hit many times.
    constexpr int kEach = 500000;
    std::mt19937_64 rng(0x5645'4C4C'4D41'524BULL);
    std::vector<Bytes> seeds = test::Mix();
    for (const ClassifyCase& c : Cases()) {
        seeds.push_back(c.packet);
    }
    std::uniform_int_distribution<int> percent(0, 99);
    for (int i = 0; i < kEach && !HasFailure(); ++i) {
        const Bytes random = RandomDatagram(rng);
        const Bytes mutated = Mutated(rng, seeds);
        Bytes framed = test::Frame(DLT_EN10MB, random);
        if (percent(rng) < 5) {
            framed[12] = static_cast<uint8_t>(percent(rng));  // not IPv4 at all
        }
        if (percent(rng) < 20) {
            framed.resize(std::max<size_t>(framed.size(), 60), 0xA5);
        }
        const auto n = static_cast<size_t>(i);
        ethernet->Check(framed, "random", n);
        ethernet->Check(test::Frame(DLT_EN10MB, mutated), "mutated", n);
        raw->Check(random, "random raw", n);
        raw->Check(mutated, "mutated raw", n);
        if (i % 4 == 0) {
            paged->Check(framed, "random helper reads", n);
            paged->Check(test::Frame(DLT_EN10MB, mutated), "mutated helper reads", n);
        }
    }
    EXPECT_GT(ethernet->Datagrams(), 750'000u);
    // Frames the test run refuses (see Check): mostly datagrams under 20 bytes.
    EXPECT_LT(ethernet->Refused() + raw->Refused() + paged->Refused(), 300'000u);
}

// The per-CPU counters, read and differenced as the monitor takes them, give
// what the C++ accumulators give for the same datagrams.
TEST_F(EbpfExactness, CountersMatchTheAccumulatorsPeriodByPeriod) {
    std::mt19937_64 rng(42);
    std::vector<vm_tally> before;
    ASSERT_TRUE(ethernet->Counter().ReadTallies(&before));
    std::vector<Bytes> seeds = test::Mix();
    for (const ClassifyCase& c : Cases()) {
        seeds.push_back(c.packet);
    }
    for (int period = 0; period < 20; ++period) {
        CAttackAccumulators accum;
        AttackCounter other{};
        for (int i = 0; i < 2000; ++i) {
            const Bytes d = i % 2 == 0 ? RandomDatagram(rng) : Mutated(rng, seeds);
            const Bytes frame = test::Frame(DLT_EN10MB, d);
            std::optional<Outcome> got;
            if (!ethernet->Run(frame, &got)) {
                ASSERT_LT(d.size(), 20u);  // refused by the test run, see Check
                continue;
            }
            const IpDatagram ip = StripLinkLayer(DLT_EN10MB, frame.data(), static_cast<uint32_t>(frame.size()));
            accum.ClassifyPacket(ip.length, ip.data);
            const std::optional<Outcome> want = test::Expected(ethernet->Filter(), frame);
            if (want && want->category == VM_SLOT_OTHER) {
                other.count += 1;
                other.bytes += want->bytes;
                other.destIp = static_cast<uint32_t>(want->dest);
            }
        }
        std::vector<vm_tally> now;
        ASSERT_TRUE(ethernet->Counter().ReadTallies(&now));
        const EbpfCounters got = CEbpfBackend::Difference(before, now);
        before = now;
        const TakenCounters want = accum.Take();
        for (size_t s = 0; s < want.categories.size(); ++s) {
            EXPECT_EQ(got[s], want.categories[s]) << "period " << period << " category " << s;
        }
        EXPECT_EQ(got[kEbpfOtherSlot], other) << "period " << period;
        EXPECT_EQ(want.other, other) << "period " << period;
    }
}

}  // namespace
}  // namespace vellmark
