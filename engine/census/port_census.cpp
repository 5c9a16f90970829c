/*
 * Counts, for each port that listens on the watched address or on the wildcard, the rows in
 * counted states whose local end matches, in two passes over the same rows. The first pass builds
 * the port set with zero counts and the second increments them. The old map's nodes go to the pool
 * first and come back through AddPort, so a refill reuses them.
 */
#include "engine/census/port_census.h"

namespace vellmark {

namespace {

// Relies on the contiguous numbering of TcpRowState: SYN-SENT (3) to TIME-WAIT (11), so LISTEN,
// CLOSED, UNKNOWN and DELETE-TCB fall outside.
bool IsCountedState(uint8_t state) {
    return state >= TCP_ROW_SYN_SENT && state <= TCP_ROW_TIME_WAIT;
}

}  // namespace

void CountConnectionsOnListeningPorts(std::span<const TcpRow> rows, uint32_t watchedAddress,
                                      PortCounts& portCounts, CPortNodePool& spareNodes) {
    spareNodes.Reclaim(portCounts);

    // First pass: the listening ports, each once, with a count of 0.
    for (const TcpRow& row : rows) {
        if (row.state == TCP_ROW_LISTEN &&
            (row.localAddress == watchedAddress || row.localAddress == 0)) {
            spareNodes.AddPort(portCounts, row.localPort);
        }
    }
    // With no listening port, the second pass could find nothing, so it is skipped and the map
    // stays empty.
    if (portCounts.empty()) {
        return;
    }

    // Second pass: connections whose local end is one of those ports.
    for (const TcpRow& row : rows) {
        if (!IsCountedState(row.state) ||
            (row.localAddress != watchedAddress && row.localAddress != 0)) {
            continue;
        }
        const auto port = portCounts.find(row.localPort);
        // A connection on a port that listens only on another address finds no entry and is not
        // counted.
        if (port != portCounts.end()) {
            ++port->second;
        }
    }
}

void CountConnectionsOnListeningPorts(std::span<const TcpRow> rows, uint32_t watchedAddress,
                                      PortCounts& portCounts) {
    // A pool of this call only: whatever nodes it still holds are freed on return.
    CPortNodePool spareNodes;
    CountConnectionsOnListeningPorts(rows, watchedAddress, portCounts, spareNodes);
}

}  // namespace vellmark
