#pragma once

#include <cstdint>
#include <exception>
#include <string>

namespace vellmark::report {

// Status codes of the report module, in the HRESULT form the window's failure
// box expects; 0 is success.
inline constexpr uint32_t kStatusOk = 0;
inline constexpr uint32_t kStatusNoInterface = 0x80004002u;   // an element asked for a kind it is not
inline constexpr uint32_t kStatusPointer = 0x80004003u;       // no such object (no report, no element)
inline constexpr uint32_t kStatusFail = 0x80004005u;          // failed for a reason of its own
inline constexpr uint32_t kStatusTypeMismatch = 0x80020005u;  // an event argument of the wrong kind
inline constexpr uint32_t kStatusBadParamCount = 0x8002000Eu; // an event with the wrong number of arguments
inline constexpr uint32_t kStatusNoConnection = 0x80040200u;  // a sink that is not connected
inline constexpr uint32_t kStatusAdviseLimit = 0x80040201u;   // a sink that is already connected
inline constexpr uint32_t kStatusPathNotFound = 0x80070003u;  // the export's folder does not exist
inline constexpr uint32_t kStatusAccessDenied = 0x80070005u;  // the export file cannot be written there
inline constexpr uint32_t kStatusWriteFault = 0x8007001Du;    // writing the export file failed
inline constexpr uint32_t kStatusInvalidArg = 0x80070057u;    // a bad argument (index, kind, missing choice)

// The message text of a status: the system's text where it has one, else
// "IDispatch error #n" for codes 0x80040200 to 0x8004FFFF and "Unknown error
// 0x..." otherwise. Codes of the database layer give the database's text.
std::string StatusMessage(uint32_t code);

// A failed report operation: its status code and what went wrong.
class CReportError final : public std::exception {
public:
    explicit CReportError(uint32_t code, std::string description = {});

    uint32_t Error() const { return m_code; }
    const std::string& Description() const { return m_description; }
    // The text the failure box shows.
    const std::string& ErrorMessage() const { return m_message; }
    const char* what() const noexcept override { return m_message.c_str(); }

private:
    uint32_t m_code;
    std::string m_description;
    std::string m_message;
};

}  // namespace vellmark::report
