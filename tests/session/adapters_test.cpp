// The adapters offered and the address proposed: the VMware filter, the
// gateway-subnet rule, and the host's interfaces put in the dialog's order.
#include <gtest/gtest.h>

#include "engine/net/card_info.h"
#include "engine/net/host_adapters.h"

namespace vellmark {
namespace {

TEST(FindDefaultAddress, FirstMatchingGatewayDecides) {
    // Index 0 is the 10/8 address and index 1 the 192.168.1/24 one, so an expected 0 or 1 shows
    // which subnet took the gateway.
    const std::vector<CardAddress> tenThenLan{{"10.0.0.5", "255.0.0.0"}, {"192.168.1.20", "255.255.255.0"}};
    struct {
        const char* name;
        std::vector<std::string> gateways;
        std::vector<CardAddress> addresses;
        int expected;
    } const cases[] = {
        {"gateway in the second address's subnet", {"192.168.1.1"}, tenThenLan, 1},
        {"no gateway", {""}, tenThenLan, -1},
        {"no gateway list", {}, tenThenLan, -1},
        {"no addresses", {"192.168.1.1"}, {}, -1},
        {"first gateway decides over an earlier address", {"192.168.1.1", "10.0.0.1"}, tenThenLan, 1},
        {"empty gateway skipped", {"", "10.9.9.9"}, tenThenLan, 0},
        {"no subnet matches", {"172.16.0.1"}, tenThenLan, -1},
        {"each address under its own mask", {"192.168.2.1"},
         {{"192.168.1.20", "255.255.255.0"}, {"192.168.1.21", "255.255.0.0"}}, 1},
        {"first matching address wins", {"10.1.1.1"}, {{"10.0.0.5", "255.0.0.0"}, {"10.0.0.6", "255.0.0.0"}}, 0},
    };
    for (const auto& c : cases) {
        // Names the failing case in the output, since every case runs in one test.
        SCOPED_TRACE(c.name);
        EXPECT_EQ(FindDefaultAddress(c.gateways, c.addresses), c.expected);
    }
}

// The VMware match is case-sensitive, so the lower-case name stays, and an adapter is dropped only
// for having no address, not for lacking a gateway.
TEST(AcceptCards, LeavesOutVMwareAndAdaptersWithoutAddresses) {
    const std::vector<CardInfo> cards = AcceptCards({
        {"VMware Virtual Ethernet Adapter for VMnet8", {"192.168.8.2"}, {{"192.168.8.1", "255.255.255.0"}}},
        {"eth0 (vmware lower case)", {"10.0.0.1"}, {{"10.0.0.5", "255.0.0.0"}}},
        {"wlan0", {}, {}},
        {"eth1", {}, {{"172.16.0.9", "255.255.0.0"}}},
    });
    // ASSERT ends the test before cards[1] is read if fewer than two cards are left.
    ASSERT_EQ(cards.size(), 2u);
    EXPECT_EQ(cards[0].description, "eth0 (vmware lower case)");
    EXPECT_EQ(cards[1].description, "eth1");
    EXPECT_EQ(cards[1].gateways, std::vector<std::string>{""});  // always one entry, maybe empty
    // With a gateway list of only "" (the "no gateway" case), FindDefaultAddress gives -1, yet
    // ProposedAddress still proposes the first address.
    EXPECT_EQ(ProposedAddress(cards[1]), 0);
}

// Little-endian /proc/net/route: 0101A8C0 is 192.168.1.1.
constexpr const char* kRoutes =
    "Iface\tDestination\tGateway \tFlags\tRefCnt\tUse\tMetric\tMask\t\tMTU\tWindow\tIRTT\n"
    "wlan0\t00000000\t0101A8C0\t0003\t0\t0\t600\t00000000\t0\t0\t0\n"
    "eth0\t00000000\t0100000A\t0003\t0\t0\t100\t00000000\t0\t0\t0\n"
    "eth0\t0000A8C0\t00000000\t0001\t0\t0\t100\t00FFFFFF\t0\t0\t0\n"
    "eth0\t0010AC00\t0200000A\t0003\t0\t0\t100\t0000FFFF\t0\t0\t0\n"
    "eth0\t0011AC00\t0100000A\t0003\t0\t0\t100\t0000FFFF\t0\t0\t0\n"
    "docker0\t000011AC\t00000000\t0001\t0\t0\t0\t0000FFFF\t0\t0\t0\n";

// For the named interface, gateways come in the table's row order with repeats dropped: eth0 names
// the gateway 0100000A twice but lists it once, at its first place. docker0's rows give none, and
// empty text gives an empty list.
TEST(HostAdapters, GatewaysInTableOrderOnce) {
    EXPECT_EQ(GatewaysOf(kRoutes, "eth0"), (std::vector<std::string>{"10.0.0.1", "10.0.0.2"}));
    EXPECT_EQ(GatewaysOf(kRoutes, "wlan0"), std::vector<std::string>{"192.168.1.1"});
    EXPECT_TRUE(GatewaysOf(kRoutes, "docker0").empty());
    EXPECT_TRUE(GatewaysOf("", "eth0").empty());
}

// eth1 is marked down and eth2 has no address, so neither is listed. Each description is built as
// name followed by the driver in brackets.
TEST(HostAdapters, DefaultRouteFirstLoopbackLastDownAndUnaddressedLeftOut) {
    const std::vector<HostInterface> interfaces{
        {"lo", "loopback", true, true, {{"127.0.0.1", "255.0.0.0"}}},
        {"wlan0", "iwlwifi", false, true, {{"192.168.1.20", "255.255.255.0"}}},
        {"docker0", "bridge", false, true, {{"172.17.0.1", "255.255.0.0"}}},
        {"eth0", "e1000e", false, true, {{"10.0.0.5", "255.0.0.0"}}},
        {"eth1", "", false, false, {{"10.5.0.5", "255.255.0.0"}}},
        {"eth2", "", false, true, {}},
    };
    const std::vector<CardInfo> cards = ArrangeAdapters(interfaces, kRoutes);
    std::vector<std::string> names;
    for (const CardInfo& c : cards) {
        names.push_back(c.description);
    }
    // eth0's default route has the lower metric.
    EXPECT_EQ(names, (std::vector<std::string>{"eth0 (e1000e)", "wlan0 (iwlwifi)", "docker0 (bridge)",
                                               "lo (loopback)"}));
    // The gateways come from the route text, not from the interface list.
    EXPECT_EQ(cards[0].gateways, (std::vector<std::string>{"10.0.0.1", "10.0.0.2"}));
    // wlan0's gateway lies in its own /24, so its first address is the one proposed.
    EXPECT_EQ(FindDefaultAddress(cards[1].gateways, cards[1].addresses), 0);
}

TEST(HostAdapters, ThisHostListsLoopbackLast) {
    // Reads the real host, so only the loopback can be counted on.
    const std::vector<CardInfo> cards = ListHostAdapters();
    ASSERT_FALSE(cards.empty()) << "every Linux host has an up loopback with 127.0.0.1";
    EXPECT_EQ(cards.back().description, "lo (loopback)");
    EXPECT_EQ(cards.back().addresses.front().address, "127.0.0.1");
}

}  // namespace
}  // namespace vellmark
