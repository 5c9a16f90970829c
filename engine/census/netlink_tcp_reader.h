#pragma once

#include <cstddef>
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
bool ReadNetlinkTcpTable(std::span<std::byte> receiveArea, std::vector<TcpRow>& rows,
                         std::string& error, NetlinkDump dump = NetlinkDump::kBothFamiliesFirst);

}  // namespace vellmark::census
