// The sock_diag datagram parser on its own: rows from well-formed messages,
// and a clear failure, never undefined behaviour, from hostile ones.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <linux/inet_diag.h>
#include <linux/netlink.h>
#include <linux/sock_diag.h>
#include <sys/socket.h>

#include <climits>
#include <cstring>
#include <span>
#include <string>
#include <vector>

#include "engine/census/netlink_tcp_reader.h"

namespace vellmark::census {
namespace {

using Bytes = std::vector<std::byte>;

// Builds netlink datagrams by hand and passes each to ParseSockDiagDatagram with expected sequence
// 1. It checks the returned NetlinkProgress, the number of rows appended and a fragment of the
// error text. Append, Header, Listener and Status write raw nlmsghdr, inet_diag_msg and status
// bodies into a byte vector, and Join concatenates messages so one datagram can carry several. The
// cases cover rows, foreign sequence numbers, DONE and ERROR statuses, and lengths that do not
// fit.
void Append(Bytes& b, const void* data, size_t size) {
    const size_t at = b.size();
    b.resize(at + size);
    std::memcpy(b.data() + at, data, size);
}

// The sequence defaults to the 1 the test passes to the parser; any other value marks a reply to
// another request.
Bytes Header(uint32_t length, uint16_t type, uint32_t seq = 1) {
    nlmsghdr h{};
    h.nlmsg_len = length;
    h.nlmsg_type = type;
    h.nlmsg_seq = seq;
    Bytes b(sizeof h);
    std::memcpy(b.data(), &h, sizeof h);
    return b;
}

Bytes Listener(const char* address, uint16_t port, uint32_t seq = 1) {
    inet_diag_msg m{};
    m.idiag_family = AF_INET;
    m.idiag_state = 10;  // TCP_LISTEN
    inet_pton(AF_INET, address, &m.id.idiag_src[0]);
    m.id.idiag_sport = htons(port);
    // nlmsg_len covers header and body, NLMSG_HDRLEN being the aligned header size.
    Bytes b = Header(NLMSG_HDRLEN + sizeof m, SOCK_DIAG_BY_FAMILY, seq);
    Append(b, &m, sizeof m);
    return b;
}

Bytes Status(uint16_t type, int32_t status) {
    // An ERROR reply carries an nlmsgerr whose first field is the error code, while DONE carries a
    // bare int. Either way the status fills the first four bytes and the rest stays zero.
    const size_t body = type == NLMSG_ERROR ? sizeof(nlmsgerr) : sizeof(int32_t);
    Bytes b = Header(static_cast<uint32_t>(NLMSG_HDRLEN + body), type);
    Bytes rest(body, std::byte{0});
    std::memcpy(rest.data(), &status, sizeof status);
    b.insert(b.end(), rest.begin(), rest.end());
    return b;
}

Bytes Join(Bytes a, const Bytes& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

struct ParseCase {
    std::string name;
    Bytes datagram;
    NetlinkProgress progress;
    size_t rows;
    std::string errorPart;  // empty: no error
};

void PrintTo(const ParseCase& c, std::ostream* os) { *os << c.name; }

class SockDiagParse : public testing::TestWithParam<ParseCase> {};

TEST_P(SockDiagParse, GivesRowsOrSaysWhy) {
    const ParseCase& c = GetParam();
    std::vector<TcpRow> rows;
    std::string error;
    // Sequence 1 must match the nlmsg_seq of the messages meant to yield rows.
    EXPECT_EQ(ParseSockDiagDatagram(std::span<const std::byte>(c.datagram), 1, rows, error), c.progress);
    EXPECT_EQ(rows.size(), c.rows);
    if (c.errorPart.empty()) {
        EXPECT_EQ(error, "");
    } else {
        EXPECT_NE(error.find(c.errorPart), std::string::npos) << error;
    }
}

// Length cases: a header claiming 64 bytes in a 16-byte datagram and one claiming 8, less than a
// header, fail as malformed. A bare header or 10 stray bytes are passed over with kMore.
INSTANTIATE_TEST_SUITE_P(
    Datagrams, SockDiagParse,
    testing::Values(
        ParseCase{"TwoListenersThenMore", Join(Listener("10.9.0.1", 80), Listener("10.9.0.1", 81)),
                  NetlinkProgress::kMore, 2, ""},
        ParseCase{"OtherRequestsAreSkipped", Listener("10.9.0.1", 80, 7), NetlinkProgress::kMore, 0, ""},
        ParseCase{"Done", Join(Listener("10.9.0.1", 80), Status(NLMSG_DONE, 0)), NetlinkProgress::kDone, 1, ""},
        ParseCase{"DumpFailed", Status(NLMSG_DONE, -EPERM), NetlinkProgress::kFailed, 0, "dump"},
        ParseCase{"Refused", Status(NLMSG_ERROR, -EINVAL), NetlinkProgress::kRefused, 0, "request"},
        // Found by fuzzing: negating INT_MIN overflowed. Such a status is no
        // error number; it is a protocol error.
        ParseCase{"DoneWithLowestStatus", Status(NLMSG_DONE, INT_MIN), NetlinkProgress::kFailed, 0,
                  "dump: Protocol error"},
        ParseCase{"ErrorWithLowestStatus", Status(NLMSG_ERROR, INT_MIN), NetlinkProgress::kRefused, 0,
                  "request: Protocol error"},
        ParseCase{"LengthBeyondTheDatagram", Header(64, SOCK_DIAG_BY_FAMILY), NetlinkProgress::kFailed, 0,
                  "malformed"},
        ParseCase{"LengthBelowTheHeader", Header(8, SOCK_DIAG_BY_FAMILY), NetlinkProgress::kFailed, 0,
                  "malformed"},
        ParseCase{"MessageTooShortForASocket", Header(NLMSG_HDRLEN, SOCK_DIAG_BY_FAMILY),
                  NetlinkProgress::kMore, 0, ""},
        ParseCase{"LessThanAHeader", Bytes(10, std::byte{0xFF}), NetlinkProgress::kMore, 0, ""}),
    [](const testing::TestParamInfo<ParseCase>& info) { return info.param.name; });

}  // namespace
}  // namespace vellmark::census
