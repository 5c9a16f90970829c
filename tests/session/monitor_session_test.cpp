// The monitor session: the seams reach the steps, a capture that cannot start
// says why, and the health text names each problem and nothing while all is well.
#include <gtest/gtest.h>

#include <deque>
#include <thread>

#include "engine/monitor/monitor_session.h"

namespace vellmark {
namespace {

// The seams stand in for capture and the clocks. takeAccumulators hands out the queued second and
// then zeroed counters, census fills the port counts, and the two clocks are fixed or stepped, so
// each step is fully determined.
TEST(MonitorSession, SeamsDriveTheStepsWithoutACapture) {
    std::deque<CategoryCounters> seconds;
    CategoryCounters burst{};
    burst[ATTACK_UDP].count = 1500;  // above the default 1000 once thresholds load; none here
    burst[ATTACK_SYN].count = 7;
    seconds.push_back(burst);
    CMonitorSession::Options options;
    options.address = "10.0.0.1";
    // Once the queue is empty, later calls still return zeroed counters instead of reading from an
    // empty deque.
    options.takeAccumulators = [&] {
        CategoryCounters c{};
        if (!seconds.empty()) {
            c = seconds.front();
            seconds.pop_front();
        }
        return TakenCounters{c, {}};
    };
    options.census = [](CTrafficMonitor::PortCounts& counts) { counts = {{80, 3}, {443, 4}}; };
    options.clock = [] { return int64_t{1352970307}; };
    std::chrono::steady_clock::time_point steady{};
    // steady is captured by reference, so each call moves it on one second and the session sees
    // whole seconds pass.
    options.steadyClock = [&steady] { return steady += std::chrono::seconds(1); };
    CMonitorSession session(std::move(options));
    EXPECT_FALSE(session.StartCapture());  // the seam replaces the capture
    session.Second();
    EXPECT_EQ(session.Monitor().RowText(ATTACK_UDP, 1), "1500");
    EXPECT_EQ(session.Monitor().RowText(ATTACK_SYN, 1), "7");
    // The port row shows the census total, 3 on port 80 plus 4 on port 443.
    EXPECT_EQ(session.Monitor().RowText(CTrafficMonitor::kPortRow, 1), "7");
    session.Minute();
    // The only second totals 1500 UDP plus 7 SYN, 1507.
    EXPECT_EQ(session.Monitor().MinuteMaxText(), "1507");
    // Empty even though no capture runs: with the seam in place, capture is not expected (compare
    // the "a test feeds the counts" case below).
    EXPECT_EQ(session.HealthText(), "");
}

// StartCapture reports true because the worker was started. The failure is found later, inside the
// worker, and reaches the session through the capture status.
TEST(MonitorSession, CaptureThatCannotStartSaysWhy) {
    CMonitorSession::Options options;
    options.address = "198.51.100.77";  // documentation range: on no host
    options.census = [](CTrafficMonitor::PortCounts& counts) { counts.clear(); };
    CMonitorSession session(std::move(options));
    ASSERT_TRUE(session.StartCapture());
    // The worker's set-up fails at once; wait for the state it ends in.
    while (session.GetCaptureStatus().state != CaptureStatus::State::Ended) {
        std::this_thread::yield();
    }
    // The worker's reason gets the "Capture is not running: " prefix and a closing full stop.
    EXPECT_EQ(session.HealthText(),
              "Capture is not running: the address 198.51.100.77 is not on this host.");
    session.StopCapture();
}

// Each problem becomes one sentence, joined by newlines, and nothing is shown while all is well.
// An ended capture that is not expected is not reported. A thread failure is reported even when
// the status says Capturing. "row" turns to "rows" above one. The last reason loses its trailing
// newline, and an inner newline and tab become one space. The read-only sentence comes before the
// refused-rows one.
TEST(MonitorSession, HealthTextNamesEachProblem) {
    CaptureStatus ok;
    ok.state = CaptureStatus::State::Capturing;
    CaptureStatus failed;
    failed.state = CaptureStatus::State::Ended;
    failed.reason = "no permission to capture on eth0 (CAP_NET_RAW is needed): grant it with `setcap "
                    "cap_net_raw+ep /x/vellmark` or run as root";
    CaptureStatus dropping = ok;
    dropping.kernelDrops = 42;
    struct {
        const char* name;
        CaptureStatus capture;
        bool expected, threadFailed;
        int refused;
        const char* lastRefusal;
        const char* text;
        // Defaults to empty, so only the cases that give a read-only reason get its sentence.
        const char* readOnly = "";
    } const cases[] = {
        {"all well", ok, true, false, 0, "", ""},
        {"a test feeds the counts", failed, false, false, 0, "", ""},
        {"no permission", failed, true, false, 0, "",
         "Capture is not running: no permission to capture on eth0 (CAP_NET_RAW is needed): grant it with "
         "`setcap cap_net_raw+ep /x/vellmark` or run as root."},
        {"no thread", ok, true, true, 0, "",
         "Capture is not running: the capture thread could not be created. Close this window and start the "
         "monitor again."},
        {"drops", dropping, true, false, 0, "",
         "The kernel dropped 42 packets before capture could read them; the rates shown are short by at "
         "least that."},
        {"one refused row", ok, true, false, 1, "database is locked\n",
         "The database refused 1 minute row; the last reason: database is locked"},
        {"drops and refused rows", dropping, true, false, 3, "disk I/O error\n\tCode = 10",
         "The kernel dropped 42 packets before capture could read them; the rates shown are short by at "
         "least that.\nThe database refused 3 minute rows; the last reason: disk I/O error Code = 10"},
        {"read-only database", ok, true, false, 2, "attempt to write a readonly database",
         "Minute rows cannot be stored: the database can be read but not written (/opt/v/statis.mdb: "
         "Read-only file system).\nThe database refused 2 minute rows; the last reason: attempt to write a "
         "readonly database",
         "/opt/v/statis.mdb: Read-only file system"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(FormatHealthText(c.capture, c.expected, c.threadFailed, c.refused, c.lastRefusal, c.readOnly),
                  c.text);
    }
}

}  // namespace
}  // namespace vellmark
