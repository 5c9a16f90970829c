// The monitor without windows: the same per-second and per-minute steps the
// main window runs, printed on stdout, for servers and terminals.
#include <signal.h>

#include <cerrno>
#include <chrono>
#include <ctime>
#include <iostream>
#include <memory>
#include <optional>
#include <string>

#include "app/app_directory.h"
#include "app/commands/commands.h"
#include "app/commands/headless_output.h"
#include "engine/capture/capture_backend.h"
#include "engine/census/census.h"
#include "engine/lock/instance_locks.h"
#include "engine/metrics/metrics_exporter.h"
#include "engine/monitor/monitor_session.h"
#include "engine/monitor/storage_notice.h"
#include "engine/net/main_address.h"
#include "store/ado_database.h"
#include "store/connection_string.h"
#include "store/statements.h"

namespace vellmark::cli {

namespace {

using Clock = std::chrono::steady_clock;

// An empty address means none was given; RunHeadless then looks up the host's main address. The
// capture backend is pcap unless --capture names another.
struct HeadlessOptions {
    std::string address;
    bool json = false;
    CaptureKind capture = CaptureKind::Pcap;
    // Test seam: a shorter minute. The program's minute is 60 s.
    int minuteSeconds = 60;
    // Where to serve Prometheus metrics; nowhere unless asked.
    std::optional<MetricsEndpoint> metrics;
};

// Each option that takes a value consumes the next argument through ++i, so a valued option given
// as the last argument fails its size check and falls through to the unknown-or-incomplete branch.
// A repeated option keeps its last value. On any error a message is printed and nullopt returned,
// which RunHeadless turns into exit status 2.
std::optional<HeadlessOptions> ParseOptions(const std::vector<std::string>& args) {
    HeadlessOptions options;
    for (size_t i = 0; i < args.size(); ++i) {
        const std::string& a = args[i];
        if (a == "--json") {
            options.json = true;
        } else if (a == "--capture" && i + 1 < args.size()) {
            const std::optional<CaptureKind> kind = ParseCaptureKind(args[++i]);
            if (!kind) {
                std::cerr << "vellmark: --capture takes pcap or ebpf\n";
                return std::nullopt;
            }
            options.capture = *kind;
        } else if (a == "--address" && i + 1 < args.size()) {
            options.address = args[++i];
        } else if (a == "--metrics" && i + 1 < args.size()) {
            options.metrics = ParseMetricsEndpoint(args[++i]);
            if (!options.metrics) {
                std::cerr << "vellmark: --metrics needs ADDRESS:PORT (IPv4, or [IPv6]:PORT), not '" << args[i]
                          << "'\n";
                return std::nullopt;
            }
        } else if (a == "--minute-seconds" && i + 1 < args.size()) {
            try {
                size_t used = 0;
                // The count of characters std::stoi used must match the whole argument: "30s" uses
                // 2 of 3 and is refused, as are "0" and "-5". A number out of int range throws
                // std::out_of_range, which the same catch reports.
                options.minuteSeconds = std::stoi(args[++i], &used);
                if (used != args[i].size() || options.minuteSeconds < 1) {
                    throw std::invalid_argument("minute");
                }
            } catch (const std::exception&) {
                std::cerr << "vellmark: --minute-seconds needs a whole number of seconds above 0\n";
                return std::nullopt;
            }
        } else {
            // Also reached by --capture, --address, --metrics or --minute-seconds when no value
            // follows them.
            std::cerr << "vellmark: unknown or incomplete option '" << a << "'\n"
                      << "usage: vellmark --headless [--address A] [--json] [--capture pcap|ebpf]"
                         " [--metrics ADDRESS:PORT]\n";
            return std::nullopt;
        }
    }
    return options;
}

// Waits until `deadline` or a stop signal; true when a signal arrived.
bool WaitUntil(Clock::time_point deadline, const sigset_t& stopSignals) {
    // The remaining time is recomputed from the steady clock on every pass, so a wait cut short by
    // EINTR resumes for only what is left and never overshoots the deadline.
    for (;;) {
        const auto left = deadline - Clock::now();
        if (left <= Clock::duration::zero()) {
            return false;
        }
        const auto ns = std::chrono::duration_cast<std::chrono::nanoseconds>(left).count();
        // Splits the remaining nanoseconds into seconds and the rest, e.g. 1 250 000 000 ns
        // becomes {1, 250000000}.
        timespec timeout{static_cast<time_t>(ns / 1000000000), static_cast<long>(ns % 1000000000)};
        // Returns the number of a pending SIGINT or SIGTERM and consumes it; on timeout it returns
        // -1 with errno EAGAIN, which loops back and then ends through the deadline check.
        const int signal = sigtimedwait(&stopSignals, nullptr, &timeout);
        if (signal > 0) {
            return true;
        }
        // Any other failure ends the wait as if the deadline had come, so the caller runs its
        // tick.
        if (errno != EAGAIN && errno != EINTR) {
            return false;
        }
    }
}

// Wall-clock seconds for the timestamps printed on each line; the schedule itself runs on the
// steady clock.
int64_t Now() { return static_cast<int64_t>(std::time(nullptr)); }

}  // namespace

// Order matters: options, then address, database lock, database, signal mask, metrics server and
// session, then the tick loop. Usage and setup failures return 2, a refused lock 1, and a stop
// signal ends the loop with 0.
int RunHeadless(const std::vector<std::string>& args) {
    const std::optional<HeadlessOptions> parsed = ParseOptions(args);
    if (!parsed) {
        return 2;
    }
    const HeadlessOptions& options = *parsed;

    std::string address = options.address;
    // Only an address given with --address is checked; an empty one is looked up below.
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
    const std::string connection = ApplicationConnectionString(directory);
    // One monitor per database, or every minute would be stored twice. Held
    // until the process ends, after the database has closed.
    const std::string databaseFile = DatabaseFileFromConnectionString(connection);
    // A refused lock means another monitor holds this database and exits with 1; any other failure
    // to take the lock only warns and the monitor runs on.
    const CFileLock databaseLock = AcquireDatabaseLock(databaseFile);
    if (databaseLock.GetState() == CFileLock::State::kRefused) {
        std::cerr << "vellmark: another Vellmark monitor already writes to " << databaseFile
                  << "; stop it first, or run this one from a directory with a database of its own\n";
        return 1;
    }
    if (!databaseLock.Held()) {
        std::cerr << "vellmark: " << databaseLock.Why()
                  << "; a second monitor on the same database would not be noticed\n";
    }
    CADODatabase database;
    if (!database.Open(connection)) {
        std::cerr << "打开数据库失败！\n" << database.GetLastErrorString();
    }
    std::cerr << CStorageNotice::AtOpen(database);
    CStorageNotice storageNotice;

    // Stop signals are taken by sigtimedwait below; blocked before the capture
    // thread starts so that it inherits the mask and never receives them.
    sigset_t stopSignals;
    sigemptyset(&stopSignals);
    sigaddset(&stopSignals, SIGINT);
    sigaddset(&stopSignals, SIGTERM);
    // Must come before CMetricsExporter::Start and StartCapture, since threads started afterwards
    // inherit this mask.
    pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);

    // After the signal mask: the server's threads must not take the stop signals either.
    std::unique_ptr<CMetricsExporter> metrics;
    if (options.metrics) {
        std::string why;
        // Returns null and fills why when the server cannot start; the monitor then exits with 2
        // before capture begins.
        metrics = CMetricsExporter::Start(*options.metrics, address, &why);
        if (!metrics) {
            std::cerr << "vellmark: " << why << '\n';
            return 2;
        }
        std::cerr << "vellmark: metrics at " << metrics->Url() << '\n';
    }

    CMonitorSession::Options sessionOptions;
    sessionOptions.address = address;
    sessionOptions.capture = options.capture;
    sessionOptions.database = &database;
    sessionOptions.showError = [](const std::string& text) { std::cerr << "Error: " << text << '\n'; };
    CMonitorSession session(std::move(sessionOptions));
    CTrafficMonitor& monitor = session.Monitor();

    // Capture starts before the thresholds load and before the first tick; a non-empty
    // CaptureNotice is shown once here.
    session.StartCapture();
    if (!session.CaptureNotice().empty()) {
        std::cerr << "vellmark: " << session.CaptureNotice() << '\n';
    }
    monitor.LoadThresholds();
    std::cerr << "vellmark: watching " << address << " (capture: "
              << CaptureKindName(session.GetCaptureStatus().backend) << ")\n";

    // Each problem is reported once; dropsReported holds the cumulative kernel drop count already
    // reported.
    bool captureReported = false;
    bool censusReported = false;
    uint64_t dropsReported = 0;
    const auto start = Clock::now();
    const auto minute = std::chrono::seconds(options.minuteSeconds);
    auto nextSecond = start + std::chrono::seconds(1);
    // Both schedules count from the same start: with a 60 s minute the 60th second and the first
    // minute share one deadline.
    auto nextMinute = start + minute;

    for (;;) {
        // When both deadlines are equal the second's branch runs first and the minute's right
        // after, in the same pass.
        const auto deadline = std::min(nextSecond, nextMinute);
        if (WaitUntil(deadline, stopSignals)) {
            break;  // the minute in progress is not written
        }
        if (deadline == nextSecond) {
            session.Second();
            std::cout << FormatSecondLine(monitor, Now(), options.json) << std::endl;
            // A late tick (the process was stopped or starved) is not caught
            // up with a burst of ticks: the next one is a second from now, and
            // the monitor spreads the long period's counts over its length.
            const auto tickedAt = Clock::now();
            // Example: a tick due at 10 s handled at 10.7 s finds 11 s only 0.3 s away, under half
            // a second, so the next is set to 11.7 s; handled at 10.2 s, 11 s is 0.8 s away and
            // the schedule stays.
            nextSecond += std::chrono::seconds(1);
            if (nextSecond - tickedAt < std::chrono::milliseconds(500)) {
                nextSecond = tickedAt + std::chrono::seconds(1);
            }

            const CaptureStatus status = session.GetCaptureStatus();
            if (metrics) {
                metrics->RecordSecond(monitor, status);
            }
            if (!captureReported && !status.reason.empty()) {
                std::cerr << "vellmark: capture is not running: " << status.reason << '\n';
                captureReported = true;
            }
            if (!censusReported && !session.CensusError().empty()) {
                std::cerr << "vellmark: cannot read the TCP connection table: " << session.CensusError()
                          << '\n';
                censusReported = true;
            }
        }
        // The clock check also runs the minute when its deadline passed while a second was being
        // handled.
        if (deadline == nextMinute || Clock::now() >= nextMinute) {
            session.Minute();
            std::cout << FormatMinuteLine(monitor, Now(), options.json) << std::endl;
            if (metrics) {
                metrics->RecordMinute(monitor);
            }
            nextMinute += minute;
            // Example: a 60 s minute due at 120 s but handled at 190 s gives 180 s, already past,
            // so the next becomes 250 s.
            if (nextMinute <= Clock::now()) {
                nextMinute = Clock::now() + minute;  // late: no second minute right after
            }

            std::cerr << storageNotice.AfterMinute(monitor);
            // kernelDrops is cumulative: 120 after 100 were reported prints 20 and remembers 120.
            const uint64_t drops = session.GetCaptureStatus().kernelDrops;
            if (drops > dropsReported) {
                std::cerr << "vellmark: the kernel dropped " << drops - dropsReported
                          << " packets before capture could read them; the rates shown are short by at least that\n";
                dropsReported = drops;
            }
        }
    }

    // The session, metrics server and database are destroyed at return in reverse order of
    // declaration, all before the lock.
    session.StopCapture();
    return 0;
}

}  // namespace vellmark::cli
