#include "maya/solve/solver_process.h"

#include <dlfcn.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <system_error>

extern char** environ;

namespace kiv::solve {
namespace {

bool isExecutableFile(const std::filesystem::path& p) {
    std::error_code ec;
    return std::filesystem::is_regular_file(p, ec) && ::access(p.c_str(), X_OK) == 0;
}

}  // namespace

std::string moduleDirectory() {
    Dl_info info{};
    if (::dladdr(reinterpret_cast<void*>(&moduleDirectory), &info) == 0 || !info.dli_fname)
        return "";
    std::error_code ec;
    std::filesystem::path p = std::filesystem::weakly_canonical(info.dli_fname, ec);
    if (ec) p = info.dli_fname;
    return p.parent_path().string();
}

std::string locateSolver(const std::string& preferredDir, const std::string& name) {
    if (!preferredDir.empty()) {
        const std::filesystem::path candidate = std::filesystem::path(preferredDir) / name;
        if (isExecutableFile(candidate)) return candidate.string();
    }
    const char* path = std::getenv("PATH");
    if (!path) return "";
    std::string dirs(path);
    std::size_t start = 0;
    while (start <= dirs.size()) {
        std::size_t end = dirs.find(':', start);
        if (end == std::string::npos) end = dirs.size();
        const std::string dir = dirs.substr(start, end - start);
        const std::filesystem::path candidate = std::filesystem::path(dir.empty() ? "." : dir) / name;
        if (isExecutableFile(candidate)) return candidate.string();
        start = end + 1;
    }
    return "";
}

RunOutcome runProgram(const std::string& program, const std::vector<std::string>& args) {
    RunOutcome outcome;
    std::vector<char*> argv;
    argv.reserve(args.size() + 1);
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    pid_t pid = 0;
    const int rc = ::posix_spawn(&pid, program.c_str(), nullptr, nullptr, argv.data(), environ);
    if (rc != 0) {
        outcome.message = "cannot start " + program + ": " + std::strerror(rc);
        return outcome;
    }
    int status = 0;
    pid_t waited;
    do {
        waited = ::waitpid(pid, &status, 0);
    } while (waited < 0 && errno == EINTR);
    if (waited < 0) {
        outcome.message = "lost track of " + program + ": " + std::strerror(errno);
    } else if (WIFEXITED(status) && WEXITSTATUS(status) == 0) {
        outcome.ok = true;
    } else if (WIFEXITED(status)) {
        outcome.message = program + " exited with status " + std::to_string(WEXITSTATUS(status));
    } else if (WIFSIGNALED(status)) {
        outcome.message = program + " was ended by signal " + std::to_string(WTERMSIG(status));
    } else {
        outcome.message = program + " ended abnormally";
    }
    return outcome;
}

std::vector<std::string> removeFiles(const std::vector<std::string>& paths) {
    std::vector<std::string> problems;
    for (const std::string& p : paths) {
        std::error_code ec;
        std::filesystem::remove(p, ec);
        if (ec) problems.push_back("cannot delete " + p + ": " + ec.message());
    }
    return problems;
}

std::string melPrint(const std::string& text) {
    std::string cmd = "print \"";
    for (char c : text) {
        if (c == '"' || c == '\\') cmd += '\\';
        if (c == '\n') {
            cmd += "\\n";
            continue;
        }
        if (c == '\t') {
            cmd += "\\t";
            continue;
        }
        cmd += c;
    }
    cmd += "\\n\"";
    return cmd;
}

}  // namespace kiv::solve
