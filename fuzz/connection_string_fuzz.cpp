// A connection string as a caller might pass it, and the same bytes as the
// program's directory in both connection strings the program builds.
#include <cstddef>
#include <cstdint>
#include <string>

#include "fuzz/fuzz_check.h"
#include "store/connection_string.h"
#include "store/statements.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace vellmark;
    const std::string text(reinterpret_cast<const char*>(data), size);
    const std::string file = DatabaseFileFromConnectionString(text);
    VELLMARK_FUZZ_CHECK(file.size() <= text.size());

    // Whatever the directory holds (';', '\\', braces, quotes, blanks), both
    // strings name the database in that directory and no other file.
    if (text.find('\0') == std::string::npos) {
        const std::string expected = text + "/" + kDatabaseFileName;
        VELLMARK_FUZZ_CHECK(DatabaseFileFromConnectionString(ApplicationConnectionString(text)) == expected);
        VELLMARK_FUZZ_CHECK(DatabaseFileFromConnectionString(ReportConnectionString(text)) == expected);
    }
    return 0;
}
