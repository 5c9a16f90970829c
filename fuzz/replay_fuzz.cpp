// A whole capture file (pcap or pcapng, as libpcap tells them apart) read from
// memory. Whatever the bytes, the replay ends with an outcome, and the
// seconds it reports add up to its totals.
#include <cstddef>
#include <cstdint>
#include <cstdio>

#include "engine/capture/capture_file_replay.h"
#include "fuzz/fuzz_check.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace vellmark;
    if (size == 0) {
        return 0;
    }
    // fmemopen does not write to a buffer opened for reading.
    std::FILE* stream = fmemopen(const_cast<uint8_t*>(data), size, "rb");
    if (stream == nullptr) {
        return 0;
    }
    CAttackAccumulators accum;
    CategoryTallies summed{};
    CategoryTally summedOther{};
    const ReplayResult result = ReplayCaptureStream(
        stream, accum, [&summed, &summedOther](int64_t, const CategoryTallies& tallies, const CategoryTally& other) {
            bool any = other.count != 0;
            for (size_t i = 0; i < tallies.size(); ++i) {
                any = any || tallies[i].count != 0;
                summed[i].count += tallies[i].count;
                summed[i].bytes += tallies[i].bytes;
            }
            summedOther.count += other.count;
            summedOther.bytes += other.bytes;
            VELLMARK_FUZZ_CHECK(any);  // only seconds with something counted
        });
    VELLMARK_FUZZ_CHECK(summed == result.totals);
    VELLMARK_FUZZ_CHECK(summedOther.count == result.other.count && summedOther.bytes == result.other.bytes);
    VELLMARK_FUZZ_CHECK((result.outcome == ReplayResult::Outcome::Complete) == result.error.empty());
    // Each datagram counts at most under a fragment and one category, or as
    // other traffic alone.
    uint64_t counted = result.other.count;
    for (const CategoryTally& t : result.totals) {
        counted += t.count;
    }
    VELLMARK_FUZZ_CHECK(counted <= 2 * result.datagrams);
    return 0;
}
