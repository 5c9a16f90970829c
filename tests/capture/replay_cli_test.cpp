// `vellmark --replay FILE` as a user runs it: JSON lines on stdout, messages
// on stderr, and the exit status.
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "frames.h"
#include "tests/support/run_vellmark.h"

namespace vellmark {
namespace {

using test::Bytes;
using test::Record;

using test::ProgramRun;
using test::Vellmark;

// Builds records over three packet seconds. Second 1700000000 holds test::Mix, 1700000001 holds
// one SYN to port 22, and 1700000002 holds five datagrams that all fall into other.
std::vector<Record> TwoSeconds() {
    std::vector<Record> records;
    for (const Bytes& d : test::Mix()) {
        records.push_back({1700000000, test::Frame(DLT_EN10MB, d)});
    }
    // Flag 0x02 alone makes this a SYN, which the expected output counts as syn [1, 20] in its own
    // second.
    records.push_back({1700000001, test::Frame(DLT_EN10MB, test::Tcp(0x02, 22))});
    // A second of other traffic only: ACK+PSH with data, RST, RST+ACK, GRE and ESP.
    test::Ip4 gre;
    // The GRE and ESP payloads are counted at their payload sizes, 24 and 56, in the sum given
    // above kTwoSecondsOut.
    gre.protocol = 47;
    gre.payload.assign(24, 0);
    test::Ip4 esp;
    esp.protocol = 50;
    esp.payload.assign(56, 0);
    // 29 + 20 + 20 + 24 + 56 = 149 gives other [5, 149]. With the mix's SYN+ACK the summary has
    // other [6, 169], and 7 + 1 + 5 = 13 datagrams.
    for (const Bytes& d : {test::Tcp(0x18, 22, 9), test::Tcp(0x04, 22), test::Tcp(0x14, 22),
                           gre.Bytes(), esp.Bytes()}) {
        records.push_back({1700000002, test::Frame(DLT_EN10MB, d)});
    }
    return records;
}

// Other: the mix's SYN+ACK (20) in the first second; 29 + 20 + 20 + 24 + 56 in the third.
constexpr const char* kTwoSecondsOut =
    "{\"second\": 1700000000, \"syn\": [1, 20], \"ack\": [1, 30], \"fragment\": [2, 76], "
    "\"udp\": [3, 49], \"icmp\": [1, 8], \"other\": [1, 20]}\n"
    "{\"second\": 1700000001, \"syn\": [1, 20], \"ack\": [0, 0], \"fragment\": [0, 0], "
    "\"udp\": [0, 0], \"icmp\": [0, 0], \"other\": [0, 0]}\n"
    "{\"second\": 1700000002, \"syn\": [0, 0], \"ack\": [0, 0], \"fragment\": [0, 0], "
    "\"udp\": [0, 0], \"icmp\": [0, 0], \"other\": [5, 149]}\n"
    "{\"summary\": {\"datagrams\": 13, \"syn\": [2, 40], \"ack\": [1, 30], \"fragment\": [2, 76], "
    "\"udp\": [3, 49], \"icmp\": [1, 8], \"other\": [6, 169]}}\n";

// The file is removed right after the run, before any check. Stdout must then match byte for byte
// and stderr must be empty.
TEST(ReplayCommand, PrintsSecondsAndSummary) {
    const std::string path = test::TempPath("cli.pcap");
    ASSERT_TRUE(test::WritePcap(path, DLT_EN10MB, TwoSeconds()));
    const ProgramRun run = Vellmark({"--replay", path});
    std::remove(path.c_str());
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.out, kTwoSecondsOut);
    EXPECT_EQ(run.err, "");
}

// The pcapng file holds the same records as the pcap one, so the output must be identical.
TEST(ReplayCommand, ReadsPcapng) {
    const std::string path = test::TempPath("cli.pcapng");
    ASSERT_TRUE(test::WritePcapng(path, DLT_EN10MB, TwoSeconds()));
    const ProgramRun run = Vellmark({"--replay", path});
    std::remove(path.c_str());
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.out, kTwoSecondsOut);
}

// create false writes no file at all, as in Missing. status is the expected exit code, errPart
// must appear in stderr, and summary says whether stdout must hold a summary line.
struct FailureCase {
    std::string name;
    Bytes content;
    bool create;
    int status;
    std::string errPart;
    bool summary;
};

// Makes gtest print the case by name instead of dumping its bytes.
void PrintTo(const FailureCase& c, std::ostream* os) { *os << c.name; }

// Writes the records through WritePcap and reads the file back, so a case can reuse or cut exact
// file bytes.
Bytes FileBytes(const std::vector<Record>& records, int linkType) {
    const std::string path = test::TempPath("cli-bytes.pcap");
    test::WritePcap(path, linkType, records);
    std::ifstream in(path, std::ios::binary);
    Bytes b((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::remove(path.c_str());
    return b;
}

std::vector<FailureCase> Failures() {
    // Dropping the last 3 bytes cuts into the final ESP record, leaving 12 whole datagrams before
    // it.
    Bytes cut = FileBytes(TwoSeconds(), DLT_EN10MB);
    cut.resize(cut.size() - 3);
    // Only Truncated exits with 1 and still prints a summary; the other failures exit with 2.
    // Empty's errPart is "", which find always matches, so only its status and file name are
    // checked.
    return {
        {"Missing", {}, false, 2, "No such file or directory", false},
        {"Garbage", Bytes(100, '#'), true, 2, "unknown file format", false},
        {"Empty", {}, true, 2, "", false},
        {"Truncated", cut, true, 1, "the file ends early", true},
        {"UnsupportedLinkType", FileBytes(TwoSeconds(), DLT_IEEE802_11), true, 2, "not supported",
         false},
    };
}

class ReplayCommandFailure : public testing::TestWithParam<FailureCase> {};

TEST_P(ReplayCommandFailure, ExitsAndSaysWhy) {
    const FailureCase& c = GetParam();
    // Each case gets a path of its own from its name.
    const std::string path = test::TempPath("cli-" + c.name);
    if (c.create) {
        std::ofstream(path, std::ios::binary)
            .write(reinterpret_cast<const char*>(c.content.data()),
                   static_cast<std::streamsize>(c.content.size()));
    }
    const ProgramRun run = Vellmark({"--replay", path});
    std::remove(path.c_str());
    EXPECT_EQ(run.status, c.status);
    // Whatever the failure, stderr must name the file it was given.
    EXPECT_NE(run.err.find(path), std::string::npos) << run.err;  // names the file
    EXPECT_NE(run.err.find(c.errPart), std::string::npos) << run.err;
    EXPECT_EQ(run.out.find("\"summary\"") != std::string::npos, c.summary) << run.out;
    if (c.summary) {
        // Everything before the cut record (the last ESP): the first two seconds
        // in full and four datagrams of other traffic in the third.
        EXPECT_NE(run.out.find("{\"summary\": {\"datagrams\": 12, \"syn\": [2, 40]"),
                  std::string::npos)
            << run.out;
        // 13 − 1 = 12 datagrams. Other becomes 1 + 4 = 5, with bytes 20 + 29 + 20 + 20 + 24 = 113.
        EXPECT_NE(run.out.find("\"other\": [5, 113]}}"), std::string::npos)
            << run.out;
    }
}

// Each case's name becomes the test name suffix, so names must be unique and valid identifiers.
INSTANTIATE_TEST_SUITE_P(Files, ReplayCommandFailure, testing::ValuesIn(Failures()),
                         [](const auto& info) { return info.param.name; });

// Both no file and two files must give status 2, a usage message on stderr and nothing on stdout.
TEST(ReplayCommand, WantsExactlyOneFile) {
    for (const std::vector<std::string>& args :
         {std::vector<std::string>{"--replay"}, {"--replay", "a", "b"}}) {
        const ProgramRun run = Vellmark(args);
        EXPECT_EQ(run.status, 2);
        EXPECT_NE(run.err.find("Usage"), std::string::npos) << run.err;
        EXPECT_EQ(run.out, "");
    }
}

}  // namespace
}  // namespace vellmark
