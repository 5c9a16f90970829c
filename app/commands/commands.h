#pragma once

#include <string>
#include <vector>

namespace vellmark::cli {

// Each command gets the arguments that follow its option and returns the
// process exit status.
int RunReplay(const std::vector<std::string>& args);
int RunListPorts(const std::vector<std::string>& args);
int RunHeadless(const std::vector<std::string>& args);
int RunHistory(const std::vector<std::string>& args);

}  // namespace vellmark::cli
