#pragma once
// Starting the solver and cleaning up its exchange files.
//
// KivBatch is started directly with an argument vector (no command processor), so paths with
// spaces or shell characters reach it unchanged. It is looked for next to the module that
// contains this code (the plug-in's directory in the build tree), then on the search path.
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

namespace kiv::solve {

// Directory of the shared object or program that contains this code ("" when unknown).
std::string moduleDirectory();

// The solver to start: `name` in `preferredDir` when it is an executable file there, else the
// first executable `name` in the PATH directories; "" when neither exists.
std::string locateSolver(const std::string& preferredDir, const std::string& name = "KivBatch");

struct RunOutcome {
    bool ok = false;           // started and exited with status 0
    bool interrupted = false;  // ended because the caller asked to stop it
    std::string message;       // why not, when !ok
};

// Runs program with the arguments (argv[0] is the program path), waits for it to end.
RunOutcome runProgram(const std::string& program, const std::vector<std::string>& args);

// Runs program with a pipe on its file descriptor `channelFd`, hands every complete line
// written there to onLine while the program runs, and asks `stop` about every 100 ms (and after
// every line): when it answers true, the program is ended (SIGTERM, SIGKILL after two seconds)
// and the outcome is marked interrupted.
RunOutcome runProgramWatched(const std::string& program, const std::vector<std::string>& args,
                             int channelFd, const std::function<void(const std::string&)>& onLine,
                             const std::function<bool()>& stop);

// A private directory (mode 0700, made by mkdtemp) for one solve's files: in `parent` (made
// when missing) or, when that cannot be written, in the system's temporary folder. Returns the
// path with a trailing "/", or "" with the reasons in `error`. `madeParent` tells whether
// `parent` was made for it (the caller removes it again when it is empty).
std::string makeScratchDir(const std::string& parent, std::string& error,
                           bool* madeParent = nullptr);

// Opens a new file for writing. Fails when anything, a symbolic link included, already exists
// at the path (O_EXCL | O_NOFOLLOW); `error` then holds the path and the system's reason.
std::FILE* createNewFile(const std::string& path, std::string& error);

// Puts the file `from` at dir + name: renamed into place, or copied through a new file beside
// the target and renamed when the two are on different file systems. An existing entry of that
// name (a symbolic link too) is replaced, never written through.
bool publishFile(const std::string& from, const std::string& dir, const std::string& name,
                 std::string& error);

// Removes a scratch directory with everything in it (links are removed, not followed).
// Returns a message when something stays.
std::string removeScratchDir(const std::string& dir);

// Removes the files; returns one message per file that existed and could not be removed.
std::vector<std::string> removeFiles(const std::vector<std::string>& paths);

// The MEL command that prints `text` as it is (quotes and backslashes escaped, a "\n" added).
std::string melPrint(const std::string& text);

}  // namespace kiv::solve
