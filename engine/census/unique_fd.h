#pragma once

#include <unistd.h>

namespace vellmark::census {

// Closes the descriptor it holds when it goes out of scope.
class CUniqueFd final {
public:
    explicit CUniqueFd(int fd) noexcept : m_fd(fd) {}
    CUniqueFd(const CUniqueFd&) = delete;
    CUniqueFd& operator=(const CUniqueFd&) = delete;
    ~CUniqueFd() {
        if (m_fd >= 0) {
            ::close(m_fd);
        }
    }

    int Get() const noexcept { return m_fd; }
    bool IsOpen() const noexcept { return m_fd >= 0; }

private:
    int m_fd;
};

}  // namespace vellmark::census
