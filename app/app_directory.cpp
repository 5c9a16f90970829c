#include "app/app_directory.h"

#include <unistd.h>

#include <filesystem>
#include <system_error>

namespace vellmark {

std::string GetAppDirectory() {
    std::error_code error;
    const std::filesystem::path program = std::filesystem::read_symlink("/proc/self/exe", error);
    if (error) {
        return {};
    }
    std::string directory = program.parent_path().string();
    if (chdir(directory.c_str()) != 0) {
        // Still the program's directory; the caller's paths are absolute.
    }
    return directory;
}

}  // namespace vellmark
