/*
 * Reads the TCP table through netlink or the /proc files into rows kept across calls. One receive
 * area is allocated once in the constructor and shared by both readers. Read tries the preferred
 * netlink dump first and clears any partial rows if it fails, then falls back to /proc and joins
 * both errors if that fails too.
 */
#include "engine/census/tcp_table_buffer.h"

#include "engine/census/netlink_tcp_reader.h"
#include "engine/census/proc_tcp_reader.h"

namespace vellmark {

CTcpTableBuffer::CTcpTableBuffer(Source preferred)
    : m_preferred(preferred),
      m_lastSource(preferred),
      m_receiveArea(std::make_unique<std::byte[]>(kReceiveAreaBytes)) {}

bool CTcpTableBuffer::Read(uint32_t sizeHint) {
    // sizeHint is in bytes: 800 bytes with an 8-byte TcpRow reserve 100 rows, and the reserve only
    // ever grows.
    const size_t hintRows = sizeHint / sizeof(TcpRow);
    if (m_rows.capacity() < hintRows) {
        m_rows.reserve(hintRows);
    }
    const std::span<std::byte> area(m_receiveArea.get(), kReceiveAreaBytes);

    m_rows.clear();
    m_lastError.clear();
    if (m_preferred != Source::kProcFiles) {
        m_lastSource = m_preferred;
        const census::NetlinkDump dump = m_preferred == Source::kNetlink
                                             ? census::NetlinkDump::kBothFamiliesFirst
                                             : census::NetlinkDump::kPerFamily;
        if (census::ReadNetlinkTcpTable(area, m_rows, m_lastError, dump)) {
            return true;
        }
        // The netlink reader may leave part of a table behind, so it is cleared to keep the /proc
        // rows from being appended to it.
        m_rows.clear();
    }

    std::string procError;
    m_lastSource = Source::kProcFiles;
    if (census::ReadProcTcpTable(area, m_rows, procError)) {
        // Drops the netlink failure recorded so far, so LastError is empty after any success.
        m_lastError.clear();
        return true;
    }
    m_rows.clear();
    m_lastError += m_lastError.empty() ? procError : "; " + procError;
    return false;
}

}  // namespace vellmark
