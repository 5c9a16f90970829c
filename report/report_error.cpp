#include "report/report_error.h"

#include <utility>

#include "store/com_error.h"
#include "store/error_codes.h"

namespace vellmark::report {

namespace {

struct StatusText {
    uint32_t code;
    const char* text;
};

// The system texts of the codes the report raises.
constexpr StatusText kTexts[] = {
    {kStatusNoInterface, "No such interface supported"},
    {kStatusPointer, "Invalid pointer"},
    {kStatusFail, "Unspecified error"},
    {kStatusTypeMismatch, "Type mismatch."},
    {kStatusBadParamCount, "Invalid number of parameters."},
    // These share their range with the database layer's codes, which would
    // read them as SQLite results; the system has no text for them.
    {kStatusNoConnection, "IDispatch error #0"},
    {kStatusAdviseLimit, "IDispatch error #1"},
    {kStatusPathNotFound, "The system cannot find the path specified."},
    {kStatusAccessDenied, "Access is denied."},
    {kStatusWriteFault, "The system cannot write to the specified device."},
    {kStatusInvalidArg, "The parameter is incorrect."},
};

}  // namespace

std::string StatusMessage(uint32_t code) {
    for (const StatusText& entry : kTexts) {
        if (entry.code == code) {
            return entry.text;
        }
    }
    // The database layer's codes and the generic fallbacks.
    return ErrorMessageText(code);
}

CReportError::CReportError(uint32_t code, std::string description)
    : m_code(code), m_description(std::move(description)), m_message(StatusMessage(code)) {}

}  // namespace vellmark::report
