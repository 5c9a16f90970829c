#pragma once

#include <cstddef>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "engine/census/tcp_row.h"

namespace vellmark::census {

// One line of /proc/net/tcp (`family` AF_INET) or /proc/net/tcp6 (AF_INET6).
// Returns true and fills `row` for an IPv4 endpoint, false for the header,
// a malformed line or an endpoint outside the IPv4 census. These files do not
// show IPV6_V6ONLY, so a wildcard IPv6 socket counts as dual-stack.
bool ParseProcTcpLine(std::string_view line, int family, TcpRow& row) noexcept;

// Appends the IPv4 endpoints of /proc/net/tcp and /proc/net/tcp6 of the
// calling thread's network namespace to `rows`, reading through
// `receiveArea` (which must hold the longest line). A missing tcp6 file
// (IPv6 disabled) is no failure. On failure returns false and says why.
bool ReadProcTcpTable(std::span<std::byte> receiveArea, std::vector<TcpRow>& rows,
                      std::string& error);

}  // namespace vellmark::census
