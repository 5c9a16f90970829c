#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "engine/census/tcp_row.h"

namespace vellmark::census {

enum class NetlinkDump {
    kBothFamiliesFirst,  // one dump of both families, else one per family
    kPerFamily,          // one dump per family only
};

// Appends the IPv4 endpoints of the calling thread's network namespace to
// `rows`, read through NETLINK_SOCK_DIAG (AF_INET and AF_INET6 dumps, every
// state including half-open request sockets). `receiveArea` holds each
// datagram of the dump; 32 KiB takes the largest the kernel sends. On failure
// returns false and says why in `error`; `rows` may then hold part of a table.
// Where one datagram of a dump leaves the reading of it.
enum class NetlinkProgress {
    kMore,     // the dump goes on in the next datagram
    kDone,     // NLMSG_DONE of the dump
    kRefused,  // the kernel refused the request (NLMSG_ERROR)
    kFailed,   // a malformed reply or a failed dump; `error` says why
};

// Walks one datagram of a sock_diag dump answering request `seq`: appends a
// row for each IPv4 endpoint it reports. Pure: touches nothing but its
// arguments, reads nothing outside `datagram`, whatever its bytes.
NetlinkProgress ParseSockDiagDatagram(std::span<const std::byte> datagram, uint32_t seq,
                                      std::vector<TcpRow>& rows, std::string& error);

bool ReadNetlinkTcpTable(std::span<std::byte> receiveArea, std::vector<TcpRow>& rows,
                         std::string& error, NetlinkDump dump = NetlinkDump::kBothFamiliesFirst);

}  // namespace vellmark::census
