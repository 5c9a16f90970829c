/*
 * Dispatches on the first argument. No argument, or --monitor with exactly one address, opens the
 * windows when the program is built with them. Every other mode runs one command-line routine and
 * returns its exit code. Usage errors exit with 2, and help and version exit with 0.
 */
#include <iostream>
#include <string>
#include <string_view>
#include <vector>

#include "app/commands/commands.h"
#include "engine/census/census.h"
#ifdef VELLMARK_HAS_WINDOWS
#include "app/windows/vellmark_app.h"
#endif

namespace {

constexpr std::string_view kUsage =
    "Usage: vellmark [OPTION]\n"
    "Watch this host's IPv4 traffic for flood attacks.\n"
    "Without an option: the windows (adapter choice, then the monitor).\n"
    "\n"
    "  --monitor ADDRESS     the windows, starting the monitor on ADDRESS at once\n"
    "  --headless [--address A] [--json]\n"
    "                        monitor without windows: print each second's rates\n"
    "                        and grades and each minute's figures, and store the\n"
    "                        minute peaks (A defaults to the main address)\n"
    "      --metrics ADDRESS:PORT\n"
    "                        also serve Prometheus metrics at GET /metrics there\n"
    "  --replay FILE         classify a pcap or pcapng file, print JSON lines\n"
    "  --list-ports ADDRESS  count the connections on each listening TCP port\n"
    "  --history FROM TO [--pdf FILE]\n"
    "                        the history report of a range (\"YYYY-MM-DD HH\",\n"
    "                        hours 1 to 24): detail rows as CSV, or a PDF\n"
    "  --list-adapters       the adapters and addresses the adapter dialog offers\n"
    "  --help                show this help\n"
    "  --version             show the version\n";

}  // namespace

int main(int argc, char** argv) {
    // argv[0], the program's own name, is dropped, so args[0] is the mode.
    const std::vector<std::string> args(argv + 1, argv + argc);
    // Every mode but the windows runs without a display: none of them may
    // create the QApplication, which loads a platform plugin.
    if (args.empty() || (args.front() == "--monitor" && args.size() == 2)) {
        if (!args.empty() && !vellmark::ParseIpv4Address(args[1])) {
            std::cerr << "vellmark: '" << args[1] << "' is not an IPv4 address\n";
            return 2;
        }
#ifdef VELLMARK_HAS_WINDOWS
        return vellmark::RunWindows(argc, argv, args.empty() ? std::string() : args[1]);
#else
        // Without windows, a bare start prints usage and succeeds, and a valid --monitor address
        // is checked but then ignored.
        std::cout << kUsage;  // built without the windows
        return 0;
#endif
    }
    const std::string& mode = args.front();
    // Each routine gets only the arguments that follow the mode.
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
    if (mode == "--history") {
        return vellmark::cli::RunHistory(rest);
    }
    if (mode == "--list-adapters") {
        return vellmark::cli::RunListAdapters(rest);
    }
    if (mode == "--headless") {
        return vellmark::cli::RunHeadless(rest);
    }
    // Anything else lands here, including --monitor with the wrong number of arguments.
    std::cerr << "vellmark: unknown option '" << mode << "'\n" << kUsage;
    return 2;
}
