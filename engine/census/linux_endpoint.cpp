/*
 * Turns one kernel-reported TCP endpoint into an IPv4 census row, accepting IPv4, IPv4-mapped IPv6
 * and wildcard IPv6 endpoints.
 */
#include "engine/census/linux_endpoint.h"

#include <arpa/inet.h>
#include <sys/socket.h>

namespace vellmark::census {

bool ToIpv4Row(int family, uint8_t linuxState, const uint32_t (&address)[4], uint16_t localPort,
               V6Only v6only, TcpRow& row) noexcept {
    // State and port are written even when false is returned; callers drop the row then.
    row.state = MapLinuxTcpState(linuxState);
    row.localPort = localPort;
    if (family == AF_INET) {
        row.localAddress = address[0];
        return true;
    }
    // A nonzero word in the first 64 bits rules out both the mapped and the wildcard form.
    if (family != AF_INET6 || address[0] != 0 || address[1] != 0) {
        return false;
    }
    if (address[2] == htonl(0xffffU)) {  // ::ffff:a.b.c.d, IPv4 on a dual-stack socket
        row.localAddress = address[3];
        return true;
    }
    if (address[2] == 0 && address[3] == 0 && v6only != V6Only::kYes) {  // [::]
        row.localAddress = 0;
        return true;
    }
    return false;
}

}  // namespace vellmark::census
