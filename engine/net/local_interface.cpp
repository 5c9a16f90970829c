/*
 * Finds the name of the interface holding a given IPv4 address and refuses it when that interface
 * is down. The reason for any refusal goes into an optional text.
 */
#include "engine/net/local_interface.h"

#include <arpa/inet.h>
#include <ifaddrs.h>
#include <net/if.h>
#include <netinet/in.h>

#include <cerrno>
#include <cstring>

namespace vellmark {

namespace {

// A null why means the caller wants no reason, and the text is dropped.
void Say(std::string* why, std::string text) {
    if (why != nullptr) {
        *why = std::move(text);
    }
}

}  // namespace

std::optional<std::string> FindInterfaceHolding(const std::string& dotted, std::string* why) {
    in_addr wanted{};
    if (inet_pton(AF_INET, dotted.c_str(), &wanted) != 1) {
        Say(why, "'" + dotted + "' is not an IPv4 address");
        return std::nullopt;
    }
    ifaddrs* list = nullptr;
    if (getifaddrs(&list) != 0) {
        Say(why, std::string("cannot list the network interfaces: ") + std::strerror(errno));
        return std::nullopt;
    }
    std::optional<std::string> name;
    bool up = false;
    for (const ifaddrs* i = list; i != nullptr; i = i->ifa_next) {
        if (i->ifa_addr == nullptr || i->ifa_addr->sa_family != AF_INET) {
            continue;
        }
        const auto* sin = reinterpret_cast<const sockaddr_in*>(i->ifa_addr);
        // Compares raw network-order values, so the first interface listed with that address wins.
        if (sin->sin_addr.s_addr == wanted.s_addr) {
            name = i->ifa_name;
            up = (i->ifa_flags & IFF_UP) != 0;
            break;
        }
    }
    // The list is freed before any of the returns below, after the name has been copied out as a
    // std::string.
    freeifaddrs(list);
    if (!name) {
        Say(why, "the address " + dotted + " is not on this host");
        return std::nullopt;
    }
    if (!up) {
        Say(why, "the interface " + *name + " that holds " + dotted + " is down");
        return std::nullopt;
    }
    return name;
}

}  // namespace vellmark
