/*
 * Turns the watched address text into a network-order IPv4 address and runs the listening-port
 * census over a freshly read TCP table, reusing the buffer's spare map nodes.
 */
#include "engine/census/census.h"

#include <arpa/inet.h>
#include <netinet/in.h>

#include <utility>

#include "engine/census/port_census.h"

namespace vellmark {

std::optional<uint32_t> ParseIpv4Address(const std::string& text) {
    in_addr address{};
    // inet_pton takes only four dotted decimal parts and writes the address in network byte order.
    if (::inet_pton(AF_INET, text.c_str(), &address) != 1) {
        return std::nullopt;
    }
    return address.s_addr;
}

void CountListeningPortConnections(CTcpTableBuffer& tableBuffer,
                                   std::map<uint16_t, int32_t>& portCounts, uint32_t sizeHint,
                                   std::string addressText) {
    // The previous counts go back to the spare pool first, so the map starts empty even when the
    // read below fails.
    tableBuffer.SpareNodes().Reclaim(portCounts);

    // Like inet_addr: what is not an address becomes all ones, which no row has.
    const uint32_t watched = ParseIpv4Address(addressText).value_or(INADDR_NONE);
    // On failure the buffer keeps the reason and the map stays empty.
    if (!tableBuffer.Read(sizeHint)) {
        return;
    }
    CountConnectionsOnListeningPorts(tableBuffer.Rows(), watched, portCounts,
                                     tableBuffer.SpareNodes());
}

void CountListeningPortConnections(std::unique_ptr<CTcpTableBuffer>& tableBuffer,
                                   std::map<uint16_t, int32_t>& portCounts, uint32_t sizeHint,
                                   std::string addressText) {
    if (tableBuffer) {
        CountListeningPortConnections(*tableBuffer, portCounts, sizeHint, std::move(addressText));
    }
}

}  // namespace vellmark
