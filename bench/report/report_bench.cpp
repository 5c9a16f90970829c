// The history window over a year of minute rows (the store benchmark's
// 3,162,240-row table): time from pressing "查询" to the first page drawn,
// for one day and one month.
//
//   report_bench make DIR         make DIR/statis.mdb (a year) and DIR/vellmark.grf
//   report_bench first-page DIR   time query -> first page, day and month
//
// bench/report/report_bench.sh runs both and times PDF exports with their
// peak memory.

#include <QApplication>
#include <QComboBox>
#include <QDateEdit>
#include <QFile>
#include <algorithm>
#include <chrono>
#include <ctime>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "app/gui/message_boxes.h"
#include "bench/store/minute_table.h"
#include "report/history_dialog.h"
#include "report/report.h"
#include "report/report_viewer.h"
#include "store/ado_database.h"
#include "store/statements.h"

namespace {

using namespace vellmark;
using Clock = std::chrono::steady_clock;

constexpr long long kYearStart = 1325376000;    // 2012-01-01 00:00:00
constexpr long long kYearMinutes = 366 * 1440;  // 2012 is a leap year

struct Range {
    const char* name;
    QDate start;       // with hour "24": from the midnight that ends this day
    QDate end;         // to hour "24": through 23:59:59 of this day
};

// Whole days: from the midnight before the first day to the last second of the last.
const Range kRanges[] = {
    {"day (2012-06-15)", QDate(2012, 6, 14), QDate(2012, 6, 15)},
    {"month (June 2012)", QDate(2012, 5, 31), QDate(2012, 6, 30)},
};

// This process's CPU time: on a shared machine the wall time also holds the
// waits for a core.
double CpuMs() {
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return t.tv_sec * 1e3 + t.tv_nsec / 1e6;
}

int Make(const std::filesystem::path& dir) {
    std::filesystem::create_directories(dir);
    const auto begin = Clock::now();
    bench::MakeDatabase(dir / kDatabaseFileName, kYearStart, kYearMinutes);
    std::filesystem::copy_file(VELLMARK_REPORT_TEMPLATE, dir / "vellmark.grf",
                               std::filesystem::copy_options::overwrite_existing);
    std::printf("year table: %lld rows in %.1f s\n", kYearMinutes * 6,
                std::chrono::duration<double>(Clock::now() - begin).count());
    return 0;
}

int FirstPage(const std::filesystem::path& dir, int argc, char** argv) {
    QApplication application(argc, argv);
    gui::MessageBoxes::SetTestMode(true);
    CADODatabase database;
    if (!database.Open(ApplicationConnectionString(dir.string()))) {
        std::fprintf(stderr, "%s\n", database.GetLastErrorString().c_str());
        return 1;
    }
    // Opened on a day without rows, so opening costs nothing here.
    report::CHistroyDialog::SetNowForTest(QDateTime(QDate(2013, 6, 15), QTime(12, 0)));
    report::CHistroyDialog dialog(&database, QString::fromStdString(dir.string()));
    dialog.show();
    auto* viewer = dialog.Viewer();
    for (const Range& range : kRanges) {
        dialog.findChild<QDateEdit*>(QStringLiteral("1020"))->setDate(range.start);
        dialog.findChild<QDateEdit*>(QStringLiteral("1021"))->setDate(range.end);
        dialog.findChild<QComboBox*>(QStringLiteral("1029"))->setCurrentIndex(23);
        dialog.findChild<QComboBox*>(QStringLiteral("1030"))->setCurrentIndex(23);
        std::vector<double> times;
        std::vector<double> cpu;
        for (int run = 0; run < 5; ++run) {
            const uint64_t paints = viewer->PaintCount();
            const double cpuBegin = CpuMs();
            const auto begin = Clock::now();
            dialog.OnBnClickedQuery();
            // Draws the viewer's visible pages now, as the screen would.
            viewer->viewport()->grab();
            const auto end = Clock::now();
            if (viewer->PaintCount() == paints || viewer->PagesDrawnLastPaint() == 0) {
                std::fprintf(stderr, "no page was drawn\n");
                return 1;
            }
            times.push_back(std::chrono::duration<double, std::milli>(end - begin).count());
            cpu.push_back(CpuMs() - cpuBegin);
        }
        std::sort(times.begin(), times.end());
        std::sort(cpu.begin(), cpu.end());
        std::printf(
            "%-18s %7lld detail rows %5lld pages  query -> first page: median %.0f ms (min %.0f, max %.0f), "
            "CPU time median %.0f ms\n",
            range.name, static_cast<long long>(dialog.Report()->Layout().rows),
            static_cast<long long>(dialog.Report()->Layout().pages), times[times.size() / 2], times.front(),
            times.back(), cpu[cpu.size() / 2]);
    }
    if (!gui::MessageBoxes::History().empty()) {
        std::fprintf(stderr, "failure box: %s\n", gui::MessageBoxes::History().front().text.toStdString().c_str());
        return 1;
    }
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc >= 3 && std::string(argv[1]) == "make") {
        return Make(argv[2]);
    }
    if (argc >= 3 && std::string(argv[1]) == "first-page") {
        return FirstPage(argv[2], argc, argv);
    }
    std::fprintf(stderr, "usage: report_bench make DIR | first-page DIR\n");
    return 2;
}
