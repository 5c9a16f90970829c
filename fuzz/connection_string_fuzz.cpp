// A connection string as a caller might pass it.
#include <cstddef>
#include <cstdint>
#include <string>

#include "fuzz/fuzz_check.h"
#include "store/connection_string.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace vellmark;
    const std::string connection(reinterpret_cast<const char*>(data), size);
    const std::string file = DatabaseFileFromConnectionString(connection);
    VELLMARK_FUZZ_CHECK(file.size() <= connection.size());
    VELLMARK_FUZZ_CHECK(file.find('\\') == std::string::npos);
    return 0;
}
