#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "engine/attack_counter.h"
#include "engine/capture/capture_status.h"

namespace vellmark {

std::optional<CaptureKind> ParseCaptureKind(std::string_view name);
const char* CaptureKindName(CaptureKind kind);

// One running capture with its accumulators. Take keeps the hand-off's
// contract: exactly what was counted since the previous Take (the five
// categories and other traffic), and each destination belongs to a datagram
// counted in that period.
class ICaptureBackend {
public:
    virtual ~ICaptureBackend() = default;
    // False when it could not even begin; GetStatus().reason then says why.
    virtual bool Start() = 0;
    virtual void Stop() noexcept = 0;
    virtual CaptureStatus GetStatus() const = 0;
    virtual TakenCounters Take() noexcept = 0;
};

// Starts the capture asked for on the interface holding `address`. An eBPF
// capture that cannot run here (privilege, kernel) gives way to libpcap; then
// `notice` says why and how to grant what is missing, else it stays empty.
// `started` (optional) is false when not even the libpcap thread could be made.
std::unique_ptr<ICaptureBackend> StartCaptureBackend(CaptureKind kind, const std::string& address,
                                                     std::string* notice, bool* started = nullptr);

}  // namespace vellmark
