// The census against `ss -tan` over the same table: loopback connections in a
// network namespace of their own, grown to each table size in turn, then one
// census call, one `ss -tan` and one `ip netns exec NS ss -tan` timed on it.
//
//   census_bench [--netns=NAME] [--rows=1000,20000] [benchmark flags]
//
// Without --netns the program makes (and removes) a namespace itself.
// Needs root. bench/census/census_vs_ss.sh runs it and prints a summary.
#include <arpa/inet.h>
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <sched.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "engine/census/census.h"

extern char** environ;

namespace {

using vellmark::CTcpTableBuffer;

constexpr uint16_t kPort = 5000;
constexpr const char* kAddress = "127.0.0.1";

std::string g_netns;

// Loopback connections to one listener on 127.0.0.1:5000; each gives two
// rows (client and server end), the listener one more. A child process holds
// the client ends, so that neither process needs a descriptor per row.
class CLoopbackLoad final {
public:
    CLoopbackLoad() = default;
    CLoopbackLoad(const CLoopbackLoad&) = delete;
    CLoopbackLoad& operator=(const CLoopbackLoad&) = delete;

    ~CLoopbackLoad() {
        if (m_child > 0) {
            const uint32_t stop = 0;
            (void)!::write(m_toChild, &stop, sizeof(stop));
            ::waitpid(m_child, nullptr, 0);
        }
        for (const int fd : {m_toChild, m_fromChild, m_listener}) {
            if (fd >= 0) {
                ::close(fd);
            }
        }
        for (const int fd : m_accepted) {
            ::close(fd);
        }
    }

    bool Start(std::string& why) {
        m_listener = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        const sockaddr_in server = Server();
        if (m_listener < 0 ||
            ::bind(m_listener, reinterpret_cast<const sockaddr*>(&server), sizeof(server)) != 0 ||
            ::listen(m_listener, 4096) != 0) {
            why = std::string("listen: ") + std::strerror(errno);
            return false;
        }
        int down[2];
        int up[2];
        if (::pipe2(down, O_CLOEXEC) != 0 || ::pipe2(up, O_CLOEXEC) != 0) {
            why = std::string("pipe: ") + std::strerror(errno);
            return false;
        }
        m_child = ::fork();
        if (m_child < 0) {
            why = std::string("fork: ") + std::strerror(errno);
            return false;
        }
        if (m_child == 0) {
            ::close(m_listener);
            ::close(down[1]);
            ::close(up[0]);
            ClientLoop(down[0], up[1]);
        }
        ::close(down[0]);
        ::close(up[1]);
        m_toChild = down[1];
        m_fromChild = up[0];
        return true;
    }

    bool GrowTo(long rows, std::string& why) {
        while (1 + 2 * Pairs() < rows) {
            // In batches below the listen backlog: the child connects while we accept.
            const uint32_t batch =
                static_cast<uint32_t>(std::min<long>(1000, (rows - 1 - 2 * Pairs() + 1) / 2));
            char done = 0;
            if (::write(m_toChild, &batch, sizeof(batch)) != sizeof(batch)) {
                why = "the client process is gone";
                return false;
            }
            for (uint32_t i = 0; i < batch; ++i) {
                const int accepted = ::accept4(m_listener, nullptr, nullptr, SOCK_CLOEXEC);
                if (accepted < 0) {
                    why = std::string("accept: ") + std::strerror(errno);
                    return false;
                }
                m_accepted.push_back(accepted);
            }
            if (::read(m_fromChild, &done, 1) != 1 || done != 1) {
                why = "the client process could not connect";
                return false;
            }
        }
        return true;
    }

    long Pairs() const { return static_cast<long>(m_accepted.size()); }

private:
    static sockaddr_in Server() {
        sockaddr_in server{};
        server.sin_family = AF_INET;
        server.sin_port = htons(kPort);
        inet_pton(AF_INET, kAddress, &server.sin_addr);
        return server;
    }

    // The child: connects as many clients as it is told, holds them, and
    // leaves when told 0 (or when the parent is gone).
    [[noreturn]] static void ClientLoop(int commands, int replies) {
        const sockaddr_in server = Server();
        uint32_t batch = 0;
        while (::read(commands, &batch, sizeof(batch)) == sizeof(batch) && batch > 0) {
            char ok = 1;
            for (uint32_t i = 0; i < batch && ok == 1; ++i) {
                const int client = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
                if (client < 0 ||
                    ::connect(client, reinterpret_cast<const sockaddr*>(&server), sizeof(server)) != 0) {
                    ok = 0;
                }
            }
            if (::write(replies, &ok, 1) != 1) {
                break;
            }
        }
        ::_exit(0);
    }

    int m_listener = -1;
    pid_t m_child = -1;
    int m_toChild = -1;
    int m_fromChild = -1;
    std::vector<int> m_accepted;
};

CLoopbackLoad* g_load = nullptr;

bool Prepare(benchmark::State& state) {
    std::string why;
    if (!g_load->GrowTo(state.range(0), why)) {
        state.SkipWithError(("cannot build the table: " + why).c_str());
        return false;
    }
    return true;
}

void BM_Census(benchmark::State& state, CTcpTableBuffer::Source source) {
    if (!Prepare(state)) {
        return;
    }
    CTcpTableBuffer table(source);
    std::map<uint16_t, int32_t> counts;
    for (auto _ : state) {
        vellmark::CountListeningPortConnections(table, counts, vellmark::kTcpTableSizeHint, kAddress);
        benchmark::DoNotOptimize(counts);
    }
    if (!table.LastError().empty() || counts[kPort] != g_load->Pairs()) {
        state.SkipWithError(("wrong census: " + table.LastError()).c_str());
    }
    state.counters["rows"] = static_cast<double>(table.Rows().size());
}

// Runs a command with stdout on /dev/null and waits for it.
bool Run(const std::vector<std::string>& command) {
    std::vector<char*> argv;
    for (const std::string& a : command) {
        argv.push_back(const_cast<char*>(a.c_str()));
    }
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    pid_t pid = 0;
    const int failed = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    int status = 0;
    return failed == 0 && ::waitpid(pid, &status, 0) == pid && WIFEXITED(status) &&
           WEXITSTATUS(status) == 0;
}

void BM_Command(benchmark::State& state, const std::vector<std::string>& command) {
    if (!Prepare(state)) {
        return;
    }
    for (auto _ : state) {
        if (!Run(command)) {
            state.SkipWithError("the command failed");
            break;
        }
    }
}

bool EnterNamespace(const std::string& name) {
    const int fd = ::open(("/run/netns/" + name).c_str(), O_RDONLY | O_CLOEXEC);
    const bool entered = fd >= 0 && ::setns(fd, CLONE_NEWNET) == 0;
    if (fd >= 0) {
        ::close(fd);
    }
    return entered;
}

void RaiseFileLimit(rlim_t wanted) {
    rlimit limit{};
    ::getrlimit(RLIMIT_NOFILE, &limit);
    if (limit.rlim_cur < wanted) {
        limit.rlim_cur = wanted;
        limit.rlim_max = std::max(limit.rlim_max, wanted);
        if (::setrlimit(RLIMIT_NOFILE, &limit) != 0) {
            std::fprintf(stderr, "census_bench: cannot raise the open-file limit to %lu\n",
                         static_cast<unsigned long>(wanted));
        }
    }
}

}  // namespace

int main(int argc, char** argv) {
    std::vector<long> sizes{1000, 20000};
    std::vector<char*> rest{argv[0]};
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        if (a.rfind("--netns=", 0) == 0) {
            g_netns = a.substr(8);
        } else if (a.rfind("--rows=", 0) == 0) {
            sizes.clear();
            for (const char* p = argv[i] + 7; *p != '\0';) {
                char* end = nullptr;
                sizes.push_back(std::strtol(p, &end, 10));
                p = *end == ',' ? end + 1 : end;
                if (end == p && *p != '\0') {
                    break;
                }
            }
        } else {
            rest.push_back(argv[i]);
        }
    }

    bool own = false;
    if (g_netns.empty()) {
        g_netns = "vellmark-census-bench-" + std::to_string(::getpid());
        own = std::system(("ip netns add " + g_netns).c_str()) == 0;
        if (!own || std::system(("ip -n " + g_netns + " link set lo up").c_str()) != 0) {
            if (own) {
                std::system(("ip netns del " + g_netns).c_str());
            }
            std::fprintf(stderr, "census_bench: cannot make a network namespace (root needed)\n");
            return 1;
        }
    }
    int status = 0;
    if (!EnterNamespace(g_netns)) {
        std::fprintf(stderr, "census_bench: cannot enter network namespace %s\n", g_netns.c_str());
        status = 1;
    } else {
        long largest = 0;
        for (const long rows : sizes) {
            largest = std::max(largest, rows);
        }
        // Each process holds one end of every connection.
        RaiseFileLimit(static_cast<rlim_t>(largest / 2 + 64));

        CLoopbackLoad load;
        std::string why;
        if (!load.Start(why)) {
            std::fprintf(stderr, "census_bench: %s\n", why.c_str());
            sizes.clear();
            status = 1;
        }
        g_load = &load;
        const std::vector<std::string> ss{"ss", "-tan"};
        const std::vector<std::string> ipNetnsSs{"ip", "netns", "exec", g_netns, "ss", "-tan"};
        std::vector<long> ascending = sizes;
        std::sort(ascending.begin(), ascending.end());
        for (const long rows : ascending) {
            auto add = [rows](benchmark::internal::Benchmark* b) {
                b->Arg(rows)->ArgName("rows")->UseRealTime()->Unit(benchmark::kMicrosecond);
            };
            add(benchmark::RegisterBenchmark("Census", BM_Census, CTcpTableBuffer::Source::kNetlink));
            add(benchmark::RegisterBenchmark("CensusPerFamily", BM_Census,
                                             CTcpTableBuffer::Source::kNetlinkPerFamily));
            add(benchmark::RegisterBenchmark("CensusProcFiles", BM_Census,
                                             CTcpTableBuffer::Source::kProcFiles));
            add(benchmark::RegisterBenchmark("SsTan", BM_Command, ss));
            add(benchmark::RegisterBenchmark("IpNetnsExecSsTan", BM_Command, ipNetnsSs));
        }
        int restCount = static_cast<int>(rest.size());
        benchmark::Initialize(&restCount, rest.data());
        benchmark::RunSpecifiedBenchmarks();
        benchmark::Shutdown();
        g_load = nullptr;
    }
    if (own) {
        std::system(("ip netns del " + g_netns).c_str());
    }
    return status;
}
