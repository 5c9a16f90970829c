/*
 * Creates a throwaway network namespace through the ip tool and keeps an open descriptor on its
 * /run/netns entry. That descriptor is used to run test code inside the namespace on a separate
 * thread. Create needs root; the destructor closes the descriptor and deletes the namespace.
 */
#include "tests/census/netns.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sched.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <thread>

namespace vellmark::testing_netns {

namespace {

bool Shell(const std::string& command) { return std::system(command.c_str()) == 0; }

}  // namespace

std::unique_ptr<CNetns> CNetns::Create(std::string& why) {
    if (::geteuid() != 0) {
        why = "needs root to make network namespaces";
        return nullptr;
    }
    // The counter keeps apart several namespaces made by the same process.
    static std::atomic<int> serial{0};
    const std::string name =
        "vellmark-census-" + std::to_string(::getpid()) + "-" + std::to_string(serial++);
    if (!Shell("ip netns add " + name + " 2>/dev/null")) {
        why = "'ip netns add' failed: network namespaces cannot be made here";
        return nullptr;
    }
    const int fd = ::open(("/run/netns/" + name).c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        why = "cannot open /run/netns/" + name + ": " + std::strerror(errno);
        Shell("ip netns del " + name);
        return nullptr;
    }
    // From here on the object owns the namespace, so a later failure frees it and its destructor
    // deletes the namespace.
    std::unique_ptr<CNetns> ns(new CNetns(name, fd));
    if (!ns->Ip("link set lo up")) {
        why = "cannot bring loopback up in " + name;
        return nullptr;
    }
    return ns;
}

CNetns::~CNetns() {
    ::close(m_fd);
    Shell("ip netns del " + m_name);
}

bool CNetns::Ip(const std::string& args) const { return Shell("ip -n " + m_name + " " + args); }

void CNetns::RunInside(const std::function<void()>& body) const {
    // setns moves only the calling thread, so a fresh thread leaves the caller where it was;
    // joining before return keeps `body`, captured by reference, alive.
    std::thread inside([&] {
        if (::setns(m_fd, CLONE_NEWNET) != 0) {
            ADD_FAILURE() << "setns into " << m_name << ": " << std::strerror(errno);
            return;
        }
        body();
    });
    inside.join();
}

}  // namespace vellmark::testing_netns
