#pragma once

#include <pcap/dlt.h>

#include <cstdint>

namespace vellmark {

// One IPv4 datagram inside a captured frame; data is null when the frame
// carries none.
struct IpDatagram {
    const uint8_t* data = nullptr;
    uint32_t length = 0;
};

// Link types whose frames StripLinkLayer can open.
inline bool IsSupportedLinkType(int linkType) noexcept {
    switch (linkType) {
    case DLT_EN10MB:
    case DLT_LINUX_SLL:
    case DLT_LINUX_SLL2:
    case DLT_RAW:
    case DLT_IPV4:
    case DLT_NULL:
    case DLT_LOOP:
        return true;
    default:
        return false;
    }
}

namespace link_detail {

inline uint16_t Be16(const uint8_t* p) noexcept {
    return static_cast<uint16_t>((p[0] << 8) | p[1]);
}

constexpr uint16_t kEtherIpv4 = 0x0800;

// The classifier must see the datagram as the IP layer would: padding added
// by the link (short Ethernet frames are padded to 60 bytes) is cut off by the
// IPv4 total length. A total length that is missing, below the header minimum
// or beyond what was captured leaves the captured bytes as they are.
inline IpDatagram CutToTotalLength(const uint8_t* ip, uint32_t length) noexcept {
    if (length >= 4) {
        const uint32_t total = Be16(ip + 2);
        if (total >= 20 && total < length) {
            length = total;
        }
    }
    return {ip, length};
}

// Skips 802.1Q, 802.1ad and the older QinQ tags that may follow the link
// header; `type` is the EtherType that precedes the first of them.
inline IpDatagram AfterTags(const uint8_t* frame, uint32_t length, uint32_t offset,
                            uint16_t type) noexcept {
    while (type == 0x8100 || type == 0x88A8 || type == 0x9100) {
        if (length < offset + 4) {
            return {};
        }
        type = Be16(frame + offset + 2);
        offset += 4;
    }
    if (type != kEtherIpv4) {
        return {};
    }
    return CutToTotalLength(frame + offset, length - offset);
}

}  // namespace link_detail

// Finds the IPv4 datagram in one captured frame of the given link type. Pure
// and allocation-free: live capture and replay share it.
inline IpDatagram StripLinkLayer(int linkType, const uint8_t* frame, uint32_t length) noexcept {
    using namespace link_detail;
    switch (linkType) {
    case DLT_EN10MB:
        // Destination, source, EtherType.
        if (length < 14) {
            return {};
        }
        return AfterTags(frame, length, 14, Be16(frame + 12));
    case DLT_LINUX_SLL:
        // Packet type, ARPHRD type, address length, 8 address bytes, protocol.
        if (length < 16) {
            return {};
        }
        return AfterTags(frame, length, 16, Be16(frame + 14));
    case DLT_LINUX_SLL2:
        // Protocol first, then reserved, interface index, ARPHRD, type, address.
        if (length < 20) {
            return {};
        }
        return AfterTags(frame, length, 20, Be16(frame));
    case DLT_RAW:
        // Raw IP may carry IPv6 as well.
        if (length < 1 || (frame[0] >> 4) != 4) {
            return {};
        }
        return CutToTotalLength(frame, length);
    case DLT_IPV4:
        return CutToTotalLength(frame, length);
    case DLT_NULL:
    case DLT_LOOP: {
        // A 4-byte address family: host order of the writer for DLT_NULL,
        // network order for DLT_LOOP. AF_INET is 2 on every system, so
        // either order is accepted for both.
        if (length < 4) {
            return {};
        }
        const bool little = frame[0] == 2 && frame[1] == 0 && frame[2] == 0 && frame[3] == 0;
        const bool big = frame[0] == 0 && frame[1] == 0 && frame[2] == 0 && frame[3] == 2;
        if (!little && !big) {
            return {};
        }
        return CutToTotalLength(frame + 4, length - 4);
    }
    default:
        return {};
    }
}

}  // namespace vellmark
