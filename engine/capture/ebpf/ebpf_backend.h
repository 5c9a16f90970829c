#pragma once

#include <memory>
#include <mutex>
#include <string>
#include <array>
#include <vector>

#include "engine/capture/capture_backend.h"
#include "engine/capture/ebpf/ebpf_counter.h"

namespace vellmark {

// True when this process may load and attach the eBPF program: CAP_NET_ADMIN
// and CAP_BPF (or CAP_SYS_ADMIN, which covers it on older kernels).
bool HasEbpfPrivileges();

// Five categories and "other", as the kernel counts them.
inline constexpr int kEbpfSlots = VM_SLOTS;
inline constexpr int kEbpfOtherSlot = VM_SLOT_OTHER;
using EbpfCounters = std::array<AttackCounter, kEbpfSlots>;

// The eBPF capture: the kernel classifies on both directions of the interface
// holding the address; Take reads and differences the per-CPU counters. No
// thread of its own.
class CEbpfBackend final : public ICaptureBackend {
public:
    explicit CEbpfBackend(std::string address);
    ~CEbpfBackend() override;

    bool Start() override;
    void Stop() noexcept override;
    CaptureStatus GetStatus() const override;
    TakenCounters Take() noexcept override;

    // The six slots as the kernel counts them. The counts since the previous
    // take of either kind.
    EbpfCounters TakeAll() noexcept;
    // The interface could not be found: libpcap would fail the same way.
    bool FailedOnAddress() const noexcept { return m_addressFailed; }
    CEbpfCounter::Hook AttachedBy() const noexcept;

    // The differencing on its own: what `now` adds to `before` (same CPUs).
    static EbpfCounters Difference(const std::vector<vm_tally>& before, const std::vector<vm_tally>& now);

private:
    void Fail(std::string reason);
    bool Read(std::vector<vm_tally>* now) const;  // with m_mutex held

    const std::string m_address;
    std::unique_ptr<CEbpfCounter> m_counter;
    std::vector<vm_tally> m_taken;  // the snapshot of the previous take
    std::vector<vm_tally> m_final;  // read at the stop: what later takes and status see
    bool m_addressFailed = false;
    CaptureStatus::State m_state = CaptureStatus::State::NotStarted;

    mutable std::mutex m_mutex;  // the counter and the reason, for GetStatus
    std::string m_reason;
};

}  // namespace vellmark
