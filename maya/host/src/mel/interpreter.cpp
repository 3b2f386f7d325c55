// The MEL interpreter: a parser from source text to a small syntax tree, and a tree walker
// that runs it against the registered commands, the procedures and the variables.
//
// The interpreter is re-entrant: a command may run MEL itself (a plug-in command calling
// MGlobal::executeCommand), so everything that belongs to one run lives on the C++ stack and
// only the variables, the procedures and the guards are process-wide.
#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <climits>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <set>
#include <sstream>
#include <unordered_map>

#include "mel/mel.h"

namespace kivhost::mel {

// Turns MEL text into a tree of Stmt and Expr nodes with a backtracking recursive-descent Parser,
// then walks that tree with a Runner whose exec handles statements and whose eval handles
// expressions. Requests come in through execute or executeFile, pass through guarded, which turns
// failures into text and sets the run's stack base, then parseText, then Runner::runProgram. Calls
// are resolved in call() in this order: built-in words, procedures (auto-sourcing NAME.mel), then
// registered commands from findCommand. Global variables, procedures, depth counters, the loop
// budget and the stack of sourced files live in the single State from state(), so nested runs
// started by commands share them. Within a program, procedures are defined before any statement
// runs.
const CommandFn* findCommand(const std::string& name);  // registry.cpp

namespace {

// Guards that keep hostile or mistaken scripts from exhausting the stack, the memory or time.
constexpr int kMaxNesting = 200;              // syntax nesting (parentheses, blocks)
// Each Binary node records how many operators lie below it, so in `1 + 1 + 1` the outer node has
// depth 2; binary() rejects a node whose depth would pass this.
constexpr int kMaxChain = 1000;               // operators in one chain (1 + 1 + ...)
// std::ptrdiff_t{4} << 20 is 4194304 bytes, measured by checkStack from the address that guarded
// stored in tStackBase.
constexpr std::ptrdiff_t kStackBudget = std::ptrdiff_t{4} << 20;  // bytes of stack for one run
// Counted by DepthCounter, which execute, eval, source, each procedure call and each command call
// all increment for as long as they run.
constexpr int kMaxCallDepth = 100;            // procedure, eval and source nesting
// Shared by all loops of one outermost run, because guarded resets loopSteps only when runDepth is
// zero.
constexpr long long kMaxLoopSteps = 1000000;  // loop iterations of one outermost run
// 1 << 20 is 1048576; this bounds both a declared array size and any index that indexOf accepts.
constexpr std::size_t kMaxArrayLength = std::size_t{1} << 20;
// 1 << 26 is 67108864 characters, checked only when "+" joins two texts in arithmetic().
constexpr std::size_t kMaxStringLength = std::size_t{1} << 26;
// 64 << 20 bytes; readScript compares it with the file size before it reads anything.
constexpr std::uintmax_t kMaxScriptBytes = std::uintmax_t{64} << 20;

// The one error type of a run: fail throws it, parseText and runFile prefix its message with
// location, and guarded turns it into the caller's error text.
struct MelError {
    std::string message;
    // parseText and runFile both check this flag, so a message crossing nested sourced files gets
    // only the innermost file and line.
    bool located = false;  // a file and line were already put in front of the message
};

// Run-time errors start with located false; the file and line are added later by whoever catches
// them first and knows the file.
[[noreturn]] void fail(const std::string& message) { throw MelError{message}; }

// Declared element types of variables, parameters and procedure returns; whether something is an
// array is kept in a separate flag beside it.
enum class VarType { String, Int, Float };

// Used to build the target type in convert's error message, such as "int" plus "[]" giving
// "int[]".
const char* varTypeName(VarType t) {
    switch (t) {
    case VarType::String: return "string";
    case VarType::Int: return "int";
    case VarType::Float: return "float";
    }
    return "";
}

// Names a value's run-time type for error messages; a value with no type prints as "void".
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
// Syntax tree

struct Expr;
struct Stmt;
using ExprPtr = std::unique_ptr<Expr>;
using StmtPtr = std::unique_ptr<Stmt>;

// Which Expr fields are used depends on this kind: Literal uses literal, Var and IncDec use name
// and index, Binary and Unary use op and args, and Call uses name, args and flags.
enum class ExprKind { Literal, Var, Unary, Binary, Ternary, Call, ArrayLit, Assign, IncDec };

// One node shape for every expression kind; children are owned through unique_ptr, so a tree is
// freed recursively when its root goes.
struct Expr {
    ExprKind kind = ExprKind::Literal;
    Value literal;
    std::string name;  // variable or called name
    std::string op;
    std::vector<ExprPtr> args;  // operands, call arguments, array items
    // Kept parallel to args, one entry per argument, and read in call() only when commandSyntax is
    // set.
    std::vector<bool> flags;    // Call: which arguments are unquoted flag words
    bool commandSyntax = false; // Call: written as `name arg arg` rather than name(arg, arg)
    ExprPtr index;              // Var, Assign, IncDec: the array index, if any
    bool prefix = false;        // IncDec: ++$i rather than $i++
    // Set only by binary(); leaves and other kinds keep 0, so a chain's depth counts only its
    // directly nested Binary nodes.
    int depth = 0;              // Binary: operators below this one
};

// One declared procedure parameter; callProc uses its type and isArray for the strict conversion
// of the matching argument.
struct Param {
    VarType type = VarType::String;
    bool isArray = false;
    std::string name;
};

// Held by shared_ptr because the procedure map and the Proc statement both own it, and call()
// keeps its own copy so a procedure redefined while it runs stays alive until it returns.
struct ProcDef {
    std::string name;
    bool global = false;
    // When false a call always yields no value, even if the body returns one; returnType and
    // returnArray are read only when this is true.
    bool hasReturn = false;
    VarType returnType = VarType::String;
    bool returnArray = false;
    std::vector<Param> params;
    StmtPtr body;
    // whatIs reports this path; it is the file passed to the Parser, empty for eval and
    // interactive text.
    std::string file;  // where it was defined ("" when entered interactively)
};

// Loop control is not an exception: Break, Continue and Return statements produce a Flow value
// that exec passes outward.
enum class StmtKind { Empty, Expr, Decl, If, While, DoWhile, For, ForIn, Block, Return, Break,
                      Continue, Proc, Source };

// One name in a declaration; size is parsed only after "[" and is ignored by declare when init is
// present.
struct DeclItem {
    std::string name;
    bool isArray = false;
    ExprPtr size;
    ExprPtr init;
};

// One node shape for every statement kind; only the fields listed for a kind are filled, the rest
// stay empty.
struct Stmt {
    StmtKind kind = StmtKind::Empty;
    // Copied into state().line by exec, so a run-time error inside a sourced file can be prefixed
    // with the line of the statement that was running.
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

// ---------------------------------------------------------------------------------------
// Parser

struct SyntaxError {
    // The line the parser had reached when it gave up, or, for an unterminated string, the line
    // where that string began.
    int line;
};

// Recursive descent with backtracking: where the grammar is ambiguous it saves p_ and line_, tries
// one reading, and restores both before trying another.
class Parser {
  public:
    // Only a reference to the source is kept, so the text must outlive the parser; parseText
    // satisfies this by parsing and returning within one call.
    Parser(const std::string& src, std::string file) : s_(src), file_(std::move(file)) {}

    // A "}" at top level is an error here because parseBlock consumes its own closing brace, so
    // any brace reaching this point has no opening one.
    std::vector<StmtPtr> parseProgram() {
        std::vector<StmtPtr> out;
        for (;;) {
            skipWs();
            if (atEnd()) break;
            if (peek() == '}') error();
            out.push_back(parseStatement());
        }
        return out;
    }

  private:
    // Bound to the caller's text; every substring the tree needs is copied out of it, so the tree
    // outlives the text.
    const std::string& s_;
    std::string file_;
    // Position of the next character; backtracking restores it together with line_.
    std::size_t p_ = 0;
    // Advanced only by get(); the direct ++p_ moves elsewhere cross only identifier, digit, space,
    // tab or word characters, none of which is a newline, so the count stays right.
    int line_ = 1;
    // Current nesting of statements and expressions; DepthGuard raises it and lowers it again even
    // when an exception unwinds a failed attempt.
    int depth_ = 0;

    // Statements, parseExpr, parseUnary and parsePrimary each take one level, so each nested
    // parenthesis costs three (parseExpr, parseUnary, parsePrimary); a statement of nested
    // parentheses therefore passes 200 levels at about 65 of them.
    struct DepthGuard {
        Parser& parser;
        explicit DepthGuard(Parser& p) : parser(p) {
            if (++parser.depth_ > kMaxNesting) parser.error();
        }
        ~DepthGuard() { --parser.depth_; }
    };

    // Thrown as SyntaxError rather than MelError, so the backtracking catch in parseStatement can
    // tell it apart from a real run-time failure.
    [[noreturn]] void error() { throw SyntaxError{line_}; }
    bool atEnd() const { return p_ >= s_.size(); }
    // Returns '\0' past the end, which matches no token, so lookahead needs no bounds checks.
    char peek(std::size_t k = 0) const { return p_ + k < s_.size() ? s_[p_ + k] : '\0'; }
    // Callers must make sure they are not at the end; this is the only place a newline raises
    // line_.
    char get() {
        char c = s_[p_++];
        if (c == '\n') ++line_;
        return c;
    }
    static bool identStart(char c) { return std::isalpha(static_cast<unsigned char>(c)) || c == '_'; }
    static bool identChar(char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '_'; }

    void skipWs() {
        for (;;) {
            char c = peek();
            if (c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\f' || c == '\v') {
                get();
            } else if (c == '/' && peek(1) == '/') {
                while (!atEnd() && peek() != '\n') get();
            } else if (c == '/' && peek(1) == '*') {
                get();
                get();
                while (!(peek() == '*' && peek(1) == '/')) {
                    if (atEnd()) error();
                    get();
                }
                get();
                get();
            } else {
                return;
            }
        }
    }

    // Fails unless the next character can start a name, so callers may use it to demand an
    // identifier.
    std::string readIdent() {
        if (!identStart(peek())) error();
        std::size_t b = p_;
        while (identChar(peek())) ++p_;
        return s_.substr(b, p_ - b);
    }

    // Looks ahead without consuming, and requires that no name character follows, so "else" is
    // found in "else if" but not in "elsewhere".
    bool keywordAhead(const char* kw) const {
        std::size_t n = std::char_traits<char>::length(kw);
        return s_.compare(p_, n, kw) == 0 && !identChar(p_ + n < s_.size() ? s_[p_ + n] : '\0');
    }

    // Matches the exact text after skipping white space, with no word boundary; this is why
    // parseRelational tries "<=" and ">=" before "<" and ">".
    bool accept(const char* tok) {
        skipWs();
        std::size_t n = std::char_traits<char>::length(tok);
        if (s_.compare(p_, n, tok) != 0) return false;
        for (std::size_t k = 0; k < n; ++k) get();
        return true;
    }

    void expect(const char* tok) {
        if (!accept(tok)) error();
    }

    // A statement ends at ";" (consumed), or before "}" or the end of the text.
    void expectEnd() {
        // A missing ";" is allowed before "}" or at the end of the text, so the last statement of
        // a block or script may omit it.
        skipWs();
        if (peek() == ';') {
            get();
            return;
        }
        if (peek() == '}' || atEnd()) return;
        error();
    }

    // Writes t only when the word names a type; otherwise t is left untouched and false is
    // returned.
    static bool typeWord(const std::string& w, VarType& t) {
        if (w == "string") t = VarType::String;
        else if (w == "int") t = VarType::Int;
        else if (w == "float") t = VarType::Float;
        else return false;
        return true;
    }

    StmtPtr make(StmtKind kind, int line) {
        auto st = std::make_unique<Stmt>();
        st->kind = kind;
        st->line = line;
        return st;
    }

    // Dispatches on the first word; any word not recognised below is a call, so keywords are
    // reserved only at the start of a statement.
    StmtPtr parseStatement() {
        DepthGuard guard(*this);
        skipWs();
        int line = line_;
        char c = peek();
        // A lone ";" becomes an Empty statement rather than being skipped, so `if ($x);` has a
        // body.
        if (c == ';') {
            get();
            return make(StmtKind::Empty, line);
        }
        if (c == '{') return parseBlock();
        if (identStart(c)) {
            std::size_t start = p_;
            int startLine = line_;
            std::string word = readIdent();
            VarType type;
            // The word is put back so the boolean is read as the first operand of an expression,
            // such as `true && $x`.
            if (word == "true" || word == "false" || word == "on" || word == "off" ||
                word == "yes" || word == "no") {
                p_ = start;
                line_ = startLine;
                auto st = make(StmtKind::Expr, line);
                st->expr = parseExpr();
                expectEnd();
                return st;
            }
            if (word == "if") return parseIf(line);
            if (word == "while") {
                auto st = make(StmtKind::While, line);
                expect("(");
                st->expr = parseExpr();
                expect(")");
                st->body = parseStatement();
                return st;
            }
            if (word == "do") {
                auto st = make(StmtKind::DoWhile, line);
                st->body = parseStatement();
                skipWs();
                // readIdent then consumes the "while" that keywordAhead has just confirmed.
                if (!keywordAhead("while")) error();
                readIdent();
                expect("(");
                st->expr = parseExpr();
                expect(")");
                expectEnd();
                return st;
            }
            if (word == "for") return parseFor(line);
            if (word == "return") {
                auto st = make(StmtKind::Return, line);
                skipWs();
                // A value is read only when the statement does not end right away, so `return;`
                // and `return }` return nothing.
                if (peek() != ';' && peek() != '}' && !atEnd()) st->expr = parseExpr();
                expectEnd();
                return st;
            }
            // These statements only produce a Flow value; whether anything stops depends on the
            // loop or block exec that receives it.
            if (word == "break" || word == "continue") {
                expectEnd();
                return make(word == "break" ? StmtKind::Break : StmtKind::Continue, line);
            }
            // After "global" only "proc" or a type word may follow; anything else is a syntax
            // error.
            if (word == "global") {
                skipWs();
                std::string next = readIdent();
                if (next == "proc") return parseProc(true, line);
                if (typeWord(next, type)) return parseDecl(type, true, line);
                error();
            }
            if (word == "proc") return parseProc(false, line);
            if (typeWord(word, type)) return parseDecl(type, false, line);
            // A path starting with a quote, "$", "(" or a back-quote is an expression; otherwise
            // the raw text up to white space, ";" or "}" is used, so `source lib/tools.mel;`
            // yields the path "lib/tools.mel".
            if (word == "source") {
                auto st = make(StmtKind::Source, line);
                skipWs();
                if (peek() == '"' || peek() == '$' || peek() == '(' || peek() == '`') {
                    st->expr = parsePrimary();
                } else {
                    std::size_t b = p_;
                    while (!atEnd() && !std::isspace(static_cast<unsigned char>(peek())) &&
                           peek() != ';' && peek() != '}')
                        ++p_;
                    if (b == p_) error();
                    st->expr = std::make_unique<Expr>();
                    st->expr->literal = Value::ofString(s_.substr(b, p_ - b));
                }
                expectEnd();
                return st;
            }
            // A call: function syntax when "(" follows the name, else command syntax. A
            // parenthesised first argument of a command (`setAttr ($n + ".tx") 1`) also starts
            // with "(", so command syntax is tried when the function form does not end the
            // statement.
            // With a space before "(" the call must end the statement (`print ($a + 1);`);
            // otherwise the words are a command's (`setAttr ($n + ".tx") -1;`).
            std::size_t afterName = p_;
            // afterName and afterLine mark the point where command words will start if the
            // function-call reading is rejected.
            int afterLine = line_;
            while (peek() == ' ' || peek() == '\t') ++p_;
            // Example: `print ($a + 1);` is spaced, so parsePrimary reads the call and ";" ends
            // it; in `setAttr ($n + ".tx") -1;` the call ends before "-1", expectEnd throws, and
            // the catch falls back to command words.
            if (peek() == '(') {
                bool spaced = p_ != afterName;
                std::size_t save = p_;
                int saveLine = line_;
                p_ = start;
                line_ = startLine;
                try {
                    auto st = make(StmtKind::Expr, line);
                    // Unspaced, the whole expression is parsed, so `f(1) + 2;` is one call plus
                    // two; spaced, only the call itself is read.
                    st->expr = spaced ? parsePrimary() : parseExpr();
                    expectEnd();
                    return st;
                } catch (const SyntaxError&) {
                    p_ = save;
                    line_ = saveLine;
                }
            }
            // Command syntax rereads everything after the name, including any "(" the failed
            // attempt had passed.
            p_ = afterName;
            line_ = afterLine;
            auto st = make(StmtKind::Expr, line);
            st->expr = parseCommandWords(word, false);
            expectEnd();
            return st;
        }
        // Statements that start with something other than a name, such as `$x = 1;`, `++$i;` or
        // `(f())`, are plain expressions.
        auto st = make(StmtKind::Expr, line);
        st->expr = parseExpr();
        expectEnd();
        return st;
    }

    // An unterminated block fails at the end of the text; each "}" is consumed here, so every
    // statement in the block is read by parseStatement.
    StmtPtr parseBlock() {
        auto st = make(StmtKind::Block, line_);
        expect("{");
        for (;;) {
            skipWs();
            if (atEnd()) error();
            if (peek() == '}') {
                get();
                return st;
            }
            st->block.push_back(parseStatement());
        }
    }

    // The else binds to the nearest if, because a nested if inside the body checks for else first.
    StmtPtr parseIf(int line) {
        auto st = make(StmtKind::If, line);
        expect("(");
        st->expr = parseExpr();
        expect(")");
        st->body = parseStatement();
        skipWs();
        if (keywordAhead("else")) {
            readIdent();
            st->otherwise = parseStatement();
        }
        return st;
    }

    // A leading "$name" is read only as a trial: if "in" does not follow, as in `for ($i = 0;
    // ...)`, the position is restored and the three-part form is parsed.
    StmtPtr parseFor(int line) {
        expect("(");
        skipWs();
        // for ($x in $array)
        if (peek() == '$') {
            std::size_t save = p_;
            int saveLine = line_;
            get();
            std::string name = readIdent();
            skipWs();
            if (keywordAhead("in")) {
                readIdent();
                auto st = make(StmtKind::ForIn, line);
                st->name = name;
                st->expr = parseExpr();
                expect(")");
                st->body = parseStatement();
                return st;
            }
            p_ = save;
            line_ = saveLine;
        }
        // Each of the three parts may be left out; a missing condition leaves expr null, and exec
        // then loops until break, return or the step budget.
        auto st = make(StmtKind::For, line);
        skipWs();
        if (peek() != ';') st->init = parseExpr();
        expect(";");
        skipWs();
        if (peek() != ';') st->expr = parseExpr();
        expect(";");
        skipWs();
        if (peek() != ')') st->step = parseExpr();
        expect(")");
        st->body = parseStatement();
        return st;
    }

    // One statement may declare several names, such as `int $a, $b[3], $c = 2;`; each becomes a
    // DeclItem sharing the type and the global flag.
    StmtPtr parseDecl(VarType type, bool global, int line) {
        auto st = make(StmtKind::Decl, line);
        st->declType = type;
        st->global = global;
        do {
            skipWs();
            if (peek() != '$') error();
            get();
            DeclItem item;
            item.name = readIdent();
            if (peek() == '[') {
                get();
                item.isArray = true;
                skipWs();
                if (peek() != ']') item.size = parseExpr();
                expect("]");
            }
            skipWs();
            // "==" is not an initialiser, so `int $a == 1` is left for expectEnd to reject.
            if (peek() == '=' && peek(1) != '=') {
                get();
                item.init = parseExpr();
            }
            st->items.push_back(std::move(item));
        } while (accept(","));
        expectEnd();
        return st;
    }

    // The first word is a return type only when another name or "[" follows it, so `proc string[]
    // f()` returns an array while in `proc f()` the word f is the name.
    StmtPtr parseProc(bool global, int line) {
        auto def = std::make_shared<ProcDef>();
        def->global = global;
        def->file = file_;
        skipWs();
        std::string first = readIdent();
        VarType type;
        skipWs();
        if (typeWord(first, type) && (identStart(peek()) || peek() == '[')) {
            def->hasReturn = true;
            def->returnType = type;
            if (accept("[")) {
                expect("]");
                def->returnArray = true;
            }
            skipWs();
            def->name = readIdent();
        } else {
            def->name = first;
        }
        expect("(");
        skipWs();
        if (peek() != ')') {
            do {
                skipWs();
                Param param;
                // Every parameter needs a type word and a "$" name; "[]" after the name makes it
                // an array.
                if (!typeWord(readIdent(), param.type)) error();
                skipWs();
                if (peek() != '$') error();
                get();
                param.name = readIdent();
                if (accept("[")) {
                    expect("]");
                    param.isArray = true;
                }
                def->params.push_back(param);
            } while (accept(","));
        }
        expect(")");
        skipWs();
        // A body must be a braced block; a single statement is rejected.
        if (peek() != '{') error();
        def->body = parseBlock();
        auto st = make(StmtKind::Proc, line);
        st->proc = std::move(def);
        return st;
    }

    // Words of a command in command syntax, up to ";", "}" or the end (or the closing
    // back-quote of a sub-command).
    ExprPtr parseCommandWords(const std::string& name, bool inBackquote) {
        // Quoted text, variables, back-quoted commands, parenthesised expressions and braces
        // become parsed arguments; anything else is a bare word read by wordValue, and its flag is
        // set only for a dash followed by a letter, so "-name" is a flag but "-1" is not.
        auto call = std::make_unique<Expr>();
        call->kind = ExprKind::Call;
        call->name = name;
        call->commandSyntax = true;
        for (;;) {
            skipWs();
            char c = peek();
            if (atEnd() || c == ';' || c == '}') break;
            if (c == '`' && inBackquote) break;
            if (c == '"' || c == '$' || c == '`' || c == '(' || c == '{') {
                call->args.push_back(parsePostfix());
                call->flags.push_back(false);
                continue;
            }
            // A stray ")" cannot start a word; this also makes a parenthesised trial inside
            // back-quotes fail cleanly.
            if (c == ')') error();
            std::size_t b = p_;
            // A comma does not end a word, so `cmd 1,2` passes the single string "1,2".
            while (!atEnd()) {
                char d = peek();
                if (std::isspace(static_cast<unsigned char>(d)) || d == ';' || d == '`' ||
                    d == '"' || d == '{' || d == '}' || d == '(' || d == ')')
                    break;
                ++p_;
            }
            std::string word = s_.substr(b, p_ - b);
            auto lit = std::make_unique<Expr>();
            lit->literal = wordValue(word);
            call->args.push_back(std::move(lit));
            call->flags.push_back(word.size() > 1 && word[0] == '-' &&
                                  std::isalpha(static_cast<unsigned char>(word[1])));
        }
        return call;
    }

    // An unquoted word is a number when it reads as one, else a string.
    static Value wordValue(const std::string& w) {
        // Examples: "12" is int 12; "-3.5" is float; "1e3" is float 1000; "3000000000" is out of
        // int range and becomes float 3e9; "12ab" and "." stay strings because strtod stops before
        // the end; "-x" is a string.
        if (w.empty()) return Value::ofString(w);
        const char* b = w.c_str();
        char* end = nullptr;
        bool looksNumeric = std::isdigit(static_cast<unsigned char>(w[0])) || w[0] == '.' ||
                            ((w[0] == '-' || w[0] == '+') && w.size() > 1 &&
                             (std::isdigit(static_cast<unsigned char>(w[1])) || w[1] == '.'));
        if (!looksNumeric) return Value::ofString(w);
        // Words with no ".", "e" or "E" are tried as whole ints first; errno catches overflow of
        // long long, and the range test catches values that fit long long but not int.
        if (w.find_first_of(".eE") == std::string::npos) {
            errno = 0;
            long long v = std::strtoll(b, &end, 10);
            if (*end == '\0' && errno == 0 && v >= INT_MIN && v <= INT_MAX)
                return Value::ofInt(static_cast<int>(v));
        }
        double d = std::strtod(b, &end);
        if (*end == '\0') return Value::ofFloat(d);
        return Value::ofString(w);
    }

    // Assignment is recognised only when the expression starts with "$name" or "$name[...]"
    // followed by "=", "+=", "-=", "*=" or "/="; the right side is parsed again by parseExpr,
    // which makes `$a = $b = 1` group to the right.
    ExprPtr parseExpr() {
        DepthGuard guard(*this);
        skipWs();
        if (peek() == '$') {
            std::size_t save = p_;
            int saveLine = line_;
            get();
            if (identStart(peek())) {
                std::string name = readIdent();
                ExprPtr index;
                if (peek() == '[') {
                    get();
                    index = parseExpr();
                    expect("]");
                }
                skipWs();
                std::string op;
                // "==" is excluded so `$a == 1` rewinds and is parsed as a comparison.
                if (peek() == '=' && peek(1) != '=') op = "=";
                else if ((peek() == '+' || peek() == '-' || peek() == '*' || peek() == '/') &&
                         peek(1) == '=')
                    op = std::string(1, peek()) + "=";
                if (!op.empty()) {
                    for (std::size_t k = 0; k < op.size(); ++k) get();
                    auto e = std::make_unique<Expr>();
                    e->kind = ExprKind::Assign;
                    e->name = name;
                    e->op = op;
                    e->index = std::move(index);
                    e->args.push_back(parseExpr());
                    return e;
                }
            }
            // On rewind the index parsed above is thrown away and read again as part of an
            // ordinary expression.
            p_ = save;
            line_ = saveLine;
        }
        return parseTernary();
    }

    // Operator chains parse in a loop but evaluate (and free) recursively, so their depth is
    // bounded like the parser's own nesting.
    ExprPtr binary(const std::string& op, ExprPtr a, ExprPtr b) {
        // The depth of a chain grows by one per operator: in `1 + 2 + 3` the first "+" node has
        // depth 1 and the outer one depth 2; the 1001st operator in a row fails with a MelError
        // that names the line.
        int depth = std::max(a->depth, b->depth) + 1;
        if (depth > kMaxChain)
            fail("line " + std::to_string(line_) + ": Expression too long (more than " +
                 std::to_string(kMaxChain) + " operators in a row).");
        auto e = std::make_unique<Expr>();
        e->depth = depth;
        e->kind = ExprKind::Binary;
        e->op = op;
        e->args.push_back(std::move(a));
        e->args.push_back(std::move(b));
        return e;
    }

    // Both branches go through parseExpr, so an assignment may appear in either, and `a ? b : c ?
    // d : e` nests to the right.
    ExprPtr parseTernary() {
        ExprPtr c = parseOr();
        if (!accept("?")) return c;
        auto e = std::make_unique<Expr>();
        e->kind = ExprKind::Ternary;
        e->args.push_back(std::move(c));
        e->args.push_back(parseExpr());
        expect(":");
        e->args.push_back(parseExpr());
        return e;
    }

    // Precedence from loosest to tightest runs ||, &&, equality, relational, additive,
    // multiplicative, unary; each level loops, so equal operators group to the left.
    ExprPtr parseOr() {
        ExprPtr a = parseAnd();
        while (accept("||")) a = binary("||", std::move(a), parseAnd());
        return a;
    }

    ExprPtr parseAnd() {
        ExprPtr a = parseEquality();
        while (accept("&&")) a = binary("&&", std::move(a), parseEquality());
        return a;
    }

    ExprPtr parseEquality() {
        ExprPtr a = parseRelational();
        for (;;) {
            if (accept("==")) a = binary("==", std::move(a), parseRelational());
            else if (accept("!=")) a = binary("!=", std::move(a), parseRelational());
            else return a;
        }
    }

    ExprPtr parseRelational() {
        ExprPtr a = parseAdditive();
        for (;;) {
            // "<=" and ">=" must be tried first; because accept has no boundary check, trying "<"
            // first would take the "<" of "<=" and leave "=" behind.
            if (accept("<=")) a = binary("<=", std::move(a), parseAdditive());
            else if (accept(">=")) a = binary(">=", std::move(a), parseAdditive());
            else if (accept("<")) a = binary("<", std::move(a), parseAdditive());
            else if (accept(">")) a = binary(">", std::move(a), parseAdditive());
            else return a;
        }
    }

    ExprPtr parseAdditive() {
        ExprPtr a = parseMultiplicative();
        for (;;) {
            skipWs();
            char c = peek();
            // "+=", "-=", "++" and "--" are not additive operators here; the loop stops so the
            // caller can treat them as assignment or increment.
            if ((c == '+' || c == '-') && peek(1) != '=' && peek(1) != c) {
                get();
                a = binary(std::string(1, c), std::move(a), parseMultiplicative());
            } else {
                return a;
            }
        }
    }

    ExprPtr parseMultiplicative() {
        ExprPtr a = parseUnary();
        for (;;) {
            skipWs();
            char c = peek();
            // "*=" and friends end the chain, leaving them to the assignment check in parseExpr.
            if ((c == '*' || c == '/' || c == '%') && peek(1) != '=') {
                get();
                a = binary(std::string(1, c), std::move(a), parseUnary());
            } else {
                return a;
            }
        }
    }

    // A prefix "++" or "--" must be followed by a variable, possibly indexed; parsePostfix's Var
    // node is turned into IncDec in place, and a node that already became a postfix IncDec, as in
    // `++$i++`, is rejected.
    ExprPtr parseUnary() {
        DepthGuard guard(*this);
        skipWs();
        char c = peek();
        if ((c == '+' || c == '-') && peek(1) == c) {
            get();
            get();
            skipWs();
            if (peek() != '$') error();
            ExprPtr target = parsePostfix();
            if (target->kind != ExprKind::Var) error();
            target->kind = ExprKind::IncDec;
            target->op = std::string(2, c);
            target->prefix = true;
            return target;
        }
        // Unary operators nest by recursion, such as `!!$x` or `- -1`, and each level takes a
        // DepthGuard level.
        if (c == '-' || c == '!' || c == '+') {
            get();
            auto e = std::make_unique<Expr>();
            e->kind = ExprKind::Unary;
            e->op = std::string(1, c);
            e->args.push_back(parseUnary());
            return e;
        }
        return parsePostfix();
    }

    // Only a variable may take a postfix "++" or "--", and white space may separate them; when
    // neither follows, the position goes back to before that white space.
    ExprPtr parsePostfix() {
        ExprPtr e = parsePrimary();
        if (e->kind == ExprKind::Var) {
            std::size_t save = p_;
            int saveLine = line_;
            skipWs();
            if ((peek() == '+' || peek() == '-') && peek(1) == peek()) {
                e->kind = ExprKind::IncDec;
                e->op = std::string(2, peek());
                get();
                get();
            } else {
                p_ = save;
                line_ = saveLine;
            }
        }
        return e;
    }

    // A number, string, variable, back-quoted command, parenthesised expression, array literal,
    // boolean word or function call; anything else is a syntax error.
    ExprPtr parsePrimary() {
        DepthGuard guard(*this);
        skipWs();
        char c = peek();
        auto e = std::make_unique<Expr>();
        // A number is digits with an optional fraction and exponent; a fraction or exponent makes
        // it a float, as in "1.5e-3", and "1." is a float.
        if (std::isdigit(static_cast<unsigned char>(c)) ||
            (c == '.' && std::isdigit(static_cast<unsigned char>(peek(1))))) {
            std::size_t b = p_;
            while (std::isdigit(static_cast<unsigned char>(peek()))) ++p_;
            bool isFloat = false;
            if (peek() == '.') {
                isFloat = true;
                ++p_;
                while (std::isdigit(static_cast<unsigned char>(peek()))) ++p_;
            }
            // The exponent is taken only when digits follow, so in "2e" the parser stops before
            // "e" and the name-character check below rejects it.
            if ((peek() == 'e' || peek() == 'E') &&
                (std::isdigit(static_cast<unsigned char>(peek(1))) ||
                 ((peek(1) == '-' || peek(1) == '+') &&
                  std::isdigit(static_cast<unsigned char>(peek(2)))))) {
                isFloat = true;
                p_ += 2;
                while (std::isdigit(static_cast<unsigned char>(peek()))) ++p_;
            }
            std::string text = s_.substr(b, p_ - b);
            // A number directly followed by a name character, such as "12abc", is an error rather
            // than two tokens.
            if (identChar(peek())) error();
            // Integer text goes through wordValue, so a literal beyond the int range becomes a
            // float instead of failing.
            e->literal = isFloat ? Value::ofFloat(std::strtod(text.c_str(), nullptr))
                                 : wordValue(text);
            return e;
        }
        if (c == '"') {
            e->literal = Value::ofString(parseString());
            return e;
        }
        if (c == '$') {
            get();
            e->kind = ExprKind::Var;
            e->name = readIdent();
            if (peek() == '[') {
                get();
                e->index = parseExpr();
                expect("]");
            }
            return e;
        }
        // A back-quoted part is a command-syntax call whose words end at the closing back-quote,
        // as in `ls -sl`.
        if (c == '`') {
            get();
            skipWs();
            std::string name = readIdent();
            ExprPtr call = parseCommandWords(name, true);
            skipWs();
            if (peek() != '`') error();
            get();
            return call;
        }
        // Parentheses only group: the inner expression is returned and no node is added for them.
        if (c == '(') {
            get();
            ExprPtr inner = parseExpr();
            expect(")");
            return inner;
        }
        // Array items are full expressions separated by commas; "{}" gives an ArrayLit with no
        // items.
        if (c == '{') {
            get();
            e->kind = ExprKind::ArrayLit;
            skipWs();
            if (peek() != '}') {
                do e->args.push_back(parseExpr());
                while (accept(","));
            }
            expect("}");
            return e;
        }
        // Apart from the six boolean words, a name inside an expression must be a function call
        // with "(", so command syntax is not available here.
        if (identStart(c)) {
            std::string name = readIdent();
            if (name == "true" || name == "on" || name == "yes") {
                e->literal = Value::ofInt(1);
                return e;
            }
            if (name == "false" || name == "off" || name == "no") {
                e->literal = Value::ofInt(0);
                return e;
            }
            expect("(");
            e->kind = ExprKind::Call;
            e->name = name;
            skipWs();
            if (peek() != ')') {
                do {
                    e->args.push_back(parseExpr());
                    e->flags.push_back(false);
                } while (accept(","));
            }
            expect(")");
            return e;
        }
        error();
    }

    // The text may span lines; "\n", "\t" and "\r" are translated, and any other escaped character
    // is kept as it is, so "\q" gives "q".
    std::string parseString() {
        const int startLine = line_;
        get();  // opening quote
        std::string out;
        for (;;) {
            if (atEnd()) throw SyntaxError{startLine};  // report where the text began
            char c = get();
            if (c == '"') return out;
            if (c == '\\') {
                if (atEnd()) throw SyntaxError{startLine};
                char d = get();
                switch (d) {
                case 'n': out += '\n'; break;
                case 't': out += '\t'; break;
                case 'r': out += '\r'; break;
                default: out += d; break;  // \" \\ and any other escaped character
                }
            } else {
                out += c;
            }
        }
    }
};

// ---------------------------------------------------------------------------------------
// Run-time state

struct Variable {
    // Type and arrayness are fixed when the variable is declared; every store converts the new
    // value to them.
    VarType type = VarType::String;
    bool isArray = false;
    Value value;
};
using VarPtr = std::shared_ptr<Variable>;
using Scope = std::unordered_map<std::string, VarPtr>;

// A single process-wide instance; the per-run data lives in Frame and Runner objects on the C++
// stack.
struct State {
    Scope globals;
    std::map<std::string, std::shared_ptr<ProcDef>> procs;
    // Current nesting of execute, eval, source, procedure and command calls, limited to
    // kMaxCallDepth.
    int callDepth = 0;
    // Nesting of guarded runs; 0 means the next run is outermost and resets loopSteps.
    int runDepth = 0;
    long long loopSteps = 0;
    // callProc restores it after a body runs, so an error that follows a call still reports the
    // line of the calling statement.
    int line = 0;                       // line of the statement being run
    std::vector<std::string> fileStack; // files being sourced, innermost last
    // A name is recorded before its file is sourced and is never tried again, even if the file did
    // not define it; resetInterpreterState clears the set.
    std::set<std::string> autoSourced;  // names looked up once as NAME.mel
};

// Built on first use; the same object is returned to every caller, including nested runs started
// by commands.
State& state() {
    static State st;
    return st;
}

// One procedure activation or one top-level run. At the top level, variables declared outside
// any block are the global variables.
struct Frame {
    // A fresh top-level frame has no scopes, so currentScope falls back to the globals; a
    // procedure frame starts with one scope holding its parameters and has topLevel false, so it
    // sees globals only when it declares them with "global".
    std::vector<Scope> scopes;
    bool topLevel = true;
};

// Example: an int starts at 0, a float at 0.0, a string at "", and any array type starts empty.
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

// Values with no type count as string scalars, so assigning a void result declares a string.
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

// Surrounding white space is allowed and the whole rest must parse with strtod: " 12 " is a
// number, while "", "12px" and "abc" are not; strtod also accepts forms such as "inf" and "0x10".
bool readsAsNumber(const std::string& s) {
    const char* b = s.c_str();
    while (std::isspace(static_cast<unsigned char>(*b))) ++b;
    if (!*b) return false;
    char* end = nullptr;
    std::strtod(b, &end);
    while (std::isspace(static_cast<unsigned char>(*end))) ++end;
    return end != b && *end == '\0';
}

// Converts a value to a variable's type. Strict conversion (procedure arguments) refuses a
// text that is not a number for a numeric parameter and any mix of arrays and scalars.
Value convert(const Value& v, VarType t, bool isArray, bool strict) {
    // A value with no type becomes the target's default. Strict mode refuses "abc" for an int
    // parameter, while "7" is accepted; in both modes an array can never become a scalar.
    std::string target = std::string(varTypeName(t)) + (isArray ? "[]" : "");
    auto refuse = [&] {
        fail("Cannot convert data of type " + typeName(v) + " to type " + target + ".");
    };
    if (v.type == Value::Type::None) return defaultValue(t, isArray);
    if (isArray) {
        if (!v.isArray() && strict) refuse();
        std::vector<std::string> items = v.asStringArray();
        switch (t) {
        case VarType::String: return Value::ofStringArray(items);
        case VarType::Int: {
            std::vector<int> out;
            // An int[] is copied unchanged; a float[] is rebuilt from its doubles through asInt
            // after the string pass, replacing what that pass produced.
            if (v.type == Value::Type::IntArray) return Value::ofIntArray(v.ia);
            for (const std::string& s : items) {
                if (strict && !readsAsNumber(s)) refuse();
                out.push_back(Value::ofString(s).asInt());
            }
            if (v.type == Value::Type::FloatArray) {
                out.clear();
                for (double d : v.fa) out.push_back(Value::ofFloat(d).asInt());
            }
            return Value::ofIntArray(out);
        }
        case VarType::Float: {
            std::vector<double> out;
            if (v.type == Value::Type::FloatArray) return Value::ofFloatArray(v.fa);
            if (v.type == Value::Type::IntArray) {
                for (int k : v.ia) out.push_back(k);
                return Value::ofFloatArray(out);
            }
            for (const std::string& s : items) {
                if (strict && !readsAsNumber(s)) refuse();
                out.push_back(Value::ofString(s).asDouble());
            }
            return Value::ofFloatArray(out);
        }
        }
    }
    // Reached only for a scalar target; any array source is refused, whether strict or not.
    if (v.isArray()) refuse();
    if (strict && t != VarType::String && v.type == Value::Type::String && !readsAsNumber(v.s))
        refuse();
    switch (t) {
    case VarType::String: return Value::ofString(v.asString());
    case VarType::Int: return Value::ofInt(v.asInt());
    case VarType::Float: return Value::ofFloat(v.asDouble());
    }
    return {};
}

// A string that reads as a number is judged by its value, so "0" and "0.0" are false; any other
// string is true unless empty. Arrays are true when they have items, and a value with no type is
// false.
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

// Scalars count as length 0, which store relies on when deciding whether to grow an array.
std::size_t arrayLength(const Value& v) {
    switch (v.type) {
    case Value::Type::IntArray: return v.ia.size();
    case Value::Type::FloatArray: return v.fa.size();
    case Value::Type::StringArray: return v.sa.size();
    default: return 0;
    }
}

// Reading past the end is not an error: it yields 0, 0.0 or "", so for a three-item int array,
// element 5 reads as 0.
Value element(const Value& v, std::size_t k) {
    switch (v.type) {
    case Value::Type::IntArray: return Value::ofInt(k < v.ia.size() ? v.ia[k] : 0);
    case Value::Type::FloatArray: return Value::ofFloat(k < v.fa.size() ? v.fa[k] : 0.0);
    case Value::Type::StringArray: return Value::ofString(k < v.sa.size() ? v.sa[k] : "");
    default: return {};
    }
}

// Gives each Block statement a fresh innermost scope and pops it on any exit, including an
// exception, so a frame reused after catch keeps a balanced scope stack.
class ScopeGuard {
  public:
    explicit ScopeGuard(Frame& f) : frame_(f) { frame_.scopes.emplace_back(); }
    ~ScopeGuard() { frame_.scopes.pop_back(); }

  private:
    Frame& frame_;
};

// The constructor undoes its own increment before throwing, because a destructor does not run for
// an object whose constructor failed.
class DepthCounter {
  public:
    explicit DepthCounter(const std::string& what) {
        if (++state().callDepth > kMaxCallDepth) {
            --state().callDepth;
            fail("Calls nested too deeply (" + what + ").");
        }
    }
    ~DepthCounter() { --state().callDepth; }
};

// Where the outermost run on this thread began; evaluation stops with an error before the
// stack use passes the budget, whatever mix of calls, blocks and operators got it there.
thread_local const char* tStackBase = nullptr;

// Compares the address of a local with the run's base; the absolute difference works whichever way
// the stack grows, and the check is skipped when no run has set a base.
void checkStack() {
    char here;
    if (tStackBase && std::abs(tStackBase - &here) > kStackBudget)
        fail("Script nested too deeply.");
}

// Break and Return travel outward as return values of exec; Continue simply ends the current body.
enum class Flow { Normal, Break, Continue, Return };

using ResultHook = std::function<void(const Value&)>;

// ---------------------------------------------------------------------------------------
// Evaluation

class Runner {
  public:
    // Set by a Return statement; callProc runs each body with a fresh Runner and reads this
    // afterwards, so nested calls never overwrite each other's value.
    Value returned;

    // Runs parsed statements at the top level of a frame: procedures are defined before the
    // first statement runs, so a script may call a procedure that it defines further down.
    void runProgram(const std::vector<StmtPtr>& program, Frame& frame, Value* result,
                    const ResultHook& hook) {
        // Only top-level Proc statements are hoisted here; a procedure inside a block is defined
        // when that block starts running.
        for (const StmtPtr& st : program)
            if (st->kind == StmtKind::Proc) defineProc(st->proc);
        for (const StmtPtr& st : program) {
            Value value;
            Flow flow = exec(*st, frame, &value);
            // *result ends up as the value of the last statement, and any non-expression statement
            // resets it to no value, so "1 + 1; int $x;" gives no value; the hook sees each
            // non-empty expression value as it is produced.
            if (st->kind == StmtKind::Expr) {
                if (result) *result = value;
                if (hook && value.type != Value::Type::None && !value.asString().empty())
                    hook(value);
            } else if (result) {
                *result = Value{};
            }
            // A top-level return ends the run; any statements after it are skipped.
            if (flow == Flow::Return) break;
        }
    }

    // A later definition of a name replaces the earlier one in the map.
    static void defineProc(const std::shared_ptr<ProcDef>& def) { state().procs[def->name] = def; }

    Flow exec(const Stmt& st, Frame& frame, Value* value = nullptr) {
        // Runs before each statement so deep nesting stops with a MelError before the stack is
        // used up; the line is recorded before anything in the statement can fail.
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
        // The branch's Flow is returned unchanged, so break or return inside an if reaches the
        // enclosing loop or procedure.
        case StmtKind::If:
            if (truthy(eval(*st.expr, frame))) return exec(*st.body, frame);
            if (st.otherwise) return exec(*st.otherwise, frame);
            return Flow::Normal;
        // Each iteration counts against the run's step budget; a Continue from the body just moves
        // on to the next test.
        case StmtKind::While:
            while (truthy(eval(*st.expr, frame))) {
                countStep();
                Flow f = exec(*st.body, frame);
                if (f == Flow::Break) break;
                if (f == Flow::Return) return f;
            }
            return Flow::Normal;
        // The body runs once before the first test.
        case StmtKind::DoWhile:
            do {
                countStep();
                Flow f = exec(*st.body, frame);
                if (f == Flow::Break) break;
                if (f == Flow::Return) return f;
            } while (truthy(eval(*st.expr, frame)));
            return Flow::Normal;
        // No scope is opened for the loop, so a variable first assigned in init lands in the
        // enclosing scope; on Continue the step still runs, and on Break it does not.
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
        // The array is evaluated once, so changes to it inside the body do not change the
        // iteration.
        case StmtKind::ForIn: {
            Value items = eval(*st.expr, frame);
            if (!items.isArray()) fail("The expression after \"in\" is not an array.");
            // An existing scalar variable is reused and each item is converted to its type, so
            // iterating an int[] with an existing string variable yields "1", "2" and so on;
            // otherwise a new scalar of the array's element type is declared.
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
                var->value = convert(element(items, k), var->type, false, false);
                Flow f = exec(*st.body, frame);
                if (f == Flow::Break) break;
                if (f == Flow::Return) return f;
            }
            return Flow::Normal;
        }
        // Procedures in a block are defined as the block reaches them and again when exec sees the
        // Proc statement; any Flow other than Normal ends the block early.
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
            // A bare return leaves a value with no type, which callProc turns into the default of
            // the declared return type.
            returned = st.expr ? eval(*st.expr, frame) : Value{};
            return Flow::Return;
        case StmtKind::Break: return Flow::Break;
        case StmtKind::Continue: return Flow::Continue;
        case StmtKind::Proc: defineProc(st.proc); return Flow::Normal;
        // The path is resolved against the file currently being sourced before the script path is
        // searched.
        case StmtKind::Source: sourceFile(eval(*st.expr, frame).asString()); return Flow::Normal;
        }
        return Flow::Normal;
    }

    // The counter is shared by every loop in an outermost run, nested runs included: two loops of
    // 600000 steps each exceed 1000000 together, so the second one fails.
    static void countStep() {
        if (++state().loopSteps > kMaxLoopSteps)
            fail("Loop stopped after " + std::to_string(kMaxLoopSteps) + " iterations.");
    }

    // Scopes are searched from innermost outward; globals are searched only in a top-level frame,
    // so a procedure sees a global only after its own "global" declaration has copied it into a
    // scope.
    static VarPtr lookup(Frame& frame, const std::string& name) {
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

    // An empty scope stack means top level outside any block, where declarations go straight into
    // the globals.
    static Scope& currentScope(Frame& frame) {
        if (frame.scopes.empty()) return state().globals;
        return frame.scopes.back();
    }

    // Redeclaring a name with the same type and arrayness returns the existing variable and keeps
    // its value; a different type fails. A global is also entered into the current scope so the
    // procedure or block that declared it can see it.
    static VarPtr declareVar(Frame& frame, const std::string& name, VarType t, bool isArray,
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
        var->value = defaultValue(t, isArray);
        scope[name] = var;
        // A global declared inside a procedure or block is visible there under its name.
        if (global && &scope != &currentScope(frame)) currentScope(frame)[name] = var;
        return var;
    }

    // Example: `int $i = 5; int $i;` in one scope resets $i to 0, while redeclaring a global
    // without an initialiser keeps its value; `int $a[3]` gives three zeros, and `int $a[3] = {1}`
    // keeps {1} because the size applies only without an initialiser.
    void declare(const Stmt& st, Frame& frame) {
        for (const DeclItem& item : st.items) {
            // The scope is checked before declareVar runs, so existed tells whether this statement
            // is a redeclaration.
            Scope& scope = st.global ? state().globals : currentScope(frame);
            bool existed = scope.count(item.name) != 0;
            VarPtr var = declareVar(frame, item.name, st.declType, item.isArray, st.global);
            if (item.init) {
                var->value = convert(eval(*item.init, frame), var->type, var->isArray, false);
            } else if (existed && !st.global) {
                var->value = defaultValue(var->type, var->isArray);
            }
            if (item.isArray && item.size && !item.init) {
                int n = eval(*item.size, frame).asInt();
                // Negative sizes and sizes above 1048576 fail before any memory is reserved.
                if (n < 0 || static_cast<std::size_t>(n) > kMaxArrayLength)
                    fail("Invalid array size " + std::to_string(n) + " for \"$" + item.name + "\".");
                resize(var->value, static_cast<std::size_t>(n));
            }
        }
    }

    // Growing pads with 0, 0.0 or "", shrinking drops the tail, and scalars are left alone.
    static void resize(Value& v, std::size_t n) {
        switch (v.type) {
        case Value::Type::IntArray: v.ia.resize(n); break;
        case Value::Type::FloatArray: v.fa.resize(n); break;
        case Value::Type::StringArray: v.sa.resize(n); break;
        default: break;
        }
    }

    // The index is read as a double and truncated, so 2.7 selects item 2; a negative index, an
    // array index, or one of 1048576 or more fails.
    std::size_t indexOf(const Expr& indexExpr, Frame& frame, const std::string& name) {
        Value idx = eval(indexExpr, frame);
        if (idx.isArray()) fail("Array index of \"$" + name + "\" must be a number.");
        double d = idx.asDouble();
        if (d < 0 || d >= static_cast<double>(kMaxArrayLength))
            fail("Array index out of bounds: \"$" + name + "[" + idx.asString() + "]\".");
        return static_cast<std::size_t>(d);
    }

    // Unlike store, reading an undeclared variable is an error; without an index the whole value
    // is returned, array or scalar.
    Value readVar(const Expr& e, Frame& frame) {
        VarPtr var = lookup(frame, e.name);
        if (!var) fail("\"$" + e.name + "\" is an undeclared variable.");
        if (!e.index) return var->value;
        if (!var->isArray) fail("\"$" + e.name + "\" is not an array.");
        std::size_t k = indexOf(*e.index, frame, e.name);
        return element(var->value, k);
    }

    // Writing an undeclared name declares it in the current scope; with an index it becomes an
    // array of the value's type, so `$a[3] = "x"` makes a string[] of four items, the first three
    // empty.
    void store(Frame& frame, const std::string& name, const Expr* indexExpr, const Value& v) {
        VarPtr var = lookup(frame, name);
        if (!var) {
            // Assignment to an undeclared variable declares it with the value's type.
            VarType t;
            bool isArray;
            typeOf(v, t, isArray);
            var = declareVar(frame, name, t, isArray || indexExpr != nullptr, false);
        }
        if (!indexExpr) {
            var->value = convert(v, var->type, var->isArray, false);
            return;
        }
        if (!var->isArray) fail("\"$" + name + "\" is not an array.");
        std::size_t k = indexOf(*indexExpr, frame, name);
        // The item is converted to the element type before the array grows to k + 1 items.
        Value item = convert(v, var->type, false, false);
        if (arrayLength(var->value) <= k) resize(var->value, k + 1);
        switch (var->type) {
        case VarType::String: var->value.sa[k] = item.s; break;
        case VarType::Int: var->value.ia[k] = item.i; break;
        case VarType::Float: var->value.fa[k] = item.f; break;
        }
    }

    Value eval(const Expr& e, Frame& frame) {
        checkStack();
        switch (e.kind) {
        case ExprKind::Literal: return e.literal;
        case ExprKind::Var: return readVar(e, frame);
        // "!" works on any value through truthy, so an empty array gives 1; "+" returns its
        // operand unchanged, even a string.
        case ExprKind::Unary: {
            Value a = eval(*e.args[0], frame);
            if (e.op == "!") return Value::ofInt(truthy(a) ? 0 : 1);
            if (a.isArray()) fail("Illegal operation \"" + e.op + "\" on an array.");
            if (e.op == "+") return a;
            // Negating INT_MIN would overflow int, so that value is returned as it is.
            if (a.type == Value::Type::Int) return Value::ofInt(a.i == INT_MIN ? INT_MIN : -a.i);
            if (a.type == Value::Type::String && !readsAsNumber(a.s))
                fail("Illegal operation \"-\" on a string.");
            // A numeric string becomes an int when it has no ".", "e" or "E", so -"5" is int -5
            // and -"2.5" is float -2.5; "abc" fails above.
            return a.type == Value::Type::String && a.s.find_first_of(".eE") == std::string::npos
                       ? Value::ofInt(-a.asInt())
                       : Value::ofFloat(-a.asDouble());
        }
        case ExprKind::Binary: return evalBinary(e, frame);
        case ExprKind::Ternary:
            // Only the chosen branch is evaluated.
            return truthy(eval(*e.args[0], frame)) ? eval(*e.args[1], frame)
                                                   : eval(*e.args[2], frame);
        // Any string item makes a string[], otherwise any float makes a float[], otherwise an
        // int[]; {1, 2.5} becomes float {1.0, 2.5}, {1, "a"} becomes {"1", "a"}, and {} becomes an
        // empty string[].
        case ExprKind::ArrayLit: {
            std::vector<Value> items;
            for (const ExprPtr& a : e.args) items.push_back(eval(*a, frame));
            bool anyString = false, anyFloat = false;
            for (const Value& v : items) {
                if (v.isArray()) fail("An array cannot hold arrays.");
                anyString |= v.type == Value::Type::String;
                anyFloat |= v.type == Value::Type::Float;
            }
            if (anyString || items.empty()) {
                std::vector<std::string> out;
                for (const Value& v : items) out.push_back(v.asString());
                return Value::ofStringArray(out);
            }
            if (anyFloat) {
                std::vector<double> out;
                for (const Value& v : items) out.push_back(v.asDouble());
                return Value::ofFloatArray(out);
            }
            std::vector<int> out;
            for (const Value& v : items) out.push_back(v.i);
            return Value::ofIntArray(out);
        }
        case ExprKind::Assign: {
            Value rhs = eval(*e.args[0], frame);
            // The old value is read before storing, so a compound assignment to an undeclared
            // variable fails in readVar instead of declaring it.
            if (e.op != "=") {
                Expr current;
                current.kind = ExprKind::Var;
                current.name = e.name;
                Value old = e.index ? readIndexed(frame, e) : readVar(current, frame);
                rhs = arithmetic(std::string(1, e.op[0]), old, rhs);
            }
            store(frame, e.name, e.index.get(), rhs);
            Expr current;
            current.kind = ExprKind::Var;
            current.name = e.name;
            // The value is read back after store, so the expression yields the converted, stored
            // value rather than the right-hand side as written.
            return e.index ? readIndexed(frame, e) : readVar(current, frame);
        }
        case ExprKind::IncDec: {
            // Strings and arrays are refused; postfix returns the value from before the change,
            // while prefix reads the stored result back.
            Value old = e.index ? readIndexed(frame, e) : readPlain(frame, e.name);
            if (old.isArray() || (old.type == Value::Type::String))
                fail("Illegal operation \"" + e.op + "\" on \"$" + e.name + "\".");
            Value next = arithmetic(e.op[0] == '+' ? "+" : "-", old, Value::ofInt(1));
            store(frame, e.name, e.index.get(), next);
            return e.prefix ? (e.index ? readIndexed(frame, e) : readPlain(frame, e.name)) : old;
        }
        case ExprKind::Call: return call(e, frame);
        }
        return {};
    }

    // Builds a throwaway Var node so the checks in readVar are reused for a name without an index.
    Value readPlain(Frame& frame, const std::string& name) {
        Expr current;
        current.kind = ExprKind::Var;
        current.name = name;
        return readVar(current, frame);
    }

    // Used where the Expr being evaluated is an Assign or IncDec node, whose index is read through
    // the same checks as a Var node's.
    Value readIndexed(Frame& frame, const Expr& e) {
        VarPtr var = lookup(frame, e.name);
        if (!var) fail("\"$" + e.name + "\" is an undeclared variable.");
        if (!var->isArray) fail("\"$" + e.name + "\" is not an array.");
        return element(var->value, indexOf(*e.index, frame, e.name));
    }

    // "+" with any string operand joins texts, so "2" + 3 is "23"; other operators accept numeric
    // strings, so "6" * "2" is int 12 and "2.5" * 2 is float 5.0.
    static Value arithmetic(const std::string& op, const Value& a, const Value& b) {
        if (a.isArray() || b.isArray()) fail("Illegal operation \"" + op + "\" on an array.");
        if (op == "+" && (a.type == Value::Type::String || b.type == Value::Type::String)) {
            std::string x = a.asString(), y = b.asString();
            if (x.size() + y.size() > kMaxStringLength) fail("String too long.");
            return Value::ofString(x + y);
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
            // Int operations run in 64 bits and are then cut to 32, so 2147483647 + 1 gives
            // -2147483648; "/" and "%" truncate toward zero, so 7 / 2 is 3 and -7 % 2 is -1.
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
        // Any float or float-looking string switches to double arithmetic; "%" uses fmod, so 7.5 %
        // 2 is 1.5, and a zero divisor fails here too.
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

    Value evalBinary(const Expr& e, Frame& frame) {
        const std::string& op = e.op;
        // "&&" and "||" evaluate the right side only when needed and always yield 0 or 1.
        if (op == "&&") {
            if (!truthy(eval(*e.args[0], frame))) return Value::ofInt(0);
            return Value::ofInt(truthy(eval(*e.args[1], frame)) ? 1 : 0);
        }
        if (op == "||") {
            if (truthy(eval(*e.args[0], frame))) return Value::ofInt(1);
            return Value::ofInt(truthy(eval(*e.args[1], frame)) ? 1 : 0);
        }
        Value a = eval(*e.args[0], frame);
        Value b = eval(*e.args[1], frame);
        if (op == "==" || op == "!=" || op == "<" || op == ">" || op == "<=" || op == ">=") {
            if (a.isArray() || b.isArray()) fail("Illegal comparison of arrays.");
            int cmp;
            // Two strings compare by text, so "10" < "9" is true; any other pair compares as
            // numbers, so "10" == 10 is true.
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
    Value call(const Expr& e, Frame& frame) {
        // catch and tokenize handle their own argument expressions; every other built-in,
        // procedure or command receives already-evaluated values.
        const std::string& name = e.name;
        if (name == "catch" || name == "catchQuiet") {
            if (e.args.size() != 1) fail("Wrong number of arguments on call to " + name + ".");
            // Only MelError is caught: the result is 1 and, for "catch", the message is printed;
            // side effects made before the failure remain.
            try {
                eval(*e.args[0], frame);
            } catch (const MelError& err) {
                if (name == "catch") writeOutput("// Error: " + err.message + "\n");
                return Value::ofInt(1);
            }
            return Value::ofInt(0);
        }
        if (name == "tokenize") {
            // tokenize TEXT [SEPARATORS] $words: the words of TEXT between any of the separator
            // characters (white space by default) go into the array variable; answers their
            // number. Empty words are not kept.
            const bool varLast = !e.args.empty() && e.args.back()->kind == ExprKind::Var &&
                                 !e.args.back()->index;
            // The last argument must be a plain variable without an index, since its name is the
            // target of the store.
            if ((e.args.size() != 2 && e.args.size() != 3) || !varLast)
                fail("Wrong number of arguments on call to tokenize.");
            const std::string text = eval(*e.args[0], frame).asString();
            const std::string separators =
                e.args.size() == 3 ? eval(*e.args[1], frame).asString() : std::string(" \t\n");
            if (separators.empty()) fail("tokenize: the separator string is empty.");
            std::vector<std::string> words;
            std::size_t at = 0;
            // Runs of separators count as one, so tokenize "x,,y," "," gives "x" and "y" and
            // returns 2; the result is stored through store, so an undeclared target becomes a
            // string[].
            while ((at = text.find_first_not_of(separators, at)) != std::string::npos) {
                const std::size_t end = text.find_first_of(separators, at);
                // When no separator follows, end is npos and substr takes the rest of the text.
                words.push_back(text.substr(at, end == std::string::npos ? end : end - at));
                at = end;
            }
            const int count = static_cast<int>(words.size());
            store(frame, e.args.back()->name, nullptr, Value::ofStringArray(std::move(words)));
            return Value::ofInt(count);
        }
        std::vector<Value> args;
        // Arguments are evaluated left to right, all before the callee is chosen.
        for (const ExprPtr& a : e.args) args.push_back(eval(*a, frame));
        auto needArgs = [&](std::size_t n) {
            if (args.size() != n) fail("Wrong number of arguments on call to " + name + ".");
        };
        if (name == "print") {
            needArgs(1);
            if (args[0].isArray()) {
                // An array prints one item per line; a scalar prints with no newline added.
                for (const std::string& s : args[0].asStringArray()) writeOutput(s + "\n");
            } else {
                writeOutput(args[0].asString());
            }
            return {};
        }
        if (name == "size") {
            needArgs(1);
            // A string's size is its length in bytes; ints and floats fail.
            if (args[0].isArray()) return Value::ofInt(static_cast<int>(arrayLength(args[0])));
            if (args[0].type == Value::Type::String)
                return Value::ofInt(static_cast<int>(args[0].s.size()));
            fail("size() needs an array or a string.");
        }
        if (name == "eval") {
            if (args.empty()) fail("Wrong number of arguments on call to eval.");
            std::string text;
            // Arguments are joined with single spaces, so eval("print", "1") runs "print 1"; the
            // text runs in a fresh top-level frame, so it sees globals but not the caller's
            // locals.
            for (const Value& v : args) text += (text.empty() ? "" : " ") + v.asString();
            return evalText(text);
        }
        if (name == "source") {
            needArgs(1);
            sourceFile(args[0].asString());
            return {};
        }
        if (name == "exists") {
            needArgs(1);
            // A name also counts as existing when NAME.mel is found on the script path; that file
            // is not sourced here.
            return Value::ofInt(exists(args[0].asString()) ? 1 : 0);
        }
        if (name == "whatIs") {
            needArgs(1);
            return Value::ofString(whatIs(args[0].asString()));
        }
        if (name == "error") {
            needArgs(1);
            fail(args[0].asString());
        }
        if (name == "startsWith" || name == "endsWith") {
            needArgs(2);
            const std::string text = args[0].asString(), part = args[1].asString();
            // The size check comes first, so the compare never starts before the text; an empty
            // part matches any text.
            const bool match = part.size() <= text.size() &&
                               (name == "startsWith"
                                    ? text.compare(0, part.size(), part) == 0
                                    : text.compare(text.size() - part.size(), part.size(), part) == 0);
            return Value::ofInt(match ? 1 : 0);
        }
        if (name == "warning") {
            needArgs(1);
            writeOutput("// Warning: " + args[0].asString() + "\n");
            return {};
        }
        auto proc = findProc(name);
        // Reached only for names that are not built in; findProc may source NAME.mel as a side
        // effect.
        if (proc) return callProc(*proc, args);
        if (const CommandFn* found = findCommand(name)) {
            CommandFn fn = *found;  // the command may deregister itself while it runs
            CommandCall cmd;
            cmd.name = name;
            for (std::size_t k = 0; k < args.size(); ++k) {
                Arg arg;
                arg.value = args[k];
                // In command syntax the parser's record decides, so a quoted "-x" is not a flag;
                // in function syntax any string argument that is a dash followed by a letter is a
                // flag.
                arg.isFlag = e.commandSyntax ? e.flags[k]
                                             : (args[k].type == Value::Type::String &&
                                                args[k].s.size() > 1 && args[k].s[0] == '-' &&
                                                std::isalpha(static_cast<unsigned char>(args[k].s[1])));
                cmd.args.push_back(std::move(arg));
            }
            Value result;
            std::string error;
            bool ok = false;
            {
                // The depth counter covers only the command's own run, and is released before any
                // failure is raised below.
                DepthCounter depth(name);
                try {
                    ok = fn(cmd, result, error);
                } catch (const MelError&) {
                    throw;
                } catch (const std::exception& ex) {
                    error = name + ": " + ex.what();
                }
            }
            // A command that fails without giving a reason gets a generic message naming it.
            if (!ok) fail(error.empty() ? name + ": the command failed." : error);
            return result;
        }
        fail("Cannot find procedure \"" + name + "\".");
    }

    // Feeds exists and whatIs, so it has to list the same names that call() handles before looking
    // up procedures.
    static bool isBuiltin(const std::string& name) {
        static const std::set<std::string> names{"catch", "catchQuiet", "print", "size", "eval",
                                                 "exists", "whatIs", "error", "warning", "source",
                                                 "tokenize", "startsWith", "endsWith"};
        return names.count(name) != 0;
    }

    // A procedure by name; an unknown name is looked up as NAME.mel on the script path and
    // the file is sourced once, as the host does for procedures of its script directories.
    std::shared_ptr<ProcDef> findProc(const std::string& name) {
        // A registered command blocks the NAME.mel search; the name is recorded before sourcing,
        // so a call to it while its file is still being read does not source the file again.
        auto it = state().procs.find(name);
        if (it != state().procs.end()) return it->second;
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

    bool exists(const std::string& name) {
        // Unlike findProc, nothing is sourced here; finding NAME.mel on the script path is enough.
        return isBuiltin(name) || state().procs.count(name) || findCommand(name) ||
               !resolveScript(name + ".mel", false).empty();
    }

    std::string whatIs(const std::string& name) {
        // Built-ins and commands both answer "Command"; a defined procedure is reported before a
        // script file of the same name.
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

    Value callProc(const ProcDef& def, const std::vector<Value>& args) {
        // The argument count must match exactly, and each argument is converted strictly, so "abc"
        // for an int parameter or an int[] for a scalar fails.
        if (args.size() != def.params.size())
            fail("Wrong number of arguments on call to " + def.name + ".");
        DepthCounter depth(def.name);
        Frame frame;
        frame.topLevel = false;
        // The single starting scope holds the parameters; the body's own Block opens another scope
        // inside it.
        frame.scopes.emplace_back();
        for (std::size_t k = 0; k < args.size(); ++k) {
            const Param& param = def.params[k];
            auto var = std::make_shared<Variable>();
            var->type = param.type;
            var->isArray = param.isArray;
            var->value = convert(args[k], param.type, param.isArray, true);
            frame.scopes.back()[param.name] = var;
        }
        Runner inner;
        int savedLine = state().line;
        Flow flow = inner.exec(*def.body, frame);
        state().line = savedLine;
        // A procedure with no declared return type yields nothing; one that ends without return
        // yields its type's default; otherwise the returned value is converted without strictness.
        if (!def.hasReturn) return {};
        if (flow != Flow::Return) return defaultValue(def.returnType, def.returnArray);
        return convert(inner.returned, def.returnType, def.returnArray, false);
    }

    static Value evalText(const std::string& text);
    static void sourceFile(const std::string& name);
    static std::string resolveScript(const std::string& name, bool fromCurrentFile);
};

std::vector<StmtPtr> parseText(const std::string& text, const std::string& file) {
    try {
        Parser parser(text, file);
        return parser.parseProgram();
    } catch (MelError& err) {
        if (!file.empty() && !err.located) {
            err.message = "file: " + file + " " + err.message;
            err.located = true;
        }
        throw;
    } catch (const SyntaxError& err) {
        if (!file.empty())
            throw MelError{"file: " + file + " line " + std::to_string(err.line) + ": Syntax error",
                           true};
        if (err.line > 1) fail("line " + std::to_string(err.line) + ": Syntax error");
        fail("Syntax error");
    }
}

// No file is attached and no hook is passed, so values of top-level expressions are not echoed;
// the value of the last statement is returned.
Value Runner::evalText(const std::string& text) {
    DepthCounter depth("eval");
    std::vector<StmtPtr> program = parseText(text, "");
    Frame frame;
    Runner runner;
    Value result;
    runner.runProgram(program, frame, &result, nullptr);
    return result;
}

// Uses the error_code overload, so a missing or unreadable path gives false instead of throwing.
bool isFile(const std::filesystem::path& p) {
    std::error_code ec;
    return std::filesystem::is_regular_file(p, ec);
}

// Finds a script: as given (absolute, or relative to the working directory), relative to the
// file being sourced, then in each directory of the script path.
std::string Runner::resolveScript(const std::string& name, bool fromCurrentFile) {
    // An empty name finds nothing. With fromCurrentFile false, a relative name is looked up only
    // on the script path, never in the working directory or beside the current file.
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

std::string readScript(const std::string& path) {
    // The size is checked before opening, so a file over the limit is refused without being read;
    // binary mode keeps the bytes unchanged.
    std::error_code ec;
    auto size = std::filesystem::file_size(path, ec);
    if (ec) fail("Cannot read file \"" + path + "\".");
    if (size > kMaxScriptBytes) fail("File \"" + path + "\" is too large for a script.");
    std::ifstream in(path, std::ios::binary);
    if (!in) fail("Cannot read file \"" + path + "\".");
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// Parsing finishes before the path is pushed, so a syntax error leaves fileStack untouched; Pop
// removes the entry on every exit after that, exceptions included.
Value runFile(const std::string& path, const ResultHook& hook) {
    DepthCounter depth("source");
    std::string text = readScript(path);
    std::vector<StmtPtr> program = parseText(text, path);
    state().fileStack.push_back(path);
    struct Pop {
        ~Pop() { state().fileStack.pop_back(); }
    } pop;
    // A fresh top-level frame means the file's top-level declarations become globals, visible to
    // later runs.
    Frame frame;
    Runner runner;
    Value result;
    try {
        runner.runProgram(program, frame, &result, hook);
    } catch (MelError& err) {
        // An error not yet located gets this file and the line of the statement that was running,
        // which may lie in a procedure defined elsewhere.
        if (!err.located) {
            err.message = "file: " + path + " line " + std::to_string(state().line) + ": " +
                          err.message;
            err.located = true;
        }
        throw;
    }
    return result;
}

void Runner::sourceFile(const std::string& name) {
    // Looks relative to the working directory and the current file before the script path.
    std::string path = resolveScript(name, true);
    if (path.empty()) fail("Cannot find file \"" + name + "\" for source statement.");
    runFile(path, nullptr);
}

// Runs one outermost or nested run, turning every failure into an error text.
template <typename Body>
bool guarded(std::string& error, Body body) {
    // Only the outermost run resets the loop budget and sets the stack base, so runs nested
    // through commands share both.
    State& st = state();
    if (st.runDepth == 0) st.loopSteps = 0;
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

bool execute(const std::string& text, Value& result, std::string& error,
             const std::function<void(const Value&)>& onTopLevelResult) {
    // The text is logged before parsing, so failed commands are logged too.
    commandLog().push_back(text);
    result = Value{};
    error.clear();
    // The call depth is counted inside guarded, so hitting the nesting limit comes back as error
    // text rather than an exception.
    return guarded(error, [&] {
        DepthCounter depth("execute");
        std::vector<StmtPtr> program = parseText(text, "");
        Frame frame;
        Runner runner;
        runner.runProgram(program, frame, &result, onTopLevelResult);
    });
}

// Same as the four-argument form, with no per-statement result callback.
bool execute(const std::string& text, Value& result, std::string& error) {
    return execute(text, result, error, nullptr);
}

bool executeFile(const std::string& path, Value& result, std::string& error,
                 const std::function<void(const Value&)>& onTopLevelResult) {
    result = Value{};
    error.clear();
    return guarded(error, [&] {
        // An existing path is used as given; otherwise the name is looked up on the script path.
        std::string found = isFile(path) ? path : Runner::resolveScript(path, false);
        if (found.empty()) fail("Cannot find file \"" + path + "\".");
        result = runFile(found, onTopLevelResult);
    });
}

// Same as the four-argument form, with no per-statement result callback.
bool executeFile(const std::string& path, Value& result, std::string& error) {
    return executeFile(path, result, error, nullptr);
}

// Checks only procedures already defined; unlike exists, it does not search for NAME.mel.
bool procedureExists(const std::string& name) { return state().procs.count(name) != 0; }

// Clears globals, procedures and the record of auto-sourced names; the depth counters, loop budget
// and file stack are left as they are.
void resetInterpreterState() {
    State& st = state();
    st.globals.clear();
    st.procs.clear();
    st.autoSourced.clear();
}

}  // namespace kivhost::mel
