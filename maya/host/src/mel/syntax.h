#pragma once
// Internals of the MEL interpreter shared by its parts: the errors, the guards, and the syntax
// tree that the parser (parser.cpp, over the lexer in lexer.h) builds and the evaluator
// (evaluator.cpp, with the language's built-in functions in builtins.cpp) runs.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "mel/mel.h"

namespace kivhost::mel::detail {

// Guards that keep hostile or mistaken scripts from exhausting the stack, the memory or time.
// The memory budget and the time limit are settings (see mel.h); these are fixed.
constexpr int kMaxNesting = 200;              // syntax nesting (parentheses, blocks)
constexpr int kMaxChain = 1000;               // operators in one chain (1 + 1 + ...)
constexpr std::ptrdiff_t kStackBudget = std::ptrdiff_t{4} << 20;  // bytes of stack for one run
constexpr int kMaxCallDepth = 100;            // procedure, eval and source nesting
constexpr long long kMaxLoopSteps = 1000000;  // loop iterations of one outermost run
constexpr std::size_t kMaxArrayLength = std::size_t{1} << 20;
constexpr std::size_t kMaxStringLength = std::size_t{1} << 26;
constexpr std::uintmax_t kMaxScriptBytes = std::uintmax_t{64} << 20;

// A run-time error. A fatal one (a budget, the time limit, an interrupt) ends the whole run:
// `catch` does not stop it.
struct MelError {
    std::string message;
    bool located = false;  // a file and line were already put in front of the message
    bool fatal = false;
};

[[noreturn]] void fail(const std::string& message);
[[noreturn]] void failFatal(const std::string& message);

enum class VarType { String, Int, Float };

const char* varTypeName(VarType t);
std::string typeName(const Value& v);

// ---------------------------------------------------------------------------------------
// Syntax tree

struct Expr;
struct Stmt;
using ExprPtr = std::unique_ptr<Expr>;
using StmtPtr = std::unique_ptr<Stmt>;

enum class ExprKind { Literal, Var, Unary, Binary, Ternary, Call, ArrayLit, Assign, IncDec };

struct Expr {
    ExprKind kind = ExprKind::Literal;
    Value literal;
    std::string name;  // variable or called name
    std::string op;
    std::vector<ExprPtr> args;  // operands, call arguments, array items
    std::vector<bool> flags;    // Call: which arguments are unquoted flag words
    bool commandSyntax = false; // Call: written as `name arg arg` rather than name(arg, arg)
    ExprPtr index;              // Var, Assign, IncDec: the array index, if any
    bool prefix = false;        // IncDec: ++$i rather than $i++
    int depth = 0;              // Binary: operators below this one
};

struct Param {
    VarType type = VarType::String;
    bool isArray = false;
    std::string name;
};

struct ProcDef {
    std::string name;
    bool global = false;
    bool hasReturn = false;
    VarType returnType = VarType::String;
    bool returnArray = false;
    std::vector<Param> params;
    StmtPtr body;
    std::string file;  // where it was defined ("" when entered interactively)
};

enum class StmtKind { Empty, Expr, Decl, If, While, DoWhile, For, ForIn, Block, Return, Break,
                      Continue, Proc, Source };

struct DeclItem {
    std::string name;
    bool isArray = false;
    ExprPtr size;
    ExprPtr init;
};

struct Stmt {
    StmtKind kind = StmtKind::Empty;
    int line = 0;
    ExprPtr expr;  // expression, condition, returned value, iterated array, sourced path
    ExprPtr init;  // for: initialisation
    ExprPtr step;  // for: step
    StmtPtr body;  // loop body, if-branch
    StmtPtr otherwise;
    std::vector<StmtPtr> block;
    VarType declType = VarType::String;
    bool global = false;
    std::vector<DeclItem> items;
    std::string name;  // for-in variable
    std::shared_ptr<ProcDef> proc;
};

// Parses MEL source; file names the source in error messages ("" for text typed or passed to
// eval). Throws MelError on a syntax error.
std::vector<StmtPtr> parseText(const std::string& text, const std::string& file);

}  // namespace kivhost::mel::detail
