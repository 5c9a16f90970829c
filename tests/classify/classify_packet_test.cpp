/*
 * Runs each row of the shared case table through a fresh CAttackAccumulators and compares every
 * category slot and the other-traffic slot returned by Take against what the row lists. Two
 * further tests check that a counter keeps the destination of the last packet counted, and that
 * Take empties everything for the next period.
 */
#include <arpa/inet.h>
#include <gtest/gtest.h>

#include "tests/classify/classify_cases.h"

namespace vellmark {
namespace {

// Failure messages show the case name instead of a dump of the struct's bytes.
void PrintTo(const ClassifyCase& c, std::ostream* os) { *os << c.name; }

class ClassifyPacketTest : public ::testing::TestWithParam<ClassifyCase> {};

TEST_P(ClassifyPacketTest, CountsExactlyTheExpectedCategories) {
    const ClassifyCase& c = GetParam();
    CAttackAccumulators accum;
    accum.ClassifyPacket(static_cast<uint32_t>(c.packet.size()), c.packet.data());
    const TakenCounters got = accum.Take();

    // The bound kOther is inclusive, so the loop also covers the other-traffic slot after the
    // categories.
    for (int cat = 0; cat <= kOther; ++cat) {
        const AttackCounter& g = cat == kOther ? got.other : got.categories[static_cast<size_t>(cat)];
        const Expect* e = nullptr;
        // If a case lists a category twice, the last entry is the one used.
        for (const Expect& x : c.counted) {
            if (x.category == cat) {
                e = &x;
            }
        }
        SCOPED_TRACE(cat == kOther ? std::string("other") : "category " + std::to_string(cat));
        if (e == nullptr) {
            // A slot the case does not list must equal a default AttackCounter, destination
            // included.
            EXPECT_EQ(g, AttackCounter{});
            continue;
        }
        EXPECT_EQ(g.count, e->count);
        EXPECT_EQ(g.bytes, e->bytes);
        // The destination is kept in network order, while the table stores it in host order.
        EXPECT_EQ(g.destIp, htonl(c.dest));
        EXPECT_EQ(g.destPort, htons(e->hostPort));
        EXPECT_EQ(g.time, 0);
    }
}

// Case names become test names, so each must be unique and a valid identifier.
INSTANTIATE_TEST_SUITE_P(Table, ClassifyPacketTest, ::testing::ValuesIn(Cases()),
                         [](const auto& info) { return info.param.name; });

TEST(ClassifyPacket, KeepsTheDestinationOfTheLastPacketCounted) {
    CAttackAccumulators accum;
    Ip4 a;
    a.payload = TcpHeader(0x02, 80);
    Ip4 b;
    b.dest = 0xC0A8010A;  // 192.168.1.10
    b.payload = TcpHeader(0x02, 443);
    for (const auto& p : {a.Bytes(), b.Bytes()}) {
        accum.ClassifyPacket(static_cast<uint32_t>(p.size()), p.data());
    }
    const AttackCounter syn = accum.Take().categories[ATTACK_SYN];
    EXPECT_EQ(syn.count, 2u);
    // Bytes count what follows the IP header: two SYNs with bare 20-byte TCP headers give 40.
    EXPECT_EQ(syn.bytes, 40u);
    const auto* port = reinterpret_cast<const uint8_t*>(&syn.destPort);
    // 443 is 0x01BB, high byte first.
    EXPECT_EQ(port[0], 0x01);  // 443 kept in network byte order
    EXPECT_EQ(port[1], 0xBB);
    EXPECT_EQ(syn.destIp, htonl(0xC0A8010A));
}

TEST(ClassifyPacket, TakeStartsTheNextPeriodAtZero) {
    CAttackAccumulators accum;
    const auto syn = Tcp(0x02, 80);
    accum.ClassifyPacket(static_cast<uint32_t>(syn.size()), syn.data());
    const auto rst = Tcp(0x04, 80);
    accum.ClassifyPacket(static_cast<uint32_t>(rst.size()), rst.data());
    const TakenCounters first = accum.Take();
    EXPECT_EQ(first.categories[ATTACK_SYN].count, 1u);
    EXPECT_EQ(first.other.count, 1u);
    // Nothing since: every field is empty, including the destination.
    EXPECT_EQ(accum.Take(), TakenCounters{});
    accum.ClassifyPacket(static_cast<uint32_t>(syn.size()), syn.data());
    EXPECT_EQ(accum.Take().categories[ATTACK_SYN].count, 1u);
}

}  // namespace
}  // namespace vellmark
