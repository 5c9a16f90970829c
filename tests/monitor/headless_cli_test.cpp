// Bad input to the headless monitor is refused at once with a clear message.
#include <gtest/gtest.h>

#include <string>

#include "tests/support/run_vellmark.h"

namespace {

using vellmark::test::ProgramRun;
using vellmark::test::Vellmark;

// Each case runs the program with one faulty argument list. It expects exit status 2, nothing on
// standard output, and the named message somewhere on standard error.
TEST(HeadlessCommandLine, RefusesBadInput) {
    struct {
        std::vector<std::string> args;
        const char* message;
    } const cases[] = {
        {{"--headless", "--address", "300.1.1.1"}, "'300.1.1.1' is not an IPv4 address"},
        {{"--headless", "--address"}, "incomplete option '--address'"},
        {{"--headless", "--minute-seconds", "0"}, "--minute-seconds needs a whole number"},
        {{"--headless", "--minute-seconds", "5x"}, "--minute-seconds needs a whole number"},
        {{"--headless", "--loud"}, "unknown or incomplete option '--loud'"},
    };
    for (const auto& c : cases) {
        // The last argument labels the case, which tells apart cases that share a message.
        SCOPED_TRACE(c.args.back());
        const ProgramRun run = Vellmark(c.args);
        EXPECT_EQ(run.status, 2);
        EXPECT_TRUE(run.out.empty());
        // A substring search lets other text surround the message; the whole of stderr is printed
        // on a mismatch.
        EXPECT_NE(run.err.find(c.message), std::string::npos) << run.err;
    }
}

}  // namespace
