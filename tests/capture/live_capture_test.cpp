// Live capture end to end: the worker captures in namespace A while namespace
// B sends crafted frames (or runs hping3) over a veth pair. Needs root; skips
// otherwise.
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

#include <array>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "engine/capture/capture_file_replay.h"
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

// A capture of A's end of the pair by libpcap itself, whole frames, to hold
// the worker's counts against. Notes SYN-ACKs and echo replies as they come.
class CInterfaceCapture final {
public:
    explicit CInterfaceCapture(const NetnsPair& pair) {
        std::array<char, PCAP_ERRBUF_SIZE> error{};
        {
            test::InNetns in(pair.a);  // the interface is looked up and bound in A
            if (!in.Entered()) {
                m_error = "cannot enter " + pair.a;
                return;
            }
            m_handle = pcap_create(pair.vethA.c_str(), error.data());
            if (m_handle == nullptr) {
                m_error = error.data();
                return;
            }
            pcap_set_snaplen(m_handle, 65535);
            pcap_set_immediate_mode(m_handle, 1);
            pcap_set_buffer_size(m_handle, 16 << 20);
            pcap_set_timeout(m_handle, 50);
            if (pcap_activate(m_handle) < 0) {
                m_error = pcap_geterr(m_handle);
                return;
            }
        }
        m_reader = std::thread([this] {
            while (!m_stop.load()) {
                if (pcap_dispatch(m_handle, -1, &CInterfaceCapture::OnFrame,
                                  reinterpret_cast<u_char*>(this)) < 0) {
                    break;
                }
            }
        });
    }
    ~CInterfaceCapture() {
        Stop();
        if (m_handle != nullptr) {
            pcap_close(m_handle);
        }
    }
    CInterfaceCapture(const CInterfaceCapture&) = delete;
    CInterfaceCapture& operator=(const CInterfaceCapture&) = delete;

    bool Ok() const { return m_error.empty(); }
    const std::string& Error() const { return m_error; }
    uint64_t SynAcks() const { return m_synAcks.load(); }
    uint64_t EchoReplies() const { return m_echoReplies.load(); }

    // Ends the capture; the frames it holds and the kernel's drop count.
    std::vector<test::Record> Stop(unsigned* drops = nullptr) {
        m_stop.store(true);
        if (m_reader.joinable()) {
            pcap_breakloop(m_handle);
            m_reader.join();
        }
        if (drops != nullptr) {
            pcap_stat stats{};
            *drops = pcap_stats(m_handle, &stats) == 0 ? stats.ps_drop : ~0u;
        }
        std::lock_guard lock(m_mutex);
        return m_records;
    }

private:
    static void OnFrame(u_char* user, const pcap_pkthdr* header, const u_char* frame) {
        auto* self = reinterpret_cast<CInterfaceCapture*>(user);
        {
            std::lock_guard lock(self->m_mutex);
            self->m_records.push_back({header->ts.tv_sec, test::Bytes(frame, frame + header->caplen)});
        }
        // Ethernet, IPv4, then the TCP flags or the ICMP type.
        if (header->caplen < 14 + 20 || frame[12] != 0x08 || frame[13] != 0x00) {
            return;
        }
        const u_char* ip = frame + 14;
        const size_t transport = 14 + (ip[0] & 0x0Fu) * 4u;
        if (ip[9] == 6 && header->caplen >= transport + 20 && (frame[transport + 13] & 0x3F) == 0x12) {
            self->m_synAcks.fetch_add(1);
        } else if (ip[9] == 1 && header->caplen > transport && frame[transport] == 0) {
            self->m_echoReplies.fetch_add(1);
        }
    }

    pcap_t* m_handle = nullptr;
    std::string m_error;
    std::thread m_reader;
    std::atomic<bool> m_stop{false};
    std::atomic<uint64_t> m_synAcks{0};
    std::atomic<uint64_t> m_echoReplies{0};
    std::mutex m_mutex;
    std::vector<test::Record> m_records;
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
    const TakenCounters taken = accum.Take();
    const CategoryCounters& got = taken.categories;
    // Padding to 60 bytes must not count: the SYN datagram is 40 bytes, 20 after its header.
    EXPECT_EQ(got[ATTACK_SYN], (AttackCounter{kRounds, kRounds * 20, dest, htons(80), 0}));
    EXPECT_EQ(got[ATTACK_ACK], (AttackCounter{kRounds, kRounds * 30, dest, htons(443), 0}));
    EXPECT_EQ(got[ATTACK_FRAGMENT], (AttackCounter{2 * kRounds, kRounds * 76, dest, 0, 0}));
    // The last UDP counted is the later fragment, whose "port" bytes are zero.
    EXPECT_EQ(got[ATTACK_UDP], (AttackCounter{3 * kRounds, kRounds * 49, dest, 0, 0}));
    EXPECT_EQ(got[ATTACK_ICMP], (AttackCounter{kRounds, kRounds * 8, dest, 0, 0}));
    // The SYN-ACK of each round: 20 bytes after its header.
    EXPECT_EQ(taken.other, (AttackCounter{kRounds, kRounds * 20, dest, 0, 0}));
}

// A SYN-ACK reflection flood from hping3, which A answers with RSTs: all of it
// falls outside the five categories. The worker must count exactly what a
// capture of the same interface holds, other traffic included.
TEST_F(LiveCaptureTest, SynAckFloodIsCountedAsTheInterfaceCaptureHoldsIt) {
    if (!NetnsPair::Sh("command -v hping3")) {
        GTEST_SKIP() << "hping3 is not installed (scripts/setup.sh installs it)";
    }
    CAttackAccumulators accum;
    CCaptureWorker worker(accum, NetnsPair::kAddressA);
    StartInA(worker);
    ASSERT_TRUE(WaitForState(worker, CaptureStatus::State::Capturing)) << worker.GetStatus().reason;
    CInterfaceCapture reference(*m_pair);
    ASSERT_TRUE(reference.Ok()) << reference.Error();

    constexpr uint64_t kFlood = 2000;  // bounded, to A's address only, from inside B
    const std::string inB = "ip netns exec " + m_pair->b + " ";
    ASSERT_TRUE(NetnsPair::Sh(inB + "hping3 -q -SA -c " + std::to_string(kFlood) + " -i u100 -p 80 " +
                              NetnsPair::kAddressA));
    // Once every SYN-ACK has passed the interface, one echo request: its reply
    // leaves A after every RST that A sent for them, so the capture is complete
    // when the reply is in it.
    ASSERT_TRUE(WaitUntil([&] { return reference.SynAcks() >= kFlood; }, std::chrono::seconds(10)))
        << reference.SynAcks();
    ASSERT_TRUE(NetnsPair::Sh(inB + "hping3 -q -1 -c 1 " + NetnsPair::kAddressA));
    ASSERT_TRUE(WaitUntil([&] { return reference.EchoReplies() >= 1; }, std::chrono::seconds(10)));
    unsigned referenceDrops = 0;
    const std::vector<test::Record> frames = reference.Stop(&referenceDrops);
    EXPECT_EQ(referenceDrops, 0u);
    EXPECT_EQ(reference.SynAcks(), kFlood);

    // What the capture holds, counted from a file of it as --replay counts.
    const std::string path = test::TempPath("synack-flood.pcap");
    ASSERT_TRUE(test::WritePcap(path, DLT_EN10MB, frames));
    CAttackAccumulators replayAccum;
    const ReplayResult held = ReplayCaptureFile(
        path, replayAccum, [](int64_t, const CategoryTallies&, const CategoryTally&) {});
    std::remove(path.c_str());
    ASSERT_EQ(held.outcome, ReplayResult::Outcome::Complete) << held.error;
    EXPECT_GE(held.other.count, kFlood);  // the SYN-ACKs, and the RSTs A answered with
    EXPECT_EQ(held.other.bytes, 20 * held.other.count);  // bare 20-byte TCP headers

    ASSERT_TRUE(WaitUntil([&] { return worker.GetStatus().packetsSeen >= held.datagrams; },
                          std::chrono::seconds(10)))
        << worker.GetStatus().packetsSeen << " of " << held.datagrams;
    worker.Stop();
    EXPECT_EQ(worker.GetStatus().packetsSeen, held.datagrams);
    EXPECT_EQ(worker.GetStatus().kernelDrops, 0u);

    const TakenCounters got = accum.Take();
    EXPECT_EQ(got.other.count, held.other.count);
    EXPECT_EQ(got.other.bytes, held.other.bytes);
    for (size_t i = 0; i < held.totals.size(); ++i) {
        SCOPED_TRACE("category " + std::to_string(i));
        EXPECT_EQ(got.categories[i].count, held.totals[i].count);
        EXPECT_EQ(got.categories[i].bytes, held.totals[i].bytes);
    }
    EXPECT_EQ(got.categories[ATTACK_ICMP].count, 2u);  // the ping and its reply only
    EXPECT_EQ(got.categories[ATTACK_SYN].count + got.categories[ATTACK_ACK].count, 0u);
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
    EXPECT_GT(accum.Take().categories[ATTACK_SYN].count, 0u);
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
