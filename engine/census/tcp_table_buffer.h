#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "engine/census/port_node_pool.h"
#include "engine/census/tcp_row.h"

namespace vellmark {

// The caller's TCP table buffer, kept from one census to the next: the rows of
// the last read, the area the kernel's replies are received into, the spare
// nodes of the caller's port map and why the last read failed. Storage only
// grows, so a table no larger than one read before allocates nothing.
class CTcpTableBuffer final {
public:
    enum class Source {
        kNetlink,           // socket diagnostics over netlink
        kNetlinkPerFamily,  // the same, one dump per address family
        kProcFiles,         // /proc/net/tcp and /proc/net/tcp6
    };

    // `preferred` is where reads start; netlink falls back to the /proc files
    // when the kernel refuses it.
    explicit CTcpTableBuffer(Source preferred = Source::kNetlink);
    CTcpTableBuffer(const CTcpTableBuffer&) = delete;
    CTcpTableBuffer& operator=(const CTcpTableBuffer&) = delete;

    // Reads the calling thread's network namespace's table. Row storage holds
    // at least `sizeHint` bytes. False if the table cannot be read; then
    // Rows() is empty and LastError() says why (empty after a good read).
    bool Read(uint32_t sizeHint);

    std::span<const TcpRow> Rows() const noexcept { return m_rows; }
    size_t RowCapacity() const noexcept { return m_rows.capacity(); }
    const std::string& LastError() const noexcept { return m_lastError; }
    Source LastSource() const noexcept { return m_lastSource; }
    CPortNodePool& SpareNodes() noexcept { return m_spareNodes; }

    // Large enough for any datagram of a netlink dump and any /proc line.
    static constexpr size_t kReceiveAreaBytes = 32 * 1024;

private:
    Source m_preferred;
    Source m_lastSource;
    std::vector<TcpRow> m_rows;
    std::unique_ptr<std::byte[]> m_receiveArea;
    CPortNodePool m_spareNodes;
    std::string m_lastError;
};

}  // namespace vellmark
