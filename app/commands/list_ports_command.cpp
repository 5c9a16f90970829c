/*
 * Counts connections on this host's listening TCP ports for one address and prints them by port.
 * The census is done once into a table buffer whose error text decides the exit status; an address
 * that does not parse still runs, counting only wildcard listeners.
 */
#include <cstdint>
#include <iostream>
#include <map>

#include "app/commands/commands.h"
#include "engine/census/census.h"

namespace vellmark::cli {

// One census of this host's listening TCP ports: "PORT COUNT" per port in
// ascending order, then "total N".
int RunListPorts(const std::vector<std::string>& args) {
    if (args.size() != 1) {
        std::cerr << "Usage: vellmark --list-ports ADDRESS\n";
        return 2;
    }
    const std::string& address = args.front();
    if (!ParseIpv4Address(address)) {
        std::cerr << "vellmark: '" << address
                  << "' is not an IPv4 address; only wildcard listeners are counted\n";
    }

    CTcpTableBuffer table;
    std::map<uint16_t, int32_t> portCounts;
    // Failure is not returned but left in the table's LastError, checked next.
    CountListeningPortConnections(table, portCounts, kTcpTableSizeHint, address);
    if (!table.LastError().empty()) {
        std::cerr << "vellmark: cannot read the TCP connection table: " << table.LastError() << '\n';
        return 1;
    }

    // Summed in 64 bits, since each port's count is a 32-bit value.
    int64_t total = 0;
    for (const auto& [port, count] : portCounts) {
        std::cout << port << ' ' << count << '\n';
        total += count;
    }
    std::cout << "total " << total << '\n';
    return 0;
}

}  // namespace vellmark::cli
