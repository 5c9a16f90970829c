#include "app/commands/commands.h"

#include <iostream>

namespace vellmark::cli {

int RunHeadless(const std::vector<std::string>&) {
    std::cerr << "vellmark: this mode is not available yet\n";
    return 2;
}

}  // namespace vellmark::cli
