/*
 * Finds, starts and supervises external solver programs on POSIX, and handles the files around a
 * run. runProgram spawns a program and blocks until it ends. runProgramWatched also reads the
 * lines the child writes to a pipe placed on a chosen descriptor, and ends the child when a stop
 * callback asks. The remaining functions make a private scratch folder, create files exclusively,
 * move results into place across file systems, clean up, and build a quoted print command.
 */
#include "maya/solve/solver_process.h"

#include <dlfcn.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <system_error>

// posix_spawn is handed this so children inherit the current environment.
extern char** environ;

namespace kiv::solve {
namespace {

// Errors from is_regular_file count as "not a file"; access checks execute permission for the real
// user.
bool isExecutableFile(const std::filesystem::path& p) {
    std::error_code ec;
    return std::filesystem::is_regular_file(p, ec) && ::access(p.c_str(), X_OK) == 0;
}

}  // namespace

// Takes the address of this very function to find the loaded binary that holds it. Returns that
// binary's folder, or an empty string when dladdr finds nothing.
std::string moduleDirectory() {
    Dl_info info{};
    if (::dladdr(reinterpret_cast<void*>(&moduleDirectory), &info) == 0 || !info.dli_fname)
        return "";
    std::error_code ec;
    std::filesystem::path p = std::filesystem::weakly_canonical(info.dli_fname, ec);
    // If canonicalisation fails, the path is used as reported.
    if (ec) p = info.dli_fname;
    return p.parent_path().string();
}

// The preferred folder wins; otherwise PATH is scanned in order and an empty entry means the
// current folder. For example "/usr/bin::/bin:" checks /usr/bin, ".", /bin and ".".
std::string locateSolver(const std::string& preferredDir, const std::string& name) {
    if (!preferredDir.empty()) {
        const std::filesystem::path candidate = std::filesystem::path(preferredDir) / name;
        if (isExecutableFile(candidate)) return candidate.string();
    }
    const char* path = std::getenv("PATH");
    if (!path) return "";
    std::string dirs(path);
    std::size_t start = 0;
    // Using <= lets a trailing colon yield one last empty entry. Once start passes size the loop
    // ends.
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

namespace {

// ok is set only for a normal exit with status 0. A failed waitpid is reported from errno, so this
// must run before anything else changes errno.
void describeExit(RunOutcome& outcome, const std::string& program, pid_t waited, int status) {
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
}

// The pointers refer into args, so args must outlive the result. The trailing null ends argv, and
// args[0] becomes the child's argv[0].
std::vector<char*> argvOf(const std::vector<std::string>& args) {
    std::vector<char*> argv;
    argv.reserve(args.size() + 1);
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    return argv;
}

// waitpid is retried when a signal interrupts it, so only real failures return a negative value.
pid_t waitFor(pid_t pid, int& status) {
    pid_t waited;
    do {
        waited = ::waitpid(pid, &status, 0);
    } while (waited < 0 && errno == EINTR);
    return waited;
}

// Reads errno, so it must be called straight after the failing call.
std::string systemReason(const std::string& what, const std::string& path) {
    return what + " " + path + ": " + std::strerror(errno);
}

}  // namespace

RunOutcome runProgram(const std::string& program, const std::vector<std::string>& args) {
    RunOutcome outcome;
    std::vector<char*> argv = argvOf(args);
    pid_t pid = 0;
    const int rc = ::posix_spawn(&pid, program.c_str(), nullptr, nullptr, argv.data(), environ);
    if (rc != 0) {
        // posix_spawn returns its error code rather than setting errno.
        outcome.message = "cannot start " + program + ": " + std::strerror(rc);
        return outcome;
    }
    int status = 0;
    const pid_t waited = waitFor(pid, status);
    describeExit(outcome, program, waited, status);
    return outcome;
}

RunOutcome runProgramWatched(const std::string& program, const std::vector<std::string>& args,
                             int channelFd, const std::function<void(const std::string&)>& onLine,
                             const std::function<bool()>& stop) {
    RunOutcome outcome;
    int fds[2];
    // O_CLOEXEC keeps both pipe ends out of the child. The dup2 action then gives it only a copy
    // of the write end at channelFd.
    if (::pipe2(fds, O_CLOEXEC) != 0) {
        outcome.message = std::string("cannot make a pipe for ") + program + ": " + std::strerror(errno);
        return outcome;
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, fds[1], channelFd);
    std::vector<char*> argv = argvOf(args);
    pid_t pid = 0;
    const int rc = ::posix_spawn(&pid, program.c_str(), &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    ::close(fds[1]);
    // The parent's write end is closed before this check. End of file can then arrive once the
    // child and any process sharing the pipe close it.
    if (rc != 0) {
        ::close(fds[0]);
        outcome.message = "cannot start " + program + ": " + std::strerror(rc);
        return outcome;
    }
    using Clock = std::chrono::steady_clock;
    std::string pending;
    bool open = true, stopping = false;
    Clock::time_point stopAt{};
    // The stop callback is asked on each pass, until it says yes once. Then SIGTERM is sent, the
    // time is noted, and the run is marked interrupted.
    auto askStop = [&] {
        if (stopping || !stop || !stop()) return;
        stopping = true;
        outcome.interrupted = true;
        stopAt = Clock::now();
        ::kill(pid, SIGTERM);
    };
    // Reads until the program closes its end of the pipe (it ends, or its children do).
    while (open) {
        pollfd p{fds[0], POLLIN, 0};
        // The 100 ms timeout lets stop requests and the kill deadline be checked even when the
        // child writes nothing.
        const int n = ::poll(&p, 1, 100);
        if (n > 0) {
            char buf[4096];
            const ssize_t got = ::read(fds[0], buf, sizeof buf);
            if (got > 0) {
                pending.append(buf, std::size_t(got));
                // Only complete lines are delivered. With "a\nb" buffered, "a" goes out and "b"
                // waits for more; text with no newline at the end is never delivered.
                for (std::size_t nl; (nl = pending.find('\n')) != std::string::npos;) {
                    // Once stopping, lines are still drained but no longer passed on.
                    if (!stopping && onLine) onLine(pending.substr(0, nl));
                    pending.erase(0, nl + 1);
                }
            } else if (got == 0 || (errno != EINTR && errno != EAGAIN)) {
                // End of file, or a read error other than EINTR or EAGAIN, ends the loop.
                open = false;
            }
        } else if (n < 0 && errno != EINTR) {
            open = false;
        }
        askStop();
        // The child gets a two-second grace after SIGTERM, then SIGKILL; reading stops without
        // waiting for end of file.
        if (stopping && Clock::now() - stopAt > std::chrono::seconds(2)) {
            ::kill(pid, SIGKILL);
            open = false;
        }
    }
    ::close(fds[0]);
    int status = 0;
    const pid_t waited = waitFor(pid, status);
    // Checked once more, so a stop asked for during the wait is still reported.
    askStop();
    describeExit(outcome, program, waited, status);
    // An interrupted run is reported as failed even if the child exited with status 0.
    if (outcome.interrupted) {
        outcome.ok = false;
        outcome.message = "interrupted";
    }
    return outcome;
}

// Tries the given parent, then the system temp folder (or /tmp). Returns the new folder with a
// trailing slash, or an empty string with every failure joined by "; " in error. *madeParent is
// true only when this call created the given parent.
std::string makeScratchDir(const std::string& parent, std::string& error, bool* madeParent) {
    if (madeParent) *madeParent = false;
    std::vector<std::string> parents;
    if (!parent.empty()) parents.push_back(parent);
    std::error_code ec;
    const std::filesystem::path tmp = std::filesystem::temp_directory_path(ec);
    parents.push_back(ec ? std::string("/tmp") : tmp.string());
    for (std::size_t i = 0; i < parents.size(); ++i) {
        std::string dir = parents[i];
        if (dir.back() != '/') dir += '/';
        const bool workspaceParent = i == 0 && !parent.empty();
        // The parent is made when missing; an existing one is used as it is.
        const bool made = ::mkdir(dir.c_str(), 0777) == 0;
        if (!made && errno != EEXIST) {
            error += (error.empty() ? "" : "; ") + systemReason("cannot make", dir);
            continue;
        }
        if (made && madeParent && workspaceParent) *madeParent = true;
        std::string pattern = dir + "kivsolve-XXXXXX";
        // mkdtemp fills in the X's in place and creates the folder with mode 0700.
        if (::mkdtemp(pattern.data()) == nullptr) {
            error += (error.empty() ? "" : "; ") + systemReason("cannot make a folder in", dir);
            // Only a parent this call created is removed, so an existing folder is never deleted.
            if (made) {
                ::rmdir(dir.c_str());
                if (madeParent) *madeParent = false;
            }
            continue;
        }
        return pattern + "/";
    }
    return "";
}

std::FILE* createNewFile(const std::string& path, std::string& error) {
    // O_EXCL with O_NOFOLLOW makes this fail if anything, including a symlink, already exists at
    // path. On success the caller owns the FILE, and fclose closes fd.
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644);
    if (fd < 0) {
        error = systemReason("cannot create", path);
        return nullptr;
    }
    std::FILE* f = ::fdopen(fd, "w");
    if (f == nullptr) {
        error = systemReason("cannot write", path);
        ::close(fd);
    }
    return f;
}

bool publishFile(const std::string& from, const std::string& dir, const std::string& name,
                 std::string& error) {
    // dir must already end with a separator, since name is appended directly.
    const std::string target = dir + name;
    if (::rename(from.c_str(), target.c_str()) == 0) return true;
    // EXDEV means source and target are on different file systems, the only case that falls back
    // to copying.
    if (errno != EXDEV) {
        error = systemReason("cannot move " + from + " to", target);
        return false;
    }
    // Another file system: copy into a new file beside the target, then rename it into place.
    std::string temporary = dir + "." + name + "-XXXXXX";
    // mkstemp creates the file with mode 0600, which is why chmod follows once the copy succeeds.
    const int out = ::mkstemp(temporary.data());
    if (out < 0) {
        error = systemReason("cannot write in", dir);
        return false;
    }
    const int in = ::open(from.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    bool ok = in >= 0;
    char buf[65536];
    while (ok) {
        const ssize_t got = ::read(in, buf, sizeof buf);
        // Copying stops at end of file, or at the first read error or short write.
        if (got == 0) break;
        if (got < 0 || ::write(out, buf, std::size_t(got)) != got) ok = false;
    }
    if (!ok) error = systemReason("cannot copy " + from + " to", target);
    if (in >= 0) ::close(in);
    // A close error is recorded only when nothing failed earlier, so the first message is kept.
    if (::close(out) != 0 && ok) {
        ok = false;
        error = systemReason("cannot write", temporary);
    }
    if (ok) ::chmod(temporary.c_str(), 0644);
    if (ok && ::rename(temporary.c_str(), target.c_str()) != 0) {
        ok = false;
        error = systemReason("cannot replace", target);
    }
    // On success the source is removed, so both branches end as a move. On failure the partial
    // copy is removed and the source is left alone.
    if (!ok) ::unlink(temporary.c_str());
    else ::unlink(from.c_str());
    return ok;
}

std::string removeScratchDir(const std::string& dir) {
    // An empty path is a no-op. An empty result means success.
    if (dir.empty()) return "";
    std::error_code ec;
    std::filesystem::remove_all(dir, ec);
    if (ec) return "cannot delete " + dir + ": " + ec.message();
    return "";
}

// Every path is tried, and each failure adds one message. A path that is already gone gives no
// message.
std::vector<std::string> removeFiles(const std::vector<std::string>& paths) {
    std::vector<std::string> problems;
    for (const std::string& p : paths) {
        std::error_code ec;
        std::filesystem::remove(p, ec);
        if (ec) problems.push_back("cannot delete " + p + ": " + ec.message());
    }
    return problems;
}

// Escapes quotes and backslashes, turns newlines and tabs into \n and \t, and ends with \n. For
// example a"b becomes print "a\"b\n".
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
