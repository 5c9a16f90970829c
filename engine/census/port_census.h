#pragma once

#include <cstdint>
#include <span>

#include "engine/census/port_node_pool.h"
#include "engine/census/tcp_row.h"

namespace vellmark {

// The census over rows already read, no kernel involved. Fills `portCounts`
// afresh: every port that listens on `watchedAddress` (network byte order) or
// on the wildcard address, with the number of rows in states SYN-SENT to
// TIME-WAIT whose local end is that address (or the wildcard) and that port.
// Nodes of the previous map content are kept in `spareNodes` and reused.
void CountConnectionsOnListeningPorts(std::span<const TcpRow> rows, uint32_t watchedAddress,
                                      PortCounts& portCounts, CPortNodePool& spareNodes);

// The same with a pool of its own, for callers that keep none.
void CountConnectionsOnListeningPorts(std::span<const TcpRow> rows, uint32_t watchedAddress,
                                      PortCounts& portCounts);

}  // namespace vellmark
