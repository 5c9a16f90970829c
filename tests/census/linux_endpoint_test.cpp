// Linux endpoints as the kernel reports them, turned into census rows.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <sys/socket.h>

#include <string>
#include <vector>

#include "engine/census/linux_endpoint.h"

namespace vellmark::census {
namespace {

// Checks two conversions without any socket. MapLinuxTcpState turns a Linux TCP state number into
// the census's TCP_ROW_ numbering. ToIpv4Row uses the family, the address words and the
// IPV6_V6ONLY setting to decide whether an endpoint belongs in the IPv4 census, and if it does,
// fills its row. Both tests walk a table and tag each failure with its case.
TEST(CensusLinuxStates, MapOntoTheCensusNumbering) {
    struct Case {
        uint8_t linux;
        uint8_t census;
    };
    // Linux states 1 to 11 each have a census match; 12 is also counted as SYN_RECEIVED, and 0 and
    // 13 fall back to UNKNOWN.
    const std::vector<Case> cases{
        {0, TCP_ROW_UNKNOWN},       {1, TCP_ROW_ESTABLISHED},   {2, TCP_ROW_SYN_SENT},
        {3, TCP_ROW_SYN_RECEIVED},  {4, TCP_ROW_FIN_WAIT_1},    {5, TCP_ROW_FIN_WAIT_2},
        {6, TCP_ROW_TIME_WAIT},     {7, TCP_ROW_CLOSED},        {8, TCP_ROW_CLOSE_WAIT},
        {9, TCP_ROW_LAST_ACK},      {10, TCP_ROW_LISTEN},       {11, TCP_ROW_CLOSING},
        {12, TCP_ROW_SYN_RECEIVED}, {13, TCP_ROW_UNKNOWN},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(MapLinuxTcpState(c.linux), c.census) << "Linux state " << int{c.linux};
    }
}

struct EndpointCase {
    std::string name;
    int family;
    // The address as four 32-bit words in network order, as an IPv6 address is stored; a plain
    // IPv4 endpoint uses only the first word.
    uint32_t words[4];
    V6Only v6only;
    bool isIpv4;
    uint32_t address;  // when isIpv4
};

const uint32_t kV4 = inet_addr("10.9.0.1");
// Third word of an IPv4-mapped IPv6 address (::ffff:a.b.c.d); without it, as in the
// IPv4-compatible case, the endpoint is not treated as IPv4.
const uint32_t kMappedMark = htonl(0xffffU);

TEST(CensusLinuxEndpoints, OnlyIpv4AndDualStackEndpointsBecomeRows) {
    const std::vector<EndpointCase> cases{
        {"ipv4", AF_INET, {kV4, 0, 0, 0}, V6Only::kUnknown, true, kV4},
        {"ipv4 wildcard", AF_INET, {0, 0, 0, 0}, V6Only::kUnknown, true, 0},
        {"mapped ipv4", AF_INET6, {0, 0, kMappedMark, kV4}, V6Only::kUnknown, true, kV4},
        {"[::] dual-stack", AF_INET6, {0, 0, 0, 0}, V6Only::kNo, true, 0},
        {"[::] option unknown", AF_INET6, {0, 0, 0, 0}, V6Only::kUnknown, true, 0},
        {"[::] v6only", AF_INET6, {0, 0, 0, 0}, V6Only::kYes, false, 0},
        {"::1", AF_INET6, {0, 0, 0, htonl(1)}, V6Only::kNo, false, 0},
        {"fd00::1", AF_INET6, {htonl(0xfd000000U), 0, 0, htonl(1)}, V6Only::kNo, false, 0},
        {"ipv4-compatible ::a.b.c.d", AF_INET6, {0, 0, 0, kV4}, V6Only::kNo, false, 0},
        {"other family", AF_UNIX, {kV4, 0, 0, 0}, V6Only::kNo, false, 0},
    };
    for (const EndpointCase& c : cases) {
        TcpRow row;
        // State 10 is Linux LISTEN, which is why every accepted row must carry TCP_ROW_LISTEN.
        const bool isIpv4 = ToIpv4Row(c.family, 10, c.words, 8080, c.v6only, row);
        EXPECT_EQ(isIpv4, c.isIpv4) << c.name;
        // The row is only inspected when both the call and the case say IPv4; a refused endpoint's
        // row is not looked at.
        if (isIpv4 && c.isIpv4) {
            EXPECT_EQ(row, (TcpRow{c.address, 8080, TCP_ROW_LISTEN})) << c.name;
        }
    }
}

}  // namespace
}  // namespace vellmark::census
