// Live capture end to end: the worker captures in namespace A while namespace
// B sends crafted frames over a veth pair. Needs root; skips otherwise.
//
// The frames are addressed to A's MAC but to an IPv4 address A does not have
// (10.0.0.2). A does not forward, so its kernel drops them without a reply:
// no RST, no ICMP error, nothing else on the wire that could be counted. The
// capture still sees every frame, as it sees everything on the interface.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <linux/capability.h>
#include <linux/if_packet.h>
#include <net/if.h>
#include <sys/socket.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <thread>

#include "engine/capture/capture_worker.h"
#include "frames.h"
#include "tests/support/netns_pair.h"

namespace vellmark {
namespace {

using Clock = std::chrono::steady_clock;
using test::Bytes;
using test::NetnsPair;

bool WaitUntil(const std::function<bool()>& done, std::chrono::seconds limit) {
    const auto deadline = Clock::now() + limit;
    while (!done()) {
        if (Clock::now() > deadline) {
            return false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return true;
}

// Sends whole Ethernet frames out of B's end of the pair.
class CFrameSender final {
public:
    explicit CFrameSender(const NetnsPair& pair) {
        test::InNetns in(pair.b);
        if (!in.Entered()) {
            return;
        }
        m_fd = socket(AF_PACKET, SOCK_RAW, 0);  // protocol 0: sends, receives nothing
        m_ifindex = static_cast<int>(if_nametoindex(pair.vethB.c_str()));
    }
    ~CFrameSender() {
        if (m_fd >= 0) {
            close(m_fd);
        }
    }
    CFrameSender(const CFrameSender&) = delete;
    CFrameSender& operator=(const CFrameSender&) = delete;

    bool Ok() const { return m_fd >= 0 && m_ifindex > 0; }

    bool Send(uint16_t etherType, const Bytes& payload, size_t padTo = 60) {
        // Destination, source, type. Filled in place: g++ 12 under TSan warns
        // wrongly about inserting the 6-byte address arrays.
        Bytes frame(14);
        std::memcpy(frame.data(), NetnsPair::kMacA, 6);
        std::memcpy(frame.data() + 6, NetnsPair::kMacB, 6);
        frame[12] = static_cast<uint8_t>(etherType >> 8);
        frame[13] = static_cast<uint8_t>(etherType);
        frame.insert(frame.end(), payload.begin(), payload.end());
        if (frame.size() < padTo) {
            frame.resize(padTo, 0xA5);  // as a NIC pads short frames
        }
        sockaddr_ll to{};
        to.sll_family = AF_PACKET;
        to.sll_ifindex = m_ifindex;
        to.sll_halen = 6;
        std::memcpy(to.sll_addr, NetnsPair::kMacA, 6);
        return sendto(m_fd, frame.data(), frame.size(), 0, reinterpret_cast<sockaddr*>(&to),
                      sizeof to) == static_cast<ssize_t>(frame.size());
    }

private:
    int m_fd = -1;
    int m_ifindex = 0;
};

class LiveCaptureTest : public testing::Test {
protected:
    void SetUp() override {
        if (geteuid() != 0) {
            GTEST_SKIP() << "live capture tests need root to build network namespaces";
        }
        m_pair = std::make_unique<NetnsPair>();
        if (!m_pair->Ok()) {
            GTEST_SKIP() << "cannot build network namespaces and a veth pair here";
        }
    }

    // The worker's thread is created inside A and stays there.
    void StartInA(CCaptureWorker& worker) {
        test::InNetns in(m_pair->a);
        ASSERT_TRUE(in.Entered());
        ASSERT_TRUE(worker.StartCapture());
    }

    static bool WaitForState(const CCaptureWorker& worker, CaptureStatus::State state) {
        return WaitUntil([&] { return worker.GetStatus().state == state; },
                         std::chrono::seconds(10));
    }

    std::unique_ptr<NetnsPair> m_pair;
};

TEST_F(LiveCaptureTest, CountsEveryCategoryExactly) {
    CAttackAccumulators accum;
    CCaptureWorker worker(accum, NetnsPair::kAddressA);
    StartInA(worker);
    ASSERT_TRUE(WaitForState(worker, CaptureStatus::State::Capturing)) << worker.GetStatus().reason;

    CFrameSender sender(*m_pair);
    ASSERT_TRUE(sender.Ok());
    constexpr uint32_t kRounds = 300;  // a burst of 2,100 datagrams, beyond a ring of full-size slots
    for (uint32_t round = 0; round < kRounds; ++round) {
        for (const Bytes& datagram : test::Mix()) {
            ASSERT_TRUE(sender.Send(0x0800, datagram));
        }
        // Neither reaches the classifier: the kernel filter passes IPv4 only.
        ASSERT_TRUE(sender.Send(0x0806, Bytes(28, 0)));
        ASSERT_TRUE(sender.Send(0x86DD, Bytes{0x60, 0, 0, 0, 0, 8, 17, 64}));
    }
    constexpr uint64_t kDatagrams = kRounds * 7;
    ASSERT_TRUE(WaitUntil([&] { return worker.GetStatus().packetsSeen >= kDatagrams; },
                          std::chrono::seconds(10)))
        << worker.GetStatus().packetsSeen;
    worker.Stop();
    const CaptureStatus status = worker.GetStatus();
    EXPECT_EQ(status.packetsSeen, kDatagrams);
    EXPECT_EQ(status.state, CaptureStatus::State::Ended);
    EXPECT_EQ(status.reason, "");
    EXPECT_EQ(status.kernelDrops, 0u);

    const uint32_t dest = htonl(0x0A000002);
    const CategoryCounters got = accum.Take();
    // Padding to 60 bytes must not count: the SYN datagram is 40 bytes, 20 after its header.
    EXPECT_EQ(got[ATTACK_SYN], (AttackCounter{kRounds, kRounds * 20, dest, htons(80), 0}));
    EXPECT_EQ(got[ATTACK_ACK], (AttackCounter{kRounds, kRounds * 30, dest, htons(443), 0}));
    EXPECT_EQ(got[ATTACK_FRAGMENT], (AttackCounter{2 * kRounds, kRounds * 76, dest, 0, 0}));
    // The last UDP counted is the later fragment, whose "port" bytes are zero.
    EXPECT_EQ(got[ATTACK_UDP], (AttackCounter{3 * kRounds, kRounds * 49, dest, 0, 0}));
    EXPECT_EQ(got[ATTACK_ICMP], (AttackCounter{kRounds, kRounds * 8, dest, 0, 0}));
}

// A quiet link: the loop sees the request at a wake-up, not at a packet.
// How soon is the wake-up's business, not a test's: no clock here.
TEST_F(LiveCaptureTest, StopEndsACaptureThatSeesNoTraffic) {
    CAttackAccumulators accum;
    CCaptureWorker worker(accum, NetnsPair::kAddressA);
    StartInA(worker);
    ASSERT_TRUE(WaitForState(worker, CaptureStatus::State::Capturing)) << worker.GetStatus().reason;
    worker.Stop();
    EXPECT_EQ(worker.GetStatus().state, CaptureStatus::State::Ended);
    EXPECT_EQ(worker.GetStatus().reason, "");
    EXPECT_EQ(worker.m_hThread.load(), kNoThread);
}

// A stop that comes before the loop begins must not be lost to the loop's start.
TEST_F(LiveCaptureTest, StopBeforeSetUpEndsTheThread) {
    CAttackAccumulators accum;
    CCaptureWorker worker(accum, NetnsPair::kAddressA);
    worker.RequestStop();
    StartInA(worker);
    ASSERT_TRUE(WaitForState(worker, CaptureStatus::State::Ended));
    EXPECT_EQ(worker.GetStatus().reason, "");
}

TEST_F(LiveCaptureTest, InterfaceDownIsReported) {
    ASSERT_TRUE(NetnsPair::Sh("ip -n " + m_pair->a + " link set " + m_pair->vethA + " down"));
    CAttackAccumulators accum;
    CCaptureWorker worker(accum, NetnsPair::kAddressA);
    StartInA(worker);
    ASSERT_TRUE(WaitForState(worker, CaptureStatus::State::Ended));
    EXPECT_NE(worker.GetStatus().reason.find(m_pair->vethA + " that holds 10.213.7.1 is down"),
              std::string::npos)
        << worker.GetStatus().reason;
}

// An interface that only goes down is waited for (capture resumes when it comes
// back up); one that disappears ends the capture.
TEST_F(LiveCaptureTest, VanishedInterfaceEndsTheCaptureWithItsReason) {
    CAttackAccumulators accum;
    CCaptureWorker worker(accum, NetnsPair::kAddressA);
    StartInA(worker);
    ASSERT_TRUE(WaitForState(worker, CaptureStatus::State::Capturing)) << worker.GetStatus().reason;
    ASSERT_TRUE(NetnsPair::Sh("ip -n " + m_pair->a + " link del " + m_pair->vethA));
    ASSERT_TRUE(WaitForState(worker, CaptureStatus::State::Ended));
    EXPECT_NE(worker.GetStatus().reason.find("receive error"), std::string::npos)
        << worker.GetStatus().reason;
}

TEST_F(LiveCaptureTest, InterfaceDownAndUpAgainResumesTheCapture) {
    CAttackAccumulators accum;
    CCaptureWorker worker(accum, NetnsPair::kAddressA);
    StartInA(worker);
    ASSERT_TRUE(WaitForState(worker, CaptureStatus::State::Capturing)) << worker.GetStatus().reason;
    const std::string link = "ip -n " + m_pair->a + " link set " + m_pair->vethA;
    ASSERT_TRUE(NetnsPair::Sh(link + " down"));
    ASSERT_TRUE(NetnsPair::Sh(link + " up"));
    CFrameSender sender(*m_pair);
    ASSERT_TRUE(sender.Ok());
    // The peer needs a moment to see the carrier again; keep sending until one arrives.
    ASSERT_TRUE(WaitUntil(
        [&] {
            sender.Send(0x0800, test::Tcp(0x02, 80));
            return worker.GetStatus().packetsSeen > 0;
        },
        std::chrono::seconds(10)));
    EXPECT_EQ(worker.GetStatus().state, CaptureStatus::State::Capturing);
    worker.Stop();
    EXPECT_GT(accum.Take()[ATTACK_SYN].count, 0u);
}

// Capabilities belong to each thread: a helper thread gives up CAP_NET_RAW and
// starts the worker, whose thread inherits the loss.
TEST_F(LiveCaptureTest, NoPermissionSaysHowToGrantIt) {
    CAttackAccumulators accum;
    CCaptureWorker worker(accum, NetnsPair::kAddressA);
    bool dropped = false;
    std::thread helper([&] {
        __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
        __user_cap_data_struct data[2]{};
        if (syscall(SYS_capget, &header, data) != 0) {
            return;
        }
        data[0].effective &= ~(1u << CAP_NET_RAW);
        dropped = syscall(SYS_capset, &header, data) == 0;
        if (dropped) {
            StartInA(worker);
        }
    });
    helper.join();
    ASSERT_TRUE(dropped);
    ASSERT_TRUE(WaitForState(worker, CaptureStatus::State::Ended));
    const std::string reason = worker.GetStatus().reason;
    EXPECT_NE(reason.find("no permission"), std::string::npos) << reason;
    EXPECT_NE(reason.find("setcap cap_net_raw+ep"), std::string::npos) << reason;
}

}  // namespace
}  // namespace vellmark
