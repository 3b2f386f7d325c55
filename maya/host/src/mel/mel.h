#pragma once
// The stand-in host's MEL interpreter: the interface between the language (this directory)
// and the commands that act on the scene (registered from elsewhere in the stand-in and by
// plug-ins through MFnPlugin::registerCommand).
#include <cstddef>
#include <functional>
#include <string>
#include <vector>

namespace kivhost::mel {

// One MEL value. Conversions follow MEL: a string that reads as a number converts to it,
// numbers print with up to six significant digits after the point trimmed ("1", "0.5").
struct Value {
    enum class Type { None, Int, Float, String, IntArray, FloatArray, StringArray };
    Type type = Type::None;
    int i = 0;
    double f = 0.0;
    std::string s;
    std::vector<int> ia;
    std::vector<double> fa;
    std::vector<std::string> sa;

    static Value ofInt(int v);
    static Value ofFloat(double v);
    static Value ofString(std::string v);
    static Value ofIntArray(std::vector<int> v);
    static Value ofFloatArray(std::vector<double> v);
    static Value ofStringArray(std::vector<std::string> v);

    bool isArray() const;
    bool isNumber() const;
    // Text of the value as `print` and the "// Result: " line show it (arrays space-separated).
    std::string asString() const;
    int asInt() const;
    double asDouble() const;
    std::vector<std::string> asStringArray() const;
};

// A number as MEL prints it: up to six digits after the point, trailing zeros and a trailing
// point removed ("1", "0.5", "0.333333").
std::string formatNumber(double v);

// One argument word of a command call, after evaluation of expressions, variables and
// back-quoted sub-commands. A flag is an unquoted word of the form -name.
struct Arg {
    Value value;
    bool isFlag = false;
};

struct CommandCall {
    std::string name;
    std::vector<Arg> args;
};

// A command returns true on success and sets result (Type::None for no result); on failure it
// returns false and sets error to the text that follows "// Error: " (without a newline).
using CommandFn = std::function<bool(const CommandCall& call, Value& result, std::string& error)>;

// Registers (or replaces) a command by name. Safe to call from static initialisers.
void registerCommand(const std::string& name, CommandFn fn);
void deregisterCommand(const std::string& name);
bool hasCommand(const std::string& name);

// Flag table entry: short and long name without the dash ("n", "name") and the number of
// values that follow the flag (0 for a switch such as -q).
struct FlagSpec {
    const char* shortName;
    const char* longName;
    int arity;
};

// Flags of one call parsed against a table; words that are not flags or flag values are
// positional. A flag may be given more than once (e.g. -at in a loop). Unknown flags and
// missing flag values are errors ("Invalid flag '-x'", "Flag '-n' must be passed an argument",
// "Flag '-p' must be passed 3 arguments"). When the table has a "query" flag and the call
// uses it, the other flags take no values (`workspace -q -rd`).
class ParsedFlags {
  public:
    bool parse(const CommandCall& call, const std::vector<FlagSpec>& table, std::string& error);
    bool has(const char* longName) const;
    int count(const char* longName) const;
    // Values of the given use of a flag (occurrence 0 is the first); empty when absent.
    const std::vector<Value>& values(const char* longName, int occurrence = 0) const;
    // One value of a use of a flag; a value of Type::None when the flag, that use or that value
    // is absent (in query mode a flag has no values).
    const Value& value(const char* longName, std::size_t index = 0, int occurrence = 0) const;
    const std::vector<Value>& positional() const { return positional_; }

  private:
    struct Use {
        std::string longName;
        std::vector<Value> values;
    };
    std::vector<Use> uses_;
    std::vector<Value> positional_;
};

// Runs MEL source text (one or more statements) in the global scope. result is the value of
// the last top-level command or expression statement. On failure error holds the message and
// execution stops at the failing statement.
bool execute(const std::string& text, Value& result, std::string& error);
// Runs a MEL file (`source` resolves names through the script path, see scriptPath()).
bool executeFile(const std::string& path, Value& result, std::string& error);

// As above, and calls onTopLevelResult with the non-empty value of every top-level command or
// expression statement as it completes (kivhost prints them as "// Result: ").
bool execute(const std::string& text, Value& result, std::string& error,
             const std::function<void(const Value&)>& onTopLevelResult);
bool executeFile(const std::string& path, Value& result, std::string& error,
                 const std::function<void(const Value&)>& onTopLevelResult);

// True when a MEL procedure of that name is defined.
bool procedureExists(const std::string& name);

// Directories that `source` searches after the current directory (the stand-in's own scripts
// are added at start-up).
std::vector<std::string>& scriptPath();

// Where `print`, displayInfo/Warning/Error and progress output go (stdout by default);
// tests replace it to capture what the user would see.
void setOutput(std::function<void(const std::string&)> sink);
void writeOutput(const std::string& text);

// Every text passed to execute(), in order (MGlobal::executeCommand calls included), so that
// tests can assert on the commands a plug-in asked the host to run.
std::vector<std::string>& commandLog();

// Clears global variables and procedures (a new scene keeps them in the host; tests use it).
void resetInterpreterState();

// Budgets of a running script beyond its fixed guards (nesting, loop steps, array items,
// string length). Memory: the bytes that the strings and arrays of all variables and of the
// values being made may hold together (default 1 GiB). Time: seconds from the call on (0, the
// default, for none). A script over either, or one running when kivhost::requestInterrupt()
// is called, ends with an error that names the limit; `catch` does not stop it.
void setMemoryBudget(std::size_t bytes);
std::size_t memoryBudget();
std::size_t memoryInUse();
void setTimeLimit(double seconds);
bool timeLimitReached();

}  // namespace kivhost::mel
