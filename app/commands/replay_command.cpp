/*
 * Replays a capture file through the attack accumulators and prints one JSON line per second of
 * capture, then one summary line with the datagram count and the totals. Both kinds of line share
 * PrintTallies, so their category keys and order match.
 */
#include <cinttypes>
#include <cstdio>
#include <string>
#include <vector>

#include "app/commands/commands.h"
#include "engine/attack_accumulators.h"
#include "engine/capture/capture_file_replay.h"

namespace vellmark::cli {

namespace {

// Names in the order of the tallies' indices; PrintTallies indexes this array with them.
constexpr const char* kNames[kCountedCategories] = {"syn", "ack", "fragment", "udp", "icmp"};

void PrintTally(const char* name, const CategoryTally& tally) {
    std::printf(", \"%s\": [%" PRIu64 ", %" PRIu64 "]", name, tally.count, tally.bytes);
}

// Appends `"syn": [c, b], ...` for the five categories, then other.
void PrintTallies(const CategoryTallies& tallies, const CategoryTally& other) {
    for (size_t i = 0; i < tallies.size(); ++i) {
        PrintTally(kNames[i], tallies[i]);
    }
    PrintTally("other", other);
}

}  // namespace

// Exit status: 0 read to the end, 1 the file ends early (what was read is
// printed with its summary), 2 the file cannot be used at all.
int RunReplay(const std::vector<std::string>& args) {
    // An empty path counts as missing and gives the usage message with status 2.
    if (args.size() != 1 || args.front().empty()) {
        std::fprintf(stderr, "Usage: vellmark --replay FILE\n");
        return 2;
    }
    const std::string& path = args.front();
    // Static so that the buffer stays valid for as long as stdout uses it, including the final
    // flush at exit; 64 KiB of full buffering.
    static char outBuffer[1 << 16];
    std::setvbuf(stdout, outBuffer, _IOFBF, sizeof outBuffer);

    CAttackAccumulators accum;
    const ReplayResult result = ReplayCaptureFile(
        path, accum, [](int64_t second, const CategoryTallies& tallies, const CategoryTally& other) {
            std::printf("{\"second\": %" PRId64, second);
            PrintTallies(tallies, other);
            std::fputs("}\n", stdout);
        });

    if (result.outcome == ReplayResult::Outcome::Failed) {
        // Flushed first so that the seconds already printed come out before the error on stderr.
        std::fflush(stdout);
        std::fprintf(stderr, "vellmark: %s: %s\n", path.c_str(), result.error.c_str());
        return 2;
    }
    // Printed for a complete file and for one that ends early alike; only a failed replay skips
    // it.
    std::printf("{\"summary\": {\"datagrams\": %" PRIu64, result.datagrams);
    PrintTallies(result.totals, result.other);
    std::fputs("}}\n", stdout);
    std::fflush(stdout);
    if (result.outcome == ReplayResult::Outcome::EndsEarly) {
        std::fprintf(stderr, "vellmark: %s: the file ends early (%s)\n", path.c_str(),
                     result.error.c_str());
        return 1;
    }
    return 0;
}

}  // namespace vellmark::cli
