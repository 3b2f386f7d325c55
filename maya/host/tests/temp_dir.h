#pragma once
// A scratch directory for the host tests: one per test process, removed when it ends.
#include <unistd.h>

#include <filesystem>
#include <string>
#include <system_error>

namespace kivhost::testing {

inline const std::filesystem::path& tempDir() {
    static const struct Dir {
        std::filesystem::path path =
            std::filesystem::temp_directory_path() / ("kiv_host_tests_" + std::to_string(getpid()));
        Dir() { std::filesystem::create_directories(path); }
        ~Dir() {
            std::error_code ec;
            std::filesystem::remove_all(path, ec);
        }
    } owned;
    return owned.path;
}

inline std::filesystem::path tempPath(const std::string& name) { return tempDir() / name; }

}  // namespace kivhost::testing
