#pragma once

#include <cstdint>

#include "engine/census/tcp_row.h"

namespace vellmark::census {

// Linux TCP state (include/net/tcp_states.h) -> the census numbering. Request
// sockets of half-open connections (TCP_NEW_SYN_RECV) are SYN-RECEIVED.
constexpr uint8_t MapLinuxTcpState(uint8_t linuxState) noexcept {
    switch (linuxState) {
        case 1: return TCP_ROW_ESTABLISHED;
        case 2: return TCP_ROW_SYN_SENT;
        case 3: return TCP_ROW_SYN_RECEIVED;
        case 4: return TCP_ROW_FIN_WAIT_1;
        case 5: return TCP_ROW_FIN_WAIT_2;
        case 6: return TCP_ROW_TIME_WAIT;
        case 7: return TCP_ROW_CLOSED;
        case 8: return TCP_ROW_CLOSE_WAIT;
        case 9: return TCP_ROW_LAST_ACK;
        case 10: return TCP_ROW_LISTEN;
        case 11: return TCP_ROW_CLOSING;
        case 12: return TCP_ROW_SYN_RECEIVED;  // TCP_NEW_SYN_RECV
        default: return TCP_ROW_UNKNOWN;
    }
}

// What is known of an IPv6 socket's IPV6_V6ONLY option.
enum class V6Only { kUnknown, kNo, kYes };

// Turns one endpoint as the kernel reports it into an IPv4 row. `address` is
// the local address as four 32-bit words in network byte order (IPv4 uses the
// first). Returns false for endpoints outside the IPv4 census: pure IPv6
// addresses and wildcard IPv6 sockets that are IPv6-only. A wildcard IPv6
// socket whose option is not known is taken as dual-stack, the Linux default.
bool ToIpv4Row(int family, uint8_t linuxState, const uint32_t (&address)[4], uint16_t localPort,
               V6Only v6only, TcpRow& row) noexcept;

}  // namespace vellmark::census
