// Two headless monitors, each watching a host of its own under a different
// flood, scraped by a real Prometheus server: what PromQL says over both hosts
// must be what the monitors printed for the same seconds.
//
//   namespace X (sender and Prometheus) --veth-- H1 10.214.1.2 (SYN flood)
//                                       --veth-- H2 10.214.2.2 (UDP flood)
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include "tests/metrics/http_client.h"
#include "tests/support/monitor_process.h"
#include "tests/support/netns_pair.h"

namespace vellmark {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using test::InNetns;
using test::MonitorProcess;
using test::WaitFor;

constexpr const char* kHost1 = "10.214.1.2";  // under SYN
constexpr const char* kHost2 = "10.214.2.2";  // under UDP
// Each host sits in a namespace of its own, so both monitors can serve on this same port at their
// own addresses.
constexpr uint16_t kMetricsPort = 9464;
constexpr uint16_t kPrometheusPort = 19090;
constexpr uint16_t kClosedPort = 7;    // SYNs answered by RST
constexpr uint16_t kUdpPort = 9999;    // bound on H2, so no unreachable replies
constexpr long kMaxPackets = 200000;   // bound on each flood, whatever happens

bool Sh(const std::string& command) { return test::NetnsPair::Sh(command); }

// Three namespaces and two veth pairs, removed however the test ends.
class Topology final {
public:
    // Names carry the process id so that separate runs do not collide. Remove runs first to clear
    // namespaces left over under the same names. The && chain stops at the first failing command
    // and leaves m_ok false.
    Topology()
        : x("vmpX" + std::to_string(getpid())), h1("vmpH1" + std::to_string(getpid())),
          h2("vmpH2" + std::to_string(getpid())) {
        Remove();
        const std::string id = std::to_string(getpid());
        m_ok = Sh("ip netns add " + x) && Sh("ip netns add " + h1) && Sh("ip netns add " + h2) &&
               Sh("ip -n " + x + " link set lo up") &&
               Link("vpa" + id, "vqa" + id, h1, "10.214.1.1", kHost1) &&
               Link("vpb" + id, "vqb" + id, h2, "10.214.2.1", kHost2);
    }
    ~Topology() { Remove(); }
    Topology(const Topology&) = delete;
    Topology& operator=(const Topology&) = delete;
    bool Ok() const { return m_ok; }

    const std::string x, h1, h2;

private:
    bool Link(const std::string& vx, const std::string& vh, const std::string& host, const char* addressX,
              const char* addressH) {
        return Sh("ip link add " + vx + " netns " + x + " type veth peer name " + vh + " netns " + host) &&
               Sh("ip -n " + x + " addr add " + addressX + "/24 dev " + vx) &&
               Sh("ip -n " + host + " addr add " + std::string(addressH) + "/24 dev " + vh) &&
               Sh("ip -n " + x + " link set " + vx + " up") && Sh("ip -n " + host + " link set " + vh + " up");
    }
    // Failures are ignored here, since a namespace may not exist yet.
    void Remove() {
        Sh("ip netns del " + x);
        Sh("ip netns del " + h1);
        Sh("ip netns del " + h2);
    }
    bool m_ok = false;
};

// Prometheus in namespace X on its loopback, with its own configuration and
// storage, killed at the end.
class PrometheusServer final {
public:
    PrometheusServer(const std::string& netns, const std::vector<std::string>& targets) : m_netns(netns) {
        std::ofstream config(m_dir.Path() / "prometheus.yml");
        config << "global:\n  scrape_interval: 1s\n  scrape_timeout: 1s\n"
               << "scrape_configs:\n  - job_name: vellmark\n    static_configs:\n      - targets: [";
        for (size_t i = 0; i < targets.size(); ++i) {
            config << (i ? ", " : "") << "'" << targets[i] << "'";
        }
        config << "]\n";
        config.close();
        const std::string configFile = (m_dir.Path() / "prometheus.yml").string();
        const std::string storage = "--storage.tsdb.path=" + (m_dir.Path() / "data").string();
        const std::string listen = "--web.listen-address=127.0.0.1:" + std::to_string(kPrometheusPort);
        const std::string configArg = "--config.file=" + configFile;
        const std::string log = (m_dir.Path() / "prometheus.log").string();
        m_pid = fork();
        // In the child, stdout truncates the log and stderr appends to it, so both go to one file.
        // ip netns exec starts Prometheus inside the namespace, and 127 is the exit status if exec
        // itself fails.
        if (m_pid == 0) {
            std::freopen(log.c_str(), "w", stdout);
            std::freopen(log.c_str(), "a", stderr);
            execlp("ip", "ip", "netns", "exec", netns.c_str(), "prometheus", configArg.c_str(), storage.c_str(),
                   listen.c_str(), "--log.level=warn", static_cast<char*>(nullptr));
            _exit(127);
        }
    }
    ~PrometheusServer() {
        if (m_pid > 0) {
            // SIGKILL, then waitpid to reap the child so no zombie stays behind.
            kill(m_pid, SIGKILL);
            waitpid(m_pid, nullptr, 0);
        }
    }
    PrometheusServer(const PrometheusServer&) = delete;
    PrometheusServer& operator=(const PrometheusServer&) = delete;

    // GET on Prometheus's HTTP API, from inside its namespace.
    test::HttpReply Get(const std::string& target) const {
        test::HttpReply reply;
        // The namespace is entered on a throwaway thread, because a namespace switch applies only
        // to the calling thread. The join makes capturing reply by reference safe, and a failed
        // entry leaves status -1.
        std::thread([&] {
            InNetns in(m_netns);
            if (in.Entered()) {
                reply = test::HttpGet("127.0.0.1", kPrometheusPort, target);
            }
        }).join();
        return reply;
    }

    std::string Log() const {
        std::ifstream in(m_dir.Path() / "prometheus.log");
        return {std::istreambuf_iterator<char>(in), {}};
    }

private:
    const std::string m_netns;
    test::TempDir m_dir;
    pid_t m_pid = -1;
};

std::string UrlEncoded(const std::string& text) {
    std::string out;
    for (unsigned char ch : text) {
        // Unreserved characters pass unchanged and every other byte becomes %XX, so the query up
        // == 1 becomes up%20%3D%3D%201.
        if (std::isalnum(ch) || ch == '-' || ch == '_' || ch == '.' || ch == '~') {
            out += static_cast<char>(ch);
        } else {
            char hex[4];
            std::snprintf(hex, sizeof hex, "%%%02X", ch);
            out += hex;
        }
    }
    return out;
}

// One series of a query answer: its address label ("" for none) and its
// [time, value] pairs, time kept as Prometheus wrote it.
struct Series {
    std::string address;
    std::vector<std::pair<std::string, double>> points;
};

// Cuts the JSON at each {"metric":{ marker. From each piece it takes the address label found
// before the first closing brace and every [time,"value"] pair after it. Times stay as text so
// that evaluations from range queries with the same start, end and step can be matched exactly.
std::vector<Series> ParseSeries(const std::string& json) {
    std::vector<Series> all;
    const std::regex address("\"address\":\"([^\"]+)\"");
    const std::regex point("\\[([0-9.]+),\"([^\"]+)\"\\]");
    size_t at = json.find("{\"metric\":{");
    while (at != std::string::npos) {
        const size_t next = json.find("{\"metric\":{", at + 1);
        const std::string chunk = json.substr(at, next == std::string::npos ? std::string::npos : next - at);
        const std::string labels = chunk.substr(0, chunk.find('}'));
        Series s;
        std::smatch m;
        if (std::regex_search(labels, m, address)) {
            s.address = m[1];
        }
        // An instant vector holds "value":[t,"v"], a matrix "values":[[t,"v"],...].
        const std::string values = chunk.substr(chunk.find('}'));
        for (std::sregex_iterator it(values.begin(), values.end(), point), end; it != end; ++it) {
            s.points.emplace_back((*it)[1], std::stod((*it)[2]));
        }
        const size_t single = values.find("\"value\":[");
        if (single != std::string::npos && s.points.empty()) {
            std::smatch v;
            const std::string tail = values.substr(single + 8);
            if (std::regex_search(tail, v, point)) {
                s.points.emplace_back(v[1], std::stod(v[2]));
            }
        }
        all.push_back(std::move(s));
        at = next;
    }
    return all;
}

// The value of "key": [N, ...] in a JSON second line.
long long JsonRate(const std::string& line, const std::string& key) {
    // For a line holding "syn": [1500, ...] this gives 1500, and a missing key gives -1. The
    // pattern expects one space after the colon.
    std::smatch m;
    if (std::regex_search(line, m, std::regex("\"" + key + "\": \\[([0-9]+)"))) {
        return std::stoll(m[1]);
    }
    return -1;
}

// Sends from namespace X until told to stop (or the bound is reached): SYNs
// to a closed port of H1 and UDP datagrams to H2, at a steady pace.
class Floods final {
public:
    // Each round makes 20 blocking connects to the closed port on H1, each one a SYN answered by
    // RST, with three 32-byte datagrams to H2 after each connect. That is 20 SYN and 60 UDP
    // packets per round, then a 10 ms pause. sent counts only the SYNs, so the bound allows at
    // most 10000 rounds.
    explicit Floods(const std::string& netns)
        : m_thread([this, netns] {
              InNetns in(netns);
              if (!in.Entered()) {
                  return;
              }
              sockaddr_in syn{};
              syn.sin_family = AF_INET;
              syn.sin_port = htons(kClosedPort);
              inet_pton(AF_INET, kHost1, &syn.sin_addr);
              sockaddr_in udp = syn;
              udp.sin_port = htons(kUdpPort);
              inet_pton(AF_INET, kHost2, &udp.sin_addr);
              const int datagrams = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
              const char payload[32] = {};
              for (long sent = 0; !m_stop.load() && sent < kMaxPackets; sent += 20) {
                  for (int i = 0; i < 20; ++i) {
                      const int tcp = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
                      connect(tcp, reinterpret_cast<sockaddr*>(&syn), sizeof syn);
                      close(tcp);
                      for (int k = 0; k < 3; ++k) {
                          sendto(datagrams, payload, sizeof payload, 0, reinterpret_cast<sockaddr*>(&udp),
                                 sizeof udp);
                      }
                  }
                  std::this_thread::sleep_for(10ms);  // pacing only: stay within socket buffers
              }
              close(datagrams);
          }) {}
    ~Floods() { Stop(); }
    void Stop() {
        m_stop = true;
        if (m_thread.joinable()) {
            m_thread.join();
        }
    }

private:
    // m_stop is declared before m_thread, so it exists before the thread starts reading it. The
    // destructor's Stop ends and joins the thread even when an assertion leaves the test early.
    std::atomic<bool> m_stop{false};
    std::thread m_thread;
};

TEST(PrometheusEndToEnd, SumOverHostsMatchesWhatTheMonitorsPrinted) {
    if (geteuid() != 0) {
        GTEST_SKIP() << "needs root to create network namespaces (run as root; CI does)";
    }
    if (!Sh("command -v prometheus")) {
        GTEST_SKIP() << "Debian's prometheus is not installed (scripts/setup.sh installs it)";
    }
    Topology net;
    ASSERT_TRUE(net.Ok()) << "cannot create network namespaces and veth pairs here";

    // H2's UDP port is bound, so its kernel sends no unreachable replies.
    int sink = -1;
    // A socket created inside H2's namespace stays there after the thread leaves, so the port
    // remains bound for the whole test until sink is closed at the end.
    std::thread([&] {
        InNetns in(net.h2);
        sink = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
        sockaddr_in at{};
        at.sin_family = AF_INET;
        at.sin_port = htons(kUdpPort);
        inet_pton(AF_INET, kHost2, &at.sin_addr);
        bind(sink, reinterpret_cast<sockaddr*>(&at), sizeof at);
    }).join();

    const std::string port = std::to_string(kMetricsPort);
    MonitorProcess monitor1(net.h1, {"--address", kHost1, "--json", "--metrics", std::string(kHost1) + ":" + port});
    MonitorProcess monitor2(net.h2, {"--address", kHost2, "--json", "--metrics", std::string(kHost2) + ":" + port});
    ASSERT_TRUE(monitor1.Started() && monitor2.Started());
    // Prometheus starts only after both monitors print seconds, so its first scrapes find both
    // endpoints serving.
    ASSERT_TRUE(WaitFor([&] { return !monitor1.SecondLines().empty() && !monitor2.SecondLines().empty(); }, 30s))
        << monitor1.Stderr() << monitor2.Stderr();

    PrometheusServer prometheus(net.x, {std::string(kHost1) + ":" + port, std::string(kHost2) + ":" + port});
    const auto instant = [&](const std::string& query) {
        return ParseSeries(prometheus.Get("/api/v1/query?query=" + UrlEncoded(query)).body);
    };
    // Both targets up.
    ASSERT_TRUE(WaitFor(
        [&] {
            // up == 1 yields one series per target that answered its last scrape, so a count of
            // two means both targets are being scraped.
            const auto up = instant("up == 1");
            return up.size() == 2;
        },
        120s))
        << prometheus.Log();
    // Prometheus's own time() marks where the range queries start, and the regex takes the
    // evaluation timestamp from the [time, value] pair.
    const std::string start = prometheus.Get("/api/v1/query?query=time()").body;
    std::smatch startTime;
    ASSERT_TRUE(std::regex_search(start, startTime, std::regex("\\[([0-9.]+),")));

    // Flood until Prometheus holds several scrapes of each flood.
    Floods floods(net.x);
    const auto floodSamples = [&](const std::string& category, const std::string& address) {
        size_t busy = 0;
        // A range selector inside an instant query returns the raw samples of the last five
        // minutes. Counting those at 100 or more packets per second tells how many scrapes caught
        // the flood.
        for (const Series& s : instant("vellmark_packets_per_second{category=\"" + category + "\",address=\"" +
                                       address + "\"}[5m]")) {
            for (const auto& [t, v] : s.points) {
                busy += v >= 100 ? 1 : 0;
            }
        }
        return busy;
    };
    ASSERT_TRUE(WaitFor([&] { return floodSamples("syn", kHost1) >= 3 && floodSamples("udp", kHost2) >= 3; },
                        120s));
    floods.Stop();

    const std::string end = prometheus.Get("/api/v1/query?query=time()").body;
    std::smatch endTime;
    ASSERT_TRUE(std::regex_search(end, endTime, std::regex("\\[([0-9.]+),")));
    // Every range query uses the same start, end and 0.5-second step, so their evaluation times
    // line up and can serve as shared keys.
    const auto range = [&](const std::string& query) {
        return ParseSeries(prometheus
                               .Get("/api/v1/query_range?query=" + UrlEncoded(query) + "&start=" +
                                    startTime[1].str() + "&end=" + endTime[1].str() + "&step=0.5")
                               .body);
    };

    // Which second of each monitor each evaluation saw: its step counter.
    std::map<std::string, std::map<std::string, size_t>> secondAt;  // address -> time -> n
    size_t lastSecond = 0;
    // At each evaluation time, a host's seconds counter says which of its seconds the scrape
    // showed. lastSecond is the highest of these over both hosts.
    for (const Series& s : range("vellmark_monitor_seconds_total")) {
        for (const auto& [t, v] : s.points) {
            secondAt[s.address][t] = static_cast<size_t>(v);
            lastSecond = std::max(lastSecond, static_cast<size_t>(v));
        }
    }
    ASSERT_EQ(secondAt.size(), 2u);
    // The monitors may not yet have printed as many lines as the last scraped second, so the test
    // waits before copying their output.
    ASSERT_TRUE(WaitFor(
        [&] { return monitor1.SecondLines().size() >= lastSecond && monitor2.SecondLines().size() >= lastSecond; },
        30s));
    const std::map<std::string, std::vector<std::string>> printed{{kHost1, monitor1.SecondLines()},
                                                                  {kHost2, monitor2.SecondLines()}};

    for (const std::string category : {"syn", "udp"}) {
        const std::vector<Series> sums = range("sum(vellmark_packets_per_second{category=\"" + category + "\"})");
        ASSERT_EQ(sums.size(), 1u) << category;
        size_t compared = 0;
        double largest = 0;
        for (const auto& [t, sum] : sums[0].points) {
            long long expected = 0;
            size_t hosts = 0;
            for (const auto& [address, seconds] : secondAt) {
                const auto n = seconds.find(t);
                if (n != seconds.end() && n->second >= 1) {
                    // Second n is the n-th printed JSON line, at index n - 1. A counter of 0 means
                    // no second yet, so it is skipped.
                    expected += JsonRate(printed.at(address)[n->second - 1], category);
                    ++hosts;
                }
            }
            // Only evaluation times at which both hosts had a counter value are compared, so that
            // the sum and the expected figure cover both hosts.
            if (hosts == 2) {
                EXPECT_EQ(sum, static_cast<double>(expected)) << category << " at " << t;
                ++compared;
                largest = std::max(largest, sum);
            }
        }
        // Requiring at least three compared points, with a sum of 100 or more among them, makes
        // sure the flood itself falls inside the compared span.
        EXPECT_GE(compared, 3u) << category;
        EXPECT_GE(largest, 100) << category << ": the flood shows in the sum";
    }
    EXPECT_EQ(monitor1.Terminate(), 0) << monitor1.Stderr();
    EXPECT_EQ(monitor2.Terminate(), 0) << monitor2.Stderr();
    close(sink);
}

}  // namespace
}  // namespace vellmark
