/*
 * Filters the host's adapters for the operator and proposes which address on an adapter shares a
 * subnet with one of its gateways.
 */
#include "engine/net/card_info.h"

#include <arpa/inet.h>

#include <algorithm>

namespace vellmark {

std::vector<CardInfo> AcceptCards(std::vector<CardInfo> adapters) {
    std::vector<CardInfo> accepted;
    for (CardInfo& card : adapters) {
        if (card.description.find("VMware") != std::string::npos || card.addresses.empty()) {
            continue;
        }
        // Gives an adapter without gateways one empty entry so the list always has one, and
        // FindDefaultAddress skips empty entries.
        if (card.gateways.empty()) {
            card.gateways.emplace_back();
        }
        accepted.push_back(std::move(card));
    }
    return accepted;
}

int FindDefaultAddress(const std::vector<std::string>& gateways, const std::vector<CardAddress>& addresses) {
    if (gateways.empty() || addresses.empty()) {
        return -1;
    }
    // inet_addr as the system it came from used it: text that is no address
    // gives all ones, which then simply matches nothing sensible.
    for (const std::string& gateway : gateways) {
        if (gateway.empty()) {
            continue;
        }
        const in_addr_t g = inet_addr(gateway.c_str());
        for (size_t j = 0; j < addresses.size(); ++j) {
            const in_addr_t a = inet_addr(addresses[j].address.c_str());
            const in_addr_t m = inet_addr(addresses[j].mask.c_str());
            if ((g & m) == (a & m)) {
                return static_cast<int>(j);
            }
        }
    }
    return -1;
}

int ProposedAddress(const CardInfo& card) {
    // No match (-1) becomes 0, so the first address is selected.
    return std::max(FindDefaultAddress(card.gateways, card.addresses), 0);
}

}  // namespace vellmark
