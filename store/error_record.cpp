/*
 * Formats a failure block in two passes with one format string: snprintf with a null buffer
 * measures it, then the real write fills a string one byte longer for the terminator, which resize
 * then drops.
 */
#include "store/error_record.h"

#include <cstdio>

namespace vellmark {

namespace {

const char* OrNull(const std::string& text) { return text.empty() ? "(null)" : text.c_str(); }

}  // namespace

std::string ErrorRecordBlock(const char* title, const CComError& error) {
    const char* const format = "%s\n\tCode = %08lx\n\tCode meaning = %s\n\tSource = %s\n\tDescription = %s\n";
    const unsigned long code = error.Error();
    const int size = std::snprintf(nullptr, 0, format, title, code, error.ErrorMessage().c_str(),
                                   OrNull(error.Source()), OrNull(error.Description()));
    std::string block(static_cast<size_t>(size) + 1, '\0');
    std::snprintf(block.data(), block.size(), format, title, code, error.ErrorMessage().c_str(),
                  OrNull(error.Source()), OrNull(error.Description()));
    block.resize(static_cast<size_t>(size));
    return block;
}

}  // namespace vellmark
