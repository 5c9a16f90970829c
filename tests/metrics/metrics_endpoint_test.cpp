/*
 * Runs ParseMetricsEndpoint over a table of texts. Each accepted text, an IPv4 or bracketed IPv6
 * literal with a port, must come back unchanged from ListeningPorts() and inside the /metrics URL.
 * Bare ports, missing parts, signed, suffixed or out-of-range ports, lists, host names,
 * unbracketed IPv6, bracketed IPv4, bad octets and empty text must all be refused.
 */
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "engine/metrics/metrics_endpoint.h"

namespace vellmark {
namespace {

TEST(MetricsEndpoint, TakesOneAddressAndPortOnly) {
    struct Case {
        const char* text;
        bool ok;
        const char* listeningPorts;  // when ok
    };
    const Case cases[] = {
        {"127.0.0.1:9464", true, "127.0.0.1:9464"},
        {"0.0.0.0:9464", true, "0.0.0.0:9464"},
        {"10.0.0.5:0", true, "10.0.0.5:0"},
        {"[::1]:9464", true, "[::1]:9464"},
        {"[fe80::1]:65535", true, "[fe80::1]:65535"},
        {"9464", false, ""},                  // a bare port would bind every address
        {":9464", false, ""},
        {"127.0.0.1", false, ""},
        {"127.0.0.1:", false, ""},
        {"127.0.0.1:65536", false, ""},
        {"127.0.0.1:-1", false, ""},
        {"127.0.0.1:+80", false, ""},
        {"127.0.0.1:80s", false, ""},         // civetweb's TLS suffix
        {"127.0.0.1:80,127.0.0.2:80", false, ""},  // a list of sockets
        {"localhost:9464", false, ""},
        {"::1:9464", false, ""},
        {"[127.0.0.1]:9464", false, ""},
        {"256.0.0.1:9464", false, ""},
        {"", false, ""},
    };
    for (const Case& c : cases) {
        const std::optional<MetricsEndpoint> parsed = ParseMetricsEndpoint(c.text);
        EXPECT_EQ(parsed.has_value(), c.ok) << c.text;
        // Testing c.ok too means a wrongly accepted text, already reported above, is not also
        // compared with an empty expectation.
        if (parsed && c.ok) {
            EXPECT_EQ(parsed->ListeningPorts(), c.listeningPorts);
            EXPECT_EQ(parsed->Url(), std::string("http://") + c.listeningPorts + "/metrics");
        }
    }
}

}  // namespace
}  // namespace vellmark
