#pragma once

#include <string>
#include <vector>

namespace vellmark {
struct CardInfo;
}

namespace vellmark::cli {

// Each command gets the arguments that follow its option and returns the
// process exit status.
int RunReplay(const std::vector<std::string>& args);
int RunListPorts(const std::vector<std::string>& args);
int RunHeadless(const std::vector<std::string>& args);
int RunHistory(const std::vector<std::string>& args);
int RunListAdapters(const std::vector<std::string>& args);

// One line of --list-adapters: description, addresses with masks (the one the
// dialog proposes marked), gateways.
std::string FormatAdapterLine(const CardInfo& card);

}  // namespace vellmark::cli
