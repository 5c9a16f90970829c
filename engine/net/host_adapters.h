#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "engine/net/card_info.h"

namespace vellmark {

// One network interface as getifaddrs and /sys describe it.
struct HostInterface {
    std::string name;
    std::string kind;  // what the system knows of the device (driver, type); may be empty
    bool loopback = false;
    bool up = false;
    std::vector<CardAddress> addresses;
};

// The adapters in the order the dialog offers them: the interface of the
// default route first, loopback last, the rest in the system's order. Each
// interface's gateways come from `routeTable` (laid out as /proc/net/route),
// in table order. Interfaces that are down or have no IPv4 address are left
// out. No filtering by description (AcceptCards does that).
std::vector<CardInfo> ArrangeAdapters(const std::vector<HostInterface>& interfaces, std::string_view routeTable);

// The gateways of `interface` in a /proc/net/route table, dotted, in table
// order, each once.
std::vector<std::string> GatewaysOf(std::string_view routeTable, const std::string& interface);

// This host's adapters: getifaddrs, /sys/class/net and /proc/net/route.
std::vector<CardInfo> ListHostAdapters();

}  // namespace vellmark
