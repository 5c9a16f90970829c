/*
 * Turns a 32-bit error code into the message an operator sees, and builds CComError values whose
 * message is fixed at construction by ErrorMessageText; SqliteError and LayerError pack an SQLite
 * result code the same way and differ only in the source they name.
 */
#include "store/com_error.h"

#include <sqlite3.h>

#include <cstdio>
#include <cstring>
#include <utility>

#include "store/error_codes.h"

namespace vellmark {

namespace {

// SQLite answers every code it does not know with this text.
constexpr const char kSqliteUnknown[] = "unknown error";

}  // namespace

std::string ErrorMessageText(uint32_t code) {
    // SQLite's primary code 0 is success; it has no error text.
    if (IsSqliteErrorCode(code) && (code & 0xFFu) != 0) {
        const char* text = sqlite3_errstr(static_cast<int>(code & 0xFFFFu));
        if (text != nullptr && std::strcmp(text, kSqliteUnknown) != 0) {
            std::string message(text);
            // Trailing line breaks are removed because the record block ends the line itself.
            while (!message.empty() && (message.back() == '\n' || message.back() == '\r')) {
                message.pop_back();
            }
            return message;
        }
    }
    char buffer[64];
    if (code >= 0x80040200u && code <= 0x8004FFFFu) {
        std::snprintf(buffer, sizeof buffer, "IDispatch error #%d", static_cast<int>(code - 0x80040200u));
    } else {
        std::snprintf(buffer, sizeof buffer, "Unknown error 0x%0lX", static_cast<unsigned long>(code));
    }
    return buffer;
}

CComError::CComError(uint32_t code, std::string source, std::string description)
    : m_code(code),
      m_source(std::move(source)),
      m_description(std::move(description)),
      m_message(ErrorMessageText(code)) {}

CComError SqliteError(int resultCode, std::string description) {
    return CComError(ErrorCodeFromSqlite(resultCode), kSourceSqlite, std::move(description));
}

CComError LayerError(int resultCode, std::string description) {
    return CComError(ErrorCodeFromSqlite(resultCode), kSourceLayer, std::move(description));
}

}  // namespace vellmark
