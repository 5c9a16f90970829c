/*
 * Turns the endpoint text an operator gives into one address and port, and back into the civetweb
 * listening text and the scrape URL. ParseMetricsEndpoint splits at the last colon, strips
 * brackets to mark IPv6, lets inet_pton confirm the address, then reads the port digits.
 */
#include "engine/metrics/metrics_endpoint.h"

#include <arpa/inet.h>

#include <charconv>

namespace vellmark {

std::string MetricsEndpoint::ListeningPorts() const {
    // IPv6 text needs brackets so its own colons are not read as the port separator: host ::1 with
    // port 9100 gives [::1]:9100.
    const std::string hostPart = ipv6 ? "[" + host + "]" : host;
    return hostPart + ":" + std::to_string(port);
}

std::string MetricsEndpoint::Url() const { return "http://" + ListeningPorts() + "/metrics"; }

std::optional<MetricsEndpoint> ParseMetricsEndpoint(std::string_view text) {
    // The last colon, so an IPv6 address keeps its colons in the host; unbracketed "::1:80" gives
    // host "::1", which then fails the IPv4 check below.
    const size_t colon = text.rfind(':');
    if (colon == std::string_view::npos) {
        return std::nullopt;
    }
    std::string_view host = text.substr(0, colon);
    const std::string_view portText = text.substr(colon + 1);

    MetricsEndpoint endpoint;
    if (host.size() >= 2 && host.front() == '[' && host.back() == ']') {
        host = host.substr(1, host.size() - 2);
        endpoint.ipv6 = true;
    }
    endpoint.host = std::string(host);
    // Sized for the larger IPv6 form so either family fits; the bytes only serve to check the
    // text.
    unsigned char address[sizeof(in6_addr)];
    if (inet_pton(endpoint.ipv6 ? AF_INET6 : AF_INET, endpoint.host.c_str(), address) != 1) {
        return std::nullopt;
    }

    unsigned port = 0;
    const char* first = portText.data();
    const char* last = first + portText.size();
    const auto [end, error] = std::from_chars(first, last, port);
    // from_chars takes no sign or spaces, and end must reach the last character, so "80x", "+80"
    // and "" fail; 65536 fails the range test.
    if (portText.empty() || error != std::errc() || end != last || port > 65535) {
        return std::nullopt;
    }
    endpoint.port = static_cast<uint16_t>(port);
    return endpoint;
}

}  // namespace vellmark
