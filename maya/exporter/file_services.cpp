#include "maya/exporter/file_services.h"

#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <system_error>
#include <vector>

namespace kiv {

namespace {

std::string lowerCase(std::string text) {
    for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

// An absolute, normalised form of a path, so that "a/../b/x.png" and "b/x.png" are one source.
std::string normalised(const std::string& path) {
    namespace fs = std::filesystem;
    std::error_code error;
    fs::path p = fs::weakly_canonical(fs::path(path), error);
    if (error) p = fs::absolute(fs::path(path), error).lexically_normal();
    return error ? path : p.string();
}

}  // namespace

std::string directoryOf(const std::string& fullName) {
    const std::size_t slash = fullName.find_last_of("/\\");
    return slash == std::string::npos ? std::string() : fullName.substr(0, slash + 1);
}

std::string systemReason(int error) {
    return error != 0 ? std::generic_category().message(error) : "the write did not complete";
}

bool copyFileOverwrite(const std::string& from, const std::string& to, std::string* reason) {
    namespace fs = std::filesystem;
    std::error_code error;
    if (fs::equivalent(from, to, error)) return true;

    // Copied by hand rather than with fs::copy_file, which reports any short write as an
    // input/output error: the caller wants the system's own reason ("File too large").
    const auto fail = [&](int number) {
        if (reason != nullptr) *reason = systemReason(number);
        return false;
    };
    std::FILE* in = std::fopen(from.c_str(), "rb");
    if (in == nullptr) return fail(errno);  // `to` stays as it was
    std::FILE* out = std::fopen(to.c_str(), "wb");
    if (out == nullptr) {
        const int number = errno;
        std::fclose(in);
        return fail(number);
    }
    std::vector<char> buffer(1 << 16);
    int number = 0;
    for (;;) {
        const std::size_t n = std::fread(buffer.data(), 1, buffer.size(), in);
        if (n > 0 && std::fwrite(buffer.data(), 1, n, out) != n) {
            number = errno != 0 ? errno : EIO;
            break;
        }
        if (n < buffer.size()) {
            if (std::ferror(in)) number = errno != 0 ? errno : EIO;
            break;
        }
    }
    std::fclose(in);
    errno = 0;
    if (std::fclose(out) != 0 && number == 0) number = errno != 0 ? errno : EIO;
    if (number == 0) return true;
    // A copy that stopped part way (a full disk, a file-size limit) leaves no torso behind.
    std::remove(to.c_str());
    return fail(number);
}

ExportFiles::Name ExportFiles::nameFor(const std::string& source, const std::string& desiredName) {
    const std::string key = normalised(source) + '\n' + desiredName;
    const auto known = bySource_.find(key);
    if (known != bySource_.end()) return {known->second, false};

    const std::size_t dot = desiredName.find_last_of('.');
    const std::string stem = dot == std::string::npos ? desiredName : desiredName.substr(0, dot);
    const std::string extension = dot == std::string::npos ? "" : desiredName.substr(dot);
    std::string name = desiredName;
    for (int n = 1; taken_.count(lowerCase(name)) != 0; ++n) {
        name = stem + '_' + std::to_string(n) + extension;
    }
    taken_.insert(lowerCase(name));
    bySource_.emplace(key, name);
    return {name, true};
}

void ExportFiles::failed(const std::string& path, const std::string& reason) {
    failures_.push_back(path + ": " + reason);
}

}  // namespace kiv
