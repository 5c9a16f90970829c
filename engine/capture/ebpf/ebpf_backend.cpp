/*
 * Counts in the kernel through an eBPF counter and turns its per-CPU running tallies into the
 * period counts that Take hands over. Start finds the interface, derives its link header length,
 * loads and attaches the counter, and sizes the baseline to the possible CPUs. Each Take reads all
 * CPUs, subtracts the baseline slot by slot in Difference and keeps the reading as the next
 * baseline. Stop keeps a last reading for a take after it. One mutex guards counter, readings,
 * state and reason.
 */
#include "engine/capture/ebpf/ebpf_backend.h"

#include <linux/capability.h>
#include <net/if.h>
#include <net/if_arp.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cstring>
#include <optional>

#include "engine/net/local_interface.h"

namespace vellmark {

namespace {

constexpr int kCapBpf = 39;  // newer than the headers of some systems

struct LinkKind {
    uint32_t header;  // bytes before the IPv4 header, as libpcap frames them
    bool loopback;
};

// SIOCGIFHWADDR on a throwaway socket gives the hardware type: Ethernet and loopback carry a
// 14-byte header before IPv4, the raw and tunnel types none; any other type or a failing call
// gives nullopt.
std::optional<LinkKind> LinkKindOf(const std::string& iface) {
    const int fd = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (fd < 0) {
        return std::nullopt;
    }
    ifreq request{};
    // Copying at most IFNAMSIZ - 1 bytes into the zeroed request leaves its last byte as
    // terminator.
    std::strncpy(request.ifr_name, iface.c_str(), IFNAMSIZ - 1);
    const int rc = ioctl(fd, SIOCGIFHWADDR, &request);
    close(fd);
    if (rc != 0) {
        return std::nullopt;
    }
    switch (request.ifr_hwaddr.sa_family) {
    case ARPHRD_ETHER:
        return LinkKind{14, false};
    case ARPHRD_LOOPBACK:
        return LinkKind{14, true};
    case ARPHRD_NONE:
    case ARPHRD_TUNNEL:
    case ARPHRD_SIT:
    case 519:  // ARPHRD_RAWIP
        return LinkKind{0, false};
    default:
        return std::nullopt;
    }
}

}  // namespace

bool HasEbpfPrivileges() {
    // Version 3 uses two 32-bit words: capability 39 lands in word 39 / 32 = 1 at bit 39 % 32 = 7.
    // CAP_NET_ADMIN is required with either CAP_BPF or CAP_SYS_ADMIN.
    __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
    __user_cap_data_struct data[2] = {};
    if (syscall(SYS_capget, &header, data) != 0) {
        return false;
    }
    const auto has = [&data](int cap) { return (data[cap / 32].effective & (1u << (cap % 32))) != 0; };
    return has(CAP_NET_ADMIN) && (has(kCapBpf) || has(CAP_SYS_ADMIN));
}

CEbpfBackend::CEbpfBackend(std::string address) : m_address(std::move(address)) {}

CEbpfBackend::~CEbpfBackend() { Stop(); }

void CEbpfBackend::Fail(std::string reason) {
    std::lock_guard lock(m_mutex);
    m_reason = std::move(reason);
    m_state = CaptureStatus::State::Ended;
}

bool CEbpfBackend::Start() {
    std::string why;
    const std::optional<std::string> iface = FindInterfaceHolding(m_address, &why);
    if (!iface) {
        // Kept apart from the reason, since an address no interface holds defeats any backend.
        m_addressFailed = true;
        Fail(why);
        return false;
    }
    const std::optional<LinkKind> link = LinkKindOf(*iface);
    const int ifindex = static_cast<int>(if_nametoindex(iface->c_str()));
    if (!link || ifindex == 0) {
        Fail("the link type of " + *iface + " is not supported by the eBPF counter");
        return false;
    }
    CEbpfCounter::Options options;
    options.linkHeader = link->header;
    std::unique_ptr<CEbpfCounter> counter = CEbpfCounter::Load(options, &why);
    if (!counter) {
        Fail(why);
        return false;
    }
    // On loopback every packet passes both directions; libpcap keeps the
    // incoming copy only, and so does the counter.
    if (!counter->Attach(ifindex, true, &why, link->loopback)) {
        Fail("cannot attach to " + *iface + ": " + why);
        return false;
    }
    std::lock_guard lock(m_mutex);
    // A zero baseline for every possible CPU makes the first Take return the counters' full
    // readings.
    m_taken.assign(static_cast<size_t>(counter->PossibleCpus()), vm_tally{});
    m_counter = std::move(counter);
    m_state = CaptureStatus::State::Capturing;
    return true;
}

void CEbpfBackend::Stop() noexcept {
    std::lock_guard lock(m_mutex);
    if (m_counter) {
        // Counted before the stop still belongs to the next take.
        if (!m_counter->ReadTallies(&m_final)) {
            // Falling back to the previous baseline makes a later take return an empty period
            // instead of the whole span again.
            m_final = m_taken;
        }
        m_counter.reset();  // detaches
        m_state = CaptureStatus::State::Ended;
    }
}

CEbpfCounter::Hook CEbpfBackend::AttachedBy() const noexcept {
    std::lock_guard lock(m_mutex);
    return m_counter ? m_counter->AttachedBy() : CEbpfCounter::Hook::None;
}

// Called with m_mutex held; false before Start, or after a Stop that never had a counter.
bool CEbpfBackend::Read(std::vector<vm_tally>* now) const {
    if (m_counter) {
        return m_counter->ReadTallies(now);
    }
    if (!m_final.empty()) {
        *now = m_final;
        return true;
    }
    return false;
}

CaptureStatus CEbpfBackend::GetStatus() const {
    std::lock_guard lock(m_mutex);
    CaptureStatus status;
    status.backend = CaptureKind::Ebpf;
    status.state = m_state;
    status.reason = m_reason;
    std::vector<vm_tally> now;
    // A running total since attaching, summed over CPUs, not a per-period count.
    if (Read(&now)) {
        for (const vm_tally& t : now) {
            status.packetsSeen += t.datagrams;
        }
    }
    return status;
}

EbpfCounters CEbpfBackend::Difference(const std::vector<vm_tally>& before, const std::vector<vm_tally>& now) {
    EbpfCounters period{};
    for (size_t s = 0; s < period.size(); ++s) {
        uint64_t count = 0;
        uint64_t bytes = 0;
        uint64_t latest = 0;
        bool any = false;
        // Only CPUs present in both readings are compared, so an empty baseline yields an empty
        // period.
        for (size_t cpu = 0; cpu < now.size() && cpu < before.size(); ++cpu) {
            const vm_slot& a = before[cpu].slot[s];
            const vm_slot& b = now[cpu].slot[s];
            count += b.count - a.count;
            bytes += b.bytes - a.bytes;
            // A CPU that counted in this period holds the destination of one
            // of its datagrams; of those, the latest is the last one counted.
            if (b.count != a.count && (!any || b.time >= latest)) {
                any = true;
                latest = b.time;
                period[s].destIp = static_cast<uint32_t>(b.dest);
                // The packed destination holds the IPv4 address in its low 32 bits and the port in
                // the next 16.
                period[s].destPort = static_cast<uint16_t>(b.dest >> 32);
            }
        }
        // The record's counts run modulo 2^32, as the C++ accumulators do.
        period[s].count = static_cast<uint32_t>(count);
        period[s].bytes = static_cast<uint32_t>(bytes);
        if (period[s].count == 0) {
            period[s] = AttackCounter{};  // an empty period names no destination
        }
    }
    return period;
}

EbpfCounters CEbpfBackend::TakeAll() noexcept {
    std::lock_guard lock(m_mutex);
    std::vector<vm_tally> now;
    if (!Read(&now)) {
        return {};  // nothing read now: the next take gets the whole span
    }
    const EbpfCounters period = Difference(m_taken, now);
    m_taken = std::move(now);
    return period;
}

TakenCounters CEbpfBackend::Take() noexcept {
    const EbpfCounters all = TakeAll();
    TakenCounters taken{};
    for (size_t i = 0; i < taken.categories.size(); ++i) {
        taken.categories[i] = all[i];
    }
    // Other traffic comes from its own slot of the same reading, so it covers the same moment as
    // the categories.
    taken.other = all[kEbpfOtherSlot];
    return taken;
}

}  // namespace vellmark
