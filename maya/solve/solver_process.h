#pragma once
// Starting the solver and cleaning up its exchange files.
//
// KivBatch is started directly with an argument vector (no command processor), so paths with
// spaces or shell characters reach it unchanged. It is looked for next to the module that
// contains this code (the plug-in's directory in the build tree), then on the search path.
#include <string>
#include <vector>

namespace kiv::solve {

// Directory of the shared object or program that contains this code ("" when unknown).
std::string moduleDirectory();

// The solver to start: `name` in `preferredDir` when it is an executable file there, else the
// first executable `name` in the PATH directories; "" when neither exists.
std::string locateSolver(const std::string& preferredDir, const std::string& name = "KivBatch");

struct RunOutcome {
    bool ok = false;      // started and exited with status 0
    std::string message;  // why not, when !ok
};

// Runs program with the arguments (argv[0] is the program path), waits for it to end.
RunOutcome runProgram(const std::string& program, const std::vector<std::string>& args);

// Removes the files; returns one message per file that existed and could not be removed.
std::vector<std::string> removeFiles(const std::vector<std::string>& paths);

// The MEL command that prints `text` as it is (quotes and backslashes escaped, a "\n" added).
std::string melPrint(const std::string& text);

}  // namespace kiv::solve
