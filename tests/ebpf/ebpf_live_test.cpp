// Live, in network namespaces: the eBPF and libpcap captures watch the same
// interface while a mixed flood passes it in both directions; they must count
// exactly the same. Needs root; skips otherwise.
#include <arpa/inet.h>
#include <gtest/gtest.h>

#include <linux/capability.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/syscall.h>

#include <memory>
#include <thread>
#include <string>
#include <vector>

#include "engine/capture/ebpf/ebpf_backend.h"
#include "engine/capture/pcap_backend.h"
#include "engine/packet_class.h"
#include "tests/capture/frames.h"
#include "tests/ebpf/frame_sender.h"

namespace vellmark {
namespace {

using test::Bytes;
using test::CPairSender;
using test::NetnsPair;
using test::WaitFor;

// Addresses no end holds: the receiving kernel drops them without replying.
constexpr uint32_t kToA = 0x0A000002;
constexpr uint32_t kToB = 0x0A000003;

Bytes WithDest(Bytes d, uint32_t hostDest) {
    const uint32_t dest = htonl(hostDest);
    std::memcpy(d.data() + 16, &dest, 4);
    return d;
}

Bytes Gre(size_t bytes) {
    test::Ip4 ip;
    ip.protocol = 47;
    ip.payload.assign(bytes, 0);
    return ip.Bytes();
}

// One round of the flood in one direction: every category, a SYN+ACK that
// counts nowhere, and "other" traffic; ports vary with the round.
std::vector<Bytes> Round(uint32_t round, uint32_t hostDest) {
    std::vector<Bytes> r;
    for (const Bytes& d : test::Mix()) {
        r.push_back(WithDest(d, hostDest));
    }
    r.push_back(WithDest(test::Tcp(0x02, static_cast<uint16_t>(1000 + round % 50)), hostDest));
    r.push_back(WithDest(test::Udp(static_cast<uint16_t>(2000 + round % 50), round % 30), hostDest));
    r.push_back(WithDest(Gre(round % 40), hostDest));
    return r;
}

class EbpfLiveTest : public testing::Test {
protected:
    void SetUp() override {
        if (geteuid() != 0 || !HasEbpfPrivileges()) {
            GTEST_SKIP() << "live eBPF tests need root (CAP_BPF, CAP_NET_ADMIN) to build namespaces";
        }
        m_pair = std::make_unique<NetnsPair>();
        if (!m_pair->Ok()) {
            GTEST_SKIP() << "cannot build network namespaces and a veth pair here";
        }
    }
    std::unique_ptr<NetnsPair> m_pair;
};

TEST_F(EbpfLiveTest, BothBackendsCountAMixedFloodInBothDirectionsAlike) {
    CEbpfBackend ebpf(NetnsPair::kAddressA);
    CPcapBackend pcap(NetnsPair::kAddressA);
    {
        test::InNetns in(m_pair->a);
        ASSERT_TRUE(in.Entered());
        ASSERT_TRUE(ebpf.Start()) << ebpf.GetStatus().reason;
        ASSERT_TRUE(pcap.Start());
    }
    EXPECT_EQ(ebpf.GetStatus().backend, CaptureKind::Ebpf);
    EXPECT_EQ(pcap.GetStatus().backend, CaptureKind::Pcap);
    ASSERT_TRUE(WaitFor([&] { return pcap.GetStatus().state == CaptureStatus::State::Capturing; }))
        << pcap.GetStatus().reason;

    CPairSender fromB(*m_pair, false);
    CPairSender fromA(*m_pair, true);
    ASSERT_TRUE(fromB.Ok() && fromA.Ok());

    // The eBPF counts are taken many times during the flood: the periods must
    // add up to the whole, each naming a destination that was sent.
    EbpfCounters ebpfSum{};
    const auto takeEbpf = [&] {
        const EbpfCounters period = ebpf.TakeAll();
        for (size_t s = 0; s < period.size(); ++s) {
            ebpfSum[s].count += period[s].count;
            ebpfSum[s].bytes += period[s].bytes;
            if (period[s].count != 0) {
                const uint32_t dest = ntohl(period[s].destIp);
                EXPECT_TRUE(dest == kToA || dest == kToB) << "slot " << s << " dest " << dest;
                ebpfSum[s].destIp = period[s].destIp;
                ebpfSum[s].destPort = period[s].destPort;
            }
        }
    };

    constexpr uint32_t kRounds = 600;
    uint64_t sent = 0;
    AttackCounter other{};
    const auto send = [&](CPairSender& sender, const Bytes& d) {
        ASSERT_TRUE(sender.Send(0x0800, d));
        ++sent;
        const PacketClass c = ClassifyDatagram(static_cast<uint32_t>(d.size()), d.data());
        if (!c.fragment && c.category < 0) {
            other.count += 1;
            other.bytes += static_cast<uint32_t>(d.size()) - (d[0] & 0x0Fu) * 4u;
            other.destIp = c.destIp;
        }
    };
    for (uint32_t round = 0; round < kRounds; ++round) {
        for (const Bytes& d : Round(round, kToA)) {
            send(fromB, d);
        }
        for (const Bytes& d : Round(round, kToB)) {
            send(fromA, d);
        }
        ASSERT_TRUE(fromB.Send(0x0806, Bytes(28, 0)));  // not IPv4: neither counts it
        if (round % 50 == 0) {
            takeEbpf();
        }
    }
    ASSERT_TRUE(WaitFor([&] { return pcap.GetStatus().packetsSeen >= sent; })) << pcap.GetStatus().packetsSeen;
    ASSERT_TRUE(WaitFor([&] { return ebpf.GetStatus().packetsSeen >= sent; })) << ebpf.GetStatus().packetsSeen;

    // The last of each category, once all else is counted: its destination
    // must be the one both report.
    const std::vector<Bytes> last = {
        WithDest(test::Tcp(0x02, 4444), kToA), WithDest(test::Tcp(0x10, 5555), kToA),
        WithDest(test::Fragment(0x20, 0, test::UdpHeader(6666, 4)), kToB), WithDest(test::Icmp(12), kToB),
        WithDest(Gre(8), kToA)};
    for (const Bytes& d : last) {
        send(fromB, d);
    }
    ASSERT_TRUE(WaitFor([&] { return pcap.GetStatus().packetsSeen >= sent; }));
    ASSERT_TRUE(WaitFor([&] { return ebpf.GetStatus().packetsSeen >= sent; }));
    takeEbpf();
    pcap.Stop();
    ebpf.Stop();

    EXPECT_EQ(pcap.GetStatus().packetsSeen, sent);
    EXPECT_EQ(pcap.GetStatus().kernelDrops, 0u);
    const TakenCounters taken = pcap.Take();
    const CategoryCounters& want = taken.categories;
    for (size_t s = 0; s < want.size(); ++s) {
        EXPECT_EQ(ebpfSum[s], want[s]) << "category " << s;
        EXPECT_GT(want[s].count, kRounds) << "category " << s;
    }
    EXPECT_EQ(ntohs(want[ATTACK_SYN].destPort), 4444);
    EXPECT_EQ(ntohs(want[ATTACK_UDP].destPort), 6666);
    EXPECT_EQ(ntohl(want[ATTACK_ICMP].destIp), kToB);
    EXPECT_EQ(ebpfSum[kEbpfOtherSlot], other);
    EXPECT_EQ(taken.other, other);  // the C++ classifier's other traffic agrees
}

// On loopback each packet passes egress and ingress; libpcap keeps one copy,
// and the counter must too.
TEST_F(EbpfLiveTest, LoopbackCountsEachDatagramOnce) {
    ASSERT_TRUE(NetnsPair::Sh("ip -n " + m_pair->a + " link set lo up"));
    test::InNetns in(m_pair->a);
    ASSERT_TRUE(in.Entered());
    CEbpfBackend ebpf("127.0.0.1");
    CPcapBackend pcap("127.0.0.1");
    ASSERT_TRUE(ebpf.Start()) << ebpf.GetStatus().reason;
    ASSERT_TRUE(pcap.Start());
    ASSERT_TRUE(WaitFor([&] { return pcap.GetStatus().state == CaptureStatus::State::Capturing; }))
        << pcap.GetStatus().reason;

    // A bound receiver, so that no unreachable reply joins the count.
    const int receiver = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    const int sender = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof to;
    ASSERT_EQ(bind(receiver, reinterpret_cast<sockaddr*>(&to), sizeof to), 0);
    ASSERT_EQ(getsockname(receiver, reinterpret_cast<sockaddr*>(&to), &length), 0);
    constexpr uint64_t kDatagrams = 300;
    const char payload[12] = {};
    for (uint64_t i = 0; i < kDatagrams; ++i) {
        ASSERT_EQ(sendto(sender, payload, sizeof payload, 0, reinterpret_cast<sockaddr*>(&to), sizeof to),
                  static_cast<ssize_t>(sizeof payload));
    }
    ASSERT_TRUE(WaitFor([&] { return pcap.GetStatus().packetsSeen >= kDatagrams; }));
    ASSERT_TRUE(WaitFor([&] { return ebpf.GetStatus().packetsSeen >= kDatagrams; }));
    close(sender);
    close(receiver);
    pcap.Stop();
    ebpf.Stop();
    EXPECT_EQ(ebpf.GetStatus().packetsSeen, pcap.GetStatus().packetsSeen);
    const TakenCounters want = pcap.Take();
    EXPECT_EQ(want.categories[ATTACK_UDP].count, kDatagrams);
    EXPECT_EQ(ebpf.Take(), want);
}

// Capabilities belong to each thread: a helper thread gives up CAP_BPF,
// CAP_SYS_ADMIN and CAP_NET_ADMIN and asks for the eBPF capture.
TEST_F(EbpfLiveTest, WithoutPrivilegeSaysHowToGrantItAndFallsBackToPcap) {
    std::unique_ptr<ICaptureBackend> backend;
    std::string notice;
    bool dropped = false;
    std::thread helper([&] {
        test::InNetns in(m_pair->a);  // entering needs CAP_SYS_ADMIN: before the drop
        __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
        __user_cap_data_struct data[2]{};
        if (syscall(SYS_capget, &header, data) != 0) {
            return;
        }
        data[0].effective &= ~((1u << CAP_NET_ADMIN) | (1u << CAP_SYS_ADMIN));
        data[1].effective &= ~(1u << (39 - 32));  // CAP_BPF
        dropped = syscall(SYS_capset, &header, data) == 0;
        if (dropped && in.Entered()) {
            backend = StartCaptureBackend(CaptureKind::Ebpf, NetnsPair::kAddressA, &notice);
        }
    });
    helper.join();
    ASSERT_TRUE(dropped);
    ASSERT_NE(backend, nullptr);
    EXPECT_EQ(backend->GetStatus().backend, CaptureKind::Pcap);
    EXPECT_NE(notice.find("needs CAP_BPF and CAP_NET_ADMIN"), std::string::npos) << notice;
    EXPECT_NE(notice.find("setcap cap_bpf,cap_net_admin,cap_net_raw+ep"), std::string::npos) << notice;
    EXPECT_NE(notice.find("capturing with pcap instead"), std::string::npos) << notice;
    EXPECT_TRUE(WaitFor([&] { return backend->GetStatus().state == CaptureStatus::State::Capturing; }))
        << backend->GetStatus().reason;
    backend->Stop();
}

TEST_F(EbpfLiveTest, FactoryStartsTheBackendAskedFor) {
    test::InNetns in(m_pair->a);
    ASSERT_TRUE(in.Entered());
    for (const CaptureKind kind : {CaptureKind::Pcap, CaptureKind::Ebpf}) {
        std::string notice;
        const std::unique_ptr<ICaptureBackend> backend = StartCaptureBackend(kind, NetnsPair::kAddressA, &notice);
        EXPECT_EQ(notice, "");
        EXPECT_EQ(backend->GetStatus().backend, kind);
        backend->Stop();
    }
}

}  // namespace
}  // namespace vellmark
