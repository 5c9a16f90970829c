/*
 * Socket helpers for the census tests. CFdSet owns descriptors and closes them when it goes,
 * Listen and Connect make bound TCP sockets from address text, and Accept waits for a connection
 * on several listeners. SendSyn writes a hand-made SYN through a raw socket. The socket builders
 * all go through Resolve and BoundSocket and report failure as -1, closing whatever they opened.
 */
#include "tests/census/sockets.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/ip.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cstring>

namespace vellmark::testing_netns {

CFdSet::~CFdSet() {
    for (const int fd : m_fds) {
        ::close(fd);
    }
}

// Negative descriptors are not kept but are still returned, so a failed Listen or Connect can be
// wrapped in Add and checked afterwards.
int CFdSet::Add(int fd) {
    if (fd >= 0) {
        m_fds.push_back(fd);
    }
    return fd;
}

// Only descriptors the set holds are closed, so an unknown one is left alone and a second Close
// does nothing.
void CFdSet::Close(int fd) {
    const auto it = std::find(m_fds.begin(), m_fds.end(), fd);
    if (it != m_fds.end()) {
        m_fds.erase(it);
        ::close(fd);
    }
}

namespace {

struct Address {
    sockaddr_storage storage{};
    socklen_t length = 0;
    int family = AF_UNSPEC;
};

// Text that is neither IPv4 nor IPv6 leaves family AF_UNSPEC and length 0, which BoundSocket turns
// into -1.
Address Resolve(const std::string& text, uint16_t port) {
    Address a;
    auto* v4 = reinterpret_cast<sockaddr_in*>(&a.storage);
    auto* v6 = reinterpret_cast<sockaddr_in6*>(&a.storage);
    if (inet_pton(AF_INET, text.c_str(), &v4->sin_addr) == 1) {
        v4->sin_family = AF_INET;
        v4->sin_port = htons(port);
        a.length = sizeof(sockaddr_in);
        a.family = AF_INET;
    } else if (inet_pton(AF_INET6, text.c_str(), &v6->sin6_addr) == 1) {
        v6->sin6_family = AF_INET6;
        v6->sin6_port = htons(port);
        a.length = sizeof(sockaddr_in6);
        a.family = AF_INET6;
    }
    return a;
}

int BoundSocket(const Address& local, SocketOptions options) {
    if (local.family == AF_UNSPEC) {
        return -1;
    }
    const int fd = ::socket(local.family, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) {
        return -1;
    }
    const int on = 1;
    const int v6only = options.v6only ? 1 : 0;
    // Both options must be set before bind to take effect. IPV6_V6ONLY is set to 0 or 1 on every
    // IPv6 socket, so the system default never decides dual-stack behaviour.
    if ((options.reusePort && ::setsockopt(fd, SOL_SOCKET, SO_REUSEPORT, &on, sizeof(on)) != 0) ||
        (local.family == AF_INET6 &&
         ::setsockopt(fd, IPPROTO_IPV6, IPV6_V6ONLY, &v6only, sizeof(v6only)) != 0) ||
        ::bind(fd, reinterpret_cast<const sockaddr*>(&local.storage), local.length) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

// Internet checksum: big-endian 16-bit words are added onto `sum`, an odd last byte is padded with
// zero, carries are folded back in, and the result is inverted. For example, 0x1FFFE folds to
// 0xFFFF and gives 0.
uint16_t Checksum(const uint8_t* data, size_t length, uint32_t sum) {
    for (size_t i = 0; i + 1 < length; i += 2) {
        sum += static_cast<uint32_t>(data[i] << 8 | data[i + 1]);
    }
    if (length % 2 != 0) {
        sum += static_cast<uint32_t>(data[length - 1] << 8);
    }
    while (sum >> 16 != 0) {
        sum = (sum & 0xffff) + (sum >> 16);
    }
    return static_cast<uint16_t>(~sum);
}

}  // namespace

int Listen(const std::string& address, uint16_t port, SocketOptions options) {
    const int fd = BoundSocket(Resolve(address, port), options);
    if (fd >= 0 && ::listen(fd, 64) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

int Connect(const std::string& localAddress, uint16_t localPort, const std::string& address,
            uint16_t port, SocketOptions options) {
    const int fd = BoundSocket(Resolve(localAddress, localPort), options);
    const Address peer = Resolve(address, port);
    // An unresolvable peer has length 0, so connect fails and the socket is closed.
    if (fd >= 0 && ::connect(fd, reinterpret_cast<const sockaddr*>(&peer.storage), peer.length) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

int Accept(const std::vector<int>& listeners) {
    std::vector<pollfd> waits;
    for (const int fd : listeners) {
        waits.push_back(pollfd{fd, POLLIN, 0});
    }
    if (::poll(waits.data(), waits.size(), 30000) <= 0) {  // a guard against a hang only
        return -1;
    }
    // The first ready listener in the given order is accepted; the others stay pending for the
    // next call.
    for (const pollfd& w : waits) {
        if ((w.revents & POLLIN) != 0) {
            return ::accept4(w.fd, nullptr, nullptr, SOCK_CLOEXEC);
        }
    }
    return -1;
}

bool SendSyn(const std::string& source, uint16_t sourcePort, const std::string& dest, uint16_t port) {
    std::array<uint8_t, 40> packet{};
    in_addr from{};
    in_addr to{};
    if (inet_pton(AF_INET, source.c_str(), &from) != 1 || inet_pton(AF_INET, dest.c_str(), &to) != 1) {
        return false;
    }
    // IPv4 header; the kernel fills in the identification and header checksum.
    packet[0] = 0x45;
    // The total length of 40 fits in the low byte; the high byte stays zero.
    packet[3] = static_cast<uint8_t>(packet.size());
    packet[8] = 64;
    packet[9] = IPPROTO_TCP;
    std::memcpy(&packet[12], &from, 4);
    std::memcpy(&packet[16], &to, 4);
    // TCP header: SYN, sequence 1, window 65535.
    uint8_t* tcp = &packet[20];
    tcp[0] = static_cast<uint8_t>(sourcePort >> 8);
    tcp[1] = static_cast<uint8_t>(sourcePort);
    tcp[2] = static_cast<uint8_t>(port >> 8);
    tcp[3] = static_cast<uint8_t>(port);
    tcp[7] = 1;
    tcp[12] = 5 << 4;
    tcp[13] = 0x02;
    tcp[14] = 0xff;
    tcp[15] = 0xff;
    // Pseudo header: addresses, protocol, TCP length.
    std::array<uint8_t, 12> pseudo{};
    std::memcpy(&pseudo[0], &from, 4);
    std::memcpy(&pseudo[4], &to, 4);
    pseudo[9] = IPPROTO_TCP;
    pseudo[11] = 20;
    // The pseudo header is summed first and passed in; the TCP checksum field is still zero while
    // Checksum runs over the 20 header bytes.
    uint32_t sum = 0;
    for (size_t i = 0; i < pseudo.size(); i += 2) {
        sum += static_cast<uint32_t>(pseudo[i] << 8 | pseudo[i + 1]);
    }
    const uint16_t check = Checksum(tcp, 20, sum);
    tcp[16] = static_cast<uint8_t>(check >> 8);
    tcp[17] = static_cast<uint8_t>(check);

    // With IPPROTO_RAW the kernel sends the supplied IP header as given; opening such a socket
    // needs raw-socket privilege.
    const int fd = ::socket(AF_INET, SOCK_RAW | SOCK_CLOEXEC, IPPROTO_RAW);
    if (fd < 0) {
        return false;
    }
    sockaddr_in target{};
    target.sin_family = AF_INET;
    target.sin_addr = to;
    const ssize_t sent = ::sendto(fd, packet.data(), packet.size(), 0,
                                  reinterpret_cast<const sockaddr*>(&target), sizeof(target));
    ::close(fd);
    return sent == static_cast<ssize_t>(packet.size());
}

}  // namespace vellmark::testing_netns
