#pragma once

#include <string>

namespace vellmark {

// The directory of the running program, without a trailing "/"; every call
// also makes it the current directory, so files beside the program (the
// database) are found whatever directory the program was started from.
std::string GetAppDirectory();

}  // namespace vellmark
