#pragma once

#include <optional>
#include <string>

namespace vellmark {

// The name of the interface that holds the IPv4 address `dotted`, which must
// be up. On failure gives nothing and says why in `why` (when not null):
// not an IPv4 address, not on this host, interface down.
std::optional<std::string> FindInterfaceHolding(const std::string& dotted, std::string* why);

}  // namespace vellmark
