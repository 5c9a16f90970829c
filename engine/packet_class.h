#pragma once

#include <cstdint>
#include <cstring>

#include "engine/attack_counter.h"

namespace vellmark {

// What one IPv4 datagram adds to the counters: a fragment count and at most one
// protocol category, or else the "other" count. Pure, so the rules can be
// tested and measured apart from the hand-off to the rate step.
struct PacketClass {
    bool fragment = false;      // counts under ATTACK_FRAGMENT with the whole length
    int category = -1;          // ATTACK_SYN..ATTACK_ICMP, or -1
    bool other = false;         // IPv4, 20 bytes or more, no fragment and no category
    uint32_t payloadBytes = 0;  // what the category or other adds: the datagram less its
                                // IP header, 0 when the header is longer than the datagram
    uint32_t destIp = 0;        // network byte order
    uint16_t destPort = 0;      // network byte order
};

// `packet` holds `length` bytes starting with the IPv4 header. Reads nothing
// beyond them, allocates nothing.
inline PacketClass ClassifyDatagram(uint32_t length, const uint8_t* packet) noexcept {
    PacketClass c;
    if (length < 20 || (packet[0] >> 4) != 4) {
        return c;
    }
    std::memcpy(&c.destIp, packet + 16, sizeof c.destIp);
    // Every flag/offset bit but don't-fragment (0x40 of byte 6) marks a fragment.
    c.fragment = ((packet[6] & 0xBF) | packet[7]) != 0;

    // The header length is taken as stored, even below its minimum of 5 words;
    // a header longer than what was received leaves no transport part to read.
    const uint32_t headerLength = (packet[0] & 0x0Fu) * 4u;
    if (headerLength > length) {
        c.other = !c.fragment;
        return c;
    }
    const uint32_t remaining = length - headerLength;
    const uint8_t* transport = packet + headerLength;
    switch (packet[9]) {
    case 1:  // ICMP
        if (remaining >= 4) {
            c.category = ATTACK_ICMP;
        }
        break;
    case 6:  // TCP: SYN alone or ACK alone, the two high bits of the flags ignored
        if (remaining >= 20) {
            const uint8_t flags = transport[13] & 0x3F;
            if (flags == 0x02) {
                c.category = ATTACK_SYN;
            } else if (flags == 0x10) {
                c.category = ATTACK_ACK;
            }
        }
        break;
    case 17:  // UDP
        if (remaining >= 8) {
            c.category = ATTACK_UDP;
        }
        break;
    default:
        break;
    }
    if (c.category >= 0) {
        c.payloadBytes = remaining;
        if (c.category != ATTACK_ICMP) {
            std::memcpy(&c.destPort, transport + 2, sizeof c.destPort);
        }
    } else if (!c.fragment) {
        c.other = true;
        c.payloadBytes = remaining;
    }
    return c;
}

}  // namespace vellmark
