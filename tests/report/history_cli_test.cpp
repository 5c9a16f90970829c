// vellmark --history FROM TO [--pdf FILE], run as a copy of the program in a
// directory of its own beside a fixture statis.mdb and the template.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "store/statements.h"
#include "tests/support/run_vellmark.h"
#include "tests/support/temp_database.h"

namespace vellmark {
namespace {

namespace fs = std::filesystem;

// Builds a fresh database with five rows and puts the program and the report template beside it,
// so the copied program finds both in its own directory.
class HistoryCli : public ::testing::Test {
protected:
    void SetUp() override {
        test::MakeDatabase(m_dir.Path() / kDatabaseFileName);
        // The rows test the range and the filtering. Category 6 is never listed, the 00:30 row of
        // the next day lies outside hour 24, and the DestIP with a comma and a quote tests CSV
        // quoting.
        test::RunSql(m_dir.Path() / kDatabaseFileName,
                     "insert into AttackStatics values"
                     "(1, 1520, 91200, '192.168.1.10', 80, '2012-11-15 09:05:07'),"
                     "(4, 70, 700, '10.0.0.4', 53, '2012-11-15 23:59:59'),"
                     "(6, 3000, 1, '0.0.0.0', 0, '2012-11-15 09:05:07'),"
                     "(2, 5, 5, '1.1.1.1', 1, '2012-11-16 00:30:00'),"
                     "(3, 7, 7, 'a,\"b', 0, '2012-11-15 10:00:00')");
        fs::copy_file(VELLMARK_PROGRAM, m_dir.Path() / "vellmark");
        fs::copy_file(VELLMARK_REPORT_TEMPLATE, m_dir.Path() / "vellmark.grf");
    }

    // Prepends --history, so callers pass only FROM, TO and any options.
    test::ProgramRun History(std::vector<std::string> args) {
        args.insert(args.begin(), "--history");
        return RunCopy(args);
    }

    test::ProgramRun RunCopy(const std::vector<std::string>& args) {
        return test::RunProgram((m_dir.Path() / "vellmark").string(), args);
    }

    test::TempDir m_dir;
};

// The whole day through 23:59:59, by category then time, category 6 left out,
// a field with a comma and a quote quoted.
TEST_F(HistoryCli, CsvOfTheDetailRows) {
    // Hour 24 runs to 23:59:59 of the same day. Rows come out by category, 1 then 3 then 4, and
    // each embedded quote is doubled inside a quoted field.
    const test::ProgramRun run = History({"2012-11-15 1", "2012-11-15 24"});
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.out,
              "AttackTime,AttackDescription,DestIP,DestPort,AttackRate,PacketLength\n"
              "2012-11-15 09:05:07,SYN攻击,192.168.1.10,80,1520,91200\n"
              "2012-11-15 10:00:00,碎片攻击,\"a,\"\"b\",0,7,7\n"
              "2012-11-15 23:59:59,UDP攻击,10.0.0.4,53,70,700\n");
}

TEST_F(HistoryCli, PdfWithoutADisplay) {
    const fs::path pdf = m_dir.Path() / "out" / "history.pdf";
    fs::create_directory(m_dir.Path() / "out");
    const test::ProgramRun run = RunCopy({"--history", "2012-11-15 1", "2012-11-15 24", "--pdf", pdf.string()});
    ASSERT_EQ(run.status, 0) << run.err;
    ASSERT_TRUE(fs::exists(pdf));
    const std::string text = [&] {
        std::string out;
        // The path is shell-quoted because it goes through popen. A failed popen leaves the text
        // empty, and the finds below then fail.
        if (FILE* pipe = popen(("pdftotext -layout " + test::ShellQuoted(pdf.string()) + " -").c_str(), "r")) {
            char buffer[4096];
            // Reads until fread returns 0 at end of output.
            for (size_t n; (n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;) {
                out.append(buffer, n);
            }
            pclose(pipe);
        }
        return out;
    }();
    // The subtitle shows the hour-24 end as 24:59:59, although the rows stop at 23:59:59.
    EXPECT_NE(text.find("从2012-11-15 1:0:0至2012-11-15 24:59:59"), std::string::npos) << text;
    EXPECT_NE(text.find("192.168.1.10"), std::string::npos) << text;
    EXPECT_EQ(text.find("1.1.1.1"), std::string::npos) << "the next day's first hour is not in the day";
}

struct BadCase {
    std::vector<std::string> args;
    const char* says;
};

// Each rejected argument list must exit with status 2, name its reason on stderr and write nothing
// to stdout.
TEST(HistoryCliArguments, BadDatesSayWhyAndExit2) {
    const BadCase cases[] = {
        {{"2012-11-15 0", "2012-11-15 24"}, "the hour must be 1 to 24"},
        {{"2012-11-15 1", "2012-11-15 25"}, "the hour must be 1 to 24"},
        {{"2012-02-30 1", "2012-11-15 24"}, "not a date of the calendar"},
        {{"2012-11-15", "2012-11-15 24"}, "not a time of the form YYYY-MM-DD HH"},
        {{"15.11.2012 1", "2012-11-15 24"}, "not a time of the form YYYY-MM-DD HH"},
        {{"2012-11-16 1", "2012-11-15 24"}, "is after TO"},
        {{"2012-11-15 1"}, "needs FROM and TO"},
        {{"2012-11-15 1", "2012-11-15 2", "--pdf"}, "--pdf needs a file name"},
    };
    for (const BadCase& c : cases) {
        std::vector<std::string> args = c.args;
        args.insert(args.begin(), "--history");
        const test::ProgramRun run = test::Vellmark(args);
        EXPECT_EQ(run.status, 2) << c.says;
        EXPECT_NE(run.err.find(c.says), std::string::npos) << run.err;
        EXPECT_TRUE(run.out.empty()) << run.out;
    }
}

}  // namespace
}  // namespace vellmark
