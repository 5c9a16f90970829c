// Text of /proc/net/tcp (first byte even) or /proc/net/tcp6 (odd), parsed
// line by line as the census reads it.
#include <sys/socket.h>

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "engine/census/proc_tcp_reader.h"
#include "fuzz/fuzz_check.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace vellmark;
    using namespace vellmark::census;
    if (size < 1) {
        return 0;
    }
    const int family = (data[0] & 1) != 0 ? AF_INET6 : AF_INET;
    std::string_view text(reinterpret_cast<const char*>(data + 1), size - 1);
    while (!text.empty()) {
        const size_t end = text.find('\n');
        TcpRow row;
        if (ParseProcTcpLine(text.substr(0, end), family, row)) {
            VELLMARK_FUZZ_CHECK(row.state != TCP_ROW_DELETE_TCB);
        }
        if (end == std::string_view::npos) {
            break;
        }
        text.remove_prefix(end + 1);
    }
    return 0;
}
