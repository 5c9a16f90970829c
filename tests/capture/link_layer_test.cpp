// Finding the IPv4 datagram in a captured frame of each link type.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/capture/link_layer.h"
#include "frames.h"

namespace vellmark {
namespace {

using test::Bytes;
using test::Concat;
using test::EtherHeader;
using test::Tag;

// One expected outcome of StripLinkLayer: the frame it is given under linkType, and where inside
// that same frame the IPv4 datagram must start and how many bytes it must span.
struct StripCase {
    std::string name;
    int linkType;
    Bytes frame;
    int offset;       // where the datagram starts; -1 for no datagram
    uint32_t length;  // its length
};

// GoogleTest calls PrintTo to show a parameter in failure messages, so a failing case is shown by
// its name rather than as a dump of frame bytes.
void PrintTo(const StripCase& c, std::ostream* os) { *os << c.name; }

const Bytes kSyn = test::Tcp(0x02, 80);  // 40 bytes

// Overwrites bytes 2 and 3, the IPv4 total-length field, high byte first, so the header can
// disagree with the bytes actually captured; 1500 becomes 0x05, 0xDC.
Bytes WithTotalLength(Bytes datagram, uint16_t total) {
    datagram[2] = static_cast<uint8_t>(total >> 8);
    datagram[3] = static_cast<uint8_t>(total);
    return datagram;
}

// Grows the frame to `to` bytes with 0xEE filler; 14 + 40 = 54 bytes padded to 60 adds 6 bytes
// that the expected length of 40 must leave out.
Bytes Padded(Bytes frame, size_t to) {
    frame.resize(to, 0xEE);
    return frame;
}

// Offsets add up the link headers: Ethernet 14, each VLAN tag 4 more (QinQ 14 + 4 + 4 = 22),
// cooked v1 16, v2 20, null and loop 4. In TotalLengthBelowHeader the field says 19, so the
// expected 46 is every captured byte after the 14-byte header (60 - 14), padding included.
std::vector<StripCase> Cases() {
    // Eight bytes whose first nibble is 6; every case that carries it expects no datagram.
    const Bytes ip6 = {0x60, 0, 0, 0, 0, 0, 59, 64};
    return {
        {"EthernetIpv4", DLT_EN10MB, Concat(EtherHeader(0x0800), kSyn), 14, 40},
        {"Ethernet8021Q", DLT_EN10MB, Concat(Concat(EtherHeader(0x8100), Tag(7, 0x0800)), kSyn),
         18, 40},
        {"EthernetQinQ88A8", DLT_EN10MB,
         Concat(Concat(Concat(EtherHeader(0x88A8), Tag(7, 0x8100)), Tag(9, 0x0800)), kSyn), 22,
         40},
        {"EthernetQinQ9100", DLT_EN10MB,
         Concat(Concat(Concat(EtherHeader(0x9100), Tag(7, 0x8100)), Tag(9, 0x0800)), kSyn), 22,
         40},
        {"EthernetVlanCarryingArp", DLT_EN10MB,
         Concat(Concat(EtherHeader(0x8100), Tag(7, 0x0806)), Bytes(28, 0)), -1, 0},
        {"EthernetTagCutShort", DLT_EN10MB, Concat(EtherHeader(0x8100), Bytes{0, 7, 8}), -1, 0},
        {"EthernetArp", DLT_EN10MB, Concat(EtherHeader(0x0806), Bytes(28, 0)), -1, 0},
        {"EthernetIpv6", DLT_EN10MB, Concat(EtherHeader(0x86DD), ip6), -1, 0},
        {"EthernetShorterThanHeader", DLT_EN10MB, Bytes(13, 0), -1, 0},
        // Short frames are padded to 60 bytes on the wire: the padding is no
        // part of the datagram.
        {"EthernetPaddedTo60", DLT_EN10MB, Padded(Concat(EtherHeader(0x0800), kSyn), 60), 14, 40},
        {"EthernetPaddedVlan", DLT_EN10MB,
         Padded(Concat(Concat(EtherHeader(0x8100), Tag(7, 0x0800)), kSyn), 64), 18, 40},
        // Cut by the snapshot length: the bytes that are there.
        {"TotalLengthBeyondCapture", DLT_EN10MB,
         Concat(EtherHeader(0x0800), WithTotalLength(kSyn, 1500)), 14, 40},
        // Segmentation offload leaves 0 in outgoing frames: keep what was captured.
        {"TotalLengthZero", DLT_EN10MB, Concat(EtherHeader(0x0800), WithTotalLength(kSyn, 0)), 14,
         40},
        {"TotalLengthBelowHeader", DLT_EN10MB,
         Padded(Concat(EtherHeader(0x0800), WithTotalLength(kSyn, 19)), 60), 14, 46},
        {"EthernetDatagramOfThreeBytes", DLT_EN10MB, Concat(EtherHeader(0x0800), Bytes{0x45, 0, 0}),
         14, 3},
        {"CookedV1", DLT_LINUX_SLL, Concat(test::SllHeader(0x0800), kSyn), 16, 40},
        {"CookedV1Vlan", DLT_LINUX_SLL, Concat(Concat(test::SllHeader(0x8100), Tag(3, 0x0800)), kSyn),
         20, 40},
        {"CookedV1Ipv6", DLT_LINUX_SLL, Concat(test::SllHeader(0x86DD), ip6), -1, 0},
        {"CookedV1Short", DLT_LINUX_SLL, Bytes(15, 0), -1, 0},
        {"CookedV2", DLT_LINUX_SLL2, Concat(test::Sll2Header(0x0800), kSyn), 20, 40},
        {"CookedV2Padded", DLT_LINUX_SLL2, Padded(Concat(test::Sll2Header(0x0800), kSyn), 80), 20,
         40},
        {"CookedV2Arp", DLT_LINUX_SLL2, Concat(test::Sll2Header(0x0806), Bytes(28, 0)), -1, 0},
        {"CookedV2Short", DLT_LINUX_SLL2, Bytes(19, 0), -1, 0},
        {"RawIpv4", DLT_RAW, kSyn, 0, 40},
        {"RawIpv4Padded", DLT_RAW, Padded(kSyn, 48), 0, 40},
        {"RawIpv6", DLT_RAW, ip6, -1, 0},
        {"RawEmpty", DLT_RAW, Bytes{}, -1, 0},
        {"LinktypeIpv4", DLT_IPV4, kSyn, 0, 40},
        {"NullLittleEndian", DLT_NULL, Concat({2, 0, 0, 0}, kSyn), 4, 40},
        {"NullBigEndian", DLT_NULL, Concat({0, 0, 0, 2}, kSyn), 4, 40},
        {"NullIpv6Family", DLT_NULL, Concat({24, 0, 0, 0}, ip6), -1, 0},
        {"NullShort", DLT_NULL, Bytes{2, 0, 0}, -1, 0},
        {"Loop", DLT_LOOP, Concat({0, 0, 0, 2}, kSyn), 4, 40},
        {"LoopIpv6Family", DLT_LOOP, Concat({0, 0, 0, 30}, ip6), -1, 0},
        {"UnsupportedWifi", DLT_IEEE802_11, Concat(Bytes(24, 0), kSyn), -1, 0},
    };
}

class StripLinkLayerTest : public testing::TestWithParam<StripCase> {};

// The offset is checked as a pointer difference from the frame's start, so the result must point
// into the caller's buffer.
TEST_P(StripLinkLayerTest, FindsTheDatagram) {
    const StripCase& c = GetParam();
    const IpDatagram d =
        StripLinkLayer(c.linkType, c.frame.data(), static_cast<uint32_t>(c.frame.size()));
    // With no datagram expected, only a null data pointer is required and length is not checked.
    if (c.offset < 0) {
        EXPECT_EQ(d.data, nullptr);
        return;
    }
    // ASSERT rather than EXPECT, so the subtraction below never runs on a null pointer.
    ASSERT_NE(d.data, nullptr);
    EXPECT_EQ(d.data - c.frame.data(), c.offset);
    EXPECT_EQ(d.length, c.length);
}

// Each case's name becomes its test name, so names must be unique and valid identifiers.
INSTANTIATE_TEST_SUITE_P(Frames, StripLinkLayerTest, testing::ValuesIn(Cases()),
                         [](const auto& info) { return info.param.name; });

// The accepted set is exactly the link types the strip cases decode; DLT_IPV6 is refused even
// though it carries no link header.
TEST(SupportedLinkTypes, AreTheOnesThatCanBeOpened) {
    for (int t : {DLT_EN10MB, DLT_LINUX_SLL, DLT_LINUX_SLL2, DLT_RAW, DLT_IPV4, DLT_NULL, DLT_LOOP}) {
        EXPECT_TRUE(IsSupportedLinkType(t)) << t;
    }
    for (int t : {DLT_IEEE802_11, DLT_IEEE802_11_RADIO, DLT_PPP, DLT_IPV6, DLT_USB_LINUX}) {
        EXPECT_FALSE(IsSupportedLinkType(t)) << t;
    }
}

}  // namespace
}  // namespace vellmark
