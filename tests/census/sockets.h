#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace vellmark::testing_netns {

// Descriptors a test holds open; all closed when it goes.
class CFdSet final {
public:
    CFdSet() = default;
    CFdSet(const CFdSet&) = delete;
    CFdSet& operator=(const CFdSet&) = delete;
    ~CFdSet();

    int Add(int fd);
    void Close(int fd);  // closes now and forgets it

private:
    std::vector<int> m_fds;
};

struct SocketOptions {
    bool reusePort = false;
    bool v6only = false;
};

// A listener on `address` (IPv4 or IPv6 text) and `port`; -1 on failure.
int Listen(const std::string& address, uint16_t port, SocketOptions options = {});

// A connected socket from `localAddress`:`localPort` (0 = any port) to
// `address`:`port`; -1 on failure.
int Connect(const std::string& localAddress, uint16_t localPort, const std::string& address,
            uint16_t port, SocketOptions options = {});

// The next connection on any of `listeners`, waiting at most two seconds.
int Accept(const std::vector<int>& listeners);

// Sends one SYN from `source`:`sourcePort` to `dest`:`port` through a raw
// socket; with no socket behind the source, the SYN-ACK goes unanswered.
bool SendSyn(const std::string& source, uint16_t sourcePort, const std::string& dest, uint16_t port);

}  // namespace vellmark::testing_netns
