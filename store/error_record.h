#pragma once

#include <string>

#include "store/com_error.h"

namespace vellmark {

// The block the layer records for a failure, after its "Connection String = "
// or "Query = " line: "<title>\n\tCode = %08lx\n\tCode meaning = %s\n\t
// Source = %s\n\tDescription = %s\n", an empty source or description written
// as "(null)".
std::string ErrorRecordBlock(const char* title, const CComError& error);

}  // namespace vellmark
