#include "maya/exporter/file_services.h"

#include <filesystem>

namespace kiv {

std::string directoryOf(const std::string& fullName) {
    const std::size_t slash = fullName.find_last_of("/\\");
    return slash == std::string::npos ? std::string() : fullName.substr(0, slash + 1);
}

bool copyFileOverwrite(const std::string& from, const std::string& to) {
    namespace fs = std::filesystem;
    std::error_code error;
    if (fs::equivalent(from, to, error)) return true;
    error.clear();
    fs::copy_file(from, to, fs::copy_options::overwrite_existing, error);
    return !error;
}

}  // namespace kiv
