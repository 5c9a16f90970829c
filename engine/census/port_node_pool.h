#pragma once

#include <cstdint>
#include <vector>

#include "engine/census/tcp_row.h"

namespace vellmark {

// Keeps the nodes of a port map from one census to the next, so that filling
// the map again with no more ports than before allocates nothing.
class CPortNodePool final {
public:
    // Empties `portCounts`, keeping its nodes for reuse.
    void Reclaim(PortCounts& portCounts);

    // Adds `port` with a count of 0 unless it is already in the map.
    void AddPort(PortCounts& portCounts, uint16_t port);

private:
    std::vector<PortCounts::node_type> m_nodes;
};

}  // namespace vellmark
