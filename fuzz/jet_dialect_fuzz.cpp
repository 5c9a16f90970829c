// A statement in the Jet dialect, and the same bytes as one date-time
// literal. A normalised literal is itself a literal that normalises to itself.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "fuzz/fuzz_check.h"
#include "store/jet_dialect.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace vellmark;
    const std::string_view text(reinterpret_cast<const char*>(data), size);

    const JetTranslation translated = TranslateJetStatement(text);
    VELLMARK_FUZZ_CHECK(translated.ok == translated.error.empty());
    VELLMARK_FUZZ_CHECK(translated.ok || translated.statement.empty());

    const std::optional<std::string> normal = NormaliseJetDateTime(text);
    if (normal) {
        VELLMARK_FUZZ_CHECK(normal->size() == 19);
        VELLMARK_FUZZ_CHECK(NormaliseJetDateTime(*normal) == normal);
    }
    return 0;
}
