#include "engine/lock/file_lock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <utility>

namespace vellmark {

CFileLock CFileLock::TryAcquire(const std::string& path, bool shared) {
    CFileLock lock;
    lock.m_path = path;
    int fd = open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, shared ? 0644 : 0600);
    if (fd < 0 && errno == EACCES && shared) {
        // Another user's lock file: flock works on a descriptor opened for reading.
        fd = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
    }
    if (fd < 0) {
        lock.m_why = "cannot open " + path + ": " + std::strerror(errno);
        return lock;
    }
    int rc;
    do {
        rc = flock(fd, LOCK_EX | LOCK_NB);
    } while (rc != 0 && errno == EINTR);
    if (rc != 0) {
        const int error = errno;
        close(fd);
        if (error == EWOULDBLOCK) {
            lock.m_state = State::kRefused;
            lock.m_why = path + " is locked by another process";
        } else {
            lock.m_why = "cannot lock " + path + ": " + std::strerror(error);
        }
        return lock;
    }
    lock.m_fd = fd;
    lock.m_state = State::kHeld;
    return lock;
}

CFileLock::~CFileLock() { Release(); }

CFileLock::CFileLock(CFileLock&& other) noexcept
    : m_fd(std::exchange(other.m_fd, -1)),
      m_state(std::exchange(other.m_state, State::kUnavailable)),
      m_path(std::move(other.m_path)),
      m_why(std::move(other.m_why)) {}

CFileLock& CFileLock::operator=(CFileLock&& other) noexcept {
    if (this != &other) {
        Release();
        m_fd = std::exchange(other.m_fd, -1);
        m_state = std::exchange(other.m_state, State::kUnavailable);
        m_path = std::move(other.m_path);
        m_why = std::move(other.m_why);
    }
    return *this;
}

// The lock file stays: removing it would let a third process lock a new file
// of the same name while a second one still holds the old one.
void CFileLock::Release() {
    if (m_fd >= 0) {
        close(m_fd);
        m_fd = -1;
        m_state = State::kUnavailable;
    }
}

}  // namespace vellmark
