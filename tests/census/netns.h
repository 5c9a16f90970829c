#pragma once

#include <functional>
#include <memory>
#include <string>

namespace vellmark::testing_netns {

// A named network namespace for one test, with loopback up; deleted when the
// object goes. Names carry the process id, so parallel test runs never meet.
class CNetns final {
public:
    // Nullptr, with the reason in `why`, when namespaces cannot be made here.
    static std::unique_ptr<CNetns> Create(std::string& why);
    CNetns(const CNetns&) = delete;
    CNetns& operator=(const CNetns&) = delete;
    ~CNetns();

    const std::string& Name() const { return m_name; }

    // Runs `ip -n NAME <args>`; true on success.
    bool Ip(const std::string& args) const;

    // Runs `body` on a thread that has entered the namespace, and waits.
    void RunInside(const std::function<void()>& body) const;

private:
    CNetns(std::string name, int fd) : m_name(std::move(name)), m_fd(fd) {}

    std::string m_name;
    int m_fd;
};

}  // namespace vellmark::testing_netns
