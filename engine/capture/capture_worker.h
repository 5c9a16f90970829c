#pragma once

#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>

#include "engine/attack_accumulators.h"
#include "engine/capture/capture_status.h"
#include "engine/thread/multi_thread.h"

struct pcap;
struct pcap_pkthdr;

namespace vellmark {

// The port the original raw socket was bound to; kept for what it documents,
// since pcap binds no port.
inline constexpr uint16_t CAPTURE_PORT = 56789;

// The capture thread: receives every IPv4 datagram on the interface that holds
// `address` (libpcap, not promiscuous, kernel filter "ip") and hands each to
// the accumulators' ClassifyPacket. Wakes at least once a second to see a stop
// request. A worker captures once; start a new one to capture again.
class CCaptureWorker final : public CMultiThread {
public:
    CCaptureWorker(CAttackAccumulators& accum, std::string address);
    ~CCaptureWorker() override;  // stops and waits

    // Starts the thread (Start(nullptr, 0, 0, 0)); false when it cannot be created.
    bool StartCapture();
    // Asks the loop to end; returns at once. A request made before the loop
    // has begun ends the thread as soon as its set-up is done.
    void RequestStop() noexcept;
    // RequestStop, then wait for the thread's end.
    void Stop() noexcept;

    // Safe from any thread.
    CaptureStatus GetStatus() const;

    uint32_t Run(uint32_t param) override;

private:
    static void OnFrame(unsigned char* user, const pcap_pkthdr* header,
                        const unsigned char* frame);
    bool SetUp(pcap** handle, int* fd);
    void CaptureLoop(pcap* handle, int fd);
    void Fail(std::string reason);
    void RefreshDrops(pcap* handle) noexcept;

    CAttackAccumulators& m_accum;
    const std::string m_strIpAddress;

    // Cleared by the owner to stop, set by the loop when it begins. The stop
    // request is kept apart so that the loop's start cannot overwrite it.
    std::atomic<int32_t> m_bRunning{0};
    std::atomic<bool> m_stopRequested{false};

    std::atomic<CaptureStatus::State> m_state{CaptureStatus::State::NotStarted};
    std::atomic<uint64_t> m_kernelDrops{0};
    std::atomic<uint64_t> m_packetsSeen{0};
    mutable std::mutex m_reasonMutex;
    std::string m_reason;

    // Capture thread only.
    pcap* m_handle = nullptr;
    int m_linkType = 0;
    uint64_t m_datagrams = 0;
};

}  // namespace vellmark
