#pragma once

#include <memory>
#include <string>
#include <vector>

#include "engine/capture/ebpf/ebpf_tally.h"

struct flood_count;

namespace vellmark {

// The in-kernel classifier: loads the eBPF program, attaches it to both
// directions of one interface and reads its per-CPU counters. Detaches in the
// destructor; when the process dies instead, the kernel drops tcx links with
// their descriptors, and a legacy TC filter left behind is replaced by the
// next attach (it has a fixed handle and priority).
class CEbpfCounter final {
public:
    struct Options {
        uint32_t linkHeader = 14;    // bytes before the IPv4 header: 14 (Ethernet) or 0
        bool recordResults = false;  // keep what the last frame gave (tests)
        bool helperReads = false;    // read as from a paged frame, never directly (tests)
    };
    enum class Hook { None, Tcx, LegacyTc };

    // Null on failure, with the reason in `why`.
    static std::unique_ptr<CEbpfCounter> Load(const Options& options, std::string* why);
    ~CEbpfCounter();
    CEbpfCounter(const CEbpfCounter&) = delete;
    CEbpfCounter& operator=(const CEbpfCounter&) = delete;

    // Ingress and egress of `ifindex`, or ingress alone (loopback, where
    // libpcap skips the outgoing copy of each packet). `allowTcx` false forces
    // the legacy TC filters (older kernels; tests of the crash clean-up).
    bool Attach(int ifindex, bool allowTcx, std::string* why, bool ingressOnly = false);
    void Detach() noexcept;
    Hook AttachedBy() const noexcept { return m_hook; }

    int ProgramFd() const noexcept;
    // Runs the program once on `frame` without a device (BPF_PROG_TEST_RUN);
    // false when the run failed or the program did not let the frame pass.
    bool TestRun(const uint8_t* frame, uint32_t size);
    // One consistent value per possible CPU: no write was under way on that
    // CPU while its value was copied.
    bool ReadTallies(std::vector<vm_tally>* perCpu) const;
    int PossibleCpus() const noexcept { return m_cpus; }
    // Valid when loaded with recordResults.
    const vm_result& LastResult() const noexcept;

    // Removes a legacy filter of ours from `ifindex`, if one is there.
    static void RemoveLegacyFilters(int ifindex) noexcept;
    // Programs attached by tcx / by our legacy filter on `ifindex`, per direction.
    static int CountTcxPrograms(int ifindex, bool ingress);
    static bool HasLegacyFilter(int ifindex, bool ingress);

private:
    CEbpfCounter() = default;

    flood_count* m_skel = nullptr;
    int m_cpus = 0;
    Hook m_hook = Hook::None;
    int m_ifindex = 0;
    int m_links[2] = {-1, -1};
};

}  // namespace vellmark
