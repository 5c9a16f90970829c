#include "engine/capture/capture_worker.h"

#include <poll.h>
#include <pcap/pcap.h>
#include <unistd.h>

#include <array>
#include <chrono>
#include <optional>

#include "engine/capture/link_layer.h"
#include "engine/net/local_interface.h"

namespace vellmark {

namespace {

// A whole IPv4 datagram (up to 65,535 bytes) after the longest link header
// we open (Linux cooked v2 with a few VLAN tags).
constexpr int kSnapLength = 65536 + 256;
// Room for bursts while the thread classifies; the kernel drops beyond it.
constexpr int kKernelBuffer = 32 << 20;
// Longest a captured packet waits in the kernel before it is handed over.
//
// Why not immediate mode: libpcap then uses a ring of fixed slots, each as
// large as the snapshot length whenever the NIC offloads segmentation (most
// do), so 32 MB hold only about 500 packets and a flood would be dropped by
// the kernel. Without it the ring packs packets by their real size, at the
// price of this short delay, well inside the one-second rate period.
constexpr int kDeliveryDelayMs = 50;
// Frames per dispatch, so that a flood cannot keep one call going forever.
constexpr int kBatch = 4096;
constexpr int kWakeMs = 1000;

std::string ProgramPath() {
    std::array<char, 4096> path{};
    const ssize_t n = readlink("/proc/self/exe", path.data(), path.size() - 1);
    return n > 0 ? std::string(path.data(), static_cast<size_t>(n)) : std::string("<program>");
}

std::string ActivateError(int rc, const std::string& iface, pcap_t* handle) {
    const std::string detail = pcap_geterr(handle);
    switch (rc) {
    case PCAP_ERROR_PERM_DENIED:
        return "no permission to capture on " + iface +
               " (CAP_NET_RAW is needed): grant it with `setcap cap_net_raw+ep " + ProgramPath() +
               "` or run as root";
    case PCAP_ERROR_IFACE_NOT_UP:
        return "the interface " + iface + " is down";
    case PCAP_ERROR_NO_SUCH_DEVICE:
        return "the interface " + iface + " does not exist";
    default:
        return "cannot capture on " + iface + ": " +
               (detail.empty() ? std::string(pcap_statustostr(rc)) : detail);
    }
}

}  // namespace

CCaptureWorker::CCaptureWorker(CAttackAccumulators& accum, std::string address)
    : m_accum(accum), m_strIpAddress(std::move(address)) {}

// The loop writes into this object: it must end before the members die.
CCaptureWorker::~CCaptureWorker() { Stop(); }

bool CCaptureWorker::StartCapture() { return Start(nullptr, 0, 0, 0) != kNoThread; }

void CCaptureWorker::RequestStop() noexcept {
    m_stopRequested.store(true);
    m_bRunning.store(0);
}

void CCaptureWorker::Stop() noexcept {
    RequestStop();
    WaitForEnd();
}

CaptureStatus CCaptureWorker::GetStatus() const {
    CaptureStatus status;
    status.state = m_state.load();
    {
        std::lock_guard lock(m_reasonMutex);
        status.reason = m_reason;
    }
    status.kernelDrops = m_kernelDrops.load(std::memory_order_relaxed);
    status.packetsSeen = m_packetsSeen.load(std::memory_order_relaxed);
    return status;
}

void CCaptureWorker::Fail(std::string reason) {
    std::lock_guard lock(m_reasonMutex);
    if (m_reason.empty()) {  // the first cause is the one worth telling
        m_reason = std::move(reason);
    }
}

uint32_t CCaptureWorker::Run(uint32_t) {
    m_state.store(CaptureStatus::State::SettingUp);
    pcap_t* handle = nullptr;
    int fd = -1;
    if (SetUp(&handle, &fd)) {
        m_bRunning.store(1);
        m_state.store(CaptureStatus::State::Capturing);
        CaptureLoop(handle, fd);
        RefreshDrops(handle);
    }
    if (handle != nullptr) {
        pcap_close(handle);
    }
    m_state.store(CaptureStatus::State::Ended);
    return 1;
}

bool CCaptureWorker::SetUp(pcap_t** handle, int* fd) {
    std::string why;
    const std::optional<std::string> iface = FindInterfaceHolding(m_strIpAddress, &why);
    if (!iface) {
        Fail(why);
        return false;
    }
    std::array<char, PCAP_ERRBUF_SIZE> error{};
    pcap_t* p = pcap_create(iface->c_str(), error.data());
    if (p == nullptr) {
        Fail("cannot capture on " + *iface + ": " + error.data());
        return false;
    }
    *handle = p;
    pcap_set_snaplen(p, kSnapLength);
    pcap_set_promisc(p, 0);  // only the host's own traffic, as receive-all gave
    pcap_set_timeout(p, kDeliveryDelayMs);
    pcap_set_buffer_size(p, kKernelBuffer);
    const int rc = pcap_activate(p);
    if (rc < 0) {
        Fail(ActivateError(rc, *iface, p));
        return false;
    }
    m_handle = p;
    m_linkType = pcap_datalink(p);
    if (!IsSupportedLinkType(m_linkType)) {
        const char* name = pcap_datalink_val_to_name(m_linkType);
        Fail("the link type " + std::string(name != nullptr ? name : std::to_string(m_linkType)) +
             " of " + *iface + " is not supported");
        return false;
    }
    // The kernel passes only IPv4 up to us: the rest would cost a wake-up each.
    bpf_program filter{};
    if (pcap_compile(p, &filter, "ip", 1, PCAP_NETMASK_UNKNOWN) != 0) {
        Fail("cannot build the capture filter: " + std::string(pcap_geterr(p)));
        return false;
    }
    const int set = pcap_setfilter(p, &filter);
    pcap_freecode(&filter);
    if (set != 0) {
        Fail("cannot set the capture filter: " + std::string(pcap_geterr(p)));
        return false;
    }
    // Non-blocking reads after a readiness wait: the wait bounds how long a
    // stop request goes unseen.
    if (pcap_setnonblock(p, 1, error.data()) != 0) {
        Fail("cannot make the capture non-blocking: " + std::string(error.data()));
        return false;
    }
    *fd = pcap_get_selectable_fd(p);
    if (*fd < 0) {
        Fail("the capture on " + *iface + " gives no descriptor to wait on");
        return false;
    }
    return true;
}

void CCaptureWorker::CaptureLoop(pcap_t* handle, int fd) {
    using Clock = std::chrono::steady_clock;
    auto lastStats = Clock::now();
    while (m_bRunning.load() != 0 && !m_stopRequested.load()) {
        pollfd ready{fd, POLLIN, 0};
        // A failing wait (EINTR) is taken as a time-out.
        if (poll(&ready, 1, kWakeMs) > 0) {
            const int n = pcap_dispatch(handle, kBatch, &CCaptureWorker::OnFrame,
                                        reinterpret_cast<unsigned char*>(this));
            m_packetsSeen.store(m_datagrams, std::memory_order_relaxed);
            // 0 is "would block"; PCAP_ERROR_BREAK is a stop seen mid-burst.
            if (n == PCAP_ERROR) {
                Fail("capture ended by a receive error: " + std::string(pcap_geterr(handle)));
                m_bRunning.store(0);
                break;
            }
        }
        const auto now = Clock::now();
        if (now - lastStats >= std::chrono::seconds(1)) {
            RefreshDrops(handle);
            lastStats = now;
        }
    }
}

void CCaptureWorker::OnFrame(unsigned char* user, const pcap_pkthdr* header,
                             const unsigned char* frame) {
    auto* self = reinterpret_cast<CCaptureWorker*>(user);
    const IpDatagram datagram = StripLinkLayer(self->m_linkType, frame, header->caplen);
    if (datagram.data != nullptr) {
        ++self->m_datagrams;
        self->m_accum.ClassifyPacket(datagram.length, datagram.data);
    }
    // A stop during a burst ends the loop after the datagram in hand.
    if (self->m_stopRequested.load(std::memory_order_relaxed)) {
        pcap_breakloop(self->m_handle);
    }
}

void CCaptureWorker::RefreshDrops(pcap_t* handle) noexcept {
    pcap_stat stats{};
    if (pcap_stats(handle, &stats) == 0) {
        m_kernelDrops.store(stats.ps_drop, std::memory_order_relaxed);
    }
}

}  // namespace vellmark
