// kivhost: a command-line stand-in host. Runs MEL files and commands in order against one
// in-memory scene, with the host plug-ins loadable by name.
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <cstdio>
#include <filesystem>
#include <iostream>
#include <string>
#include <thread>
#include <vector>

#include "core/interrupt.h"
#include "core/plugins.h"
#include "core/scene.h"
#include "import/import.h"
#include "mel/mel.h"
#include "scenefile/scene_file.h"

namespace {

// The plug-in that defines the node types our plug-ins read but do not make; a host loads
// its installed plug-ins at start-up, so scripts can create these nodes at once.
constexpr const char* kCompanionPlugin = "VOR_hostNodes";

// Printed by --help and after every usage error; both exit with status 2.
const char* const kUsage =
    "usage: kivhost [--workspace DIR] [--plugin-path DIR] [--timeout SECONDS] [--max-memory MB]\n"
    "               [--open FILE.ma] [--import FILE] [FILE.mel ...] "
    "[-c \"MEL\"] ...\n"
    "Runs MEL files and commands in the order given against one scene.\n"
    "  --workspace DIR    what `workspace -q -rd` answers (default: the current directory)\n"
    "  --plugin-path DIR  also look for plug-ins in DIR (repeatable)\n"
    "  --open FILE.ma     open a host ASCII scene file (replaces the scene)\n"
    "  --import FILE      import a scene file (OBJ, glTF, FBX, Collada, IFC, .ma)\n"
    "  -c MEL             run MEL text\n"
    "  --timeout SECONDS  stop with an error when the run takes longer (default: no limit)\n"
    "  --max-memory MB    memory budget of the scripts' strings and arrays (default: 1024)\n"
    "Results print as \"// Result: ...\" on stdout, errors as \"// Error: ...\" on stderr.\n"
    "Exit status: 0 when everything succeeded, 1 when a command failed, 2 on usage errors.\n";

// One step to run, kept in command-line order: MEL text, a MEL file, an imported file or an opened
// scene file.
struct Action {
    enum Kind { Command, File, Import, Open } kind;
    std::string text;
};

// Always returns 2, so main can return its result directly.
int usageError(const std::string& message) {
    std::cerr << "kivhost: " << message << "\n" << kUsage;
    return 2;
}

// Adds '/' when missing, so "/tmp/w" and "/tmp/w/" both give "/tmp/w/", and an empty string
// becomes "/".
std::string withTrailingSlash(std::string dir) {
    if (dir.empty() || dir.back() != '/') dir += '/';
    return dir;
}

// Follows the /proc/self/exe link to the program's own path. If the link cannot be read, it
// returns an empty string, and the scripts directory below becomes "/scripts".
std::string programDir() {
    std::error_code ec;
    std::filesystem::path exe = std::filesystem::read_symlink("/proc/self/exe", ec);
    if (ec) return {};
    return exe.parent_path().string();
}

// An empty result prints nothing, so a command without a result leaves stdout untouched.
void printResult(const kivhost::mel::Value& value) {
    std::string text = value.asString();
    if (!text.empty()) {
        std::cout << "// Result: " << text << "\n";
        std::cout.flush();
    }
}

// A finite number above zero.
bool positiveNumber(const std::string& text, double& out) {
    // strtod must consume the whole text: "5" passes, while "5s", "", "inf" and "0" fail.
    char* end = nullptr;
    out = std::strtod(text.c_str(), &end);
    return end != text.c_str() && *end == '\0' && std::isfinite(out) && out > 0;
}

// The time limit: scripts stop themselves once it passes (the interpreter checks it); plug-in
// work polls the interrupt flag, which is raised then; whatever still runs a grace period
// later ends the process.
void startWatchdog(double seconds) {
    // Sets the interpreter's own limit first, so scripts can stop cleanly before the thread below
    // has to step in.
    kivhost::mel::setTimeLimit(seconds);
    // The thread is detached, so main never waits for it. After the limit it raises the interrupt,
    // and if the process is still alive 10 s later, it prints the error and exits with status 1.
    std::thread([seconds] {
        std::this_thread::sleep_for(std::chrono::duration<double>(seconds));
        kivhost::requestInterrupt();
        std::this_thread::sleep_for(std::chrono::seconds(10));
        std::fprintf(stderr, "// Error: Time limit reached: the run took longer than %g s.\n", seconds);
        std::fflush(stdout);
        // _Exit skips destructors and atexit handlers, so stdout is flushed by hand first; stderr
        // is unbuffered.
        std::_Exit(1);
    }).detach();
}

}  // namespace

int main(int argc, char** argv) {
    std::vector<Action> actions;
    double timeout = 0;
    std::string workspace;
    std::vector<std::string> pluginDirs;
    // Arguments are read left to right. Files, -c, --import and --open become actions in that
    // order, while the other options take effect wherever they appear, because every action runs
    // only after parsing ends.
    for (int k = 1; k < argc; ++k) {
        std::string arg = argv[k];
        // Takes the next argument as this option's value and skips past it; returns false when the
        // option is the last argument.
        auto value = [&](std::string& out) {
            if (k + 1 >= argc) return false;
            out = argv[++k];
            return true;
        };
        std::string v;
        if (arg == "--help" || arg == "-h") {
            std::cout << kUsage;
            // --help prints to stdout but still exits with 2, like a usage error.
            return 2;
        } else if (arg == "--workspace") {
            if (!value(workspace)) return usageError("--workspace needs a directory");
        } else if (arg == "--plugin-path") {
            if (!value(v)) return usageError("--plugin-path needs a directory");
            pluginDirs.push_back(v);
        } else if (arg == "--import") {
            if (!value(v)) return usageError("--import needs a file");
            actions.push_back({Action::Import, v});
        } else if (arg == "--open") {
            if (!value(v)) return usageError("--open needs a file");
            actions.push_back({Action::Open, v});
        } else if (arg == "--timeout") {
            // Accepts only a timeout above 0 and up to 1e8 seconds.
            if (!value(v) || !positiveNumber(v, timeout) || timeout > 1e8)
                return usageError("--timeout needs a number of seconds");
        } else if (arg == "--max-memory") {
            double mb = 0;
            // 1 << 24 is 16777216 MB. For example, --max-memory 512 gives a budget of 536870912
            // bytes.
            if (!value(v) || !positiveNumber(v, mb) || mb > 1 << 24)
                return usageError("--max-memory needs a number of megabytes");
            kivhost::mel::setMemoryBudget(static_cast<std::size_t>(mb * 1048576.0));
        } else if (arg == "-c") {
            if (!value(v)) return usageError("-c needs MEL text");
            actions.push_back({Action::Command, v});
        } else if (arg.size() > 1 && arg[0] == '-') {
            return usageError("unknown option " + arg);
        } else {
            actions.push_back({Action::File, arg});
        }
    }

    std::error_code ec;
    // With no --workspace the current directory is used; a given directory must exist and is made
    // absolute.
    if (workspace.empty()) {
        workspace = std::filesystem::current_path(ec).string();
    } else if (!std::filesystem::is_directory(workspace, ec)) {
        return usageError("no such workspace directory: " + workspace);
    } else {
        workspace = std::filesystem::absolute(workspace, ec).string();
    }
    kivhost::Scene::get().workspaceRoot = withTrailingSlash(workspace);
    for (const std::string& dir : pluginDirs) kivhost::pluginPath().push_back(dir);

    // The stand-in's own scripts sit in "scripts" next to the program in the build tree.
    std::string scripts = programDir() + "/scripts";
    auto& path = kivhost::mel::scriptPath();
    // Puts the scripts directory ahead of the entries already on the path, but only if it exists
    // and is not listed already.
    if (std::filesystem::is_directory(scripts, ec) &&
        std::find(path.begin(), path.end(), scripts) == path.end())
        path.insert(path.begin(), scripts);

    std::string name, error;
    // A companion plug-in that fails to load only produces a warning, and the run continues.
    if (!kivhost::loadPlugin(kCompanionPlugin, name, error))
        std::cerr << "// Warning: " << kCompanionPlugin << " not loaded: " << error << "\n";

    kivhost::installInterruptHandler();
    if (timeout > 0) startWatchdog(timeout);
    int status = 0;
    for (const Action& action : actions) {
        // Clears any interrupt left over from the previous action, unless the time limit has
        // passed; in that case the interrupt stays raised so later work stops too.
        if (!kivhost::mel::timeLimitReached()) kivhost::clearInterrupt();
        kivhost::mel::Value result;
        bool ok = true;
        switch (action.kind) {
        case Action::Command:
            ok = kivhost::mel::execute(action.text, result, error, printResult);
            break;
        case Action::File:
            ok = kivhost::mel::executeFile(action.text, result, error, printResult);
            break;
        case Action::Import:
            // Paths the scene-file reader recognises go to it; every other format goes to the
            // general importer.
            ok = kivhost::scenefile::isSceneFilePath(action.text)
                     ? kivhost::scenefile::importSceneFile(action.text, error, std::cerr)
                     : kivhost::importSceneFile(action.text, error, std::cerr);
            if (ok) std::cout << "// Result: " << action.text << "\n";
            break;
        case Action::Open:
            ok = kivhost::scenefile::openSceneFile(action.text, error, std::cerr);
            if (ok) std::cout << "// Result: " << action.text << "\n";
            break;
        }
        // The first failure ends the run: later actions are skipped and the exit status is 1.
        // stdout is flushed first so earlier results appear before the error.
        if (!ok) {
            std::cout.flush();
            std::cerr << "// Error: " << error << "\n";
            status = 1;
            break;
        }
    }
    std::cout.flush();
    // Reached after success and after the first failure alike; only the usage-error returns during
    // parsing skip it.
    kivhost::unloadAllPlugins();
    return status;
}
