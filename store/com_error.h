#pragma once

#include <cstdint>
#include <exception>
#include <string>

namespace vellmark {

// The error the database layer raises: an error code, the source that raised
// it, a description, and the message text shown to the operator.
//
// Codes are HRESULT-like (see store/error_codes.h). An empty source or
// description counts as absent and prints as "(null)" in the layer's records.
class CComError : public std::exception {
public:
    CComError(uint32_t code, std::string source, std::string description);

    uint32_t Error() const { return m_code; }
    const std::string& Source() const { return m_source; }
    const std::string& Description() const { return m_description; }
    // The text for the code: SQLite's own text for codes made from an SQLite
    // result, else "IDispatch error #n" or "Unknown error 0x...".
    const std::string& ErrorMessage() const { return m_message; }
    const char* what() const noexcept override { return m_message.c_str(); }

private:
    uint32_t m_code;
    std::string m_source;
    std::string m_description;
    std::string m_message;
};

// The message text of an error code, as CComError::ErrorMessage gives it.
std::string ErrorMessageText(uint32_t code);

}  // namespace vellmark
