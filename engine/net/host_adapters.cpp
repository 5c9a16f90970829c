/*
 * Builds the list of this host's IPv4 adapters from getifaddrs, /sys/class/net and the
 * /proc/net/route table. ListHostAdapters gathers one HostInterface per interface name with all
 * its addresses. It reads the route table as text and hands both to ArrangeAdapters, which orders
 * the interfaces and attaches each one's gateways through GatewaysOf. Because the parsing takes
 * the table as text, it runs on any table passed to it.
 */
#include "engine/net/host_adapters.h"

#include <arpa/inet.h>
#include <ifaddrs.h>
#include <net/if.h>
#include <netinet/in.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>

#include "engine/net/main_address.h"

namespace vellmark {

namespace {

constexpr unsigned long kRouteUp = 0x0001;       // RTF_UP
constexpr unsigned long kRouteGateway = 0x0002;  // RTF_GATEWAY

std::string Dotted(in_addr_t networkOrder) {
    in_addr a{};
    a.s_addr = networkOrder;
    char text[INET_ADDRSTRLEN] = {};
    inet_ntop(AF_INET, &a, text, sizeof text);
    return text;
}

// Puts the kind in brackets after the name, such as "eth0 (e1000)", or gives the bare name when
// the kind is empty.
std::string Description(const HostInterface& i) {
    return i.kind.empty() ? i.name : i.name + " (" + i.kind + ")";
}

// What a person picking an adapter may recognise: the driver of a physical
// device, else the kind of a virtual one.
std::string DeviceKind(const std::string& name, bool loopback) {
    if (loopback) {
        return "loopback";
    }
    namespace fs = std::filesystem;
    const fs::path base = fs::path("/sys/class/net") / name;
    std::error_code error;
    // A physical device links to its driver, and the last component of that link is the driver's
    // name.
    const fs::path driver = fs::read_symlink(base / "device" / "driver", error);
    if (!error) {
        return driver.filename().string();
    }
    std::ifstream uevent(base / "uevent");
    for (std::string line; std::getline(uevent, line);) {
        if (line.rfind("DEVTYPE=", 0) == 0) {
            return line.substr(8);
        }
    }
    // With neither a driver nor a DEVTYPE line, a tun_flags file marks the device as tun, and
    // otherwise the kind stays empty.
    if (fs::exists(base / "tun_flags", error)) {
        return "tun";
    }
    return {};
}

}  // namespace

std::vector<std::string> GatewaysOf(std::string_view routeTable, const std::string& interface) {
    std::vector<std::string> gateways;
    std::istringstream in{std::string(routeTable)};
    std::string line;
    // The first line holds column titles and is never parsed as a route.
    std::getline(in, line);  // column titles
    while (std::getline(in, line)) {
        std::istringstream fields(line);
        std::string iface, destination, gateway, flags;
        // Lines with fewer than four fields, or for another interface, are skipped.
        if (!(fields >> iface >> destination >> gateway >> flags) || iface != interface) {
            continue;
        }
        try {
            const unsigned long f = std::stoul(flags, nullptr, 16);
            // The table prints the address as the number its network-order bytes make.
            const auto g = static_cast<in_addr_t>(std::stoul(gateway, nullptr, 16));
            // Only routes that are up, go through a gateway and name a nonzero gateway count,
            // since a direct route has gateway 0.
            if ((f & kRouteUp) == 0 || (f & kRouteGateway) == 0 || g == 0) {
                continue;
            }
            const std::string dotted = Dotted(g);
            // Several routes through one gateway add it once, at its first position.
            if (std::find(gateways.begin(), gateways.end(), dotted) == gateways.end()) {
                gateways.push_back(dotted);
            }
        } catch (const std::exception&) {
            continue;  // not a route line
        }
    }
    return gateways;
}

std::vector<CardInfo> ArrangeAdapters(const std::vector<HostInterface>& interfaces, std::string_view routeTable) {
    const std::optional<std::string> defaultInterface = DefaultRouteInterface(routeTable);
    std::vector<const HostInterface*> order;
    for (const HostInterface& i : interfaces) {
        // Down interfaces and those without an IPv4 address never reach the list.
        if (i.up && !i.addresses.empty()) {
            order.push_back(&i);
        }
    }
    auto rank = [&](const HostInterface* i) {
        if (defaultInterface && i->name == *defaultInterface) {
            return 0;
        }
        return i->loopback ? 2 : 1;
    };
    // stable_sort keeps the system order within each rank, so only the default-route interface
    // moves to the front and loopback to the back.
    std::stable_sort(order.begin(), order.end(),
                     [&](const HostInterface* a, const HostInterface* b) { return rank(a) < rank(b); });
    std::vector<CardInfo> cards;
    for (const HostInterface* i : order) {
        CardInfo card;
        card.description = Description(*i);
        card.gateways = GatewaysOf(routeTable, i->name);
        card.addresses = i->addresses;
        cards.push_back(std::move(card));
    }
    return cards;
}

std::vector<CardInfo> ListHostAdapters() {
    std::vector<HostInterface> interfaces;
    ifaddrs* list = nullptr;
    // On failure the host appears to have no adapters.
    if (getifaddrs(&list) != 0) {
        return {};
    }
    // getifaddrs gives the interfaces in index order; an interface appears
    // once per address.
    for (const ifaddrs* a = list; a != nullptr; a = a->ifa_next) {
        if (a->ifa_addr == nullptr || a->ifa_addr->sa_family != AF_INET) {
            continue;
        }
        auto found = std::find_if(interfaces.begin(), interfaces.end(),
                                  [&](const HostInterface& i) { return i.name == a->ifa_name; });
        if (found == interfaces.end()) {
            HostInterface i;
            i.name = a->ifa_name;
            i.loopback = (a->ifa_flags & IFF_LOOPBACK) != 0;
            i.up = (a->ifa_flags & IFF_UP) != 0;
            i.kind = DeviceKind(i.name, i.loopback);
            interfaces.push_back(std::move(i));
            found = std::prev(interfaces.end());
        }
        const auto* address = reinterpret_cast<const sockaddr_in*>(a->ifa_addr);
        const auto* mask = reinterpret_cast<const sockaddr_in*>(a->ifa_netmask);
        found->addresses.push_back(
            {Dotted(address->sin_addr.s_addr), mask != nullptr ? Dotted(mask->sin_addr.s_addr) : "0.0.0.0"});
    }
    freeifaddrs(list);

    // If the route table cannot be read the text is empty, and GatewaysOf then finds no gateways
    // for any interface.
    std::ifstream file("/proc/net/route");
    std::stringstream table;
    table << file.rdbuf();
    return ArrangeAdapters(interfaces, table.str());
}

}  // namespace vellmark
