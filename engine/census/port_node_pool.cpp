/*
 * Recycles std::map nodes between censuses: Reclaim extracts every node of a map into m_nodes, and
 * AddPort takes one back, rekeyed, before it allocates a new one.
 */
#include "engine/census/port_node_pool.h"

#include <algorithm>
#include <utility>

namespace vellmark {

void CPortNodePool::Reclaim(PortCounts& portCounts) {
    m_nodes.reserve(m_nodes.size() + portCounts.size());
    while (!portCounts.empty()) {
        m_nodes.push_back(portCounts.extract(portCounts.begin()));
    }
}

void CPortNodePool::AddPort(PortCounts& portCounts, uint16_t port) {
    // One search gives both the duplicate check and the insertion hint.
    const auto next = portCounts.lower_bound(port);
    if (next != portCounts.end() && next->first == port) {
        return;
    }
    if (m_nodes.empty()) {
        portCounts.emplace_hint(next, port, 0);
        // Room to take this node back later, so that Reclaim need not grow.
        if (m_nodes.capacity() < portCounts.size()) {
            // Capacity 4 and a fifth port reserve max(5, 8) = 8, so growth stays amortized.
            m_nodes.reserve(std::max(portCounts.size(), 2 * m_nodes.capacity()));
        }
        return;
    }
    PortCounts::node_type node = std::move(m_nodes.back());
    m_nodes.pop_back();
    // A pooled node keeps its old key and count, so both are overwritten before insertion.
    node.key() = port;
    node.mapped() = 0;
    portCounts.insert(next, std::move(node));
}

}  // namespace vellmark
