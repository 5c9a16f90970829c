// The default-route interface from the kernel's route table, and the address
// look-ups built on it.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "engine/net/local_interface.h"
#include "engine/net/main_address.h"

namespace vellmark {
namespace {

// Title row of the tab-separated route table text that DefaultRouteInterface parses; every case
// appends its rows after it, so the parser must skip this line.
constexpr const char* kTitles =
    "Iface\tDestination\tGateway \tFlags\tRefCnt\tUse\tMetric\tMask\t\tMTU\tWindow\tIRTT\n";

// expected holds the interface name, or nullopt when no row qualifies as an up default route.
struct RouteCase {
    std::string name;
    std::string rows;
    std::optional<std::string> expected;
};

void PrintTo(const RouteCase& c, std::ostream* os) { *os << c.name; }

class DefaultRouteTest : public testing::TestWithParam<RouteCase> {};

// The whole table is passed as text, so the choice is tested without reading this host's routes.
TEST_P(DefaultRouteTest, PicksTheInterface) {
    EXPECT_EQ(DefaultRouteInterface(std::string(kTitles) + GetParam().rows), GetParam().expected);
}

// A default row has destination and mask both 00000000; the lowest Metric wins (100 over 600), a
// tie keeps the earlier row, flags 0002 without the 0001 bit skip a row, a mask of 00000080 is not
// a default, and an unparsable destination skips only that row.
INSTANTIATE_TEST_SUITE_P(
    Tables, DefaultRouteTest,
    testing::ValuesIn(std::vector<RouteCase>{
        {"OneDefault",
         "eth0\t00000000\t0102A8C0\t0003\t0\t0\t100\t00000000\t0\t0\t0\n"
         "eth0\t0002A8C0\t00000000\t0001\t0\t0\t100\t00FFFFFF\t0\t0\t0\n",
         "eth0"},
        {"LowestMetricWins",
         "wlan0\t00000000\t0101A8C0\t0003\t0\t0\t600\t00000000\t0\t0\t0\n"
         "eth0\t00000000\t0102A8C0\t0003\t0\t0\t100\t00000000\t0\t0\t0\n",
         "eth0"},
        {"TieGoesToTheFirst",
         "eth1\t00000000\t0101A8C0\t0003\t0\t0\t0\t00000000\t0\t0\t0\n"
         "eth0\t00000000\t0102A8C0\t0003\t0\t0\t0\t00000000\t0\t0\t0\n",
         "eth1"},
        {"RouteNotUpIsSkipped",
         "eth1\t00000000\t0101A8C0\t0002\t0\t0\t0\t00000000\t0\t0\t0\n"
         "eth0\t00000000\t0102A8C0\t0003\t0\t0\t50\t00000000\t0\t0\t0\n",
         "eth0"},
        {"HalfDefaultIsNotDefault",  // 0.0.0.0/1 as VPNs install it
         "tun0\t00000000\t00000000\t0001\t0\t0\t0\t00000080\t0\t0\t0\n",
         std::nullopt},
        {"NoDefault", "eth0\t0002A8C0\t00000000\t0001\t0\t0\t100\t00FFFFFF\t0\t0\t0\n",
         std::nullopt},
        {"EmptyTable", "", std::nullopt},
        {"GarbledLineIsSkipped",
         "eth9\tzz\t0\t0003\t0\t0\t0\t00000000\t0\t0\t0\n"
         "eth0\t00000000\t0102A8C0\t0003\t0\t0\t100\t00000000\t0\t0\t0\n",
         "eth0"},
    }),
    [](const auto& info) { return info.param.name; });

// Depends on the host: with no main address the test skips, but only after requiring a reason;
// otherwise that address must be found on a local interface.
TEST(FindMainAddress, IsAnAddressOfThisHostOrSaysWhyNot) {
    std::string why;
    const std::optional<std::string> address = FindMainAddress(&why);
    if (!address) {
        EXPECT_FALSE(why.empty());
        GTEST_SKIP() << "no main address here: " << why;
    }
    std::string whyNot;
    EXPECT_TRUE(FindInterfaceHolding(*address, &whyNot).has_value()) << whyNot;
}

// reasonPart is a substring that the refusal reason must contain.
struct HoldingCase {
    std::string name;
    std::string address;
    std::string reasonPart;
};

void PrintTo(const HoldingCase& c, std::ostream* os) { *os << c.name; }

class FindInterfaceHoldingTest : public testing::TestWithParam<HoldingCase> {};

TEST_P(FindInterfaceHoldingTest, SaysWhyNot) {
    std::string why;
    EXPECT_FALSE(FindInterfaceHolding(GetParam().address, &why).has_value());
    EXPECT_NE(why.find(GetParam().reasonPart), std::string::npos) << why;
}

INSTANTIATE_TEST_SUITE_P(
    Addresses, FindInterfaceHoldingTest,
    testing::ValuesIn(std::vector<HoldingCase>{
        {"DocumentationAddress", "192.0.2.123", "is not on this host"},
        {"NotDotted", "localhost", "is not an IPv4 address"},
        {"Ipv6", "::1", "is not an IPv4 address"},
        {"Empty", "", "is not an IPv4 address"},
        {"TrailingJunk", "127.0.0.1x", "is not an IPv4 address"},
    }),
    [](const auto& info) { return info.param.name; });

// Relies on the loopback interface being named lo and holding 127.0.0.1.
TEST(FindInterfaceHolding, FindsLoopback) {
    std::string why;
    EXPECT_EQ(FindInterfaceHolding("127.0.0.1", &why), std::optional<std::string>("lo")) << why;
}

}  // namespace
}  // namespace vellmark
