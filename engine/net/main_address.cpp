/*
 * Finds this host's main IPv4 address in two steps. First it reads /proc/net/route whole and lets
 * DefaultRouteInterface pick the interface of the up default route with the lowest metric. Then it
 * walks getifaddrs for the first IPv4 address on that interface. Each failing step returns nothing
 * and leaves a reason through Say, which writes only when `why` is non-null. DefaultRouteInterface
 * works on text alone, so a table can be fed to it without the file.
 */
#include "engine/net/main_address.h"

#include <arpa/inet.h>
#include <ifaddrs.h>
#include <netinet/in.h>

#include <cerrno>
#include <cstring>
#include <fstream>
#include <limits>
#include <sstream>

namespace vellmark {

namespace {

// Tested against the Flags column after that column is parsed as hex, e.g. flags "0003" & 1 = 1
// counts as up.
constexpr unsigned kRouteUp = 0x0001;  // RTF_UP

void Say(std::string* why, std::string text) {
    if (why != nullptr) {
        *why = std::move(text);
    }
}

std::optional<std::string> FirstIpv4Of(const std::string& interface, std::string* why) {
    ifaddrs* list = nullptr;
    if (getifaddrs(&list) != 0) {
        Say(why, std::string("cannot list the network interfaces: ") + std::strerror(errno));
        return std::nullopt;
    }
    std::optional<std::string> address;
    for (const ifaddrs* i = list; i != nullptr; i = i->ifa_next) {
        if (i->ifa_addr == nullptr || i->ifa_addr->sa_family != AF_INET ||
            interface != i->ifa_name) {
            continue;
        }
        char text[INET_ADDRSTRLEN];
        const auto* sin = reinterpret_cast<const sockaddr_in*>(i->ifa_addr);
        // An entry whose address cannot be formatted is skipped. The first one that formats wins
        // and ends the loop.
        if (inet_ntop(AF_INET, &sin->sin_addr, text, sizeof text) != nullptr) {
            address = text;
            break;
        }
    }
    // Freed on both outcomes. `address` already holds its own copy of the text.
    freeifaddrs(list);
    if (!address) {
        Say(why, "the interface " + interface + " of the default route has no IPv4 address");
    }
    return address;
}

}  // namespace

std::optional<std::string> DefaultRouteInterface(std::string_view routeTable) {
    std::istringstream in{std::string(routeTable)};
    std::string line;
    // Discarded unparsed. An empty table, or one with only this line, yields no route.
    std::getline(in, line);  // column titles
    std::optional<std::string> best;
    unsigned long bestMetric = std::numeric_limits<unsigned long>::max();
    while (std::getline(in, line)) {
        std::istringstream fields(line);
        std::string iface, destination, gateway, flags, refCount, use, metric, mask;
        // A line with fewer than eight fields is skipped. Columns after Mask are left unread.
        if (!(fields >> iface >> destination >> gateway >> flags >> refCount >> use >> metric >>
              mask)) {
            continue;
        }
        try {
            // Destination, mask and flags are hex while metric is decimal. stoul throws on a
            // non-number, and the catch skips that line. E.g. "eth0 00000000 00000000 0001 0 0 100
            // 00000000" qualifies with metric 100.
            if (std::stoul(destination, nullptr, 16) != 0 || std::stoul(mask, nullptr, 16) != 0 ||
                (std::stoul(flags, nullptr, 16) & kRouteUp) == 0) {
                continue;
            }
            const unsigned long m = std::stoul(metric);
            // Strict < keeps the first of equal metrics. Metrics 100 then 100 keep the first line;
            // 600 then 100 take the second.
            if (!best || m < bestMetric) {
                best = iface;
                bestMetric = m;
            }
        } catch (const std::exception&) {
            continue;  // a line that is not a route
        }
    }
    return best;
}

std::optional<std::string> FindMainAddress(std::string* why) {
    std::ifstream file("/proc/net/route");
    if (!file) {
        Say(why, "cannot read /proc/net/route");
        return std::nullopt;
    }
    std::stringstream table;
    table << file.rdbuf();
    const std::optional<std::string> interface = DefaultRouteInterface(table.str());
    if (!interface) {
        Say(why, "this host has no default IPv4 route");
        return std::nullopt;
    }
    // `why` is passed on, so only FirstIpv4Of's own failure sets the reason from here.
    return FirstIpv4Of(*interface, why);
}

}  // namespace vellmark
