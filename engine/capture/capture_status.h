#pragma once

#include <cstdint>
#include <string>

namespace vellmark {

// Where the datagrams are classified: a libpcap capture thread, or the
// kernel itself (eBPF) with only the counters read by the rate step.
enum class CaptureKind { Pcap, Ebpf };

// What the owner of a capture may show about it.
struct CaptureStatus {
    enum class State { NotStarted, SettingUp, Capturing, Ended };

    CaptureKind backend = CaptureKind::Pcap;
    State state = State::NotStarted;
    // Why capture is not running (set-up failure or the receive error that
    // ended it); empty while all is well and after an ordinary stop.
    std::string reason;
    uint64_t kernelDrops = 0;  // packets the kernel dropped for want of room
    uint64_t packetsSeen = 0;  // IPv4 datagrams handed to the classifier
};

}  // namespace vellmark
