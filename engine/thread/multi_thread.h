#pragma once

#include <pthread.h>

#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <optional>

namespace vellmark {

// Handle of a running thread; kNoThread when there is none. glibc never gives a
// live thread the value 0.
using ThreadHandle = pthread_t;
inline constexpr ThreadHandle kNoThread = 0;

// Runs the virtual Run on a thread of its own.
//
// Lifetime contract: the thread must not outlive the object. A derived class
// whose Run touches its own members must ask Run to end and call WaitForEnd()
// in its own destructor, because by the time ~CMultiThread runs those members
// are gone and Run would be left running on a half-destroyed object. The base
// destructor also waits, as a last resort for classes whose Run uses nothing of
// theirs.
class CMultiThread {
public:
    CMultiThread() = default;
    CMultiThread(const CMultiThread&) = delete;
    CMultiThread& operator=(const CMultiThread&) = delete;
    virtual ~CMultiThread();

    // Creates the thread and returns its handle, kNoThread on failure.
    // `securityAttributes` has no meaning here and is ignored. `stackSize` 0
    // takes the default; a smaller size than the system allows is raised to
    // it. `flags` must be 0 (run at once): there is no suspended start here.
    // Fails while a thread started earlier is still running.
    ThreadHandle Start(void* securityAttributes, uint32_t param, size_t stackSize, uint32_t flags);

    // The thread body; its result is the thread's exit code.
    virtual uint32_t Run(uint32_t param);

    // Kernel thread id of the running thread, 0 when there is none.
    std::atomic<uint32_t> m_dwThreadId{0};
    // Handle of the running thread, kNoThread when there is none.
    std::atomic<ThreadHandle> m_hThread{kNoThread};

protected:
    // Waits without a time limit until the thread started last has ended and
    // gives its exit code. Returns at once, without a code, when there is no
    // thread to wait for (never started, or already waited for). Called from
    // the thread itself it does not wait.
    std::optional<uint32_t> WaitForEnd() noexcept;

private:
    static void* ThreadEntry(void* record);

    std::mutex m_startMutex;  // orders Start's stores before ThreadEntry's
    std::condition_variable m_started;
    bool m_idPublished = false;

    std::mutex m_joinMutex;  // one joiner at a time
    pthread_t m_joinable{};
    bool m_hasJoinable = false;
};

}  // namespace vellmark
