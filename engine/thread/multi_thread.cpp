/*
 * Runs a virtual Run on one pthread at a time per object. Start hands the new thread a heap
 * StartRecord carrying param and this, then blocks on m_started until ThreadEntry has published
 * the kernel thread id. When Run returns, ThreadEntry clears the id and handle under m_startMutex.
 * The thread stays joinable until WaitForEnd or the next Start joins it. m_joinMutex serialises
 * Start's reaping with WaitForEnd, so each thread is joined once.
 */
#include "engine/thread/multi_thread.h"

#include <limits.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <memory>

namespace vellmark {

namespace {

// Copied out and freed by ThreadEntry before Run starts.
struct StartRecord {
    uint32_t param;
    CMultiThread* object;
};

}  // namespace

CMultiThread::~CMultiThread() { WaitForEnd(); }

// Default body: ends at once with exit code 1.
uint32_t CMultiThread::Run(uint32_t) { return 1; }

ThreadHandle CMultiThread::Start(void*, uint32_t param, size_t stackSize, uint32_t flags) {
    if (flags != 0) {
        return kNoThread;
    }
    std::lock_guard join(m_joinMutex);
    if (m_hasJoinable) {
        // ThreadEntry resets m_hThread only after Run returns, so any other value means Run is
        // still going.
        if (m_hThread.load() != kNoThread) {
            return kNoThread;  // still running
        }
        // Ended but not yet waited for: reap it before reusing the slot.
        pthread_join(m_joinable, nullptr);
        m_hasJoinable = false;
    }

    pthread_attr_t attr;
    if (pthread_attr_init(&attr) != 0) {
        return kNoThread;
    }
    if (stackSize != 0) {
        // A request below PTHREAD_STACK_MIN is raised to it rather than left for
        // pthread_attr_setstacksize to reject.
        stackSize = std::max<size_t>(stackSize, PTHREAD_STACK_MIN);
        if (pthread_attr_setstacksize(&attr, stackSize) != 0) {
            pthread_attr_destroy(&attr);
            return kNoThread;
        }
    }

    auto record = std::make_unique<StartRecord>(StartRecord{param, this});
    // Taken before pthread_create, so the new thread cannot publish its id until the handle
    // members below are stored and wait releases the lock.
    std::unique_lock lock(m_startMutex);
    m_idPublished = false;
    pthread_t thread;
    const int rc = pthread_create(&thread, &attr, &CMultiThread::ThreadEntry, record.get());
    pthread_attr_destroy(&attr);
    if (rc != 0) {
        // On this path the unique_ptr still owns the record and frees it.
        return kNoThread;
    }
    record.release();  // ThreadEntry frees it
    m_joinable = thread;
    m_hasJoinable = true;
    m_hThread.store(thread);
    // The id is only known on the new thread; wait for it so that the caller
    // sees both members set once Start returns.
    m_started.wait(lock, [this] { return m_idPublished; });
    return thread;
}

void* CMultiThread::ThreadEntry(void* raw) {
    const StartRecord record = *static_cast<StartRecord*>(raw);
    delete static_cast<StartRecord*>(raw);
    CMultiThread* self = record.object;
    {
        // Blocks until Start is waiting, which orders this store after m_joinable and m_hThread
        // are set.
        std::lock_guard lock(self->m_startMutex);  // Start has stored the handle
        self->m_dwThreadId.store(static_cast<uint32_t>(gettid()));
        self->m_idPublished = true;
        self->m_started.notify_all();
    }

    const uint32_t code = self->Run(record.param);

    {
        std::lock_guard lock(self->m_startMutex);
        self->m_dwThreadId.store(0);
        self->m_hThread.store(kNoThread);
    }
    // The 32-bit exit code travels through the void* result that WaitForEnd reads back.
    return reinterpret_cast<void*>(static_cast<uintptr_t>(code));
}

std::optional<uint32_t> CMultiThread::WaitForEnd() noexcept {
    std::lock_guard join(m_joinMutex);
    // A thread cannot join itself, so a call from Run returns without a code and leaves the thread
    // joinable.
    if (!m_hasJoinable || pthread_equal(m_joinable, pthread_self())) {
        return std::nullopt;
    }
    void* result = nullptr;
    pthread_join(m_joinable, &result);
    m_hasJoinable = false;
    return static_cast<uint32_t>(reinterpret_cast<uintptr_t>(result));
}

}  // namespace vellmark
