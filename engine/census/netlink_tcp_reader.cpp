/*
 * Reads the TCP socket table of the calling thread's network namespace over NETLINK_SOCK_DIAG and
 * turns each endpoint into an IPv4 census row. ReadNetlinkTcpTable opens a fresh socket and sends
 * a dump request; ReadDump receives the replies into the caller's area and passes each datagram to
 * ParseSockDiagDatagram, which walks its messages, keeps those carrying the request's sequence
 * number and feeds socket messages to AddRow. AddRow looks up IPV6_V6ONLY only for wildcard IPv6
 * sockets and appends the rows ToIpv4Row accepts. A refused both-families dump falls back to one
 * dump per family.
 */
#include "engine/census/netlink_tcp_reader.h"

#include <arpa/inet.h>
#include <linux/inet_diag.h>
#include <linux/netlink.h>
#include <linux/rtnetlink.h>
#include <linux/sock_diag.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <limits>
#include <system_error>

#include "engine/census/linux_endpoint.h"
#include "engine/census/unique_fd.h"

namespace vellmark::census {

namespace {

// Bits 1 (TCP_ESTABLISHED) to 12 (TCP_NEW_SYN_RECV): every state a connection
// or listener can be in. TCP_BOUND_INACTIVE (13) is left out: such sockets
// neither listen nor hold a connection.
constexpr uint32_t kAllStates = ((1U << 13) - 1) & ~1U;

// Names the failing step, so the caller's error says where the read stopped.
std::string Why(const char* what, int err) {
    return std::string("netlink ") + what + ": " + std::generic_category().message(err);
}

// The error number in a negative status the kernel sent. Any other value,
// INT_MIN included (whose negation overflows), is a protocol error.
int ErrorOfStatus(int status) {
    return status < 0 && status != std::numeric_limits<int>::min() ? -status : EPROTO;
}

bool Send(int fd, const void* request, size_t size, std::string& error) {
    // The zeroed address has nl_pid 0, which addresses the kernel.
    sockaddr_nl kernel{};
    kernel.nl_family = AF_NETLINK;
    for (;;) {
        const ssize_t sent = ::sendto(fd, request, size, 0, reinterpret_cast<const sockaddr*>(&kernel),
                                      sizeof(kernel));
        // Only EINTR is retried; a short send is reported as EIO.
        if (sent == static_cast<ssize_t>(size)) {
            return true;
        }
        if (sent < 0 && errno == EINTR) {
            continue;
        }
        error = Why("send", sent < 0 ? errno : EIO);
        return false;
    }
}

// One dump of both families in a single walk of the kernel's socket tables:
// the older request form, which leaves the family open.
bool SendBothFamiliesRequest(int fd, uint32_t seq, std::string& error) {
    struct {
        nlmsghdr header;
        inet_diag_req body;
    } request{};
    // The length covers header and body alone: the request carries no attributes.
    request.header.nlmsg_len = sizeof(request);
    request.header.nlmsg_type = TCPDIAG_GETSOCK;
    request.header.nlmsg_flags = NLM_F_REQUEST | NLM_F_DUMP;
    request.header.nlmsg_seq = seq;
    request.body.idiag_family = AF_INET;
    // The state mask is 0x1FFE, bits 1 to 12.
    request.body.idiag_states = kAllStates;
    return Send(fd, &request, sizeof(request), error);
}

bool SendFamilyRequest(int fd, uint8_t family, uint32_t seq, std::string& error) {
    struct {
        nlmsghdr header;
        inet_diag_req_v2 body;
    } request{};
    request.header.nlmsg_len = sizeof(request);
    request.header.nlmsg_type = SOCK_DIAG_BY_FAMILY;
    request.header.nlmsg_flags = NLM_F_REQUEST | NLM_F_DUMP;
    request.header.nlmsg_seq = seq;
    // One family per dump, so the caller sends this once for each family.
    request.body.sdiag_family = family;
    request.body.sdiag_protocol = IPPROTO_TCP;
    request.body.idiag_states = kAllStates;
    return Send(fd, &request, sizeof(request), error);
}

// The socket's IPV6_V6ONLY option from the attributes after the message.
V6Only FindV6Only(const std::byte* attributes, size_t length) {
    size_t offset = 0;
    while (offset + sizeof(rtattr) <= length) {
        rtattr attribute;
        std::memcpy(&attribute, attributes + offset, sizeof(attribute));
        // A length below the attribute header or past the end stops the walk, giving kUnknown,
        // which ToIpv4Row treats as dual-stack.
        if (attribute.rta_len < sizeof(rtattr) || offset + attribute.rta_len > length) {
            break;
        }
        // The option is the byte right after the attribute header; an attribute with no payload is
        // passed over.
        if (attribute.rta_type == INET_DIAG_SKV6ONLY && attribute.rta_len > RTA_LENGTH(0)) {
            return std::to_integer<uint8_t>(attributes[offset + RTA_LENGTH(0)]) != 0 ? V6Only::kYes
                                                                                     : V6Only::kNo;
        }
        // Attributes are padded to 4 bytes: one of length 5 moves the offset by 8.
        offset += RTA_ALIGN(attribute.rta_len);
    }
    return V6Only::kUnknown;
}

void AddRow(const std::byte* message, size_t length, std::vector<TcpRow>& rows) {
    inet_diag_msg socket;
    // A message too short for the socket body is skipped rather than failing the dump.
    if (length < NLMSG_HDRLEN + sizeof(socket)) {
        return;
    }
    // Copied out because the body may sit unaligned in the byte buffer.
    std::memcpy(&socket, message + NLMSG_HDRLEN, sizeof(socket));
    const uint32_t(&address)[4] = socket.id.idiag_src;
    V6Only v6only = V6Only::kUnknown;
    // Only the all-zero IPv6 address depends on the option; the address alone decides every other
    // endpoint.
    if (socket.idiag_family == AF_INET6 && (address[0] | address[1] | address[2] | address[3]) == 0) {
        // Attributes begin after the header and the 4-byte-aligned body.
        const size_t attributes = NLMSG_HDRLEN + NLMSG_ALIGN(sizeof(socket));
        if (length > attributes) {
            v6only = FindV6Only(message + attributes, length - attributes);
        }
    }
    TcpRow row;
    // The port arrives in network order; the row keeps host order.
    if (ToIpv4Row(socket.idiag_family, socket.idiag_state, address, ntohs(socket.id.idiag_sport),
                  v6only, row)) {
        rows.push_back(row);
    }
}

using Progress = NetlinkProgress;

}  // namespace

NetlinkProgress ParseSockDiagDatagram(std::span<const std::byte> datagram, uint32_t seq,
                                      std::vector<TcpRow>& rows, std::string& error) {
    const std::byte* const data = datagram.data();
    const size_t size = datagram.size();
    size_t offset = 0;
    while (offset + sizeof(nlmsghdr) <= size) {
        nlmsghdr header;
        std::memcpy(&header, data + offset, sizeof(header));
        // The right-hand test cannot underflow: the loop condition keeps offset plus a header
        // within size.
        if (header.nlmsg_len < sizeof(header) || header.nlmsg_len > size - offset) {
            error = "netlink: malformed reply";
            return Progress::kFailed;
        }
        // Messages with another sequence number are stepped over without effect.
        if (header.nlmsg_seq == seq) {
            if (header.nlmsg_type == NLMSG_DONE) {
                int status = 0;
                // A DONE too short to hold its status counts as success.
                if (header.nlmsg_len >= NLMSG_HDRLEN + sizeof(status)) {
                    std::memcpy(&status, data + offset + NLMSG_HDRLEN, sizeof(status));
                }
                if (status < 0) {
                    // The kernel reports a broken-off dump as a negative status here: -5 becomes
                    // error 5.
                    error = Why("dump", ErrorOfStatus(status));
                    return Progress::kFailed;
                }
                return Progress::kDone;
            }
            if (header.nlmsg_type == NLMSG_ERROR) {
                // Zeroed, so an error message too short for its body yields 0, which ErrorOfStatus
                // turns into EPROTO.
                nlmsgerr failure{};
                if (header.nlmsg_len >= NLMSG_HDRLEN + sizeof(failure)) {
                    std::memcpy(&failure, data + offset + NLMSG_HDRLEN, sizeof(failure));
                }
                error = Why("request", ErrorOfStatus(failure.error));
                // kRefused rather than kFailed lets the caller fall back to per-family requests.
                return Progress::kRefused;
            }
            if (header.nlmsg_type == SOCK_DIAG_BY_FAMILY || header.nlmsg_type == TCPDIAG_GETSOCK) {
                AddRow(data + offset, header.nlmsg_len, rows);
            }
        }
        // Rounds up to 4 bytes; an offset that lands past the end fails the loop test and ends the
        // walk.
        offset += NLMSG_ALIGN(header.nlmsg_len);
    }
    // The dump goes on in the next datagram.
    return Progress::kMore;
}

namespace {

// Reads the replies to one dump request up to its end.
Progress ReadDump(int fd, uint32_t seq, std::span<std::byte> area, std::vector<TcpRow>& rows,
                  std::string& error) {
    for (;;) {
        // Every datagram reuses the same area; AddRow has already copied out what the previous one
        // held.
        iovec vector{area.data(), area.size()};
        msghdr message{};
        message.msg_iov = &vector;
        message.msg_iovlen = 1;
        const ssize_t received = ::recvmsg(fd, &message, 0);
        if (received < 0) {
            if (errno == EINTR) {
                continue;
            }
            error = Why("receive", errno);
            return Progress::kFailed;
        }
        // A truncated datagram has lost messages, so the read fails rather than hand back a
        // partial table.
        if ((message.msg_flags & MSG_TRUNC) != 0) {
            error = "netlink: reply larger than the receive area";
            return Progress::kFailed;
        }
        // Zero bytes before DONE means the replies stopped mid-dump.
        if (received == 0) {
            error = "netlink: dump ended early";
            return Progress::kFailed;
        }
        const Progress progress = ParseSockDiagDatagram(
            std::span<const std::byte>(area.data(), static_cast<size_t>(received)), seq, rows, error);
        if (progress != Progress::kMore) {
            return progress;
        }
    }
}

}  // namespace

bool ReadNetlinkTcpTable(std::span<std::byte> receiveArea, std::vector<TcpRow>& rows,
                         std::string& error, NetlinkDump dump) {
    // A socket per read: it belongs to the namespace the calling thread is in
    // now, and costs one system call next to the dump itself.
    const CUniqueFd fd(::socket(AF_NETLINK, SOCK_DGRAM | SOCK_CLOEXEC, NETLINK_SOCK_DIAG));
    if (!fd.IsOpen()) {
        error = Why("socket", errno);
        return false;
    }
    // The kernel walks its whole connection hash for each dump, however few
    // sockets the namespace holds, so one dump of both families costs half of
    // one per family. Kernels that refuse the older form get one per family.
    if (dump == NetlinkDump::kBothFamiliesFirst) {
        // Rows already in the vector are kept; only this dump's rows are undone on refusal.
        const size_t start = rows.size();
        if (!SendBothFamiliesRequest(fd.Get(), 1, error)) {
            return false;
        }
        switch (ReadDump(fd.Get(), 1, receiveArea, rows, error)) {
            case Progress::kDone: return true;
            case Progress::kRefused: break;
            default: return false;
        }
        // Drops any rows the refused dump added before its error, so the fallback does not count
        // them twice.
        rows.resize(start);
    }
    constexpr uint8_t kFamilies[] = {AF_INET, AF_INET6};
    // The per-family dumps use 2 and 3, apart from the refused dump's 1.
    uint32_t seq = 1;
    for (const uint8_t family : kFamilies) {
        ++seq;
        if (!SendFamilyRequest(fd.Get(), family, seq, error) ||
            ReadDump(fd.Get(), seq, receiveArea, rows, error) != Progress::kDone) {
            return false;
        }
    }
    // Clears the message a refused both-families dump left behind.
    error.clear();
    return true;
}

}  // namespace vellmark::census
