#pragma once

// Two network namespaces of this test process joined by a veth pair, removed
// again however the test ends. Everything the live tests send stays inside.

#include <fcntl.h>
#include <sched.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

namespace vellmark::test {

class NetnsPair final {
public:
    static constexpr const char* kAddressA = "10.213.7.1";
    static constexpr const char* kAddressB = "10.213.7.2";
    static constexpr unsigned char kMacA[6] = {0x02, 0x00, 0x0a, 0xd5, 0x07, 0x01};
    static constexpr unsigned char kMacB[6] = {0x02, 0x00, 0x0a, 0xd5, 0x07, 0x02};

    NetnsPair()
        : a("vmcapA" + std::to_string(getpid())), b("vmcapB" + std::to_string(getpid())),
          vethA("vca" + std::to_string(getpid())), vethB("vcb" + std::to_string(getpid())) {
        Remove();  // left over by a crashed run with the same pid
        m_ok = Sh("ip netns add " + a) && Sh("ip netns add " + b) &&
               Sh("ip link add " + vethA + " address 02:00:0a:d5:07:01 netns " + a +
                  " type veth peer name " + vethB + " address 02:00:0a:d5:07:02 netns " + b) &&
               Sh("ip -n " + a + " addr add " + kAddressA + "/24 dev " + vethA) &&
               Sh("ip -n " + b + " addr add " + kAddressB + "/24 dev " + vethB) &&
               Sh("ip -n " + a + " link set " + vethA + " up") &&
               Sh("ip -n " + b + " link set " + vethB + " up");
    }
    ~NetnsPair() { Remove(); }
    NetnsPair(const NetnsPair&) = delete;
    NetnsPair& operator=(const NetnsPair&) = delete;

    bool Ok() const { return m_ok; }
    static bool Sh(const std::string& command) {
        return std::system((command + " >/dev/null 2>&1").c_str()) == 0;
    }

    const std::string a, b, vethA, vethB;

private:
    void Remove() {
        Sh("ip netns del " + a);
        Sh("ip netns del " + b);
    }
    bool m_ok = false;
};

// Moves the calling thread into a named namespace until the scope ends.
// Threads and sockets created meanwhile stay in it.
class InNetns final {
public:
    explicit InNetns(const std::string& name)
        : m_home(open("/proc/thread-self/ns/net", O_RDONLY | O_CLOEXEC)) {
        const int target = open(("/run/netns/" + name).c_str(), O_RDONLY | O_CLOEXEC);
        m_entered = m_home >= 0 && target >= 0 && setns(target, CLONE_NEWNET) == 0;
        if (target >= 0) {
            close(target);
        }
    }
    ~InNetns() {
        if (m_entered) {
            setns(m_home, CLONE_NEWNET);
        }
        if (m_home >= 0) {
            close(m_home);
        }
    }
    InNetns(const InNetns&) = delete;
    InNetns& operator=(const InNetns&) = delete;
    bool Entered() const { return m_entered; }

private:
    int m_home;
    bool m_entered = false;
};

}  // namespace vellmark::test
