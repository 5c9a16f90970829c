// A database on a file system that fills up during a run, and one on a
// read-only file system: a small tmpfs of this test's own, in a mount
// namespace of its own (root only; skipped otherwise).
#include <gtest/gtest.h>
#include <sched.h>
#include <sys/mount.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>

#include "engine/monitor/storage_notice.h"
#include "store/ado_database.h"
#include "store/statements.h"
#include "tests/monitor/monitor_harness.h"
#include "tests/support/temp_database.h"

namespace vellmark {
namespace {

namespace fs = std::filesystem;

// A tmpfs of `size` at a fresh directory, seen only by this process.
class SmallFileSystem final {
public:
    explicit SmallFileSystem(const char* size) {
        if (geteuid() != 0) {
            m_why = "needs root to mount a small file system (run as root; CI does)";
            return;
        }
        // Mounts made from here on stay in this process's own namespace.
        if (unshare(CLONE_NEWNS) != 0 || mount("none", "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0) {
            m_why = std::string("cannot make a mount namespace: ") + std::strerror(errno);
            return;
        }
        const std::string options = std::string("size=") + size;
        if (mount("tmpfs", m_dir.Str().c_str(), "tmpfs", 0, options.c_str()) != 0) {
            m_why = std::string("cannot mount a tmpfs: ") + std::strerror(errno);
            return;
        }
        m_mounted = true;
    }
    ~SmallFileSystem() {
        if (m_mounted) {
            umount2(m_dir.Str().c_str(), MNT_DETACH);
        }
    }
    SmallFileSystem(const SmallFileSystem&) = delete;
    SmallFileSystem& operator=(const SmallFileSystem&) = delete;

    bool Ok() const { return m_mounted; }
    const std::string& Why() const { return m_why; }
    const fs::path& Path() const { return m_dir.Path(); }

    // Fills what is left with one file.
    void Fill() const {
        std::ofstream filler(m_dir.Path() / "filler", std::ios::binary);
        const std::string block(4096, 'f');
        while (filler.write(block.data(), static_cast<std::streamsize>(block.size()))) {
            filler.flush();
        }
    }
    void Free() const { fs::remove(m_dir.Path() / "filler"); }

    bool RemountReadOnly() const {
        return mount(nullptr, m_dir.Str().c_str(), nullptr, MS_REMOUNT | MS_RDONLY, nullptr) == 0;
    }

private:
    test::TempDir m_dir;
    bool m_mounted = false;
    std::string m_why;
};

CategoryCounters Traffic(uint32_t udp) {
    CategoryCounters c{};
    c[ATTACK_UDP] = test::Counter(udp, udp * 60, "10.0.0.1", 53);
    c[ATTACK_SYN] = test::Counter(udp / 2, udp * 30, "10.0.0.1", 80);
    return c;
}

// Full disk: refused rows are counted with their reason, the rows stored
// before stay whole, and rows are stored again once there is room.
TEST(FullDisk, RefusedRowsAreCountedAndWritingResumes) {
    SmallFileSystem disk("1m");
    if (!disk.Ok()) {
        GTEST_SKIP() << disk.Why();
    }
    const fs::path file = disk.Path() / kDatabaseFileName;
    test::MakeDatabase(file);
    CADODatabase database;
    ASSERT_TRUE(database.Open(ApplicationConnectionString(disk.Path().string()))) << database.GetLastErrorString();
    test::MonitorHarness h(&database);
    CStorageNotice notice;

    h.Second(Traffic(100));
    h.monitor->WriteMinuteSummary();
    ASSERT_EQ(h.monitor->StoredRows(), 3);
    const std::string storedBefore = test::QueryText(file, "select * from AttackStatics order by rowid");

    disk.Fill();
    int refusedMinutes = 0;
    // The log has some room left in its last page; a few minutes use it up.
    for (int minute = 0; minute < 200 && refusedMinutes < 3; ++minute) {
        h.Second(Traffic(200 + static_cast<uint32_t>(minute)));
        h.monitor->WriteMinuteSummary();
        if (h.monitor->FailedInserts() > 0) {
            ++refusedMinutes;
            EXPECT_EQ(h.monitor->FailedInserts(), 3);
            EXPECT_EQ(h.monitor->StoredRows(), 0);
            EXPECT_NE(h.monitor->LastInsertError().find("database or disk is full"), std::string::npos)
                << h.monitor->LastInsertError();
            const std::string said = notice.AfterMinute(*h.monitor);
            EXPECT_NE(said.find("3 minute rows were not stored"), std::string::npos) << said;
            EXPECT_EQ(said.find("disk is full") != std::string::npos, refusedMinutes == 1) << said;
        }
    }
    ASSERT_EQ(refusedMinutes, 3) << "the disk never filled";
    EXPECT_EQ(h.monitor->RefusedRowsTotal(), 9);
    EXPECT_TRUE(h.errors.empty());

    disk.Free();
    h.Second(Traffic(7777));
    h.monitor->WriteMinuteSummary();
    EXPECT_EQ(h.monitor->FailedInserts(), 0);
    EXPECT_EQ(h.monitor->StoredRows(), 3);
    EXPECT_EQ(notice.AfterMinute(*h.monitor), "vellmark: minute rows are stored again\n");
    database.Close();

    EXPECT_EQ(test::QueryText(file, "PRAGMA integrity_check"), "ok\n");
    const std::string storedAfter = test::QueryText(file, "select * from AttackStatics order by rowid");
    EXPECT_EQ(storedAfter.compare(0, storedBefore.size(), storedBefore), 0) << storedAfter;
    EXPECT_NE(storedAfter.find("|7777|"), std::string::npos) << storedAfter;
    // Whole minutes only: each stored minute has its total row.
    EXPECT_EQ(test::QueryText(file, "select count(*) from AttackStatics where AttackID = 6"),
              test::QueryText(file, "select count(*) from AttackStatics where AttackID = 4"));
}

// A read-only file system (a system-wide install): thresholds are read, the
// rows refused with the reason, said once at the start.
TEST(ReadOnlyFileSystem, ThresholdsReadRowsRefusedWithTheReason) {
    SmallFileSystem disk("1m");
    if (!disk.Ok()) {
        GTEST_SKIP() << disk.Why();
    }
    const fs::path file = disk.Path() / kDatabaseFileName;
    test::MakeDatabase(file);
    test::RunSql(file, "UPDATE DDosThreshold SET ThresholdValue = 50 WHERE ID = 1;");
    ASSERT_TRUE(disk.RemountReadOnly());

    CADODatabase database;
    ASSERT_TRUE(database.Open(ApplicationConnectionString(disk.Path().string()))) << database.GetLastErrorString();
    EXPECT_TRUE(database.IsReadOnly());
    const std::string atOpen = CStorageNotice::AtOpen(database);
    EXPECT_NE(atOpen.find("Read-only file system"), std::string::npos) << atOpen;
    EXPECT_NE(atOpen.find("minute rows cannot be stored"), std::string::npos) << atOpen;

    test::MonitorHarness h(&database);
    CStorageNotice notice;
    h.monitor->LoadThresholds();
    EXPECT_EQ(h.monitor->PacketThresholds(), (ThresholdSet{50, 1000, 10000}));
    for (int minute = 0; minute < 2; ++minute) {
        h.Second(Traffic(60));
        EXPECT_EQ(h.monitor->RowText(ATTACK_UDP, 2), "轻度攻击");
        h.monitor->WriteMinuteSummary();
        EXPECT_EQ(h.monitor->FailedInserts(), 3);
        EXPECT_NE(h.monitor->LastInsertError().find("Read-only file system"), std::string::npos);
        const std::string said = notice.AfterMinute(*h.monitor);
        EXPECT_EQ(said.find("Read-only file system") != std::string::npos, minute == 0) << said;
    }
    EXPECT_EQ(h.monitor->RefusedRowsTotal(), 6);
    EXPECT_TRUE(h.errors.empty());
}

}  // namespace
}  // namespace vellmark
