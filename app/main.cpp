#include <iostream>
#include <string>
#include <string_view>
#include <vector>

#include "app/commands/commands.h"

namespace {

constexpr std::string_view kUsage =
    "Usage: vellmark [OPTION]\n"
    "Watch this host's IPv4 traffic for flood attacks.\n"
    "\n"
    "  --headless [--address A] [--json]\n"
    "                        monitor without windows: print each second's rates\n"
    "                        and grades and each minute's figures, and store the\n"
    "                        minute peaks (A defaults to the main address)\n"
    "      --metrics ADDRESS:PORT\n"
    "                        also serve Prometheus metrics at GET /metrics there\n"
    "  --replay FILE         classify a pcap or pcapng file, print JSON lines\n"
    "  --list-ports ADDRESS  count the connections on each listening TCP port\n"
    "  --help                show this help\n"
    "  --version             show the version\n";

}  // namespace

int main(int argc, char** argv) {
    const std::vector<std::string> args(argv + 1, argv + argc);
    if (args.empty()) {
        // The windows are not built yet: say how to use the command line.
        std::cout << kUsage;
        return 0;
    }
    const std::string& mode = args.front();
    const std::vector<std::string> rest(args.begin() + 1, args.end());
    if (mode == "--help" || mode == "-h") {
        std::cout << kUsage;
        return 0;
    }
    if (mode == "--version") {
        std::cout << "vellmark " << VELLMARK_VERSION << '\n';
        return 0;
    }
    if (mode == "--replay") {
        return vellmark::cli::RunReplay(rest);
    }
    if (mode == "--list-ports") {
        return vellmark::cli::RunListPorts(rest);
    }
    if (mode == "--headless") {
        return vellmark::cli::RunHeadless(rest);
    }
    std::cerr << "vellmark: unknown option '" << mode << "'\n" << kUsage;
    return 2;
}
