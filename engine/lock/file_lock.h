#pragma once

#include <string>

namespace vellmark {

// An exclusive flock on a file of its own, held until the object goes away.
// The kernel releases it when the process ends, even after a crash, so a
// stale lock file never keeps a later start out.
class CFileLock final {
public:
    enum class State {
        kHeld,       // this object holds the lock
        kRefused,    // another open file (another process) holds it
        kUnavailable // the lock file cannot be opened; `Why()` says why
    };

    // Opens (creating it if need be, mode 0600 unless `shared`, then 0644)
    // and tries to lock `path` without waiting.
    static CFileLock TryAcquire(const std::string& path, bool shared = false);

    CFileLock() = default;
    ~CFileLock();
    CFileLock(CFileLock&& other) noexcept;
    CFileLock& operator=(CFileLock&& other) noexcept;
    CFileLock(const CFileLock&) = delete;
    CFileLock& operator=(const CFileLock&) = delete;

    State GetState() const { return m_state; }
    bool Held() const { return m_state == State::kHeld; }
    const std::string& Path() const { return m_path; }
    const std::string& Why() const { return m_why; }

    void Release();

private:
    int m_fd = -1;
    State m_state = State::kUnavailable;
    std::string m_path;
    std::string m_why;
};

}  // namespace vellmark
