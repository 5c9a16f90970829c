#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace vellmark {

// This host's main address: the first IPv4 address of the interface that
// carries the default IPv4 route (the one of lowest metric when there are
// several). On failure gives nothing and says why in `why` (when not null).
std::optional<std::string> FindMainAddress(std::string* why);

// The interface of the default route in a table laid out as /proc/net/route:
// destination and mask 0, route up, lowest metric; the first such line wins a
// tie.
std::optional<std::string> DefaultRouteInterface(std::string_view routeTable);

}  // namespace vellmark
