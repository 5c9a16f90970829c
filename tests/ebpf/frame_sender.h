/*
 * Hand-builds Ethernet frames and sends them over a packet socket opened inside one namespace of a
 * NetnsPair, addressed to the other end's MAC. The namespace and interface are fixed once, at
 * construction. Check Ok() before calling Send. WaitFor lets callers poll until counters catch up
 * with what was sent.
 */
#pragma once

// Sends whole Ethernet frames out of one end of a NetnsPair to the other
// end's MAC, and waits for conditions without timing assumptions.

#include <linux/if_packet.h>
#include <net/if.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <functional>
#include <thread>
#include <vector>

#include "tests/support/netns_pair.h"

namespace vellmark::test {

// Checks `done` first, so a condition already true returns at once. After that it polls every 5
// ms. It returns false only once the steady clock has passed the deadline and the condition is
// still false.
inline bool WaitFor(const std::function<bool()>& done, std::chrono::seconds limit = std::chrono::seconds(20)) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (!done()) {
        if (std::chrono::steady_clock::now() > deadline) {
            return false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return true;
}

class CPairSender final {
public:
    // From A to B when `fromA`, else from B to A.
    CPairSender(const NetnsPair& pair, bool fromA) : m_fromA(fromA) {
        // The socket and the interface index must both come from the sender's namespace, because
        // each is resolved in the namespace that is current when it is created or looked up.
        InNetns in(fromA ? pair.a : pair.b);
        if (!in.Entered()) {
            return;
        }
        m_fd = socket(AF_PACKET, SOCK_RAW, 0);  // protocol 0: sends, receives nothing
        m_ifindex = static_cast<int>(if_nametoindex((fromA ? pair.vethA : pair.vethB).c_str()));
    }
    ~CPairSender() {
        if (m_fd >= 0) {
            close(m_fd);
        }
    }
    CPairSender(const CPairSender&) = delete;
    CPairSender& operator=(const CPairSender&) = delete;

    // False if entering the namespace failed, the socket could not be opened, or if_nametoindex
    // found no such interface (it returns 0).
    bool Ok() const { return m_fd >= 0 && m_ifindex > 0; }

    bool Send(uint16_t etherType, const std::vector<uint8_t>& payload) {
        const unsigned char* to = m_fromA ? NetnsPair::kMacB : NetnsPair::kMacA;
        const unsigned char* from = m_fromA ? NetnsPair::kMacA : NetnsPair::kMacB;
        std::vector<uint8_t> frame(14);
        std::memcpy(frame.data(), to, 6);
        std::memcpy(frame.data() + 6, from, 6);
        frame[12] = static_cast<uint8_t>(etherType >> 8);
        frame[13] = static_cast<uint8_t>(etherType);
        frame.insert(frame.end(), payload.begin(), payload.end());
        // Example: a 20-byte datagram makes a 34-byte frame, which is padded to 60. Receivers
        // therefore see 26 bytes past the IP total length.
        if (frame.size() < 60) {
            frame.resize(60, 0xA5);  // as a NIC pads short frames
        }
        sockaddr_ll address{};
        address.sll_family = AF_PACKET;
        address.sll_ifindex = m_ifindex;
        address.sll_halen = 6;
        std::memcpy(address.sll_addr, to, 6);
        // True only when the whole frame was written in one call.
        return sendto(m_fd, frame.data(), frame.size(), 0, reinterpret_cast<sockaddr*>(&address),
                      sizeof address) == static_cast<ssize_t>(frame.size());
    }

private:
    bool m_fromA;
    int m_fd = -1;
    int m_ifindex = 0;
};

}  // namespace vellmark::test
