#pragma once

#include <array>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <memory>
#include <string>

#include "engine/attack_accumulators.h"

namespace vellmark {

// 64-bit packets and bytes of one category.
struct CategoryTally {
    uint64_t count = 0;
    uint64_t bytes = 0;
    friend bool operator==(const CategoryTally&, const CategoryTally&) = default;
};
using CategoryTallies = std::array<CategoryTally, kCountedCategories>;

struct ReplayResult {
    enum class Outcome {
        Complete,   // read to the end
        EndsEarly,  // the last record is cut short; what came before was counted
        Failed,     // not opened, unsupported link type, or a broken record
    };
    Outcome outcome = Outcome::Complete;
    std::string error;       // why, unless Complete
    uint64_t datagrams = 0;  // IPv4 datagrams found in the file
    CategoryTallies totals{};
    CategoryTally other{};   // datagrams in none of the categories (TakenCounters::other)
};

// Called once for each second of packet time in which anything was counted,
// other traffic included, when the packets' second changes (in file order) and
// at the end.
using SecondSink =
    std::function<void(int64_t second, const CategoryTallies& tallies, const CategoryTally& other)>;

// Feeds every IPv4 datagram of a pcap or pcapng file to `accum` exactly as live
// capture does and sums what it counts per second of packet time.
ReplayResult ReplayCaptureFile(const std::string& path, CAttackAccumulators& accum,
                               const SecondSink& onSecond);

// The same over an open stream (a file, or bytes in memory through fmemopen),
// which it closes in every case.
ReplayResult ReplayCaptureStream(std::FILE* stream, CAttackAccumulators& accum,
                                 const SecondSink& onSecond);

}  // namespace vellmark
