// Replaying capture files: every supported link type and file format must give
// the counts of the datagrams inside, grouped by second of packet time.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <utility>
#include <vector>

#include "engine/capture/capture_file_replay.h"
#include "frames.h"

namespace vellmark {
namespace {

using test::Bytes;
using test::Concat;
using test::Record;

// What test::Mix() counts, in category order, and its other traffic.
const CategoryTallies kMixTallies = {{{1, 20}, {1, 30}, {2, 76}, {3, 49}, {1, 8}}};
constexpr CategoryTally kMixOther{1, 20};
// The mix's seven datagrams; Times and the 3 * expressions scale this and the tallies to three
// rounds.
constexpr uint64_t kMixDatagrams = 7;

// Scales both count and bytes of every category by n, e.g. {2, 76} × 3 gives {6, 228}.
CategoryTallies Times(CategoryTallies t, uint64_t n) {
    for (auto& c : t) {
        c.count *= n;
        c.bytes *= n;
    }
    return t;
}

// One callback call as Replay records it; the defaulted == lets whole vectors of lines be
// compared.
struct Line {
    int64_t second;
    CategoryTallies tallies;
    CategoryTally other;
    friend bool operator==(const Line&, const Line&) = default;
};

struct Seconds {
    std::vector<Line> lines;
};

// Gives ReplayCaptureFile a fresh accumulator set and a callback that appends each reported second
// to seen, in call order. The returned result carries the outcome, the totals and any error text.
ReplayResult Replay(const std::string& path, Seconds* seen) {
    CAttackAccumulators accum;
    return ReplayCaptureFile(path, accum,
                             [seen](int64_t s, const CategoryTallies& t, const CategoryTally& other) {
                                 seen->lines.push_back({s, t, other});
                             });
}

// How the mix is framed in a file.
struct FileCase {
    std::string name;
    int linkType;
    bool pcapng;
    // Wraps one IP datagram in the link layer's framing for this case.
    Bytes (*frame)(const Bytes& datagram);
};

void PrintTo(const FileCase& c, std::ostream* os) { *os << c.name; }

// A template, so each link type yields a plain function that fits FileCase::frame.
template <int LinkType>
Bytes Plain(const Bytes& d) { return test::Frame(LinkType, d); }

Bytes Vlan(const Bytes& d) {
    // Puts one tag between the Ethernet header with type 0x8100 and the datagram. QinQ below
    // stacks two tags behind type 0x88A8.
    return Concat(Concat(test::EtherHeader(0x8100), test::Tag(42, 0x0800)), d);
}
Bytes QinQ(const Bytes& d) {
    return Concat(Concat(Concat(test::EtherHeader(0x88A8), test::Tag(1, 0x8100)),
                         test::Tag(42, 0x0800)),
                  d);
}
// Frames below the Ethernet minimum as a NIC pads them.
Bytes Padded(const Bytes& d) {
    Bytes f = test::Frame(DLT_EN10MB, d);
    // 60 bytes is the Ethernet minimum without the checksum. The expected tallies are those of the
    // unpadded mix, so the 0xA5 filler must not be counted.
    if (f.size() < 60) {
        f.resize(60, 0xA5);
    }
    return f;
}

class ReplayFileTest : public testing::TestWithParam<FileCase> {};

TEST_P(ReplayFileTest, CountsTheMix) {
    const FileCase& c = GetParam();
    std::vector<Record> records;
    // Three rounds, each in its own packet second from 1700000000 to 1700000002, so exactly three
    // lines are expected, each equal to the mix.
    for (int round = 0; round < 3; ++round) {
        for (const Bytes& d : test::Mix()) {
            records.push_back({1700000000 + round, c.frame(d)});
        }
        // On Ethernet each round also gets a 28-byte ARP frame (type 0x0806). The datagram count
        // stays 3 × 7 = 21, so this frame must be counted nowhere, not even in other.
        if (c.linkType == DLT_EN10MB) {
            records.push_back({1700000000 + round, Concat(test::EtherHeader(0x0806), Bytes(28, 0))});
        }
    }
    const std::string path = test::TempPath(c.name + (c.pcapng ? ".pcapng" : ".pcap"));
    ASSERT_TRUE(c.pcapng ? test::WritePcapng(path, c.linkType, records)
                         : test::WritePcap(path, c.linkType, records));

    Seconds seen;
    const ReplayResult r = Replay(path, &seen);
    std::remove(path.c_str());

    // r.error is printed only when the outcome is not Complete.
    EXPECT_EQ(r.outcome, ReplayResult::Outcome::Complete) << r.error;
    EXPECT_EQ(r.datagrams, 3 * kMixDatagrams);
    EXPECT_EQ(r.totals, Times(kMixTallies, 3));
    EXPECT_EQ(r.other, (CategoryTally{3 * kMixOther.count, 3 * kMixOther.bytes}));
    ASSERT_EQ(seen.lines.size(), 3u);
    for (int round = 0; round < 3; ++round) {
        EXPECT_EQ(seen.lines[round], (Line{1700000000 + round, kMixTallies, kMixOther}));
    }
}

// The Ethernet variants all use DLT_EN10MB, so each of them also carries the ARP frames.
INSTANTIATE_TEST_SUITE_P(
    LinkTypes, ReplayFileTest,
    testing::ValuesIn(std::vector<FileCase>{
        {"Ethernet", DLT_EN10MB, false, Plain<DLT_EN10MB>},
        {"EthernetPadded", DLT_EN10MB, false, Padded},
        {"Ethernet8021Q", DLT_EN10MB, false, Vlan},
        {"EthernetQinQ", DLT_EN10MB, false, QinQ},
        {"CookedV1", DLT_LINUX_SLL, false, Plain<DLT_LINUX_SLL>},
        {"CookedV2", DLT_LINUX_SLL2, false, Plain<DLT_LINUX_SLL2>},
        {"RawIp", DLT_RAW, false, Plain<DLT_RAW>},
        {"LinktypeIpv4", DLT_IPV4, false, Plain<DLT_IPV4>},
        {"Null", DLT_NULL, false, Plain<DLT_NULL>},
        {"Loop", DLT_LOOP, false, Plain<DLT_LOOP>},
        {"PcapngEthernetPadded", DLT_EN10MB, true, Padded},
        {"PcapngCookedV2", DLT_LINUX_SLL2, true, Plain<DLT_LINUX_SLL2>},
        {"PcapngRawIp", DLT_RAW, true, Plain<DLT_RAW>},
    }),
    [](const auto& info) { return info.param.name; });

// A new line whenever the packet second changes, in file order; seconds in
// which nothing was counted give no line, seconds with only other traffic do.
TEST(ReplaySeconds, FollowFileOrder) {
    const Bytes syn = test::Tcp(0x02, 80);       // syn 20
    const Bytes udp = test::Udp(53, 2);          // udp 10
    const Bytes synAck = test::Tcp(0x12, 80);    // other 20
    const Bytes tiny(19, 0x45);                  // under 20 bytes: nowhere, not even other
    // Seconds 100, 100, 101, 102 and 103, then back to 100 twice, all as raw IP.
    const std::vector<Record> records = {
        {100, test::Frame(DLT_RAW, syn)}, {100, test::Frame(DLT_RAW, udp)},
        {101, test::Frame(DLT_RAW, syn)}, {102, test::Frame(DLT_RAW, synAck)},
        {103, test::Frame(DLT_RAW, tiny)},
        {100, test::Frame(DLT_RAW, udp)}, {100, test::Frame(DLT_RAW, udp)},
    };
    const std::string path = test::TempPath("seconds.pcap");
    ASSERT_TRUE(test::WritePcap(path, DLT_RAW, records));
    Seconds seen;
    const ReplayResult r = Replay(path, &seen);
    std::remove(path.c_str());

    CategoryTallies first{}, second{}, third{};
    first[ATTACK_SYN] = {1, 20};
    first[ATTACK_UDP] = {1, 10};
    second[ATTACK_SYN] = {1, 20};
    third[ATTACK_UDP] = {2, 20};
    // Second 103 holds only the tiny datagram, which counts nowhere, so it gives no line. The
    // return to 100 opens a fourth line instead of merging with the first.
    const std::vector<Line> expected = {
        {100, first, {}}, {101, second, {}}, {102, {}, {1, 20}}, {100, third, {}}};
    EXPECT_EQ(seen.lines, expected);
    // All seven records count as datagrams, the tiny one included, though it adds to no tally.
    EXPECT_EQ(r.datagrams, 7u);
    EXPECT_EQ(r.other, (CategoryTally{1, 20}));
    CategoryTallies total{};
    total[ATTACK_SYN] = {2, 40};
    // syn is 2 × 20 = 40, and udp is 3 × 10 = 30.
    total[ATTACK_UDP] = {3, 30};
    EXPECT_EQ(r.totals, total);
}

// The accumulators are taken often enough that no second's figures wrap, and
// a second longer than one take still adds up.
TEST(ReplaySeconds, ManyPacketsInOneSecondAddUp) {
    const Bytes udp = test::Udp(53, 1400);  // udp 1408 bytes each
    constexpr int kPackets = 10000;
    // All 10000 records share second 7, so exactly one line is expected. It totals 10000 × 1408 =
    // 14 080 000 bytes.
    std::vector<Record> records(kPackets, Record{7, test::Frame(DLT_RAW, udp)});
    const std::string path = test::TempPath("one-second.pcap");
    ASSERT_TRUE(test::WritePcap(path, DLT_RAW, records));
    Seconds seen;
    const ReplayResult r = Replay(path, &seen);
    std::remove(path.c_str());
    ASSERT_EQ(seen.lines.size(), 1u);
    EXPECT_EQ(seen.lines[0].tallies[ATTACK_UDP], (CategoryTally{kPackets, kPackets * 1408ull}));
    EXPECT_EQ(r.totals[ATTACK_UDP], (CategoryTally{kPackets, kPackets * 1408ull}));
}

struct BadFileCase {
    std::string name;
    Bytes content;  // written as the file; empty name part: no file at all
    // false writes no file at all, which is the Missing case.
    bool create;
    ReplayResult::Outcome outcome;
    std::string errorPart;
};

void PrintTo(const BadFileCase& c, std::ostream* os) { *os << c.name; }

// Does the same as FileBytes in the CLI test, reading the file back byte by byte with stdio.
Bytes PcapBytes(const std::vector<Record>& records, int linkType) {
    const std::string path = test::TempPath("bytes.pcap");
    test::WritePcap(path, linkType, records);
    Bytes b;
    if (FILE* f = std::fopen(path.c_str(), "rb")) {
        int ch;
        while ((ch = std::fgetc(f)) != EOF) {
            b.push_back(static_cast<uint8_t>(ch));
        }
        std::fclose(f);
    }
    std::remove(path.c_str());
    return b;
}

// Drops `by` bytes from the end; `by` must not exceed the size.
Bytes CutShort(Bytes b, size_t by) {
    b.resize(b.size() - by);
    return b;
}

std::vector<BadFileCase> BadFiles() {
    // Two 20-byte SYN records in packet second 5, framed as raw IP.
    const std::vector<Record> two = {{5, test::Frame(DLT_RAW, test::Tcp(0x02, 80))},
                                     {5, test::Frame(DLT_RAW, test::Tcp(0x02, 81))}};
    const Bytes good = PcapBytes(two, DLT_RAW);
    // A pcap file opens with a 24-byte global header, so HeaderOnly has no records and replays as
    // Complete with nothing counted. Both cut-short files end inside the second record.
    return {
        {"Missing", {}, false, ReplayResult::Outcome::Failed, "No such file"},
        {"Empty", {}, true, ReplayResult::Outcome::Failed, ""},
        {"Garbage", Bytes(200, 'x'), true, ReplayResult::Outcome::Failed, "unknown file format"},
        {"HeaderOnly", Bytes(good.begin(), good.begin() + 24), true,
         ReplayResult::Outcome::Complete, ""},
        {"RecordDataCutShort", CutShort(good, 5), true, ReplayResult::Outcome::EndsEarly,
         "truncated"},
        {"RecordHeaderCutShort", CutShort(good, 40 + 10), true, ReplayResult::Outcome::EndsEarly,
         "truncated"},
        {"UnsupportedLinkType", PcapBytes(two, DLT_IEEE802_11), true,
         ReplayResult::Outcome::Failed, "not supported"},
    };
}

class ReplayBadFileTest : public testing::TestWithParam<BadFileCase> {};

TEST_P(ReplayBadFileTest, SaysWhat) {
    const BadFileCase& c = GetParam();
    const std::string path = test::TempPath("bad-" + c.name);
    if (c.create) {
        FILE* f = std::fopen(path.c_str(), "wb");
        ASSERT_NE(f, nullptr);
        // Writing nothing still leaves a zero-length file for the Empty case.
        if (!c.content.empty()) {
            std::fwrite(c.content.data(), 1, c.content.size(), f);
        }
        std::fclose(f);
    }
    Seconds seen;
    const ReplayResult r = Replay(path, &seen);
    std::remove(path.c_str());
    EXPECT_EQ(r.outcome, c.outcome) << r.error;
    // An empty errorPart is found in any error text, so such cases check only the outcome.
    EXPECT_NE(r.error.find(c.errorPart), std::string::npos) << r.error;
    // A file that ends early must still count the first whole SYN, giving datagrams 1 and syn {1,
    // 20}.
    if (c.outcome == ReplayResult::Outcome::EndsEarly) {
        EXPECT_EQ(r.datagrams, 1u);  // the whole record before the cut one
        EXPECT_EQ(r.totals[ATTACK_SYN], (CategoryTally{1, 20}));
    }
}

// The case names become test name suffixes, so they must be unique identifiers.
INSTANTIATE_TEST_SUITE_P(Files, ReplayBadFileTest, testing::ValuesIn(BadFiles()),
                         [](const auto& info) { return info.param.name; });

}  // namespace
}  // namespace vellmark
