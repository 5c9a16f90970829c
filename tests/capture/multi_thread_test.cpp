// The thread base: Run gets its parameter on a thread of its own, the members
// describe the thread while it runs and are cleared when it ends, and waiting
// is safe at any time.
#include <gtest/gtest.h>
#include <pthread.h>
#include <unistd.h>

#include <atomic>
#include <future>
#include <optional>

#include "engine/thread/multi_thread.h"

namespace vellmark {
namespace {

// Runs until released; reports what it saw from inside the thread.
class CGated final : public CMultiThread {
public:
    ~CGated() override {
        Release();
        WaitForEnd();
    }
    uint32_t Run(uint32_t param) override {
        seenParam = param;
        seenTid = static_cast<uint32_t>(gettid());
        pthread_attr_t attr;
        if (pthread_getattr_np(pthread_self(), &attr) == 0) {
            pthread_attr_getstacksize(&attr, &seenStack);
            pthread_attr_destroy(&attr);
        }
        entered.set_value();
        released.get_future().wait();
        return param * 2;
    }
    void Release() {
        if (!releasedSet.exchange(true)) {
            released.set_value();
        }
    }
    using CMultiThread::WaitForEnd;

    std::atomic<uint32_t> seenParam{0};
    std::atomic<uint32_t> seenTid{0};
    size_t seenStack = 0;
    std::promise<void> entered;
    std::promise<void> released;
    std::atomic<bool> releasedSet{false};
};

class CBase final : public CMultiThread {
public:
    using CMultiThread::WaitForEnd;
};

// Derives without overriding Run, so the base body runs.
class CPlain final : public CMultiThread {
public:
    using CMultiThread::WaitForEnd;
};

TEST(MultiThread, RunsWithItsParameterAndClearsItsMembersAtTheEnd) {
    CGated t;
    EXPECT_EQ(t.m_hThread.load(), kNoThread);
    EXPECT_EQ(t.m_dwThreadId.load(), 0u);
    auto entered = t.entered.get_future();
    const ThreadHandle h = t.Start(nullptr, 21, 0, 0);
    ASSERT_NE(h, kNoThread);
    EXPECT_EQ(t.m_hThread.load(), h);
    entered.wait();
    EXPECT_EQ(t.seenParam.load(), 21u);
    EXPECT_EQ(t.m_dwThreadId.load(), t.seenTid.load());
    EXPECT_NE(t.seenTid.load(), static_cast<uint32_t>(gettid()));

    t.Release();
    EXPECT_EQ(t.WaitForEnd(), std::optional<uint32_t>(42));
    EXPECT_EQ(t.m_hThread.load(), kNoThread);
    EXPECT_EQ(t.m_dwThreadId.load(), 0u);
    // Waiting again, for a thread already waited for, returns at once.
    EXPECT_EQ(t.WaitForEnd(), std::nullopt);
}

TEST(MultiThread, BaseRunReturnsOne) {
    CPlain t;
    ASSERT_NE(t.Start(nullptr, 0, 0, 0), kNoThread);
    EXPECT_EQ(t.WaitForEnd(), std::optional<uint32_t>(1));
}

TEST(MultiThread, WaitingWithoutAThreadReturnsAtOnce) {
    CBase t;
    EXPECT_EQ(t.WaitForEnd(), std::nullopt);
}

TEST(MultiThread, HonoursTheStackSize) {
    constexpr size_t kStack = 256 * 1024;
    CGated t;
    auto entered = t.entered.get_future();
    ASSERT_NE(t.Start(nullptr, 0, kStack, 0), kNoThread);
    entered.wait();
    EXPECT_GE(t.seenStack, kStack);
    // Well below the usual 8 MiB default; sanitizers add some room of their own.
    EXPECT_LT(t.seenStack, 16 * kStack);
}

TEST(MultiThread, RefusesFlagsItCannotHonour) {
    CBase t;
    EXPECT_EQ(t.Start(nullptr, 0, 0, 4 /* suspended */), kNoThread);
    EXPECT_EQ(t.WaitForEnd(), std::nullopt);
}

TEST(MultiThread, RefusesASecondThreadWhileOneRuns) {
    CGated t;
    auto entered = t.entered.get_future();
    ASSERT_NE(t.Start(nullptr, 1, 0, 0), kNoThread);
    entered.wait();
    EXPECT_EQ(t.Start(nullptr, 2, 0, 0), kNoThread);
    t.Release();
    EXPECT_EQ(t.WaitForEnd(), std::optional<uint32_t>(2));
}

TEST(MultiThread, StartsAgainAfterTheThreadEnded) {
    CPlain t;
    ASSERT_NE(t.Start(nullptr, 0, 0, 0), kNoThread);
    while (t.m_hThread.load() != kNoThread) {
        sched_yield();
    }
    // Not waited for yet: Start reaps the ended thread itself.
    ASSERT_NE(t.Start(nullptr, 0, 0, 0), kNoThread);
    EXPECT_EQ(t.WaitForEnd(), std::optional<uint32_t>(1));
}

TEST(MultiThread, DestructorWaitsForTheThread) {
    std::atomic<bool> done{false};
    // The body cannot finish before the destructor has begun, so `done` can
    // only be set by then if the destructor waited for it.
    class CSlow final : public CMultiThread {
    public:
        explicit CSlow(std::atomic<bool>& d) : m_done(d) {}
        ~CSlow() override {
            m_destroying.store(true);
            WaitForEnd();
        }
        uint32_t Run(uint32_t) override {
            while (!m_destroying.load()) {
                sched_yield();
            }
            m_done.store(true);
            return 0;
        }
        std::atomic<bool>& m_done;
        std::atomic<bool> m_destroying{false};
    };
    {
        CSlow t(done);
        ASSERT_NE(t.Start(nullptr, 0, 0, 0), kNoThread);
    }
    EXPECT_TRUE(done.load());
}

}  // namespace
}  // namespace vellmark
