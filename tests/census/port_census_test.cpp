// The two passes of the census over rows given as a table, no kernel involved.
#include <arpa/inet.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/census/port_census.h"

namespace vellmark {
namespace {

// Drives CountConnectionsOnListeningPorts over hand-built rows, and the cases show its rules. A
// port enters the result when something listens on it at the watched address or the wildcard. Its
// count is the number of connection rows in the states from SYN_SENT to TIME_WAIT on that port
// whose address is the watched one or the wildcard. The parameterised table covers single calls;
// the reuse test calls twice with a shared CPortNodePool.
const uint32_t kWatched = inet_addr("10.9.0.1");
const uint32_t kOther = inet_addr("10.9.0.2");
constexpr uint32_t kAny = 0;
constexpr uint32_t kNotAnAddress = 0xffffffffU;

// Row takes the state first, while TcpRow is built address, port, state.
TcpRow Row(uint8_t state, uint32_t address, uint16_t port) { return TcpRow{address, port, state}; }
TcpRow Listen(uint32_t address, uint16_t port) { return Row(TCP_ROW_LISTEN, address, port); }
TcpRow Established(uint32_t address, uint16_t port) { return Row(TCP_ROW_ESTABLISHED, address, port); }

struct CensusCase {
    std::string name;
    std::vector<TcpRow> rows;
    uint32_t watched;
    PortCounts expected;
};
// Names the case in test listings instead of dumping its bytes.
void PrintTo(const CensusCase& c, std::ostream* os) { *os << c.name; }


class CensusRows : public testing::TestWithParam<CensusCase> {};

TEST_P(CensusRows, CountsConnectionsOnListeningPorts) {
    const CensusCase& c = GetParam();
    // The 99 on port 1 would survive only if the call added to the map instead of replacing it.
    PortCounts counts{{1, 99}};  // filled afresh: old content goes
    CountConnectionsOnListeningPorts(c.rows, c.watched, counts);
    EXPECT_EQ(counts, c.expected);
}

std::vector<TcpRow> AllStatesOn(uint16_t port) {
    // A listener, then one row for each state value 0 to 13 on the same port; nine of them count,
    // so port 5000 gets 9.
    std::vector<TcpRow> rows{Listen(kWatched, port)};
    for (uint8_t state = 0; state <= 13; ++state) {
        rows.push_back(Row(state, kWatched, port));
    }
    return rows;
}

// Worked counts: three ESTABLISHED plus two TIME_WAIT rows on port 80 give 5. With kNotAnAddress
// watched, the kWatched listener on 80 is ignored and only the wildcard-address connection on 82
// counts, giving 1. Listeners without connections appear with 0, ports 0 and 65535 included.
INSTANTIATE_TEST_SUITE_P(
    Table, CensusRows,
    testing::Values(
        CensusCase{"ListenOnWatchedAndWildcardIsOnePort",
                   {Listen(kWatched, 80), Listen(kAny, 80), Established(kWatched, 80)},
                   kWatched,
                   {{80, 1}}},
        CensusCase{"ListenOnOtherAddressOnlyIsLeftOut",
                   {Listen(kOther, 7000), Established(kOther, 7000), Established(kWatched, 7000)},
                   kWatched,
                   {}},
        CensusCase{"EstablishedAndTimeWaitAddUpSecondListenAddsNothing",
                   {Listen(kWatched, 80), Established(kWatched, 80), Established(kWatched, 80),
                    Established(kWatched, 80), Row(TCP_ROW_TIME_WAIT, kWatched, 80),
                    Row(TCP_ROW_TIME_WAIT, kWatched, 80), Listen(kWatched, 80)},
                   kWatched,
                   {{80, 5}}},
        CensusCase{"SynReceivedCountsPortWithoutListenerDoesNot",
                   {Listen(kWatched, 443), Row(TCP_ROW_SYN_RECEIVED, kWatched, 443),
                    Row(TCP_ROW_SYN_RECEIVED, kWatched, 444), Established(kWatched, 40000)},
                   kWatched,
                   {{443, 1}}},
        CensusCase{"OutgoingConnectionFromListeningPortCounts",
                   {Listen(kWatched, 83), Row(TCP_ROW_SYN_SENT, kWatched, 83)},
                   kWatched,
                   {{83, 1}}},
        CensusCase{"ConnectionRowsBeforeTheirListenerCount",
                   {Established(kWatched, 22), Established(kAny, 22), Listen(kAny, 22)},
                   kWatched,
                   {{22, 2}}},
        CensusCase{"ConnectionsOnOtherAddressesOfWildcardPortDoNotCount",
                   {Listen(kAny, 82), Established(kWatched, 82), Established(kOther, 82),
                    Established(inet_addr("127.0.0.1"), 82)},
                   kWatched,
                   {{82, 1}}},
        CensusCase{"AddressNotValidKeepsWildcardListenersOnly",
                   {Listen(kAny, 82), Listen(kWatched, 80), Established(kWatched, 82),
                    Established(kAny, 82), Established(kWatched, 80)},
                   kNotAnAddress,
                   {{82, 1}}},
        CensusCase{"NoListenerGivesEmptyMap",
                   {Established(kWatched, 80), Row(TCP_ROW_TIME_WAIT, kAny, 81)},
                   kWatched,
                   {}},
        CensusCase{"OnlyStatesSynSentToTimeWaitCount", AllStatesOn(5000), kWatched, {{5000, 9}}},
        CensusCase{"PortsInAscendingOrder",
                   {Listen(kAny, 9000), Listen(kWatched, 21), Listen(kAny, 65535), Listen(kAny, 0)},
                   kWatched,
                   {{0, 0}, {21, 0}, {9000, 0}, {65535, 0}}}),
    [](const testing::TestParamInfo<CensusCase>& info) { return info.param.name; });

// Passing the same counts and pool twice checks that the second call replaces the first result.
// Ports 1 to 3 vanish, and the ESTABLISHED row on port 1 adds nothing because nothing listens on 1
// in the second rows.
TEST(CensusRowsReuse, SecondCensusWithFewerPortsDropsTheOthers) {
    CPortNodePool spare;
    PortCounts counts;
    const std::vector<TcpRow> many{Listen(kAny, 1), Listen(kAny, 2), Listen(kAny, 3)};
    CountConnectionsOnListeningPorts(many, kWatched, counts, spare);
    ASSERT_EQ(counts.size(), 3U);
    const std::vector<TcpRow> few{Listen(kAny, 7), Established(kWatched, 7), Established(kWatched, 1)};
    CountConnectionsOnListeningPorts(few, kWatched, counts, spare);
    EXPECT_EQ(counts, (PortCounts{{7, 1}}));
}

}  // namespace
}  // namespace vellmark
