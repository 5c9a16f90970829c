/*
 * Checks both grading functions against fixed threshold triples. Packet rates are compared as
 * unsigned numbers, so a threshold of -1 reads as the largest rate. Port connection sums are
 * compared as signed numbers, so -1 sits below every non-negative sum. Each case pairs an input
 * with the grade text GradeText must give.
 */
#include <gtest/gtest.h>

#include <string>

#include "engine/monitor/grading.h"

namespace vellmark {
namespace {

struct PacketCase {
    ThresholdSet thresholds;
    uint32_t rate;
    const char* grade;
};

TEST(Grading, PacketRatesCompareUnsigned) {
    const PacketCase cases[] = {
        {{100, 1000, 10000}, 99, "正常状态"},
        {{100, 1000, 10000}, 100, "轻度攻击"},
        {{100, 1000, 10000}, 999, "轻度攻击"},
        {{100, 1000, 10000}, 1000, "中度攻击"},
        {{100, 1000, 10000}, 9999, "中度攻击"},
        {{100, 1000, 10000}, 10000, "严重攻击"},
        {{0, 0, 0}, 0, "严重攻击"},                // nothing is below zero
        {{500, 100, 1000}, 200, "正常状态"},       // out of order: tested as given,
        {{500, 100, 1000}, 600, "中度攻击"},       // so light attack is skipped
        {{-1, 0, 0}, 4294967294u, "正常状态"},     // -1 reads as 4294967295
        {{-1, 0, 0}, 4294967295u, "严重攻击"},
    };
    for (const PacketCase& c : cases) {
        // The rate labels any failure, since many cases share one threshold triple.
        SCOPED_TRACE(std::to_string(c.rate));
        EXPECT_EQ(GradeText(GradePacketRate(c.rate, c.thresholds)), c.grade);
    }
}

TEST(Grading, PortSumsCompareSigned) {
    struct {
        ThresholdSet thresholds;
        int32_t sum;
        const char* grade;
    } const cases[] = {
        {{100, 200, 300}, 99, "正常状态"},
        {{100, 200, 300}, 200, "中度攻击"},
        {{100, 200, 300}, 300, "严重攻击"},
        {{-1, 200, 300}, 0, "轻度攻击"},  // -1 lets no sum be normal
        {{-1, -1, -1}, 0, "严重攻击"},
        {{0, 0, 0}, -5, "正常状态"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.sum));
        // With thresholds {-1, 200, 300}, the sum 0 is not below -1 and is below 200, so it grades
        // as light attack.
        EXPECT_EQ(GradeText(GradePortConnections(c.sum, c.thresholds)), c.grade);
    }
}

}  // namespace
}  // namespace vellmark
