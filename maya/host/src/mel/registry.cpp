// The command registry, flag parsing, the output sink, the command log and the script path.
#include <dlfcn.h>

#include <cstdio>
#include <filesystem>
#include <map>

#include "mel/mel.h"

namespace kivhost::mel {

namespace {

// Function-local statics are built on first use, so commands can be registered from other static
// initializers whatever their order.
std::map<std::string, CommandFn>& commands() {
    static std::map<std::string, CommandFn> table;
    return table;
}

std::function<void(const std::string&)>& outputSink() {
    // An empty sink means that writeOutput writes to stdout.
    static std::function<void(const std::string&)> sink;
    return sink;
}

// The directory of the library this code is built into; the build puts the stand-in's MEL
// scripts in its "scripts" subdirectory, so `source` finds them from any working directory.
std::string defaultScriptDir() {
    // dladdr, given the address of this function, finds the shared object that contains it.
    // dli_fname may be relative, so it is made absolute against the working directory. Any
    // failure, or a missing "scripts" directory, gives an empty string.
    Dl_info info{};
    if (dladdr(reinterpret_cast<void*>(&defaultScriptDir), &info) == 0 || !info.dli_fname)
        return {};
    std::error_code ec;
    std::filesystem::path lib = std::filesystem::absolute(info.dli_fname, ec);
    if (ec) return {};
    std::filesystem::path dir = lib.parent_path() / "scripts";
    if (!std::filesystem::is_directory(dir, ec)) return {};
    return dir.string();
}

}  // namespace

// Registering a name again replaces its function.
void registerCommand(const std::string& name, CommandFn fn) { commands()[name] = std::move(fn); }

void deregisterCommand(const std::string& name) { commands().erase(name); }

bool hasCommand(const std::string& name) { return commands().count(name) != 0; }

// Used by the interpreter: the command registered under name, or null.
const CommandFn* findCommand(const std::string& name) {
    // The pointer points into the map and stays valid until that name is deregistered.
    auto it = commands().find(name);
    return it == commands().end() ? nullptr : &it->second;
}

// Two passes. The first only finds whether -query (or its short name) appears anywhere, so flags
// written before it also take no values. The second reads the args in order, with query as `cmd
// -width -q` or without it as `cmd -width 5`. When width needs one value, `cmd -width` alone fails
// with "Flag '-width' must be passed an argument".
bool ParsedFlags::parse(const CommandCall& call, const std::vector<FlagSpec>& table,
                        std::string& error) {
    uses_.clear();
    positional_.clear();
    auto lookup = [&](const std::string& word) -> const FlagSpec* {
        // One leading '-' is dropped, and the rest must equal a spec's short or long name; a lone
        // "-" is compared as it stands.
        std::string name = word.size() > 1 && word[0] == '-' ? word.substr(1) : word;
        for (const FlagSpec& spec : table)
            if (name == spec.shortName || name == spec.longName) return &spec;
        return nullptr;
    };
    // In query mode the flags name what is asked for and take no values.
    bool query = false;
    for (const Arg& arg : call.args) {
        if (!arg.isFlag) continue;
        const FlagSpec* spec = lookup(arg.value.s);
        if (spec && std::string(spec->longName) == "query") query = true;
    }
    for (std::size_t k = 0; k < call.args.size(); ++k) {
        const Arg& arg = call.args[k];
        if (!arg.isFlag) {
            positional_.push_back(arg.value);
            continue;
        }
        const FlagSpec* spec = lookup(arg.value.s);
        if (!spec) {
            error = "Invalid flag '" + arg.value.s + "'";
            return false;
        }
        // The query flag keeps its own arity even in query mode.
        int arity = query && std::string(spec->longName) != "query" ? 0 : spec->arity;
        Use use{spec->longName, {}};
        for (int n = 0; n < arity; ++n) {
            // Values come from the following args; reaching the end or another flag fails the
            // whole parse. Values taken with ++k are never also counted as positional.
            if (k + 1 >= call.args.size() || call.args[k + 1].isFlag) {
                error = "Flag '" + arg.value.s + "' must be passed " +
                        (spec->arity == 1 ? std::string("an argument")
                                          : std::to_string(spec->arity) + " arguments");
                return false;
            }
            use.values.push_back(call.args[++k].value);
        }
        // Each occurrence is kept separately, so count() sees repeated flags and values() can
        // choose one by occurrence.
        uses_.push_back(std::move(use));
    }
    return true;
}

bool ParsedFlags::has(const char* longName) const { return count(longName) > 0; }

int ParsedFlags::count(const char* longName) const {
    int n = 0;
    for (const Use& use : uses_)
        if (use.longName == longName) ++n;
    return n;
}

// occurrence counts from zero; a flag not used that often gives the shared empty vector.
const std::vector<Value>& ParsedFlags::values(const char* longName, int occurrence) const {
    static const std::vector<Value> none;
    int n = 0;
    for (const Use& use : uses_)
        if (use.longName == longName && n++ == occurrence) return use.values;
    return none;
}

const Value& ParsedFlags::value(const char* longName, std::size_t index, int occurrence) const {
    static const Value none;
    const std::vector<Value>& all = values(longName, occurrence);
    // An index past the values of that occurrence gives a default Value.
    return index < all.size() ? all[index] : none;
}

std::vector<std::string>& scriptPath() {
    // The lambda runs once, on the first call; the path starts with the library's scripts
    // directory when one was found, and callers may change the returned vector.
    static std::vector<std::string> path = [] {
        std::vector<std::string> p;
        std::string dir = defaultScriptDir();
        if (!dir.empty()) p.push_back(dir);
        return p;
    }();
    return path;
}

void setOutput(std::function<void(const std::string&)> sink) { outputSink() = std::move(sink); }

void writeOutput(const std::string& text) {
    // A set sink takes all output; otherwise each write is flushed so that it appears on stdout at
    // once.
    if (outputSink()) {
        outputSink()(text);
        return;
    }
    std::fwrite(text.data(), 1, text.size(), stdout);
    std::fflush(stdout);
}

std::vector<std::string>& commandLog() {
    static std::vector<std::string> log;
    return log;
}

}  // namespace kivhost::mel
