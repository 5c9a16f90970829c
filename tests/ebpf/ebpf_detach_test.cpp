// The counter leaves nothing on the interface once it is gone: after a stop,
// after SIGTERM and after SIGKILL of the monitor; a legacy TC filter that a
// crash left behind is found and replaced at the next start. Needs root.
#include <gtest/gtest.h>
#include <net/if.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include "engine/capture/ebpf/ebpf_backend.h"
#include "engine/capture/ebpf/ebpf_counter.h"
#include "tests/capture/frames.h"
#include "tests/ebpf/frame_sender.h"
#include "tests/support/temp_database.h"

namespace vellmark {
namespace {

namespace fs = std::filesystem;
using test::InNetns;
using test::NetnsPair;
using test::WaitFor;

class EbpfDetachTest : public testing::Test {
protected:
    void SetUp() override {
        // Both root and eBPF privileges are needed, or the whole fixture skips.
        if (geteuid() != 0 || !HasEbpfPrivileges()) {
            GTEST_SKIP() << "eBPF detach tests need root (CAP_BPF, CAP_NET_ADMIN) to build namespaces";
        }
        m_pair = std::make_unique<NetnsPair>();
        if (!m_pair->Ok()) {
            GTEST_SKIP() << "cannot build network namespaces and a veth pair here";
        }
        // The veth end lives in namespace a, so its index must be looked up from inside it.
        InNetns in(m_pair->a);
        m_ifindex = static_cast<int>(if_nametoindex(m_pair->vethA.c_str()));
        ASSERT_GT(m_ifindex, 0);
    }

    // Programs on A's end: tcx links, and our legacy filter, per direction.
    int Tcx(bool ingress) const {
        InNetns in(m_pair->a);
        return CEbpfCounter::CountTcxPrograms(m_ifindex, ingress);
    }
    bool Legacy(bool ingress) const {
        InNetns in(m_pair->a);
        return CEbpfCounter::HasLegacyFilter(m_ifindex, ingress);
    }
    // Exactly one tcx program per direction, so a second attachment would fail this check.
    bool Attached() const { return Tcx(true) == 1 && Tcx(false) == 1; }
    // Clean means neither a tcx program nor a legacy filter in either direction.
    bool Clean() const { return Tcx(true) == 0 && Tcx(false) == 0 && !Legacy(true) && !Legacy(false); }

    // A child process that attaches the counter in A and waits to be killed.
    pid_t AttachInChild(bool allowTcx) {
        // The pipe carries the child's one-byte attach result back to the parent.
        int ready[2];
        if (pipe(ready) != 0) {
            return -1;
        }
        const pid_t pid = fork();
        if (pid == 0) {
            close(ready[0]);
            InNetns in(m_pair->a);
            std::string why;
            auto counter = CEbpfCounter::Load({}, &why);
            // The byte is 1 only when both Load and Attach succeed. The legacy-filter test passes
            // false as allowTcx.
            const char ok = counter && counter->Attach(m_ifindex, allowTcx, &why) ? 1 : 0;
            (void)!write(ready[1], &ok, 1);
            // The child never returns, so the loaded counter and its descriptors live until it is
            // killed.
            for (;;) {
                pause();
            }
        }
        close(ready[1]);
        char ok = 0;
        // If the child exits without writing, read returns 0 and the attach counts as failed.
        const bool attached = read(ready[0], &ok, 1) == 1 && ok == 1;
        close(ready[0]);
        if (!attached) {
            // A child that failed is still killed and reaped so it leaves no zombie.
            kill(pid, SIGKILL);
            waitpid(pid, nullptr, 0);
            return -1;
        }
        return pid;
    }

    static void Kill(pid_t pid) {
        kill(pid, SIGKILL);
        waitpid(pid, nullptr, 0);
    }

    std::unique_ptr<NetnsPair> m_pair;
    int m_ifindex = 0;
};

TEST_F(EbpfDetachTest, StopDetachesBothDirections) {
    CEbpfBackend backend(NetnsPair::kAddressA);
    {
        InNetns in(m_pair->a);
        // Start runs inside namespace a so the backend attaches there. The helpers enter the
        // namespace themselves for the later checks.
        ASSERT_TRUE(backend.Start()) << backend.GetStatus().reason;
    }
    EXPECT_EQ(backend.AttachedBy(), CEbpfCounter::Hook::Tcx);
    EXPECT_TRUE(Attached());
    backend.Stop();
    EXPECT_TRUE(Clean());
    // After Stop, the backend reports Ended.
    EXPECT_EQ(backend.GetStatus().state, CaptureStatus::State::Ended);
}

TEST_F(EbpfDetachTest, KilledProcessLeavesNoTcxProgram) {
    const pid_t child = AttachInChild(true);
    ASSERT_GT(child, 0);
    EXPECT_TRUE(Attached());
    Kill(child);
    // The links go with the last descriptor, as the process's files close.
    EXPECT_TRUE(WaitFor([&] { return Clean(); }));
}

TEST_F(EbpfDetachTest, LegacyFilterLeftByACrashIsReplacedAtTheNextStart) {
    const pid_t child = AttachInChild(false);
    ASSERT_GT(child, 0);
    Kill(child);
    // Unlike the tcx links, the legacy filter stays after its process is killed.
    ASSERT_TRUE(Legacy(true) && Legacy(false)) << "a legacy filter outlives its process";

    // Another legacy run takes the same place instead of adding a second filter.
    const pid_t again = AttachInChild(false);
    ASSERT_GT(again, 0);
    Kill(again);
    // The shell check passes only when the ingress filter list has exactly one line containing "
    // handle ".
    EXPECT_TRUE(NetnsPair::Sh("test \"$(tc -n " + m_pair->a + " filter show dev " + m_pair->vethA +
                              " ingress | grep -c ' handle ')\" = 1"));

    // The next start removes the leftover: nothing counts twice.
    CEbpfBackend backend(NetnsPair::kAddressA);
    {
        InNetns in(m_pair->a);
        ASSERT_TRUE(backend.Start()) << backend.GetStatus().reason;
    }
    EXPECT_FALSE(Legacy(true) || Legacy(false));
    EXPECT_TRUE(Attached());
    test::CPairSender sender(*m_pair, false);
    ASSERT_TRUE(sender.Ok());
    constexpr uint64_t kSyns = 25;
    for (uint64_t i = 0; i < kSyns; ++i) {
        ASSERT_TRUE(sender.Send(0x0800, test::Tcp(0x02, 80)));
    }
    // Waiting until all 25 SYNs are seen makes the following Take exact: a leftover filter
    // counting too would push it above 25.
    ASSERT_TRUE(WaitFor([&] { return backend.GetStatus().packetsSeen >= kSyns; }));
    EXPECT_EQ(backend.Take().categories[ATTACK_SYN].count, kSyns);
    backend.Stop();
    EXPECT_TRUE(Clean());
}

// The monitor itself, ended by SIGTERM or killed.
class MonitorProcess final {
public:
    MonitorProcess(const std::string& netns, const std::string& address) {
        // Each run works on its own copies of the program and database in a temporary directory.
        fs::copy_file(VELLMARK_PROGRAM, m_dir / "vellmark");
        fs::copy_file(VELLMARK_DATABASE_FILE, m_dir / "statis.mdb");
        m_pid = fork();
        if (m_pid == 0) {
            // The child's stderr goes to a file, so Stderr() can report it when a check fails.
            std::freopen((m_dir / "stderr.txt").c_str(), "w", stderr);
            std::freopen("/dev/null", "w", stdout);
            const std::string program = (m_dir / "vellmark").string();
            // The monitor runs inside the namespace through ip netns exec. If exec fails, the
            // child leaves with status 127.
            execlp("ip", "ip", "netns", "exec", netns.c_str(), program.c_str(), "--headless", "--address",
                   address.c_str(), "--capture", "ebpf", static_cast<char*>(nullptr));
            _exit(127);
        }
    }
    ~MonitorProcess() {
        // Without a prior End, the destructor kills and reaps the child.
        if (m_pid > 0 && !m_reaped) {
            kill(m_pid, SIGKILL);
            waitpid(m_pid, nullptr, 0);
        }
    }
    // Sends `signal` and waits for the end; the exit status, -1 when killed.
    int End(int signal) {
        kill(m_pid, signal);
        int status = 0;
        waitpid(m_pid, &status, 0);
        m_reaped = true;
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }
    std::string Stderr() const {
        std::ifstream in(m_dir / "stderr.txt");
        return {std::istreambuf_iterator<char>(in), {}};
    }

private:
    test::TempDir m_temp;
    // m_dir reads m_temp during construction, so m_temp must stay declared before it.
    const fs::path m_dir = m_temp.Path();
    pid_t m_pid = -1;
    bool m_reaped = false;
};

TEST_F(EbpfDetachTest, MonitorDetachesOnSigtermAndWhenKilled) {
    for (const int signal : {SIGTERM, SIGKILL}) {
        SCOPED_TRACE(signal == SIGTERM ? "SIGTERM" : "SIGKILL");
        MonitorProcess monitor(m_pair->a, NetnsPair::kAddressA);
        // The monitor has started only once both tcx programs are attached.
        ASSERT_TRUE(WaitFor([&] { return Attached(); })) << monitor.Stderr();
        const int status = monitor.End(signal);
        if (signal == SIGTERM) {
            EXPECT_EQ(status, 0);
            // A clean SIGTERM exit must log that it captured with ebpf.
            EXPECT_NE(monitor.Stderr().find("(capture: ebpf)"), std::string::npos) << monitor.Stderr();
        }
        // Cleanup is awaited after both signals, because SIGKILL gives the monitor no chance to
        // detach.
        EXPECT_TRUE(WaitFor([&] { return Clean(); }));
    }
}

}  // namespace
}  // namespace vellmark
