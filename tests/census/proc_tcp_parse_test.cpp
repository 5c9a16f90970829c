// The /proc/net/tcp and /proc/net/tcp6 fallback, parsed from text as the
// kernel writes it.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <sys/socket.h>

#include <string_view>
#include <vector>

#include "engine/census/port_census.h"
#include "engine/census/proc_tcp_reader.h"

namespace vellmark::census {
namespace {

// Feeds kernel-format text, line by line, to ParseProcTcpLine and checks the TcpRow values it
// yields, then runs the combined rows through CountConnectionsOnListeningPorts. Header lines,
// short lines and lines with bad fields give false and are dropped. Only socket lines become rows,
// in file order.
constexpr std::string_view kTcp =
    "  sl  local_address rem_address   st tx_queue rx_queue tr tm->when retrnsmt   uid  timeout inode\n"
    "   0: 0100090A:0050 00000000:0000 0A 00000000:00000000 00:00000000 00000000     0        0 252 1 000000000831e5a0 100 0 0 10 0\n"
    "   1: 00000000:0050 00000000:0000 0A 00000000:00000000 00:00000000 00000000     0        0 253 1 000000000831e5a1 100 0 0 10 0\n"
    "   2: 0100090A:0050 0200090A:A3F2 01 00000000:00000000 00:00000000 00000000     0        0 254 1 000000000831e5a2 20 4 30 10 -1\n"
    "   3: 0100090A:0050 0200090A:A3F4 06 00000000:00000000 03:00001770 00000000     0        0 0 3 0000000000000000\n"
    "   4: 0100090A:0051 4D00090A:3039 03 00000000:00000000 01:00000064 00000000     0        0 0 1 0000000000000000\n"
    "   5: 0200090A:1B58 00000000:0000 0A 00000000:00000000 00:00000000 00000000     0        0 255 1 000000000831e5a3 100 0 0 10 0\n"
    "   6: 0200090A:A3F2 0100090A:0050 01 00000000:00000000 00:00000000 00000000     0        0 256 1 000000000831e5a4 20 4 30 10 -1\n"
    "  17: garbage\n";

// Of these four socket lines only two are expected to yield rows, as the IPv6 test lists.
constexpr std::string_view kTcp6 =
    "  sl  local_address                         remote_address                        st tx_queue rx_queue tr tm->when retrnsmt   uid  timeout inode\n"
    "   0: 00000000000000000000000000000000:1F90 00000000000000000000000000000000:0000 0A 00000000:00000000 00:00000000 00000000     0        0 300 1 0000000000000000 100 0 0 10 0\n"
    "   1: 0000000000000000FFFF00000100090A:1F90 0000000000000000FFFF00000200090A:B000 01 00000000:00000000 00:00000000 00000000     0        0 301 1 0000000000000000 20 4 30 10 -1\n"
    "   2: 00000000000000000000000001000000:1F90 00000000000000000000000001000000:B002 01 00000000:00000000 00:00000000 00000000     0        0 302 1 0000000000000000 20 4 30 10 -1\n"
    "   3: 00000000000000000000000001000000:1F91 00000000000000000000000000000000:0000 0A 00000000:00000000 00:00000000 00000000     0        0 303 1 0000000000000000 100 0 0 10 0\n";

// Splits on newlines. A last line without one is taken whole: substr(0, npos) runs to the end, and
// removing the prefix then empties the view. The constants' trailing newline also leaves the view
// empty, so no empty line is parsed.
std::vector<TcpRow> ParseAll(std::string_view text, int family) {
    std::vector<TcpRow> rows;
    while (!text.empty()) {
        const size_t end = text.find('\n');
        TcpRow row;
        if (ParseProcTcpLine(text.substr(0, end), family, row)) {
            rows.push_back(row);
        }
        text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
    }
    return rows;
}

const uint32_t kWatched = inet_addr("10.9.0.1");
const uint32_t kOther = inet_addr("10.9.0.2");

// Seven socket lines give seven rows in order; the header and the line "17: garbage" give none.
TEST(CensusProcFiles, Ipv4LinesGiveStateAddressAndPort) {
    const std::vector<TcpRow> expected{
        {kWatched, 80, TCP_ROW_LISTEN},        {0, 80, TCP_ROW_LISTEN},
        {kWatched, 80, TCP_ROW_ESTABLISHED},   {kWatched, 80, TCP_ROW_TIME_WAIT},
        {kWatched, 81, TCP_ROW_SYN_RECEIVED},  {kOther, 7000, TCP_ROW_LISTEN},
        {kOther, 0xA3F2, TCP_ROW_ESTABLISHED},
    };
    EXPECT_EQ(ParseAll(kTcp, AF_INET), expected);
}

TEST(CensusProcFiles, Ipv6LinesKeepOnlyIpv4Endpoints) {
    // [::]:8080 counts as dual-stack (the files do not show IPV6_V6ONLY);
    // ::1 endpoints are no part of the IPv4 census.
    const std::vector<TcpRow> expected{
        {0, 8080, TCP_ROW_LISTEN},
        {kWatched, 8080, TCP_ROW_ESTABLISHED},
    };
    EXPECT_EQ(ParseAll(kTcp6, AF_INET6), expected);
}

// Worked census: port 80 has a watched and a wildcard listener and counts its ESTABLISHED and
// TIME_WAIT rows, giving 2. Port 81 has a SYN_RECEIVED row but no listener, and port 7000 listens
// only on kOther. Port 8080 gets the dual-stack wildcard listener and one watched connection,
// giving 1.
TEST(CensusProcFiles, BothFilesGiveTheCensus) {
    std::vector<TcpRow> rows = ParseAll(kTcp, AF_INET);
    const std::vector<TcpRow> v6 = ParseAll(kTcp6, AF_INET6);
    rows.insert(rows.end(), v6.begin(), v6.end());
    PortCounts counts;
    CountConnectionsOnListeningPorts(rows, kWatched, counts);
    EXPECT_EQ(counts, (PortCounts{{80, 2}, {8080, 1}}));
}

// Each line is wrong in one way: empty, cut off before the remote address or before the state, a
// three-digit port, a non-hex digit, no colon after the slot, or no slot number.
TEST(CensusProcFiles, MalformedLinesAreSkipped) {
    const std::vector<std::string_view> lines{
        "",
        "   0: 0100090A:0050",
        "   0: 0100090A:0050 00000000:0000",
        "   0: 0100090A:005 00000000:0000 0A",
        "   0: 0100090G:0050 00000000:0000 0A",
        "   0 0100090A:0050 00000000:0000 0A",
        "   :  0100090A:0050 00000000:0000 0A",
    };
    for (const std::string_view line : lines) {
        TcpRow row;
        EXPECT_FALSE(ParseProcTcpLine(line, AF_INET, row)) << line;
    }
}

}  // namespace
}  // namespace vellmark::census
