#pragma once

// Listening and connected TCP sockets for the window tests, free of any test
// framework. Every descriptor is kept in a CSockets and closed with it.

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdint>
#include <vector>

namespace vellmark::test {

class CSockets final {
public:
    CSockets() = default;
    CSockets(const CSockets&) = delete;
    CSockets& operator=(const CSockets&) = delete;
    ~CSockets() {
        for (int fd : m_fds) {
            ::close(fd);
        }
    }

    // A listener on the IPv4 `address` and `port` (0: any free port); -1 on failure.
    int Listen(const char* address, uint16_t port, bool reusePort = false) {
        const int fd = Keep(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
        const int on = 1;
        sockaddr_in sa = Address(address, port);
        if (fd < 0 || (reusePort && ::setsockopt(fd, SOL_SOCKET, SO_REUSEPORT, &on, sizeof on) != 0) ||
            ::bind(fd, reinterpret_cast<sockaddr*>(&sa), sizeof sa) != 0 || ::listen(fd, 16) != 0) {
            return -1;
        }
        return fd;
    }

    // A connection to `address`:`port`, accepted on `listener`; true when both ends exist.
    bool Connect(const char* address, uint16_t port, int listener) {
        const int fd = Keep(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
        sockaddr_in sa = Address(address, port);
        if (fd < 0 || ::connect(fd, reinterpret_cast<sockaddr*>(&sa), sizeof sa) != 0) {
            return false;
        }
        // The handshake is over when connect returns, so this does not wait.
        return Keep(::accept4(listener, nullptr, nullptr, SOCK_CLOEXEC)) >= 0;
    }

    static uint16_t LocalPort(int fd) {
        sockaddr_in sa{};
        socklen_t length = sizeof sa;
        return ::getsockname(fd, reinterpret_cast<sockaddr*>(&sa), &length) == 0 ? ntohs(sa.sin_port) : 0;
    }

private:
    int Keep(int fd) {
        if (fd >= 0) {
            m_fds.push_back(fd);
        }
        return fd;
    }
    static sockaddr_in Address(const char* address, uint16_t port) {
        sockaddr_in sa{};
        sa.sin_family = AF_INET;
        sa.sin_port = htons(port);
        ::inet_pton(AF_INET, address, &sa.sin_addr);
        return sa;
    }

    std::vector<int> m_fds;
};

}  // namespace vellmark::test
