#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>

#include "engine/census/tcp_table_buffer.h"

namespace vellmark {

// The size hint every caller states (`m_dwTcpTableSize`).
inline constexpr uint32_t kTcpTableSizeHint = 2048;

// Dotted IPv4 text to an address in network byte order; nothing if the text
// is not exactly an IPv4 address in dotted-decimal form.
std::optional<uint32_t> ParseIpv4Address(const std::string& text);

// The listening-port census of the calling thread's network namespace.
// Fills `portCounts` afresh with every TCP port that listens on the address
// `addressText` or on the wildcard address, mapped to the number of
// connections (SYN-SENT to TIME-WAIT, half-open ones included) whose local
// end is that address (or the wildcard) and that port. IPv4 endpoints of
// dual-stack IPv6 sockets count as IPv4 ones. Text that is not an address
// matches only wildcard listeners. If the table cannot be read the map stays
// empty and tableBuffer.LastError() says why.
void CountListeningPortConnections(CTcpTableBuffer& tableBuffer,
                                   std::map<uint16_t, int32_t>& portCounts, uint32_t sizeHint,
                                   std::string addressText);

// The same for a caller that holds its buffer by pointer: without a buffer
// (null) it returns at once and leaves `portCounts` as it is.
void CountListeningPortConnections(std::unique_ptr<CTcpTableBuffer>& tableBuffer,
                                   std::map<uint16_t, int32_t>& portCounts, uint32_t sizeHint,
                                   std::string addressText);

}  // namespace vellmark
