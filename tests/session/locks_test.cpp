// The single-instance lock and the database lock: a second holder is refused
// while the first lives, and admitted once it is gone.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "engine/lock/instance_locks.h"
#include "tests/support/temp_database.h"

namespace vellmark {
namespace {

namespace fs = std::filesystem;

TEST(FileLock, SecondHolderIsRefusedUntilTheFirstLetsGo) {
    test::TempDir dir;
    const std::string path = (dir.Path() / "Vellmark").string();
    CFileLock first = CFileLock::TryAcquire(path);
    ASSERT_TRUE(first.Held()) << first.Why();
    // flock belongs to the open file, so a second open in this process stands
    // for a second copy of the program.
    CFileLock second = CFileLock::TryAcquire(path);
    EXPECT_EQ(second.GetState(), CFileLock::State::kRefused);
    CFileLock moved = std::move(first);
    EXPECT_TRUE(moved.Held());
    EXPECT_EQ(CFileLock::TryAcquire(path).GetState(), CFileLock::State::kRefused);
    moved.Release();
    EXPECT_TRUE(CFileLock::TryAcquire(path).Held());
    EXPECT_TRUE(fs::exists(path));  // the lock file stays
}

TEST(FileLock, UnopenableFileIsUnavailableNotRefused) {
    const CFileLock lock = CFileLock::TryAcquire("/nonexistent-dir/Vellmark");
    EXPECT_EQ(lock.GetState(), CFileLock::State::kUnavailable);
    EXPECT_NE(lock.Why().find("/nonexistent-dir/Vellmark"), std::string::npos);
}

TEST(InstanceLock, LivesInTheRuntimeDirectoryElseAPrivateTmpDirectory) {
    test::TempDir runtime;
    EXPECT_EQ(SessionLockDirectory(runtime.Str().c_str(), nullptr), runtime.Str());
    const std::string fallback = "/tmp/vellmark-" + std::to_string(getuid());
    for (const char* unset : {static_cast<const char*>(nullptr), "", "relative/dir"}) {
        std::string why;
        EXPECT_EQ(SessionLockDirectory(unset, &why), fallback) << why;
    }
    struct stat st {};
    ASSERT_EQ(stat(fallback.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u);

    CFileLock first = AcquireInstanceLock(runtime.Str().c_str());
    ASSERT_TRUE(first.Held());
    EXPECT_EQ(first.Path(), runtime.Str() + "/Vellmark");
    EXPECT_EQ(AcquireInstanceLock(runtime.Str().c_str()).GetState(), CFileLock::State::kRefused);
}

TEST(DatabaseLock, OnePerDatabaseFileHoweverItIsReached) {
    test::TempDir dir;
    const fs::path a = dir.Path() / "a";
    const fs::path b = dir.Path() / "b";
    fs::create_directories(a);
    fs::create_directories(b);
    test::MakeDatabase(a / "statis.mdb");
    test::MakeDatabase(b / "statis.mdb");
    fs::create_symlink(a / "statis.mdb", dir.Path() / "link.mdb");

    CFileLock first = AcquireDatabaseLock((a / "statis.mdb").string());
    ASSERT_TRUE(first.Held()) << first.Why();
    EXPECT_EQ(first.Path(), (a / "statis.mdb").string() + ".lock");
    // The same file by another path is the same database.
    EXPECT_EQ(AcquireDatabaseLock((dir.Path() / "link.mdb").string()).GetState(), CFileLock::State::kRefused);
    EXPECT_EQ(AcquireDatabaseLock((a / "." / "statis.mdb").string()).GetState(), CFileLock::State::kRefused);
    // Another database runs side by side.
    EXPECT_TRUE(AcquireDatabaseLock((b / "statis.mdb").string()).Held());
}

}  // namespace
}  // namespace vellmark
