// One datagram of a sock_diag dump as the kernel (or anything that can write
// to the socket) might send it; the dump answers request 1.
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "engine/census/netlink_tcp_reader.h"
#include "fuzz/fuzz_check.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace vellmark;
    using namespace vellmark::census;
    std::vector<TcpRow> rows;
    std::string error;
    const NetlinkProgress progress = ParseSockDiagDatagram(
        std::span<const std::byte>(reinterpret_cast<const std::byte*>(data), size), 1, rows, error);
    const bool failed = progress == NetlinkProgress::kFailed || progress == NetlinkProgress::kRefused;
    VELLMARK_FUZZ_CHECK(failed == !error.empty());
    // A row needs a message header and an inet_diag_msg (16 + 72 bytes).
    VELLMARK_FUZZ_CHECK(rows.size() <= size / 88);
    for (const TcpRow& row : rows) {
        VELLMARK_FUZZ_CHECK(row.state != TCP_ROW_DELETE_TCB);
    }
    return 0;
}
