/*
 * Reads the thread's /proc TCP tables into rows. ReadFile streams each file through the caller's
 * area and keeps an incomplete trailing line at the front for the next read. It hands whole lines
 * to ParseLines, which parses each one with ParseProcTcpLine and appends the rows it accepts. The
 * tcp file is required and read first, tcp6 may be missing, and both use the same area.
 */
#include "engine/census/proc_tcp_reader.h"

#include <fcntl.h>
#include <sys/socket.h>

#include <cerrno>
#include <charconv>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <system_error>

#include "engine/census/linux_endpoint.h"
#include "engine/census/unique_fd.h"

namespace vellmark::census {

namespace {

// Reads `digits` hex digits at `pos` and moves past them.
bool TakeHex(std::string_view line, size_t& pos, size_t digits, uint32_t& value) {
    // pos never exceeds line.size() here, so the subtraction cannot wrap, and a line cut short
    // fails instead of reading past its end.
    if (line.size() - pos < digits) {
        return false;
    }
    const char* first = line.data() + pos;
    const auto [end, ec] = std::from_chars(first, first + digits, value, 16);
    // from_chars may stop early, for example at a space inside the field, so the whole fixed width
    // must have been consumed.
    if (ec != std::errc{} || end != first + digits) {
        return false;
    }
    pos += digits;
    return true;
}

bool TakeChar(std::string_view line, size_t& pos, char c) {
    if (pos < line.size() && line[pos] == c) {
        ++pos;
        return true;
    }
    return false;
}

void SkipSpaces(std::string_view line, size_t& pos) {
    while (pos < line.size() && line[pos] == ' ') {
        ++pos;
    }
}

}  // namespace

bool ParseProcTcpLine(std::string_view line, int family, TcpRow& row) noexcept {
    // "   12: 0100007F:0277 00000000:0000 0A ..."; tcp6 has 32-digit addresses,
    // each group of 8 a 32-bit word as it lies in memory (network order).
    const size_t words = family == AF_INET6 ? 4 : 1;
    size_t pos = 0;
    SkipSpaces(line, pos);
    const size_t slot = pos;
    while (pos < line.size() && line[pos] >= '0' && line[pos] <= '9') {
        ++pos;
    }
    // A line starting with a non-digit, such as the header, fails here.
    if (pos == slot || !TakeChar(line, pos, ':')) {
        return false;
    }
    SkipSpaces(line, pos);
    uint32_t address[4] = {0, 0, 0, 0};
    for (size_t i = 0; i < words; ++i) {
        if (!TakeHex(line, pos, 8, address[i])) {
            return false;
        }
    }
    uint32_t port = 0;
    if (!TakeChar(line, pos, ':') || !TakeHex(line, pos, 4, port) || !TakeChar(line, pos, ' ')) {
        return false;
    }
    // The remote address and port are parsed only to check the layout, and their values are
    // dropped.
    uint32_t ignored = 0;
    for (size_t i = 0; i < words; ++i) {
        if (!TakeHex(line, pos, 8, ignored)) {
            return false;
        }
    }
    // Two hex digits, for example "0A" giving 10, passed on to ToIpv4Row unconverted.
    uint32_t state = 0;
    if (!TakeChar(line, pos, ':') || !TakeHex(line, pos, 4, ignored) || !TakeChar(line, pos, ' ') ||
        !TakeHex(line, pos, 2, state)) {
        return false;
    }
    if (family == AF_INET) {
        address[1] = address[2] = address[3] = 0;
    }
    return ToIpv4Row(family, static_cast<uint8_t>(state), address, static_cast<uint16_t>(port),
                     V6Only::kUnknown, row);
}

namespace {

// The calling thread's view (a thread may have entered another namespace);
// /proc/net is the process's, for kernels without /proc/thread-self.
int OpenNetFile(const char* name) {
    char path[64];
    std::snprintf(path, sizeof(path), "/proc/thread-self/net/%s", name);
    int fd = ::open(path, O_RDONLY | O_CLOEXEC);
    // Only ENOENT falls back; any other error on the thread-self path, such as EACCES, is returned
    // as is with errno set.
    if (fd < 0 && errno == ENOENT) {
        std::snprintf(path, sizeof(path), "/proc/net/%s", name);
        fd = ::open(path, O_RDONLY | O_CLOEXEC);
    }
    return fd;
}

std::string Why(const char* name, const char* what, int err) {
    return std::string("/proc/net/") + name + " " + what + ": " + std::generic_category().message(err);
}

// The piece after the last newline is parsed too, lines that fail are skipped without error, and
// one row object is reused for every line.
void ParseLines(std::string_view text, int family, std::vector<TcpRow>& rows) {
    TcpRow row;
    while (!text.empty()) {
        const size_t end = text.find('\n');
        const std::string_view line = text.substr(0, end);
        if (ParseProcTcpLine(line, family, row)) {
            rows.push_back(row);
        }
        if (end == std::string_view::npos) {
            break;
        }
        text.remove_prefix(end + 1);
    }
}

// Appends the rows of one file; a missing file is no failure if `mayBeMissing`.
bool ReadFile(const char* name, int family, bool mayBeMissing, std::span<std::byte> area,
              std::vector<TcpRow>& rows, std::string& error) {
    const CUniqueFd fd(OpenNetFile(name));
    if (!fd.IsOpen()) {
        if (mayBeMissing && errno == ENOENT) {
            return true;
        }
        error = Why(name, "open", errno);
        return false;
    }
    char* const data = reinterpret_cast<char*>(area.data());
    size_t kept = 0;  // start of a line not yet complete
    for (;;) {
        // The area is full and holds no newline, so the line is longer than the area. A read of
        // zero bytes here would look like end of file, so the read stops with EOVERFLOW instead.
        if (kept == area.size()) {
            error = Why(name, "line", EOVERFLOW);
            return false;
        }
        const ssize_t got = ::read(fd.Get(), data + kept, area.size() - kept);
        if (got < 0) {
            if (errno == EINTR) {
                continue;
            }
            error = Why(name, "read", errno);
            return false;
        }
        const size_t filled = kept + static_cast<size_t>(got);
        // End of file: the bytes left are a last line without a newline, or nothing.
        if (got == 0) {
            ParseLines(std::string_view(data, filled), family, rows);
            return true;
        }
        const std::string_view text(data, filled);
        const size_t lastNewline = text.rfind('\n');
        // No complete line yet, so the next read appends after it.
        if (lastNewline == std::string_view::npos) {
            kept = filled;
            continue;
        }
        ParseLines(text.substr(0, lastNewline + 1), family, rows);
        kept = filled - (lastNewline + 1);
        // The regions may overlap, hence memmove. For example, with filled 100 and the last
        // newline at 89, 10 bytes move to the front and the next read fills from offset 10.
        std::memmove(data, data + lastNewline + 1, kept);
    }
}

}  // namespace

bool ReadProcTcpTable(std::span<std::byte> receiveArea, std::vector<TcpRow>& rows,
                      std::string& error) {
    // With &&, tcp6 is read only after tcp succeeded; if tcp6 then fails, rows already hold tcp's
    // rows.
    return ReadFile("tcp", AF_INET, false, receiveArea, rows, error) &&
           ReadFile("tcp6", AF_INET6, true, receiveArea, rows, error);
}

}  // namespace vellmark::census
