// The capture worker when it cannot capture: the thread ends by itself, says
// why, and waiting for it returns at once. Needs no privilege.
#include <gtest/gtest.h>
#include <sched.h>

#include <chrono>
#include <string>
#include <vector>

#include "engine/capture/capture_worker.h"

namespace vellmark {
namespace {

// One address the worker cannot capture on, together with the text its end reason must contain.
struct UnusableCase {
    std::string name;
    std::string address;
    std::string reasonPart;
};

// Names each instance by its case, so the gtest output shows the name instead of the struct's
// bytes.
void PrintTo(const UnusableCase& c, std::ostream* os) { *os << c.name; }

class UnusableAddressTest : public testing::TestWithParam<UnusableCase> {};

TEST_P(UnusableAddressTest, EndsTheThreadAndSaysWhy) {
    CAttackAccumulators accum;
    CCaptureWorker worker(accum, GetParam().address);
    EXPECT_EQ(worker.GetStatus().state, CaptureStatus::State::NotStarted);
    ASSERT_TRUE(worker.StartCapture());
    // No stop request: the thread must end by itself.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (worker.GetStatus().state != CaptureStatus::State::Ended &&
           std::chrono::steady_clock::now() < deadline) {
        sched_yield();
    }
    const CaptureStatus status = worker.GetStatus();
    ASSERT_EQ(status.state, CaptureStatus::State::Ended);
    EXPECT_NE(status.reason.find(GetParam().reasonPart), std::string::npos) << status.reason;
    EXPECT_EQ(status.packetsSeen, 0u);
    // The cleared handle and the empty counters together show that the thread cleaned up and
    // counted nothing before it ended.
    EXPECT_EQ(worker.m_hThread.load(), kNoThread);
    EXPECT_EQ(accum.Take(), TakenCounters{});
}

INSTANTIATE_TEST_SUITE_P(
    Addresses, UnusableAddressTest,
    testing::ValuesIn(std::vector<UnusableCase>{
        {"NotOnThisHost", "192.0.2.123", "192.0.2.123 is not on this host"},
        {"NotAnAddress", "10.0.0", "is not an IPv4 address"},
    }),
    [](const auto& info) { return info.param.name; });

TEST(CaptureWorker, StopWithoutStartReturnsAtOnce) {
    CAttackAccumulators accum;
    CCaptureWorker worker(accum, "127.0.0.1");
    worker.Stop();
    EXPECT_EQ(worker.GetStatus().state, CaptureStatus::State::NotStarted);
}

}  // namespace
}  // namespace vellmark
