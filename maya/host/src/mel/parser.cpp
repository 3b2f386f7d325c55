// The MEL parser: builds the syntax tree (syntax.h) of a script from the lexer's tokens by
// recursive descent. Nesting is bounded (kMaxNesting, kMaxChain) so that deep input ends in a
// syntax error rather than a stack overflow here or when the tree is run or freed.
#include <algorithm>
#include <cctype>

#include "mel/lexer.h"

namespace kivhost::mel::detail {

namespace {

// Parser inherits the lexer's cursor privately: p_ is the offset into s_, line_ the current line,
// and peek, get, accept, expect, skipWs and readIdent move them. Every backtrack saves and
// restores p_ and line_ together, because restoring only p_ would give later nodes wrong line
// numbers. error() is called wherever parsing cannot go on, and its SyntaxError is what the call
// branch of parseStatement catches to retry in command syntax.
class Parser : private Lexer {
  public:
    Parser(const std::string& src, std::string file) : Lexer(src), file_(std::move(file)) {}

    // Reads statements until the input ends. A '}' at the top level is an error because only
    // parseBlock consumes closing braces. Statements are returned in source order.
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
    std::string file_;
    // Number of parseStatement, parseExpr, parseUnary and parsePrimary frames now active, counted
    // by DepthGuard.
    int depth_ = 0;

    // Scope guard for depth_: construction increments it and rejects a depth above kMaxNesting,
    // and the destructor decrements it when the scope exits, including when a SyntaxError unwinds
    // through it.
    struct DepthGuard {
        Parser& parser;
        explicit DepthGuard(Parser& p) : parser(p) {
            if (++parser.depth_ > kMaxNesting) parser.error();
        }
        ~DepthGuard() { --parser.depth_; }
    };

    // Accepts only the three declaration type words; t is written only when the word matches, and
    // false is returned for any other word.
    static bool typeWord(const std::string& w, VarType& t) {
        if (w == "string") t = VarType::String;
        else if (w == "int") t = VarType::Int;
        else if (w == "float") t = VarType::Float;
        else return false;
        return true;
    }

    // A new statement node with its kind and source line; every other field keeps its default.
    StmtPtr make(StmtKind kind, int line) {
        auto st = std::make_unique<Stmt>();
        st->kind = kind;
        st->line = line;
        return st;
    }

    // Dispatches on the first character, then on the first word. line is read before anything is
    // consumed, so each node reports the line its statement starts on.
    StmtPtr parseStatement() {
        DepthGuard guard(*this);
        skipWs();
        int line = line_;
        char c = peek();
        if (c == ';') {
            get();
            return make(StmtKind::Empty, line);
        }
        if (c == '{') return parseBlock();
        if (identStart(c)) {
            // start and startLine let the first word be read again as part of an expression or a
            // function call.
            std::size_t start = p_;
            int startLine = line_;
            std::string word = readIdent();
            VarType type;
            // A boolean word begins an expression (`yes ? 1 : 0;`), not a command, so the cursor
            // rewinds and parsePrimary reads the word again as the literal 1 or 0.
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
                // The body is any single statement, a block included.
                st->body = parseStatement();
                return st;
            }
            if (word == "do") {
                auto st = make(StmtKind::DoWhile, line);
                st->body = parseStatement();
                skipWs();
                // keywordAhead only looks; readIdent then consumes the "while".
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
                // A bare `return;`, or a return directly before '}' or the end of the input,
                // leaves expr null.
                if (peek() != ';' && peek() != '}' && !atEnd()) st->expr = parseExpr();
                expectEnd();
                return st;
            }
            if (word == "break" || word == "continue") {
                // break and continue take no operand.
                expectEnd();
                return make(word == "break" ? StmtKind::Break : StmtKind::Continue, line);
            }
            if (word == "global") {
                // After global only proc or a type word may follow; any other word is a syntax
                // error.
                skipWs();
                std::string next = readIdent();
                if (next == "proc") return parseProc(true, line);
                if (typeWord(next, type)) return parseDecl(type, true, line);
                error();
            }
            if (word == "proc") return parseProc(false, line);
            if (typeWord(word, type)) return parseDecl(type, false, line);
            // Source: a quoted, variable, parenthesised or back-quoted operand is parsed as one
            // primary. Anything else is taken raw up to whitespace, ';' or '}' as a literal
            // string, so `source tools.mel` gives "tools.mel". An empty word is an error.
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
            int afterLine = line_;
            while (peek() == ' ' || peek() == '\t') ++p_;
            if (peek() == '(') {
                // Spaced form: parsePrimary reads just `name(...)`, so expectEnd fails if anything
                // follows it. Unspaced form: parseExpr lets the call be an operand, as in `f(1) +
                // 2;`.
                bool spaced = p_ != afterName;
                std::size_t save = p_;
                int saveLine = line_;
                p_ = start;
                line_ = startLine;
                // `setAttr ($n + ".tx") -1;` has a space, so the call form is tried first:
                // parsePrimary reads `setAttr($n + ".tx")` and expectEnd fails at "-1". The catch
                // then restores the cursor, and the command form reads both words.
                try {
                    auto st = make(StmtKind::Expr, line);
                    st->expr = spaced ? parsePrimary() : parseExpr();
                    expectEnd();
                    return st;
                } catch (const SyntaxError&) {
                    p_ = save;
                    line_ = saveLine;
                }
            }
            // Command words always restart right after the name, so a leading "(" becomes the
            // first argument through parsePostfix.
            p_ = afterName;
            line_ = afterLine;
            auto st = make(StmtKind::Expr, line);
            st->expr = parseCommandWords(word, false);
            expectEnd();
            return st;
        }
        // Statements that do not start with an identifier, such as `$x = 1;`, `++$i;` or `(...)`,
        // are plain expressions.
        auto st = make(StmtKind::Expr, line);
        st->expr = parseExpr();
        expectEnd();
        return st;
    }

    // The block takes the line of its '{'. Statements inside it pass through parseStatement's
    // DepthGuard, so deeply nested braces end at kMaxNesting. Reaching the end of the input before
    // '}' is an error.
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

    // A following else binds to the nearest if, because an inner parseIf looks for it before the
    // outer one does.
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
        auto st = make(StmtKind::For, line);
        skipWs();
        // Each of the three clauses is optional: `for (;;)` leaves init, expr and step null.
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

    // A comma-separated list such as `int $a, $b[3], $c[] = {1}, $d = 2;`. Each item records its
    // name, whether it is an array, an optional size and an optional initializer.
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
            // '[' must directly follow the name. `[]` leaves size null.
            if (peek() == '[') {
                get();
                item.isArray = true;
                skipWs();
                if (peek() != ']') item.size = parseExpr();
                expect("]");
            }
            skipWs();
            // A lone '=' starts an initializer. `==` does not, and such a declaration fails in
            // expectEnd.
            if (peek() == '=' && peek(1) != '=') {
                get();
                item.init = parseExpr();
            }
            st->items.push_back(std::move(item));
        } while (accept(","));
        expectEnd();
        return st;
    }

    StmtPtr parseProc(bool global, int line) {
        // The definition is shared and records file_, the file the procedure was parsed from.
        auto def = std::make_shared<ProcDef>();
        def->global = global;
        def->file = file_;
        skipWs();
        std::string first = readIdent();
        VarType type;
        skipWs();
        // The first word is a return type only when a name or '[' follows it. `proc int f()`
        // returns int, `proc string[] f()` returns an array, and `proc int()` defines a procedure
        // named "int".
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
        // Parameters each have a type word, `$name` and an optional `[]`; an empty list `()` is
        // allowed.
        if (peek() != ')') {
            do {
                skipWs();
                Param param;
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
        // The body must be a block.
        if (peek() != '{') error();
        def->body = parseBlock();
        auto st = make(StmtKind::Proc, line);
        st->proc = std::move(def);
        return st;
    }

    // Words of a command in command syntax, up to ";", "}" or the end (or the closing
    // back-quote of a sub-command).
    ExprPtr parseCommandWords(const std::string& name, bool inBackquote) {
        // The node is marked commandSyntax. args and flags stay parallel: flags[k] says whether
        // args[k] was written as a flag word.
        auto call = std::make_unique<Expr>();
        call->kind = ExprKind::Call;
        call->name = name;
        call->commandSyntax = true;
        for (;;) {
            skipWs();
            char c = peek();
            // ';' and '}' are left unconsumed for the caller's expectEnd. Inside back-quotes the
            // closing back-quote also ends the words; outside them a back-quote starts a nested
            // command.
            if (atEnd() || c == ';' || c == '}') break;
            if (c == '`' && inBackquote) break;
            // These characters start an expression argument, which is never counted as a flag.
            if (c == '"' || c == '$' || c == '`' || c == '(' || c == '{') {
                call->args.push_back(parsePostfix());
                call->flags.push_back(false);
                continue;
            }
            if (c == ')') error();
            std::string word = readWord();
            auto lit = std::make_unique<Expr>();
            lit->literal = wordValue(word);
            call->args.push_back(std::move(lit));
            // A word is a flag only when a letter follows its '-': `-tx` is a flag, while `-1` and
            // a lone `-` stay value arguments.
            call->flags.push_back(word.size() > 1 && word[0] == '-' &&
                                  std::isalpha(static_cast<unsigned char>(word[1])));
        }
        return call;
    }

    // An unquoted word is a number when it reads as one, else a string.

    ExprPtr parseExpr() {
        // Assignment is checked before the operator levels. Its right side is parsed with
        // parseExpr again, so `$a = $b = 1` assigns from right to left.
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
                // A single '=' (not `==`) is a plain assignment; `+=`, `-=`, `*=` and `/=` are the
                // compound forms, and op holds their two characters.
                if (peek() == '=' && peek(1) != '=') op = "=";
                else if ((peek() == '+' || peek() == '-' || peek() == '*' || peek() == '/') &&
                         peek(1) == '=')
                    op = std::string(1, peek()) + "=";
                if (!op.empty()) {
                    // Consumes the one or two characters of op.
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
            // Not an assignment: the cursor rewinds to '$' so that parseTernary reads the variable
            // as an operand, as in `$a == 1` or `$a[0] + 2`.
            p_ = save;
            line_ = saveLine;
        }
        return parseTernary();
    }

    // Operator chains parse in a loop but evaluate (and free) recursively, so their depth is
    // bounded like the parser's own nesting.
    ExprPtr binary(const std::string& op, ExprPtr a, ExprPtr b) {
        // depth is the height of the operator tree. The loops build chains leaning left, so
        // `1+2+3+4` gives depths 1, 2, 3, and a run of n operators over leaves of depth d reaches
        // d+n. Parentheses return their inner node, so grouping does not hide depth.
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

    ExprPtr parseTernary() {
        // The condition is read at the || level and both branches with parseExpr, so `a ? b : c ?
        // d : e` groups to the right and the branches may hold assignments.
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

    // Precedence rises from || through &&, equality, relational and additive to multiplicative and
    // then unary. Each loop makes its operators group to the left.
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
            // Two-character operators are tried before one-character ones, so `<=` is never read
            // as `<` followed by `=`.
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
            // `+=` and `-=` end the chain, and `++` and `--` are left for the increment forms, so
            // `$a - -1` needs its space.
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
            // `*=`, `/=` and `%=` end the chain rather than being read as an operator and a stray
            // '='.
            if ((c == '*' || c == '/' || c == '%') && peek(1) != '=') {
                get();
                a = binary(std::string(1, c), std::move(a), parseUnary());
            } else {
                return a;
            }
        }
    }

    ExprPtr parseUnary() {
        // Chains such as `- - - $x` recurse here, so the guard bounds them.
        DepthGuard guard(*this);
        skipWs();
        char c = peek();
        // Prefix `++` or `--` must be followed by a variable (`++$i`, `--$a[2]`). The Var node is
        // rewritten in place to IncDec; a target that parsePostfix already turned into IncDec
        // (`++$i++`) is rejected.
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
        // Unary minus, plus and not; the operand is itself parsed with parseUnary.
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

    ExprPtr parsePostfix() {
        ExprPtr e = parsePrimary();
        // Only variables take postfix `++` or `--`, and whitespace may come before them. When
        // neither follows, the cursor goes back to just after the primary, so skipped blanks and
        // newlines stay unread.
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

    ExprPtr parsePrimary() {
        // Parentheses, back-quotes and braces recurse through here, so the guard bounds their
        // nesting.
        DepthGuard guard(*this);
        skipWs();
        char c = peek();
        auto e = std::make_unique<Expr>();
        // A number starts with a digit, or with '.' and a digit, as in `.5`.
        if (std::isdigit(static_cast<unsigned char>(c)) ||
            (c == '.' && std::isdigit(static_cast<unsigned char>(peek(1))))) {
            e->literal = readNumber();
            return e;
        }
        if (c == '"') {
            e->literal = Value::ofString(readString());
            return e;
        }
        if (c == '$') {
            get();
            e->kind = ExprKind::Var;
            e->name = readIdent();
            // An index must directly follow the name.
            if (peek() == '[') {
                get();
                e->index = parseExpr();
                expect("]");
            }
            return e;
        }
        // A back-quoted command such as `ls -sl` in back-quotes is parsed as command words, and
        // the Call node itself is the value.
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
        if (c == '(') {
            get();
            ExprPtr inner = parseExpr();
            expect(")");
            return inner;
        }
        // An array literal `{1, 2, 3}`; `{}` gives an empty one.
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
        if (identStart(c)) {
            std::string name = readIdent();
            // The bare words true, on and yes give int 1; false, off and no give int 0.
            if (name == "true" || name == "on" || name == "yes") {
                e->literal = Value::ofInt(1);
                return e;
            }
            if (name == "false" || name == "off" || name == "no") {
                e->literal = Value::ofInt(0);
                return e;
            }
            // Any other bare word must be a function-syntax call `name(...)`; none of its
            // arguments is ever marked as a flag.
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

};

}  // namespace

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


}  // namespace kivhost::mel::detail
