// The endpoint itself: what it answers to which request, and where it listens.
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <memory>
#include <string>

#include "engine/metrics/metrics_exporter.h"
#include "tests/metrics/http_client.h"
#include "tests/monitor/monitor_harness.h"

namespace vellmark {
namespace {

using test::HttpExchange;
using test::HttpGet;

uint16_t PortOf(const std::string& url) {
    const size_t colon = url.rfind(':');
    return static_cast<uint16_t>(std::stoi(url.substr(colon + 1)));
}

class ExporterTest : public ::testing::Test {
protected:
    void SetUp() override {
        std::string why;
        // Port 0 leaves the choice of a free port to the system, so each test reads the real port
        // back from Url(). The second argument becomes the address label, as the expected sample
        // in GetMetricsServesTheSeries shows.
        exporter = CMetricsExporter::Start(*ParseMetricsEndpoint("127.0.0.1:0"), "10.1.2.3", &why);
        ASSERT_NE(exporter, nullptr) << why;
        port = PortOf(exporter->Url());
        CategoryCounters c{};
        // One recorded second with 42 in the UDP slot gives every scrape a known UDP rate to look
        // for.
        c[ATTACK_UDP] = test::Counter(42, 1000);
        h.Second(c);
        exporter->RecordSecond(*h.monitor, CaptureStatus{});
    }

    test::MonitorHarness h;
    std::unique_ptr<CMetricsExporter> exporter;
    uint16_t port = 0;
};

TEST_F(ExporterTest, GetMetricsServesTheSeries) {
    const test::HttpReply reply = HttpGet("127.0.0.1", port, "/metrics");
    EXPECT_EQ(reply.status, 200);
    // The whole exposition line is matched, trailing newline included, so a different value, label
    // set or label order fails.
    EXPECT_NE(reply.body.find("vellmark_packets_per_second{address=\"10.1.2.3\",category=\"udp\"} 42\n"),
              std::string::npos)
        << reply.body;
    // A query string does not make it another resource.
    EXPECT_EQ(HttpGet("127.0.0.1", port, "/metrics?name[]=up").status, 200);
}

TEST_F(ExporterTest, EveryOtherRequestGets404) {
    const char* const requests[] = {
        "POST /metrics HTTP/1.1\r\nHost: x\r\nContent-Length: 0\r\nConnection: close\r\n\r\n",
        "HEAD /metrics HTTP/1.1\r\nHost: x\r\nConnection: close\r\n\r\n",
        "PUT /metrics HTTP/1.1\r\nHost: x\r\nContent-Length: 0\r\nConnection: close\r\n\r\n",
        "DELETE /metrics HTTP/1.1\r\nHost: x\r\nConnection: close\r\n\r\n",
        "OPTIONS /metrics HTTP/1.1\r\nHost: x\r\nConnection: close\r\n\r\n",
        "PATCH /metrics HTTP/1.1\r\nHost: x\r\nContent-Length: 0\r\nConnection: close\r\n\r\n",
        "GET / HTTP/1.1\r\nHost: x\r\nConnection: close\r\n\r\n",
        "GET /metrics/ HTTP/1.1\r\nHost: x\r\nConnection: close\r\n\r\n",
        "GET /metrics/anything HTTP/1.1\r\nHost: x\r\nConnection: close\r\n\r\n",
        "GET /metricsx HTTP/1.1\r\nHost: x\r\nConnection: close\r\n\r\n",
        "GET /Metrics HTTP/1.1\r\nHost: x\r\nConnection: close\r\n\r\n",
        "GET /etc/passwd HTTP/1.1\r\nHost: x\r\nConnection: close\r\n\r\n",
        "GET /../metrics/.. HTTP/1.1\r\nHost: x\r\nConnection: close\r\n\r\n",
    };
    for (const char* request : requests) {
        const test::HttpReply reply = HttpExchange("127.0.0.1", port, request);
        EXPECT_EQ(reply.status, 404) << request;
        // A refused request must also carry none of the series in its body.
        EXPECT_EQ(reply.body.find("vellmark_"), std::string::npos) << request;
    }
    EXPECT_EQ(HttpGet("127.0.0.1", port, "/metrics").status, 200);  // and the endpoint still serves
}

TEST_F(ExporterTest, ListensOnlyOnTheAddressGiven) {
    // Every 127/8 address is this host's; only 127.0.0.1 was asked for.
    const int other = test::ConnectTcp("127.0.0.2", port);
    EXPECT_EQ(other, -1);
    if (other >= 0) {
        close(other);
    }
}

TEST(Exporter, ABusyPortIsReportedNotIgnored) {
    const int taken = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    // A zeroed loopback address with port 0: bind picks a free port and getsockname reads back
    // which one. That gives the exporter a port known to be taken.
    sockaddr_in at{};
    at.sin_family = AF_INET;
    at.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof at;
    ASSERT_EQ(bind(taken, reinterpret_cast<sockaddr*>(&at), sizeof at), 0);
    ASSERT_EQ(listen(taken, 1), 0);
    ASSERT_EQ(getsockname(taken, reinterpret_cast<sockaddr*>(&at), &length), 0);
    const std::string endpoint = "127.0.0.1:" + std::to_string(ntohs(at.sin_port));

    std::string why;
    // The socket stays open and listening until after Start returns, so the port is still busy
    // when the exporter tries it. The reason text must name the endpoint that was asked for.
    EXPECT_EQ(CMetricsExporter::Start(*ParseMetricsEndpoint(endpoint), "10.1.2.3", &why), nullptr);
    EXPECT_NE(why.find(endpoint), std::string::npos) << why;
    close(taken);
}

}  // namespace
}  // namespace vellmark
