// The monitor without windows: the same per-second and per-minute steps the
// main window runs, printed on stdout, for servers and terminals.
#include <signal.h>

#include <cerrno>
#include <chrono>
#include <ctime>
#include <iostream>
#include <optional>
#include <string>

#include "app/app_directory.h"
#include "app/commands/commands.h"
#include "app/commands/headless_output.h"
#include "engine/attack_accumulators.h"
#include "engine/capture/capture_worker.h"
#include "engine/census/census.h"
#include "engine/monitor/traffic_monitor.h"
#include "engine/net/main_address.h"
#include "store/ado_database.h"
#include "store/statements.h"

namespace vellmark::cli {

namespace {

using Clock = std::chrono::steady_clock;

struct HeadlessOptions {
    std::string address;
    bool json = false;
    // Test seam: a shorter minute. The program's minute is 60 s.
    int minuteSeconds = 60;
};

std::optional<HeadlessOptions> ParseOptions(const std::vector<std::string>& args) {
    HeadlessOptions options;
    for (size_t i = 0; i < args.size(); ++i) {
        const std::string& a = args[i];
        if (a == "--json") {
            options.json = true;
        } else if (a == "--address" && i + 1 < args.size()) {
            options.address = args[++i];
        } else if (a == "--minute-seconds" && i + 1 < args.size()) {
            try {
                size_t used = 0;
                options.minuteSeconds = std::stoi(args[++i], &used);
                if (used != args[i].size() || options.minuteSeconds < 1) {
                    throw std::invalid_argument("minute");
                }
            } catch (const std::exception&) {
                std::cerr << "vellmark: --minute-seconds needs a whole number of seconds above 0\n";
                return std::nullopt;
            }
        } else {
            std::cerr << "vellmark: unknown or incomplete option '" << a << "'\n"
                      << "usage: vellmark --headless [--address A] [--json]\n";
            return std::nullopt;
        }
    }
    return options;
}

// Waits until `deadline` or a stop signal; true when a signal arrived.
bool WaitUntil(Clock::time_point deadline, const sigset_t& stopSignals) {
    for (;;) {
        const auto left = deadline - Clock::now();
        if (left <= Clock::duration::zero()) {
            return false;
        }
        const auto ns = std::chrono::duration_cast<std::chrono::nanoseconds>(left).count();
        timespec timeout{static_cast<time_t>(ns / 1000000000), static_cast<long>(ns % 1000000000)};
        const int signal = sigtimedwait(&stopSignals, nullptr, &timeout);
        if (signal > 0) {
            return true;
        }
        if (errno != EAGAIN && errno != EINTR) {
            return false;
        }
    }
}

int64_t Now() { return static_cast<int64_t>(std::time(nullptr)); }

}  // namespace

int RunHeadless(const std::vector<std::string>& args) {
    const std::optional<HeadlessOptions> parsed = ParseOptions(args);
    if (!parsed) {
        return 2;
    }
    const HeadlessOptions& options = *parsed;

    std::string address = options.address;
    if (!address.empty() && !ParseIpv4Address(address)) {
        std::cerr << "vellmark: '" << address << "' is not an IPv4 address\n";
        return 2;
    }
    if (address.empty()) {
        std::string why;
        const std::optional<std::string> main = FindMainAddress(&why);
        if (!main) {
            std::cerr << "vellmark: cannot find this host's main address: " << why
                      << "\nGive the address to watch with --address.\n";
            return 2;
        }
        address = *main;
    }

    // Start as the application does: the program's directory, the database beside it.
    const std::string directory = GetAppDirectory();
    CADODatabase database;
    if (!database.Open(ApplicationConnectionString(directory))) {
        std::cerr << "打开数据库失败！\n" << database.GetLastErrorString();
    }

    // Stop signals are taken by sigtimedwait below; blocked before the capture
    // thread starts so that it inherits the mask and never receives them.
    sigset_t stopSignals;
    sigemptyset(&stopSignals);
    sigaddset(&stopSignals, SIGINT);
    sigaddset(&stopSignals, SIGTERM);
    pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);

    CAttackAccumulators accumulators;
    CCaptureWorker capture(accumulators, address);

    CTcpTableBuffer tableBuffer;
    CTrafficMonitor::Dependencies deps;
    deps.takeAccumulators = [&accumulators] { return accumulators.Take(); };
    deps.census = [&tableBuffer, &address](CTrafficMonitor::PortCounts& counts) {
        CountListeningPortConnections(tableBuffer, counts, kTcpTableSizeHint, address);
    };
    deps.database = &database;
    deps.showError = [](const std::string& text) { std::cerr << "Error: " << text << '\n'; };
    CTrafficMonitor monitor(std::move(deps));

    if (!capture.StartCapture()) {
        std::cerr << "vellmark: capture is not running: the capture thread could not be created\n";
    }
    monitor.LoadThresholds();
    std::cerr << "vellmark: watching " << address << '\n';

    bool captureReported = false;
    bool censusReported = false;
    uint64_t dropsReported = 0;
    const auto start = Clock::now();
    const auto minute = std::chrono::seconds(options.minuteSeconds);
    auto nextSecond = start + std::chrono::seconds(1);
    auto nextMinute = start + minute;

    for (;;) {
        const auto deadline = std::min(nextSecond, nextMinute);
        if (WaitUntil(deadline, stopSignals)) {
            break;  // the minute in progress is not written
        }
        if (deadline == nextSecond) {
            monitor.UpdateRates();
            monitor.UpdatePortCensus();
            std::cout << FormatSecondLine(monitor, Now(), options.json) << std::endl;
            // A late tick (the process was stopped or starved) is not caught
            // up with a burst of ticks: the next one is a second from now, and
            // the monitor spreads the long period's counts over its length.
            const auto tickedAt = Clock::now();
            nextSecond += std::chrono::seconds(1);
            if (nextSecond - tickedAt < std::chrono::milliseconds(500)) {
                nextSecond = tickedAt + std::chrono::seconds(1);
            }

            const CaptureStatus status = capture.GetStatus();
            if (!captureReported && !status.reason.empty()) {
                std::cerr << "vellmark: capture is not running: " << status.reason << '\n';
                captureReported = true;
            }
            if (!censusReported && !tableBuffer.LastError().empty()) {
                std::cerr << "vellmark: cannot read the TCP connection table: " << tableBuffer.LastError()
                          << '\n';
                censusReported = true;
            }
        }
        if (deadline == nextMinute || Clock::now() >= nextMinute) {
            monitor.WriteMinuteSummary();
            std::cout << FormatMinuteLine(monitor, Now(), options.json) << std::endl;
            nextMinute += minute;
            if (nextMinute <= Clock::now()) {
                nextMinute = Clock::now() + minute;  // late: no second minute right after
            }

            if (monitor.FailedInserts() > 0) {
                std::cerr << "vellmark: " << monitor.FailedInserts()
                          << " minute rows were not stored:\n" << monitor.LastInsertError();
            }
            const uint64_t drops = capture.GetStatus().kernelDrops;
            if (drops > dropsReported) {
                std::cerr << "vellmark: the kernel dropped " << drops - dropsReported
                          << " packets before capture could read them; the rates shown are short by at least that\n";
                dropsReported = drops;
            }
        }
    }

    capture.Stop();
    return 0;
}

}  // namespace vellmark::cli
