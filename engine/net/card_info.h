#pragma once

#include <functional>
#include <string>
#include <vector>

namespace vellmark {

// One IPv4 address of an adapter with its mask, dotted, as the system gives them.
struct CardAddress {
    std::string address;
    std::string mask;
};

// One adapter the operator may choose: its description, its gateways (at
// least one entry, which may be empty) and its addresses, in system order.
struct CardInfo {
    std::string description;
    std::vector<std::string> gateways;
    std::vector<CardAddress> addresses;
};

// Lists the host's adapters in a stable order (see host_adapters.h); tests
// put a list of their own in its place.
using AdapterSource = std::function<std::vector<CardInfo>()>;

// The adapters the operator is offered: those whose description contains
// "VMware" (case matters) are left out; the rest keep their order. An adapter
// without a gateway gets one empty entry, one without an address is dropped
// (there is nothing on it to watch).
std::vector<CardInfo> AcceptCards(std::vector<CardInfo> adapters);

// The address to propose: for the first non-empty gateway that lies in the
// subnet of any address (each under its own mask), the first such address.
// -1 when either list is empty or nothing matches.
int FindDefaultAddress(const std::vector<std::string>& gateways, const std::vector<CardAddress>& addresses);

// The entry a list of `card`'s addresses selects: FindDefaultAddress, or 0.
int ProposedAddress(const CardInfo& card);

}  // namespace vellmark
