#pragma once

#include <cstdint>
#include <string>

namespace vellmark {

// What the owner of a capture may show about it.
struct CaptureStatus {
    enum class State { NotStarted, SettingUp, Capturing, Ended };

    State state = State::NotStarted;
    // Why capture is not running (set-up failure or the receive error that
    // ended it); empty while all is well and after an ordinary stop.
    std::string reason;
    uint64_t kernelDrops = 0;  // packets the kernel dropped for want of room
    uint64_t packetsSeen = 0;  // IPv4 datagrams handed to the classifier
};

}  // namespace vellmark
