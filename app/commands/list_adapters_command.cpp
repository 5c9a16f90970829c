// What the adapter dialog would offer, for a terminal: one adapter per line.
#include <iostream>

#include "app/commands/commands.h"
#include "engine/net/card_info.h"
#include "engine/net/host_adapters.h"

namespace vellmark::cli {

std::string FormatAdapterLine(const CardInfo& card) {
    std::string line = card.description + ":";
    const int proposed = ProposedAddress(card);
    for (size_t i = 0; i < card.addresses.size(); ++i) {
        line += (i == 0 ? " " : ", ") + card.addresses[i].address + " mask " + card.addresses[i].mask;
        if (static_cast<int>(i) == proposed) {
            line += " (proposed)";
        }
    }
    std::string gateways;
    for (const std::string& g : card.gateways) {
        // Empty gateway entries are skipped; with none left the line ends "gateways none".
        if (!g.empty()) {
            gateways += (gateways.empty() ? "" : ", ") + g;
        }
    }
    line += "; gateways " + (gateways.empty() ? std::string("none") : gateways);
    return line;
}

int RunListAdapters(const std::vector<std::string>& args) {
    if (!args.empty()) {
        std::cerr << "vellmark: --list-adapters takes no arguments\n";
        return 2;
    }
    // Only the adapters AcceptCards keeps are listed; none gives exit status 1.
    const std::vector<CardInfo> cards = AcceptCards(ListHostAdapters());
    if (cards.empty()) {
        std::cerr << "vellmark: no adapter with an IPv4 address is up\n";
        return 1;
    }
    for (const CardInfo& card : cards) {
        std::cout << FormatAdapterLine(card) << '\n';
    }
    return 0;
}

}  // namespace vellmark::cli
