#pragma once
// Run-time parts of the MEL interpreter shared by the evaluator (evaluator.cpp), the built-in
// functions (builtins.cpp) and the budgets (budget.cpp): variables, frames, the process-wide
// state and the tree walker.
#include <functional>
#include <map>
#include <set>
#include <string>
#include <unordered_map>
#include <vector>

#include "mel/syntax.h"

namespace kivhost::mel::detail {

// ---- Budgets (budget.cpp)

// Bytes the strings and arrays of a value hold.
std::size_t costOf(const Value& v);
// Charges bytes to the memory budget; a fatal error naming the budget when they do not fit.
void reserveMemory(std::size_t bytes);
void releaseMemory(std::size_t bytes) noexcept;
// Checks that bytes more would fit (for a value about to be built), charging nothing.
void requireMemory(std::size_t bytes);
// Called often while a script runs: every so many calls it checks the interrupt flag and the
// time limit and ends the run with a fatal error when either says stop.
void pollLimits();

// ---- Variables and frames

struct Variable {
    VarType type = VarType::String;
    bool isArray = false;
    Value value;  // read freely; change through set() or charge()

    Variable() = default;
    Variable(const Variable&) = delete;
    Variable& operator=(const Variable&) = delete;
    ~Variable() { releaseMemory(charged_); }

    // Replaces the value, charging the difference to the memory budget first.
    void set(Value v);
    // Charges (or gives back) the difference after value was changed in place.
    void recharge();
    // Charges bytes more before an in-place change that adds them, or gives bytes back after
    // one that frees them (constant time, for changes of one array item).
    void charge(std::size_t bytes);
    void uncharge(std::size_t bytes) noexcept;

  private:
    std::size_t charged_ = 0;
};
using VarPtr = std::shared_ptr<Variable>;
using Scope = std::unordered_map<std::string, VarPtr>;

struct State {
    Scope globals;
    std::map<std::string, std::shared_ptr<ProcDef>> procs;
    int callDepth = 0;
    int runDepth = 0;
    long long loopSteps = 0;
    long long procCalls = 0;
    int line = 0;                       // line of the statement being run
    std::vector<std::string> fileStack; // files being sourced, innermost last
    std::set<std::string> autoSourced;  // names looked up once as NAME.mel
};

State& state();

// One procedure activation or one top-level run. At the top level, variables declared outside
// any block are the global variables.
struct Frame {
    std::vector<Scope> scopes;
    bool topLevel = true;
};

Value defaultValue(VarType t, bool isArray);
void typeOf(const Value& v, VarType& t, bool& isArray);
bool readsAsNumber(const std::string& s);
// Converts a value to a variable's type. Strict conversion (procedure arguments) refuses a
// text that is not a number for a numeric parameter and any mix of arrays and scalars.
Value convert(const Value& v, VarType t, bool isArray, bool strict);
bool truthy(const Value& v);
std::size_t arrayLength(const Value& v);
Value element(const Value& v, std::size_t k);

class DepthCounter {
  public:
    explicit DepthCounter(const std::string& what);
    ~DepthCounter();
};

enum class Flow { Normal, Break, Continue, Return };

using ResultHook = std::function<void(const Value&)>;

// ---- The tree walker

class Runner {
  public:
    Value returned;

    // Runs parsed statements at the top level of a frame: procedures are defined before the
    // first statement runs, so a script may call a procedure that it defines further down.
    void runProgram(const std::vector<StmtPtr>& program, Frame& frame, Value* result,
                    const ResultHook& hook);
    Flow exec(const Stmt& st, Frame& frame, Value* value = nullptr);
    Value eval(const Expr& e, Frame& frame);
    // The value of an expression for reading only: a plain variable's own value (no copy),
    // else the value computed into temp. hold keeps the variable alive meanwhile.
    const Value& evalRead(const Expr& e, Frame& frame, Value& temp, VarPtr& hold);

    static void defineProc(const std::shared_ptr<ProcDef>& def);
    static VarPtr lookup(Frame& frame, const std::string& name);
    static VarPtr declareVar(Frame& frame, const std::string& name, VarType t, bool isArray,
                             bool global);
    void store(Frame& frame, const std::string& name, const Expr* indexExpr, const Value& v);

    // The language's own functions (builtins.cpp): true when name is one, with its value.
    bool callBuiltin(const Expr& e, Frame& frame, Value& out);
    static bool isBuiltin(const std::string& name);

    static Value evalText(const std::string& text);
    static void sourceFile(const std::string& name);
    static std::string resolveScript(const std::string& name, bool fromCurrentFile);
    std::shared_ptr<ProcDef> findProc(const std::string& name);
    bool exists(const std::string& name);
    std::string whatIs(const std::string& name);

  private:
    static void countStep();
    void declare(const Stmt& st, Frame& frame);
    std::size_t indexOf(const Expr& indexExpr, Frame& frame, const std::string& name);
    Value readVar(const Expr& e, Frame& frame);
    Value readPlain(Frame& frame, const std::string& name);
    Value readIndexed(Frame& frame, const Expr& e);
    static Value arithmetic(const std::string& op, const Value& a, const Value& b);
    Value evalBinary(const Expr& e, Frame& frame);
    Value call(const Expr& e, Frame& frame);
    Value callProc(const ProcDef& def, const std::vector<Value>& args);
};

}  // namespace kivhost::mel::detail
