#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace vellmark {

// Where the metrics endpoint listens: one address and one port, nothing else.
struct MetricsEndpoint {
    std::string host;    // dotted IPv4 or IPv6 text, without brackets
    uint16_t port = 0;   // 0 lets the system choose
    bool ipv6 = false;

    // The text civetweb's "listening_ports" option takes for exactly this socket.
    std::string ListeningPorts() const;
    std::string Url() const;
};

// Parses "A.B.C.D:PORT" or "[IPV6]:PORT". Anything else is refused, so that a
// list of ports or a bare port (which would bind every address) cannot slip in.
std::optional<MetricsEndpoint> ParseMetricsEndpoint(std::string_view text);

}  // namespace vellmark
