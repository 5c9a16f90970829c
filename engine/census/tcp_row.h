#pragma once

#include <cstdint>
#include <map>

namespace vellmark {

// TCP states in the numbering the census and its callers use (the numbering of
// the Windows connection table the monitor was first written against).
enum TcpRowState : uint8_t {
    TCP_ROW_UNKNOWN = 0,  // a Linux state with no counterpart; never counted
    TCP_ROW_CLOSED = 1,
    TCP_ROW_LISTEN = 2,
    TCP_ROW_SYN_SENT = 3,
    TCP_ROW_SYN_RECEIVED = 4,
    TCP_ROW_ESTABLISHED = 5,
    TCP_ROW_FIN_WAIT_1 = 6,
    TCP_ROW_FIN_WAIT_2 = 7,
    TCP_ROW_CLOSE_WAIT = 8,
    TCP_ROW_CLOSING = 9,
    TCP_ROW_LAST_ACK = 10,
    TCP_ROW_TIME_WAIT = 11,
    TCP_ROW_DELETE_TCB = 12,
};

// One IPv4 TCP endpoint of the connection table, reduced to what the census
// reads. Endpoints of dual-stack IPv6 sockets are stored as IPv4 ones.
struct TcpRow {
    uint32_t localAddress = 0;  // network byte order; 0 = wildcard
    uint16_t localPort = 0;     // host byte order
    uint8_t state = TCP_ROW_UNKNOWN;

    friend bool operator==(const TcpRow&, const TcpRow&) = default;
};

// Listening port (host order) -> connections held on it, ascending by port.
using PortCounts = std::map<uint16_t, int32_t>;

}  // namespace vellmark
