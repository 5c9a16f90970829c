/*
 * Turns a capture name into a CaptureKind and back, and starts a capture backend.
 * StartCaptureBackend tries eBPF only when asked and privileged, falls back to libpcap otherwise,
 * and gathers in `notice` why the fallback or the failure happened.
 */
#include "engine/capture/capture_backend.h"

#include <unistd.h>

#include <array>

#include "engine/capture/ebpf/ebpf_backend.h"
#include "engine/capture/pcap_backend.h"

namespace vellmark {

namespace {

// readlink does not terminate the string, so its length n builds it; a failing or empty result
// gives a placeholder for the setcap hint.
std::string ProgramPath() {
    std::array<char, 4096> path{};
    const ssize_t n = readlink("/proc/self/exe", path.data(), path.size() - 1);
    return n > 0 ? std::string(path.data(), static_cast<size_t>(n)) : std::string("<program>");
}

}  // namespace

// The match is exact and case-sensitive; any other name, the empty one included, gives nullopt.
std::optional<CaptureKind> ParseCaptureKind(std::string_view name) {
    if (name == "pcap") {
        return CaptureKind::Pcap;
    }
    if (name == "ebpf") {
        return CaptureKind::Ebpf;
    }
    return std::nullopt;
}

const char* CaptureKindName(CaptureKind kind) { return kind == CaptureKind::Ebpf ? "ebpf" : "pcap"; }

std::unique_ptr<ICaptureBackend> StartCaptureBackend(CaptureKind kind, const std::string& address,
                                                     std::string* notice, bool* started) {
    notice->clear();
    if (started != nullptr) {
        *started = true;
    }
    if (kind == CaptureKind::Ebpf) {
        if (!HasEbpfPrivileges()) {
            *notice = "the ebpf capture needs CAP_BPF and CAP_NET_ADMIN: grant them with `setcap "
                      "cap_bpf,cap_net_admin,cap_net_raw+ep " +
                      ProgramPath() + "` or run as root; capturing with pcap instead";
        } else {
            auto ebpf = std::make_unique<CEbpfBackend>(address);
            // A failure on the address is returned as the eBPF backend itself, with the reason in
            // its status.
            if (ebpf->Start() || ebpf->FailedOnAddress()) {
                return ebpf;  // libpcap would not find the address either
            }
            *notice = "the ebpf capture cannot run here: " + ebpf->GetStatus().reason +
                      "; capturing with pcap instead";
        }
    }
    auto pcap = std::make_unique<CPcapBackend>(address);
    // Joined by a new line so that an eBPF fallback reason set above is kept.
    if (!pcap->Start()) {
        *notice += std::string(notice->empty() ? "" : "\n") +
                   "capture is not running: the capture thread could not be created";
        if (started != nullptr) {
            *started = false;
        }
    }
    return pcap;
}

}  // namespace vellmark
