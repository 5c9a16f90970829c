// The census against the kernel's own table, in network namespaces made for
// the test: listeners on the watched address, the wildcard, another address,
// [::] dual-stack and v6-only; established, TIME-WAIT and half-open
// connections; an outgoing connection from a listening port.
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "engine/census/census.h"
#include "tests/census/allocation_counter.h"
#include "tests/census/netns.h"
#include "tests/census/sockets.h"

namespace vellmark {
namespace {

using testing_netns::CFdSet;
using testing_netns::CNetns;

constexpr const char* kWatched = "10.9.0.1";
constexpr const char* kOther = "10.9.0.2";

// Rows of `table` in `state` on `address`:`port`.
size_t RowsIn(const CTcpTableBuffer& table, uint8_t state, const char* address, uint16_t port) {
    const uint32_t local = *ParseIpv4Address(address);
    size_t n = 0;
    for (const TcpRow& row : table.Rows()) {
        n += row.state == state && row.localAddress == local && row.localPort == port ? 1 : 0;
    }
    return n;
}

// Waits until the table shows `want` rows in `state`. The limit only stops a
// test whose kernel never gets there; a starved machine may need most of it.
bool WaitForRows(uint8_t state, const char* address, uint16_t port, size_t want) {
    CTcpTableBuffer table;
    for (int i = 0; i < 3000; ++i) {
        if (table.Read(kTcpTableSizeHint) && RowsIn(table, state, address, port) == want) {
            return true;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return false;
}

class CensusNamespace : public testing::Test {
protected:
    static void SetUpTestSuite() {
        std::string why;
        s_ns = CNetns::Create(why);
        if (!s_ns) {
            s_skipReason = why;
            return;
        }
        // The two local addresses sit on one end of a veth pair whose other end
        // answers nothing: a SYN-ACK to the rest of 10.9.0.0/24 waits for an
        // ARP reply that never comes.
        if (!s_ns->Ip("link add v0 type veth peer name v1") || !s_ns->Ip("addr add 10.9.0.1/24 dev v0") ||
            !s_ns->Ip("addr add 10.9.0.2/24 dev v0") || !s_ns->Ip("link set v1 up") ||
            !s_ns->Ip("link set v0 up")) {
            s_skipReason = "cannot set up a veth pair in " + s_ns->Name();
            return;
        }
        s_fds = std::make_unique<CFdSet>();
        s_ns->RunInside([] { BuildConnections(*s_fds); });
    }

    static void TearDownTestSuite() {
        s_fds.reset();
        s_ns.reset();
    }

    void SetUp() override {
        if (!s_skipReason.empty()) {
            GTEST_SKIP() << s_skipReason;
        }
        ASSERT_TRUE(s_built) << "the connections of the namespace could not be set up";
    }

    static void BuildConnections(CFdSet& fds) {
        using namespace testing_netns;
        const SocketOptions reuse{.reusePort = true};
        // 80 on the watched address and on the wildcard: 3 established, 2 TIME-WAIT.
        const int l80 = fds.Add(Listen(kWatched, 80, reuse));
        const int l80any = fds.Add(Listen("0.0.0.0", 80, reuse));
        ASSERT_GE(l80, 0);
        ASSERT_GE(l80any, 0);
        for (int i = 0; i < 3; ++i) {
            ASSERT_GE(fds.Add(Connect(kOther, 0, kWatched, 80)), 0);
            ASSERT_GE(fds.Add(Accept({l80, l80any})), 0);
        }
        for (int i = 0; i < 2; ++i) {
            // The server closes first, so its end (local port 80) is the one in TIME-WAIT.
            const int client = fds.Add(Connect(kOther, 0, kWatched, 80));
            const int server = fds.Add(Accept({l80, l80any}));
            ASSERT_GE(client, 0);
            ASSERT_GE(server, 0);
            fds.Close(server);
            fds.Close(client);
        }
        ASSERT_TRUE(WaitForRows(TCP_ROW_TIME_WAIT, kWatched, 80, 2)) << "no TIME-WAIT on port 80";

        // 81 on the watched address: one half-open connection whose SYN-ACK is lost.
        ASSERT_GE(fds.Add(Listen(kWatched, 81)), 0);
        ASSERT_TRUE(SendSyn("10.9.0.77", 40001, kWatched, 81));
        ASSERT_TRUE(WaitForRows(TCP_ROW_SYN_RECEIVED, kWatched, 81, 1)) << "no half-open connection";

        // 82 on the wildcard: one connection to each address.
        const int l82 = fds.Add(Listen("0.0.0.0", 82));
        ASSERT_GE(fds.Add(Connect(kOther, 0, kWatched, 82)), 0);
        ASSERT_GE(fds.Add(Accept({l82})), 0);
        ASSERT_GE(fds.Add(Connect(kWatched, 0, kOther, 82)), 0);
        ASSERT_GE(fds.Add(Accept({l82})), 0);

        // 7000 on the other address only, with a connection from the watched one.
        const int l7000 = fds.Add(Listen(kOther, 7000));
        ASSERT_GE(fds.Add(Connect(kWatched, 0, kOther, 7000)), 0);
        ASSERT_GE(fds.Add(Accept({l7000})), 0);

        // 83 listens on the watched address, and a socket sharing that port
        // connects out to 7000: its local end is 10.9.0.1:83.
        ASSERT_GE(fds.Add(Listen(kWatched, 83, reuse)), 0);
        ASSERT_GE(fds.Add(Connect(kWatched, 83, kOther, 7000, reuse)), 0);
        ASSERT_GE(fds.Add(Accept({l7000})), 0);

        // 8080 on [::] dual-stack: one IPv4 connection counts, one IPv6 does not.
        const int l8080 = fds.Add(Listen("::", 8080));
        ASSERT_GE(l8080, 0) << "no IPv6 in the namespace";
        ASSERT_GE(fds.Add(Connect(kOther, 0, kWatched, 8080)), 0);
        ASSERT_GE(fds.Add(Accept({l8080})), 0);
        ASSERT_GE(fds.Add(Connect("::1", 0, "::1", 8080)), 0);
        ASSERT_GE(fds.Add(Accept({l8080})), 0);

        // 8081 on [::] v6-only, with an IPv6 connection: no part of the census.
        const int l8081 = fds.Add(Listen("::", 8081, {.v6only = true}));
        ASSERT_GE(l8081, 0);
        ASSERT_GE(fds.Add(Connect("::1", 0, "::1", 8081)), 0);
        ASSERT_GE(fds.Add(Accept({l8081})), 0);

        // 8082 on the wildcard, nothing connected.
        ASSERT_GE(fds.Add(Listen("0.0.0.0", 8082)), 0);
        s_built = true;
    }

    static PortCounts Census(const std::string& address, CTcpTableBuffer::Source source,
                             std::string& error) {
        PortCounts counts{{1, 1}};
        s_ns->RunInside([&] {
            CTcpTableBuffer table(source);
            CountListeningPortConnections(table, counts, kTcpTableSizeHint, address);
            error = table.LastError();
        });
        return counts;
    }

    static inline std::unique_ptr<CNetns> s_ns;
    static inline std::unique_ptr<CFdSet> s_fds;
    static inline std::string s_skipReason;
    static inline bool s_built = false;
};

const char* SourceName(CTcpTableBuffer::Source source) {
    switch (source) {
        case CTcpTableBuffer::Source::kNetlink: return "netlink";
        case CTcpTableBuffer::Source::kNetlinkPerFamily: return "netlink per family";
        case CTcpTableBuffer::Source::kProcFiles: return "/proc files";
    }
    return "?";
}

TEST_F(CensusNamespace, CountsPerWatchedAddressAndSource) {
    struct Case {
        const char* address;
        CTcpTableBuffer::Source source;
        PortCounts expected;
    };
    const CTcpTableBuffer::Source netlink = CTcpTableBuffer::Source::kNetlink;
    const std::vector<Case> cases{
        {kWatched, netlink, {{80, 5}, {81, 1}, {82, 1}, {83, 1}, {8080, 1}, {8082, 0}}},
        {kOther, netlink, {{80, 0}, {82, 1}, {7000, 2}, {8080, 0}, {8082, 0}}},
        {"127.0.0.1", netlink, {{80, 0}, {82, 0}, {8080, 0}, {8082, 0}}},
        {"not-an-address", netlink, {{80, 0}, {82, 0}, {8080, 0}, {8082, 0}}},
        {"10.9.0.1 ", netlink, {{80, 0}, {82, 0}, {8080, 0}, {8082, 0}}},
        {kWatched,
         CTcpTableBuffer::Source::kNetlinkPerFamily,
         {{80, 5}, {81, 1}, {82, 1}, {83, 1}, {8080, 1}, {8082, 0}}},
        // The /proc files cannot tell the v6-only listener on 8081 from a
        // dual-stack one, so its port shows up, without connections.
        {kWatched,
         CTcpTableBuffer::Source::kProcFiles,
         {{80, 5}, {81, 1}, {82, 1}, {83, 1}, {8080, 1}, {8081, 0}, {8082, 0}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string("address '") + c.address + "', " +
                     SourceName(c.source));
        std::string error = "not run";
        EXPECT_EQ(Census(c.address, c.source, error), c.expected);
        EXPECT_EQ(error, "");
    }
}

TEST_F(CensusNamespace, KeptBufferServesLaterCallsWithoutAllocating) {
    struct Case {
        CTcpTableBuffer::Source source;
        uint32_t sizeHint;
    };
    const std::vector<Case> cases{
        {CTcpTableBuffer::Source::kNetlink, kTcpTableSizeHint},
        {CTcpTableBuffer::Source::kNetlink, 16},  // smaller than the table: grows once
        {CTcpTableBuffer::Source::kNetlinkPerFamily, 16},
        {CTcpTableBuffer::Source::kProcFiles, 16},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(SourceName(c.source)) + ", size hint " + std::to_string(c.sizeHint));
        s_ns->RunInside([&] {
            // Held by pointer, as the windows hold theirs.
            auto table = std::make_unique<CTcpTableBuffer>(c.source);
            PortCounts counts;
            CountListeningPortConnections(table, counts, c.sizeHint, kWatched);
            ASSERT_EQ(table->LastError(), "");
            const size_t rows = table->Rows().size();
            const size_t capacity = table->RowCapacity();
            EXPECT_GE(capacity, rows);
            EXPECT_GE(capacity, c.sizeHint / sizeof(TcpRow));
            const PortCounts first = counts;

            testing_alloc::Start();
            CountListeningPortConnections(table, counts, c.sizeHint, kWatched);
            EXPECT_EQ(testing_alloc::Stop(), 0U);
            EXPECT_EQ(table->RowCapacity(), capacity);
            EXPECT_EQ(counts, first);
        });
    }
}

TEST(CensusEmptyNamespace, NoListenerGivesAnEmptyMap) {
    std::string why;
    const std::unique_ptr<CNetns> ns = CNetns::Create(why);
    if (!ns) {
        GTEST_SKIP() << why;
    }
    ns->RunInside([] {
        using namespace testing_netns;
        CFdSet fds;
        // A connection whose listener has gone: its port no longer listens.
        const int listener = Listen("127.0.0.1", 5000);
        ASSERT_GE(listener, 0);
        ASSERT_GE(fds.Add(Connect("127.0.0.1", 0, "127.0.0.1", 5000)), 0);
        ASSERT_GE(fds.Add(Accept({listener})), 0);
        ::close(listener);

        CTcpTableBuffer table;
        PortCounts counts{{5000, 3}};
        CountListeningPortConnections(table, counts, kTcpTableSizeHint, "127.0.0.1");
        EXPECT_EQ(table.LastError(), "");
        EXPECT_TRUE(counts.empty());
        EXPECT_EQ(table.Rows().size(), 2U);
    });
}

TEST(CensusNoBuffer, LeavesTheMapAsItIs) {
    std::unique_ptr<CTcpTableBuffer> none;
    PortCounts counts{{80, 4}};
    CountListeningPortConnections(none, counts, kTcpTableSizeHint, "127.0.0.1");
    EXPECT_EQ(counts, (PortCounts{{80, 4}}));
}

}  // namespace
}  // namespace vellmark
