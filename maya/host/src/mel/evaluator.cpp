// The MEL evaluator: runs the syntax tree against the variables, the procedures and the
// registered commands, and the entry points of mel.h.
//
// The interpreter is re-entrant: a command may run MEL itself (a plug-in command calling
// MGlobal::executeCommand), so everything that belongs to one run lives on the C++ stack and
// only the variables, the procedures and the guards are process-wide.
#include <algorithm>
#include <cctype>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "mel/runtime.h"

namespace kivhost::mel {

// Answers null for an unknown name. call, findProc, exists and whatIs all test the result before
// using it.
const CommandFn* findCommand(const std::string& name);  // registry.cpp

namespace detail {

// fail throws an ordinary MelError, which catch and guarded turn into text. failFatal's error
// carries the fatal mark, so catch and catchQuiet rethrow it.
void fail(const std::string& message) { throw MelError{message}; }
void failFatal(const std::string& message) { throw MelError{message, false, true}; }

const char* varTypeName(VarType t) {
    switch (t) {
    case VarType::String: return "string";
    case VarType::Int: return "int";
    case VarType::Float: return "float";
    }
    return "";
}

std::string typeName(const Value& v) {
    switch (v.type) {
    case Value::Type::None: return "void";
    case Value::Type::Int: return "int";
    case Value::Type::Float: return "float";
    case Value::Type::String: return "string";
    case Value::Type::IntArray: return "int[]";
    case Value::Type::FloatArray: return "float[]";
    case Value::Type::StringArray: return "string[]";
    }
    return "";
}

// ---------------------------------------------------------------------------------------
// Run-time state and values

State& state() {
    // A function-local static, so one State serves the whole process and is built on first use.
    static State st;
    return st;
}

// Charges only the change in cost, before storing. If reserveMemory throws, the old value and its
// charge stay as they were. For example, a string growing from 10 to 25 bytes reserves 15;
// shrinking to 4 releases 6.
void Variable::set(Value v) {
    const std::size_t now = costOf(v);
    if (now > charged_) reserveMemory(now - charged_);
    else releaseMemory(charged_ - now);
    charged_ = now;
    value = std::move(v);
}

// Used after value has been changed in place (resizeArray), so the cost is measured afterwards. If
// the extra bytes do not fit, the variable returns to its default, whose cost is 0, and its whole
// charge is released, so the books match the value before the error goes on.
void Variable::recharge() {
    const std::size_t now = costOf(value);
    if (now > charged_) {
        try {
            reserveMemory(now - charged_);
        } catch (...) {
            // The change is already made: keep the books right, then report.
            value = defaultValue(type, isArray);
            releaseMemory(charged_);
            charged_ = 0;
            throw;
        }
    } else {
        releaseMemory(charged_ - now);
    }
    charged_ = now;
}

// charge and uncharge adjust the books by a known amount for a single element store. uncharge
// clamps to what was charged, so the count never wraps below zero.
void Variable::charge(std::size_t bytes) {
    reserveMemory(bytes);
    charged_ += bytes;
}

void Variable::uncharge(std::size_t bytes) noexcept {
    bytes = std::min(bytes, charged_);
    releaseMemory(bytes);
    charged_ -= bytes;
}

// Every value made here, empty arrays, "", 0 and 0.0, costs 0 bytes under costOf, which recharge
// relies on when it resets a variable.
Value defaultValue(VarType t, bool isArray) {
    if (isArray) {
        switch (t) {
        case VarType::String: return Value::ofStringArray({});
        case VarType::Int: return Value::ofIntArray({});
        case VarType::Float: return Value::ofFloatArray({});
        }
    }
    switch (t) {
    case VarType::String: return Value::ofString("");
    case VarType::Int: return Value::ofInt(0);
    case VarType::Float: return Value::ofFloat(0.0);
    }
    return {};
}

// Maps a value to a declared type; strings and None both become VarType::String.
void typeOf(const Value& v, VarType& t, bool& isArray) {
    isArray = v.isArray();
    switch (v.type) {
    case Value::Type::Int:
    case Value::Type::IntArray: t = VarType::Int; break;
    case Value::Type::Float:
    case Value::Type::FloatArray: t = VarType::Float; break;
    default: t = VarType::String; break;
    }
}

// The whole string, apart from surrounding white space, must parse with strtod: " 3.5e2 " and "12"
// read as numbers, while "12a", "" and all-space strings do not.
bool readsAsNumber(const std::string& s) {
    const char* b = s.c_str();
    while (std::isspace(static_cast<unsigned char>(*b))) ++b;
    if (!*b) return false;
    char* end = nullptr;
    std::strtod(b, &end);
    while (std::isspace(static_cast<unsigned char>(*end))) ++end;
    return end != b && *end == '\0';
}

// None gives the target's default. strict, used for procedure parameters, refuses a scalar for an
// array target and a non-numeric string for int or float; otherwise strings go through asInt or
// asDouble.
Value convert(const Value& v, VarType t, bool isArray, bool strict) {
    std::string target = std::string(varTypeName(t)) + (isArray ? "[]" : "");
    auto refuse = [&] {
        fail("Cannot convert data of type " + typeName(v) + " to type " + target + ".");
    };
    if (v.type == Value::Type::None) return defaultValue(t, isArray);
    if (isArray) {
        if (!v.isArray() && strict) refuse();
        switch (t) {
        case VarType::String:
            if (v.type == Value::Type::StringArray) return v;
            // The string array's size is estimated before it is built, at sizeof(std::string) plus
            // 12 bytes of text per element.
            requireMemory(arrayLength(v) * (sizeof(std::string) + 12));
            return Value::ofStringArray(v.asStringArray());
        case VarType::Int: {
            if (v.type == Value::Type::IntArray) return Value::ofIntArray(v.ia);
            std::vector<int> out;
            if (v.type == Value::Type::FloatArray) {
                // Each element goes through a float Value's asInt, so it is converted the same way
                // as a scalar float.
                for (double d : v.fa) out.push_back(Value::ofFloat(d).asInt());
                return Value::ofIntArray(out);
            }
            for (const std::string& s : v.asStringArray()) {
                if (strict && !readsAsNumber(s)) refuse();
                out.push_back(Value::ofString(s).asInt());
            }
            return Value::ofIntArray(out);
        }
        case VarType::Float: {
            if (v.type == Value::Type::FloatArray) return Value::ofFloatArray(v.fa);
            std::vector<double> out;
            if (v.type == Value::Type::IntArray) {
                for (int k : v.ia) out.push_back(k);
                return Value::ofFloatArray(out);
            }
            for (const std::string& s : v.asStringArray()) {
                if (strict && !readsAsNumber(s)) refuse();
                out.push_back(Value::ofString(s).asDouble());
            }
            return Value::ofFloatArray(out);
        }
        }
    }
    // An array never converts to a scalar, in strict or lenient mode.
    if (v.isArray()) refuse();
    if (strict && t != VarType::String && v.type == Value::Type::String && !readsAsNumber(v.s))
        refuse();
    switch (t) {
    case VarType::String: return v.type == Value::Type::String ? v : Value::ofString(v.asString());
    case VarType::Int: return Value::ofInt(v.asInt());
    case VarType::Float: return Value::ofFloat(v.asDouble());
    }
    return {};
}

// A numeric string is judged by its value, so "0" and "0.0" are false; any other non-empty string,
// even " ", is true. An array is true when it has elements.
bool truthy(const Value& v) {
    switch (v.type) {
    case Value::Type::Int: return v.i != 0;
    case Value::Type::Float: return v.f != 0.0;
    case Value::Type::String: return readsAsNumber(v.s) ? v.asDouble() != 0.0 : !v.s.empty();
    case Value::Type::IntArray: return !v.ia.empty();
    case Value::Type::FloatArray: return !v.fa.empty();
    case Value::Type::StringArray: return !v.sa.empty();
    default: return false;
    }
}

std::size_t arrayLength(const Value& v) {
    switch (v.type) {
    case Value::Type::IntArray: return v.ia.size();
    case Value::Type::FloatArray: return v.fa.size();
    case Value::Type::StringArray: return v.sa.size();
    default: return 0;
    }
}

// A read past the end gives 0, 0.0 or "" instead of failing; for example, $a[10] on a
// three-element int array gives 0.
Value element(const Value& v, std::size_t k) {
    switch (v.type) {
    case Value::Type::IntArray: return Value::ofInt(k < v.ia.size() ? v.ia[k] : 0);
    case Value::Type::FloatArray: return Value::ofFloat(k < v.fa.size() ? v.fa[k] : 0.0);
    case Value::Type::StringArray: return Value::ofString(k < v.sa.size() ? v.sa[k] : "");
    default: return {};
    }
}

// If the constructor throws, the destructor does not run, so the increment is undone here before
// failing.
DepthCounter::DepthCounter(const std::string& what) {
    if (++state().callDepth > kMaxCallDepth) {
        --state().callDepth;
        fail("Calls nested too deeply (" + what + ").");
    }
}

DepthCounter::~DepthCounter() { --state().callDepth; }

namespace {

class ScopeGuard {
  public:
    // Pushes a scope for a block and pops it on every exit, including an exception unwinding
    // through the block.
    explicit ScopeGuard(Frame& f) : frame_(f) { frame_.scopes.emplace_back(); }
    ~ScopeGuard() { frame_.scopes.pop_back(); }

  private:
    Frame& frame_;
};

// Where the outermost run on this thread began; evaluation stops with an error before the
// stack use passes the budget, whatever mix of calls, blocks and operators got it there.
thread_local const char* tStackBase = nullptr;

void checkStack() {
    char here;
    // The distance is taken as an absolute value, so the test holds whichever way the stack grows.
    // Every statement and expression passes here, which also polls the time limit and the
    // interrupt flag.
    if (tStackBase && std::abs(tStackBase - &here) > kStackBudget)
        fail("Script nested too deeply.");
    pollLimits();
}

// Procedure calls of one outermost run: a script without loops can still run for ever by
// calling itself more than once per call.
constexpr long long kMaxProcCalls = 10000000;

// New elements are value-initialised to 0, 0.0 or "".
void resizeArray(Value& v, std::size_t n) {
    switch (v.type) {
    case Value::Type::IntArray: v.ia.resize(n); break;
    case Value::Type::FloatArray: v.fa.resize(n); break;
    case Value::Type::StringArray: v.sa.resize(n); break;
    default: break;
    }
}

}  // namespace

// ---------------------------------------------------------------------------------------
// Evaluation

void Runner::runProgram(const std::vector<StmtPtr>& program, Frame& frame, Value* result,
                        const ResultHook& hook) {
    // All top-level procedures are defined first, so a statement may call a procedure defined
    // later in the same text.
    for (const StmtPtr& st : program)
        if (st->kind == StmtKind::Proc) defineProc(st->proc);
    for (const StmtPtr& st : program) {
        Value value;
        Flow flow = exec(*st, frame, &value);
        // result keeps the value of the last statement only when it is an expression; any other
        // statement resets it to None. The hook sees only expression results with non-empty text.
        if (st->kind == StmtKind::Expr) {
            if (result) *result = value;
            if (hook && value.type != Value::Type::None && !value.asString().empty()) hook(value);
        } else if (result) {
            *result = Value{};
        }
        if (flow == Flow::Return) break;
    }
}

void Runner::defineProc(const std::shared_ptr<ProcDef>& def) { state().procs[def->name] = def; }

// The line is recorded for error messages; runFile and callProc read it and restore it.
Flow Runner::exec(const Stmt& st, Frame& frame, Value* value) {
    checkStack();
    state().line = st.line;
    switch (st.kind) {
    case StmtKind::Empty: return Flow::Normal;
    case StmtKind::Expr: {
        Value v = eval(*st.expr, frame);
        if (value) *value = std::move(v);
        return Flow::Normal;
    }
    case StmtKind::Decl: declare(st, frame); return Flow::Normal;
    case StmtKind::If: {
        Value temp;
        VarPtr hold;
        // The condition is read in place, so testing a long string variable does not copy it.
        if (truthy(evalRead(*st.expr, frame, temp, hold))) return exec(*st.body, frame);
        if (st.otherwise) return exec(*st.otherwise, frame);
        return Flow::Normal;
    }
    case StmtKind::While:
        while (truthy(eval(*st.expr, frame))) {
            // Continue is neither Break nor Return, so it just goes on to the next pass; in a for
            // loop the step still runs. Every pass of every loop counts toward the run's
            // kMaxLoopSteps.
            countStep();
            Flow f = exec(*st.body, frame);
            if (f == Flow::Break) break;
            if (f == Flow::Return) return f;
        }
        return Flow::Normal;
    case StmtKind::DoWhile:
        do {
            countStep();
            Flow f = exec(*st.body, frame);
            if (f == Flow::Break) break;
            if (f == Flow::Return) return f;
        } while (truthy(eval(*st.expr, frame)));
        return Flow::Normal;
    case StmtKind::For: {
        if (st.init) eval(*st.init, frame);
        for (;;) {
            if (st.expr && !truthy(eval(*st.expr, frame))) break;
            countStep();
            Flow f = exec(*st.body, frame);
            if (f == Flow::Break) break;
            if (f == Flow::Return) return f;
            if (st.step) eval(*st.step, frame);
        }
        return Flow::Normal;
    }
    case StmtKind::ForIn: {
        // The array is evaluated once, before the loop. An undeclared loop variable is declared as
        // a scalar of the elements' type, and each element is converted to the variable's type.
        Value items = eval(*st.expr, frame);
        if (!items.isArray()) fail("The expression after \"in\" is not an array.");
        VarPtr var = lookup(frame, st.name);
        if (!var) {
            VarType t;
            bool isArray;
            typeOf(items, t, isArray);
            var = declareVar(frame, st.name, t, false, false);
        }
        if (var->isArray) fail("\"$" + st.name + "\" is an array; a scalar is needed.");
        std::size_t n = arrayLength(items);
        for (std::size_t k = 0; k < n; ++k) {
            countStep();
            var->set(convert(element(items, k), var->type, false, false));
            Flow f = exec(*st.body, frame);
            if (f == Flow::Break) break;
            if (f == Flow::Return) return f;
        }
        return Flow::Normal;
    }
    // Procedures inside a block are defined only when reached, not hoisted. Break, Continue and
    // Return pass out of the block to the enclosing loop or procedure.
    case StmtKind::Block: {
        ScopeGuard scope(frame);
        for (const StmtPtr& inner : st.block) {
            if (inner->kind == StmtKind::Proc) defineProc(inner->proc);
            Flow f = exec(*inner, frame);
            if (f != Flow::Normal) return f;
        }
        return Flow::Normal;
    }
    case StmtKind::Return:
        // The value waits in returned; callProc reads it from the inner Runner.
        returned = st.expr ? eval(*st.expr, frame) : Value{};
        return Flow::Return;
    case StmtKind::Break: return Flow::Break;
    case StmtKind::Continue: return Flow::Continue;
    case StmtKind::Proc: defineProc(st.proc); return Flow::Normal;
    case StmtKind::Source: sourceFile(eval(*st.expr, frame).asString()); return Flow::Normal;
    }
    return Flow::Normal;
}

// loopSteps is reset only when the outermost run starts, so loops in nested procedures, evals and
// sourced files share one count.
void Runner::countStep() {
    if (++state().loopSteps > kMaxLoopSteps)
        fail("Loop stopped after " + std::to_string(kMaxLoopSteps) + " iterations.");
}

// Inner scopes are searched first. Globals are seen only from top-level frames, so a procedure
// sees a global only through the alias a global declaration puts into its own scope.
VarPtr Runner::lookup(Frame& frame, const std::string& name) {
    for (auto it = frame.scopes.rbegin(); it != frame.scopes.rend(); ++it) {
        auto found = it->find(name);
        if (found != it->end()) return found->second;
    }
    if (frame.topLevel) {
        auto found = state().globals.find(name);
        if (found != state().globals.end()) return found->second;
    }
    return nullptr;
}

namespace {
Scope& currentScope(Frame& frame) {
    // A frame with no scopes is a run's top level, where declarations land among the globals.
    if (frame.scopes.empty()) return state().globals;
    return frame.scopes.back();
}
}  // namespace

// Redeclaring under the same type returns the existing variable; a different type or array-ness
// fails. A global declaration also puts an alias into the current scope.
VarPtr Runner::declareVar(Frame& frame, const std::string& name, VarType t, bool isArray,
                          bool global) {
    Scope& scope = global ? state().globals : currentScope(frame);
    auto found = scope.find(name);
    if (found != scope.end()) {
        VarPtr var = found->second;
        if (var->type != t || var->isArray != isArray)
            fail("Invalid redeclaration of variable \"$" + name + "\" as a different type.");
        if (global && &scope != &currentScope(frame)) currentScope(frame)[name] = var;
        return var;
    }
    auto var = std::make_shared<Variable>();
    var->type = t;
    var->isArray = isArray;
    var->set(defaultValue(t, isArray));
    scope[name] = var;
    // A global declared inside a procedure or block is visible there under its name.
    if (global && &scope != &currentScope(frame)) currentScope(frame)[name] = var;
    return var;
}

// Redeclaring an existing local without an initialiser resets it to its default; a global
// redeclaration keeps its value. A declared size, as in int $a[5], makes five zeros, and recharge
// then charges the resized array.
void Runner::declare(const Stmt& st, Frame& frame) {
    for (const DeclItem& item : st.items) {
        Scope& scope = st.global ? state().globals : currentScope(frame);
        bool existed = scope.count(item.name) != 0;
        VarPtr var = declareVar(frame, item.name, st.declType, item.isArray, st.global);
        if (item.init) {
            var->set(convert(eval(*item.init, frame), var->type, var->isArray, false));
        } else if (existed && !st.global) {
            var->set(defaultValue(var->type, var->isArray));
        }
        if (item.isArray && item.size && !item.init) {
            int n = eval(*item.size, frame).asInt();
            if (n < 0 || static_cast<std::size_t>(n) > kMaxArrayLength)
                fail("Invalid array size " + std::to_string(n) + " for \"$" + item.name + "\".");
            resizeArray(var->value, static_cast<std::size_t>(n));
            var->recharge();
        }
    }
}

// The index is truncated toward zero, so 2.7 reads element 2. Negative indices, NaN and indices of
// kMaxArrayLength or more fail.
std::size_t Runner::indexOf(const Expr& indexExpr, Frame& frame, const std::string& name) {
    Value idx = eval(indexExpr, frame);
    if (idx.isArray()) fail("Array index of \"$" + name + "\" must be a number.");
    double d = idx.asDouble();
    if (!(d >= 0 && d < static_cast<double>(kMaxArrayLength)))  // NaN fails too
        fail("Array index out of bounds: \"$" + name + "[" + idx.asString() + "]\".");
    return static_cast<std::size_t>(d);
}

Value Runner::readVar(const Expr& e, Frame& frame) {
    VarPtr var = lookup(frame, e.name);
    if (!var) fail("\"$" + e.name + "\" is an undeclared variable.");
    if (!e.index) {
        // Copying the whole variable is only checked against the budget, not charged.
        requireMemory(costOf(var->value));  // the copy
        return var->value;
    }
    if (!var->isArray) fail("\"$" + e.name + "\" is not an array.");
    std::size_t k = indexOf(*e.index, frame, e.name);
    return element(var->value, k);
}

// For a plain variable, the reference is to the variable's own value, and hold keeps the variable
// alive. Otherwise the result lives in temp, so the reference is good only while temp and hold
// live.
const Value& Runner::evalRead(const Expr& e, Frame& frame, Value& temp, VarPtr& hold) {
    if (e.kind == ExprKind::Var && !e.index) {
        hold = lookup(frame, e.name);
        if (!hold) fail("\"$" + e.name + "\" is an undeclared variable.");
        return hold->value;
    }
    temp = eval(e, frame);
    return temp;
}

void Runner::store(Frame& frame, const std::string& name, const Expr* indexExpr, const Value& v) {
    VarPtr var = lookup(frame, name);
    if (!var) {
        // Assignment to an undeclared variable declares it with the value's type.
        VarType t;
        bool isArray;
        typeOf(v, t, isArray);
        // An indexed store to an undeclared name declares an array.
        var = declareVar(frame, name, t, isArray || indexExpr != nullptr, false);
    }
    if (!indexExpr) {
        var->set(convert(v, var->type, var->isArray, false));
        return;
    }
    if (!var->isArray) fail("\"$" + name + "\" is not an array.");
    std::size_t k = indexOf(*indexExpr, frame, name);
    Value item = convert(v, var->type, false, false);
    std::size_t length = arrayLength(var->value);
    // Charge what the change adds before making it.
    std::size_t itemSize = var->type == VarType::String ? sizeof(std::string)
                           : var->type == VarType::Int  ? sizeof(int)
                                                        : sizeof(double);
    // Growth and text are charged before the change. For example, storing "abc" at index 4 of a
    // two-element string array charges 3 × sizeof(std::string) + 3 bytes. Overwriting "hello" with
    // "hi" charges nothing and afterwards releases 3.
    std::size_t grow = length <= k ? (k + 1 - length) * itemSize : 0;
    std::size_t oldText = var->type == VarType::String && k < length ? var->value.sa[k].size() : 0;
    std::size_t newText = var->type == VarType::String ? item.s.size() : 0;
    if (grow + newText > oldText) var->charge(grow + newText - oldText);
    if (length <= k) resizeArray(var->value, k + 1);
    switch (var->type) {
    case VarType::String: var->value.sa[k] = std::move(item.s); break;
    case VarType::Int: var->value.ia[k] = item.i; break;
    case VarType::Float: var->value.fa[k] = item.f; break;
    }
    if (grow + newText < oldText) var->uncharge(oldText - grow - newText);
}

Value Runner::eval(const Expr& e, Frame& frame) {
    checkStack();
    switch (e.kind) {
    case ExprKind::Literal: return e.literal;
    case ExprKind::Var: return readVar(e, frame);
    case ExprKind::Unary: {
        Value a = eval(*e.args[0], frame);
        if (e.op == "!") return Value::ofInt(truthy(a) ? 0 : 1);
        if (a.isArray()) fail("Illegal operation \"" + e.op + "\" on an array.");
        if (e.op == "+") return a;
        // Negating INT_MIN would overflow, so it is kept as INT_MIN. A numeric string without '.',
        // 'e' or 'E' negates as an int: "5" gives -5, while "2.5" gives -2.5.
        if (a.type == Value::Type::Int) return Value::ofInt(a.i == INT_MIN ? INT_MIN : -a.i);
        if (a.type == Value::Type::String && !readsAsNumber(a.s))
            fail("Illegal operation \"-\" on a string.");
        return a.type == Value::Type::String && a.s.find_first_of(".eE") == std::string::npos
                   ? Value::ofInt(-a.asInt())
                   : Value::ofFloat(-a.asDouble());
    }
    case ExprKind::Binary: return evalBinary(e, frame);
    case ExprKind::Ternary:
        return truthy(eval(*e.args[0], frame)) ? eval(*e.args[1], frame) : eval(*e.args[2], frame);
    case ExprKind::ArrayLit: {
        // The budget is checked as the items accumulate. Any string, or no items, gives a string
        // array; otherwise any float gives a float array, else an int array. So {1, 2.5} gives
        // {1.0, 2.5} and {1, "a"} gives {"1", "a"}.
        if (e.args.size() > kMaxArrayLength) fail("Array too long.");
        std::vector<Value> items;
        std::size_t bytes = 0;
        for (const ExprPtr& a : e.args) {
            items.push_back(eval(*a, frame));
            bytes += sizeof(Value) + costOf(items.back());
            requireMemory(bytes);
        }
        bool anyString = false, anyFloat = false;
        for (const Value& v : items) {
            if (v.isArray()) fail("An array cannot hold arrays.");
            anyString |= v.type == Value::Type::String;
            anyFloat |= v.type == Value::Type::Float;
        }
        if (anyString || items.empty()) {
            std::vector<std::string> out;
            for (Value& v : items) out.push_back(v.type == Value::Type::String ? std::move(v.s) : v.asString());
            return Value::ofStringArray(std::move(out));
        }
        if (anyFloat) {
            std::vector<double> out;
            for (const Value& v : items) out.push_back(v.asDouble());
            return Value::ofFloatArray(std::move(out));
        }
        std::vector<int> out;
        for (const Value& v : items) out.push_back(v.i);
        return Value::ofIntArray(std::move(out));
    }
    case ExprKind::Assign: {
        Value rhs = eval(*e.args[0], frame);
        // For "+=", op[0] is '+', which becomes the arithmetic operator. The value answered is
        // re-read after the store, so it reflects the conversion to the variable's type.
        if (e.op != "=") {
            Value old = e.index ? readIndexed(frame, e) : readPlain(frame, e.name);
            rhs = arithmetic(std::string(1, e.op[0]), old, rhs);
        }
        store(frame, e.name, e.index.get(), rhs);
        return e.index ? readIndexed(frame, e) : readPlain(frame, e.name);
    }
    case ExprKind::IncDec: {
        Value old = e.index ? readIndexed(frame, e) : readPlain(frame, e.name);
        if (old.isArray() || (old.type == Value::Type::String))
            fail("Illegal operation \"" + e.op + "\" on \"$" + e.name + "\".");
        Value next = arithmetic(e.op[0] == '+' ? "+" : "-", old, Value::ofInt(1));
        store(frame, e.name, e.index.get(), next);
        // Prefix forms answer the stored new value, postfix forms the old one.
        return e.prefix ? (e.index ? readIndexed(frame, e) : readPlain(frame, e.name)) : old;
    }
    case ExprKind::Call: return call(e, frame);
    }
    return {};
}

// Builds a temporary variable expression so readVar's checks and memory test apply.
Value Runner::readPlain(Frame& frame, const std::string& name) {
    Expr current;
    current.kind = ExprKind::Var;
    current.name = name;
    return readVar(current, frame);
}

Value Runner::readIndexed(Frame& frame, const Expr& e) {
    VarPtr var = lookup(frame, e.name);
    if (!var) fail("\"$" + e.name + "\" is an undeclared variable.");
    if (!var->isArray) fail("\"$" + e.name + "\" is not an array.");
    return element(var->value, indexOf(*e.index, frame, e.name));
}

Value Runner::arithmetic(const std::string& op, const Value& a, const Value& b) {
    if (a.isArray() || b.isArray()) fail("Illegal operation \"" + op + "\" on an array.");
    // Joining is sized before the join, counting 32 bytes for a non-string operand, and checked
    // again on the real length.
    if (op == "+" && (a.type == Value::Type::String || b.type == Value::Type::String)) {
        const std::size_t na = a.type == Value::Type::String ? a.s.size() : 32;
        const std::size_t nb = b.type == Value::Type::String ? b.s.size() : 32;
        if (na + nb > kMaxStringLength + 64) fail("String too long.");
        requireMemory(na + nb);
        std::string joined = a.asString();
        joined += b.asString();
        if (joined.size() > kMaxStringLength) fail("String too long.");
        return Value::ofString(std::move(joined));
    }
    auto isInt = [](const Value& v) {
        return v.type == Value::Type::Int ||
               (v.type == Value::Type::String && readsAsNumber(v.s) &&
                v.s.find_first_of(".eE") == std::string::npos);
    };
    if ((a.type == Value::Type::String && !readsAsNumber(a.s)) ||
        (b.type == Value::Type::String && !readsAsNumber(b.s)))
        fail("Illegal operation \"" + op + "\" on a string.");
    if (isInt(a) && isInt(b)) {
        // Integers and integer-looking strings are combined in 64 bits, then wrapped to 32:
        // 2147483647 + 1 gives -2147483648. Division and % truncate toward zero.
        long long x = a.asInt(), y = b.asInt(), r = 0;
        if ((op == "/" || op == "%") && y == 0) fail("Divide by zero.");
        if (op == "+") r = x + y;
        else if (op == "-") r = x - y;
        else if (op == "*") r = x * y;
        else if (op == "/") r = x / y;
        else if (op == "%") r = x % y;
        // Wrap to 32 bits as the language's int does.
        return Value::ofInt(static_cast<int>(static_cast<std::uint32_t>(r)));
    }
    // Any operator not matched above is computed with fmod; for example, 7.5 % 2 gives 1.5.
    double x = a.asDouble(), y = b.asDouble();
    if (op == "+") return Value::ofFloat(x + y);
    if (op == "-") return Value::ofFloat(x - y);
    if (op == "*") return Value::ofFloat(x * y);
    if (op == "/") {
        if (y == 0.0) fail("Divide by zero.");
        return Value::ofFloat(x / y);
    }
    if (y == 0.0) fail("Divide by zero.");
    return Value::ofFloat(std::fmod(x, y));
}

Value Runner::evalBinary(const Expr& e, Frame& frame) {
    const std::string& op = e.op;
    // && and || evaluate their right side only when needed and always answer 0 or 1.
    if (op == "&&") {
        if (!truthy(eval(*e.args[0], frame))) return Value::ofInt(0);
        return Value::ofInt(truthy(eval(*e.args[1], frame)) ? 1 : 0);
    }
    if (op == "||") {
        if (truthy(eval(*e.args[0], frame))) return Value::ofInt(1);
        return Value::ofInt(truthy(eval(*e.args[1], frame)) ? 1 : 0);
    }
    // Operands are read in place: comparing or joining a long string does not copy it first.
    Value tempA, tempB;
    VarPtr holdA, holdB;
    const Value& a = evalRead(*e.args[0], frame, tempA, holdA);
    const Value& b = evalRead(*e.args[1], frame, tempB, holdB);
    if (op == "==" || op == "!=" || op == "<" || op == ">" || op == "<=" || op == ">=") {
        if (a.isArray() || b.isArray()) fail("Illegal comparison of arrays.");
        int cmp;
        // Two strings compare byte by byte. Otherwise both sides compare as numbers, so "10" > 9
        // is 1.
        if (a.type == Value::Type::String && b.type == Value::Type::String) {
            cmp = a.s.compare(b.s);
        } else {
            double x = a.asDouble(), y = b.asDouble();
            cmp = x < y ? -1 : (x > y ? 1 : 0);
        }
        bool r = op == "==" ? cmp == 0
               : op == "!=" ? cmp != 0
               : op == "<"  ? cmp < 0
               : op == ">"  ? cmp > 0
               : op == "<=" ? cmp <= 0
                            : cmp >= 0;
        return Value::ofInt(r ? 1 : 0);
    }
    return arithmetic(op, a, b);
}

// Calls: built-in language functions first, then procedures, then commands.
Value Runner::call(const Expr& e, Frame& frame) {
    const std::string& name = e.name;
    Value builtin;
    if (callBuiltin(e, frame, builtin)) return builtin;
    std::vector<Value> args;
    // Arguments are evaluated once, before findProc, which may source a script.
    for (const ExprPtr& a : e.args) args.push_back(eval(*a, frame));
    auto proc = findProc(name);
    if (proc) return callProc(*proc, args);
    if (const CommandFn* found = findCommand(name)) {
        CommandFn fn = *found;  // the command may deregister itself while it runs
        CommandCall cmd;
        cmd.name = name;
        for (std::size_t k = 0; k < args.size(); ++k) {
            Arg arg;
            // In function syntax, a string is a flag when it starts with '-' followed by a letter:
            // "-name" is a flag, "-5" is not.
            arg.isFlag = e.commandSyntax ? e.flags[k]
                                         : (args[k].type == Value::Type::String && args[k].s.size() > 1 &&
                                            args[k].s[0] == '-' &&
                                            std::isalpha(static_cast<unsigned char>(args[k].s[1])));
            arg.value = std::move(args[k]);
            cmd.args.push_back(std::move(arg));
        }
        Value result;
        std::string error;
        bool ok = false;
        {
            // The depth counter also covers MEL that the command runs itself. Other
            // std::exceptions become the error text, while MelError and bad_alloc go on up
            // unchanged.
            DepthCounter depth(name);
            try {
                ok = fn(cmd, result, error);
            } catch (const MelError&) {
                throw;
            } catch (const std::bad_alloc&) {
                throw;
            } catch (const std::exception& ex) {
                error = name + ": " + ex.what();
            }
        }
        if (!ok) fail(error.empty() ? name + ": the command failed." : error);
        return result;
    }
    fail("Cannot find procedure \"" + name + "\".");
}

// A procedure by name; an unknown name is looked up as NAME.mel on the script path and the
// file is sourced once, as the host does for procedures of its script directories.
std::shared_ptr<ProcDef> Runner::findProc(const std::string& name) {
    auto it = state().procs.find(name);
    if (it != state().procs.end()) return it->second;
    // A registered command is never shadowed by auto-sourcing. Each name is tried at most once
    // until resetInterpreterState, and the sourced file must itself define the procedure.
    if (findCommand(name)) return nullptr;
    std::set<std::string>& tried = state().autoSourced;
    if (tried.count(name)) return nullptr;
    std::string path = resolveScript(name + ".mel", false);
    if (path.empty()) return nullptr;
    tried.insert(name);
    sourceFile(path);
    it = state().procs.find(name);
    return it == state().procs.end() ? nullptr : it->second;
}

bool Runner::exists(const std::string& name) {
    // A script on the path counts as existing even before it has been sourced.
    return isBuiltin(name) || state().procs.count(name) || findCommand(name) ||
           !resolveScript(name + ".mel", false).empty();
}

std::string Runner::whatIs(const std::string& name) {
    if (isBuiltin(name) || findCommand(name)) return "Command";
    auto it = state().procs.find(name);
    if (it != state().procs.end()) {
        if (it->second->file.empty()) return "Mel procedure entered interactively.";
        return "Mel procedure found in: " + it->second->file;
    }
    std::string path = resolveScript(name + ".mel", false);
    if (!path.empty()) return "Script found in: " + path;
    return "Unknown";
}

// Arguments are converted strictly. The body runs in a new non-top-level frame with its own
// Runner, so its returned value does not touch the caller's. The saved line is restored so later
// errors name the caller's line. A typed procedure that ends without return gives its type's
// default.
Value Runner::callProc(const ProcDef& def, const std::vector<Value>& args) {
    if (args.size() != def.params.size())
        fail("Wrong number of arguments on call to " + def.name + ".");
    if (++state().procCalls > kMaxProcCalls)
        fail("Procedure calls stopped after " + std::to_string(kMaxProcCalls) + " calls.");
    DepthCounter depth(def.name);
    Frame frame;
    frame.topLevel = false;
    frame.scopes.emplace_back();
    for (std::size_t k = 0; k < args.size(); ++k) {
        const Param& param = def.params[k];
        auto var = std::make_shared<Variable>();
        var->type = param.type;
        var->isArray = param.isArray;
        var->set(convert(args[k], param.type, param.isArray, true));
        frame.scopes.back()[param.name] = var;
    }
    Runner inner;
    int savedLine = state().line;
    Flow flow = inner.exec(*def.body, frame);
    state().line = savedLine;
    if (!def.hasReturn) return {};
    if (flow != Flow::Return) return defaultValue(def.returnType, def.returnArray);
    return convert(inner.returned, def.returnType, def.returnArray, false);
}

Value Runner::evalText(const std::string& text) {
    // The text runs in a fresh top-level frame, so its declarations land among the globals. The
    // depth counter bounds eval calling eval.
    DepthCounter depth("eval");
    std::vector<StmtPtr> program = parseText(text, "");
    Frame frame;
    Runner runner;
    Value result;
    runner.runProgram(program, frame, &result, nullptr);
    return result;
}

namespace {

bool isFile(const std::filesystem::path& p) {
    std::error_code ec;
    return std::filesystem::is_regular_file(p, ec);
}

std::string readScript(const std::string& path) {
    std::error_code ec;
    // The size is checked before anything is read, so an oversized file is refused without loading
    // it.
    auto size = std::filesystem::file_size(path, ec);
    if (ec) fail("Cannot read file \"" + path + "\".");
    if (size > kMaxScriptBytes) fail("File \"" + path + "\" is too large for a script.");
    std::ifstream in(path, std::ios::binary);
    if (!in) fail("Cannot read file \"" + path + "\".");
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

Value runFile(const std::string& path, const ResultHook& hook) {
    DepthCounter depth("source");
    std::string text = readScript(path);
    std::vector<StmtPtr> program = parseText(text, path);
    // The path is pushed after parsing and popped by Pop on every exit, so sources inside the file
    // resolve next to it. An error is prefixed with the innermost file and line once; located
    // stops outer files from prefixing it again.
    state().fileStack.push_back(path);
    struct Pop {
        ~Pop() { state().fileStack.pop_back(); }
    } pop;
    Frame frame;
    Runner runner;
    Value result;
    try {
        runner.runProgram(program, frame, &result, hook);
    } catch (MelError& err) {
        if (!err.located) {
            err.message = "file: " + path + " line " + std::to_string(state().line) + ": " + err.message;
            err.located = true;
        }
        throw;
    }
    return result;
}

}  // namespace

// Finds a script: as given (absolute, or relative to the working directory), relative to the
// file being sourced, then in each directory of the script path.
std::string Runner::resolveScript(const std::string& name, bool fromCurrentFile) {
    // Without fromCurrentFile, a relative name skips the working-directory and current-file steps
    // and is searched only on the script path.
    if (name.empty()) return {};
    std::filesystem::path given(name);
    if (fromCurrentFile && isFile(given)) return given.string();
    if (given.is_absolute()) return isFile(given) ? given.string() : std::string();
    if (fromCurrentFile && !state().fileStack.empty()) {
        std::filesystem::path p = std::filesystem::path(state().fileStack.back()).parent_path() / given;
        if (isFile(p)) return p.string();
    }
    for (const std::string& dir : scriptPath()) {
        std::filesystem::path p = std::filesystem::path(dir) / given;
        if (isFile(p)) return p.string();
    }
    return {};
}

void Runner::sourceFile(const std::string& name) {
    std::string path = resolveScript(name, true);
    if (path.empty()) fail("Cannot find file \"" + name + "\" for source statement.");
    runFile(path, nullptr);
}

namespace {

// Runs one outermost or nested run, turning every failure into an error text.
template <typename Body>
bool guarded(std::string& error, Body body) {
    State& st = state();
    // Step and call counts reset only at the outermost run; the stack base is set only by the
    // outermost run on this thread and cleared when it ends. Every failure, ours or the library's,
    // becomes error text.
    if (st.runDepth == 0) {
        st.loopSteps = 0;
        st.procCalls = 0;
    }
    ++st.runDepth;
    char base;
    const bool outermost = tStackBase == nullptr;
    if (outermost) tStackBase = &base;
    bool ok = false;
    try {
        body();
        ok = true;
    } catch (const MelError& err) {
        error = err.message;
    } catch (const std::bad_alloc&) {
        error = "Out of memory.";
    } catch (const std::exception& ex) {
        error = ex.what();
    }
    if (outermost) tStackBase = nullptr;
    --st.runDepth;
    return ok;
}

}  // namespace

}  // namespace detail

using namespace detail;

bool execute(const std::string& text, Value& result, std::string& error,
             const std::function<void(const Value&)>& onTopLevelResult) {
    // The text is logged before it runs; result ends as the value of the last top-level statement.
    commandLog().push_back(text);
    result = Value{};
    error.clear();
    return guarded(error, [&] {
        DepthCounter depth("execute");
        std::vector<StmtPtr> program = parseText(text, "");
        Frame frame;
        Runner runner;
        runner.runProgram(program, frame, &result, onTopLevelResult);
    });
}

bool execute(const std::string& text, Value& result, std::string& error) {
    return execute(text, result, error, nullptr);
}

bool executeFile(const std::string& path, Value& result, std::string& error,
                 const std::function<void(const Value&)>& onTopLevelResult) {
    result = Value{};
    error.clear();
    return guarded(error, [&] {
        // The path is first tried as given, then on the script path.
        std::string found = isFile(path) ? path : Runner::resolveScript(path, false);
        if (found.empty()) fail("Cannot find file \"" + path + "\".");
        result = runFile(found, onTopLevelResult);
    });
}

bool executeFile(const std::string& path, Value& result, std::string& error) {
    return executeFile(path, result, error, nullptr);
}

bool procedureExists(const std::string& name) { return state().procs.count(name) != 0; }

void resetInterpreterState() {
    State& st = state();
    // Globals, procedures and the auto-source record are cleared, so a name may be auto-sourced
    // again.
    st.globals.clear();
    st.procs.clear();
    st.autoSourced.clear();
}

}  // namespace kivhost::mel
