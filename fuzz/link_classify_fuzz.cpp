// One captured frame: the first byte picks the link type, the rest is the
// frame as libpcap would hand it over. Stripping must stay inside the frame,
// and the classifier must count only what it may.
#include <array>
#include <cstddef>
#include <cstdint>

#include "engine/attack_accumulators.h"
#include "engine/capture/link_layer.h"
#include "engine/packet_class.h"
#include "fuzz/fuzz_check.h"

namespace {

constexpr std::array<int, 7> kLinkTypes{DLT_EN10MB, DLT_LINUX_SLL, DLT_LINUX_SLL2, DLT_RAW,
                                        DLT_IPV4,   DLT_NULL,      DLT_LOOP};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace vellmark;
    if (size < 1) {
        return 0;
    }
    const int linkType = kLinkTypes[data[0] % kLinkTypes.size()];
    VELLMARK_FUZZ_CHECK(IsSupportedLinkType(linkType));
    const uint8_t* frame = data + 1;
    const auto length = static_cast<uint32_t>(size - 1);

    const IpDatagram datagram = StripLinkLayer(linkType, frame, length);
    if (datagram.data == nullptr) {
        return 0;
    }
    VELLMARK_FUZZ_CHECK(datagram.data >= frame && datagram.data <= frame + length);
    VELLMARK_FUZZ_CHECK(datagram.length <= static_cast<uint32_t>(frame + length - datagram.data));

    const PacketClass c = ClassifyDatagram(datagram.length, datagram.data);
    VELLMARK_FUZZ_CHECK(c.category >= -1 && c.category < kCountedCategories);
    VELLMARK_FUZZ_CHECK(c.category != ATTACK_FRAGMENT);
    VELLMARK_FUZZ_CHECK(c.payloadBytes <= datagram.length);

    // The accumulators count exactly what the pure classifier says.
    CAttackAccumulators accum;
    accum.ClassifyPacket(datagram.length, datagram.data);
    const TakenCounters taken = accum.Take();
    for (int cat = 0; cat < kCountedCategories; ++cat) {
        const AttackCounter& got = taken.categories[static_cast<size_t>(cat)];
        const bool counted = cat == ATTACK_FRAGMENT ? c.fragment : c.category == cat;
        VELLMARK_FUZZ_CHECK(got.count == (counted ? 1u : 0u));
        if (counted) {
            VELLMARK_FUZZ_CHECK(got.bytes == (cat == ATTACK_FRAGMENT ? datagram.length : c.payloadBytes));
            VELLMARK_FUZZ_CHECK(got.destIp == c.destIp);
        }
    }
    // Other traffic: in no category and no fragment, never beside either.
    VELLMARK_FUZZ_CHECK(!c.other || (!c.fragment && c.category < 0));
    VELLMARK_FUZZ_CHECK(taken.other.count == (c.other ? 1u : 0u));
    if (c.other) {
        VELLMARK_FUZZ_CHECK(taken.other.bytes == c.payloadBytes);
        VELLMARK_FUZZ_CHECK(taken.other.destIp == c.destIp);
    }
    return 0;
}
