// libFuzzer target: the INI profile writer on an arbitrary existing file. The input is split
// at the first two NUL bytes into the file's text, a section name and "key=value" lines. Names
// and values the format cannot hold must be refused with the file left as it was; any other
// write must succeed, and writing the same keys again must leave the file unchanged.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "maya/exporter/ini_file.h"

namespace {
std::string slurp(const std::filesystem::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* bytes, std::size_t size) {
    const std::string input(reinterpret_cast<const char*>(bytes), size);
    const std::size_t a = input.find('\0');
    const std::size_t b = a == std::string::npos ? std::string::npos : input.find('\0', a + 1);
    if (b == std::string::npos) return 0;
    const std::string existing = input.substr(0, a), section = input.substr(a + 1, b - a - 1);
    std::vector<std::pair<std::string, std::string>> keys;
    std::istringstream lines(input.substr(b + 1));
    for (std::string line; std::getline(lines, line);) {
        const std::size_t eq = line.find('=');
        if (eq == std::string::npos) continue;
        keys.emplace_back(line.substr(0, eq), line.substr(eq + 1));
    }
    const bool refused = !kiv::iniRefusal(section, keys).empty();
    static const std::filesystem::path file =
        std::filesystem::temp_directory_path() / ("kiv_fuzz_ini_" + std::to_string(getpid()) + ".ini");
    {
        std::ofstream out(file, std::ios::binary | std::ios::trunc);
        out << existing;
    }
    if (refused) {
        if (kiv::writeIniKeys(file.string(), section, keys) || slurp(file) != existing) std::abort();
        return 0;
    }
    if (!kiv::writeIniKeys(file.string(), section, keys)) std::abort();
    const std::string once = slurp(file);
    if (!kiv::writeIniKeys(file.string(), section, keys)) std::abort();
    if (slurp(file) != once) std::abort();
    return 0;
}
