// The language's own functions: catch, tokenize, print, size, eval, source, exists, whatIs,
// error, warning, startsWith and endsWith. They read their arguments in place (a plain
// variable is not copied to be measured or printed) and every array they make is held to the
// array and memory limits.
#include <cctype>

#include "mel/runtime.h"

namespace kivhost::mel::detail {

namespace {

// Arguments read in place: refs[k] is the k-th argument's value.
struct ReadArgs {
    // Values of arguments that are not plain variables live in temps, and holds keeps a plain
    // variable alive while refs points into its value. Both vectors are sized before any pointer
    // is taken, so refs[k] can point at temps[k] without a later growth moving it.
    std::vector<Value> temps;
    std::vector<VarPtr> holds;
    std::vector<const Value*> refs;

    // Evaluates the arguments left to right, each through evalRead, so a plain variable yields a
    // reference to its own value and anything else is computed into temps[k].
    ReadArgs(Runner& runner, const std::vector<ExprPtr>& exprs, Frame& frame)
        : temps(exprs.size()), holds(exprs.size()) {
        for (std::size_t k = 0; k < exprs.size(); ++k)
            refs.push_back(&runner.evalRead(*exprs[k], frame, temps[k], holds[k]));
    }
    std::size_t size() const { return refs.size(); }
    const Value& operator[](std::size_t k) const { return *refs[k]; }
};

// Appends the text of a value to out without copying a string value first.
void appendText(std::string& out, const Value& v) {
    if (v.type == Value::Type::String) out += v.s;
    else out += v.asString();
}

}  // namespace

// call tries these names before procedures and commands, so a procedure or command with one of
// these names is never reached through a call. exists and whatIs also consult this set.
bool Runner::isBuiltin(const std::string& name) {
    static const std::set<std::string> names{"catch", "catchQuiet", "print", "size", "eval", "exists",
                                             "whatIs", "error", "warning", "source", "tokenize",
                                             "startsWith", "endsWith"};
    return names.count(name) != 0;
}

// Answers false for any other name, and call then goes on to procedures and commands. catch,
// tokenize and source are handled before ReadArgs because catch must run its argument inside a
// try, and tokenize needs its last argument as a variable name rather than a value.
bool Runner::callBuiltin(const Expr& e, Frame& frame, Value& out) {
    const std::string& name = e.name;
    if (!isBuiltin(name)) return false;
    // The argument's value is dropped. A non-fatal error gives 1, and only catch prints its
    // message. A clean run gives 0.
    if (name == "catch" || name == "catchQuiet") {
        if (e.args.size() != 1) fail("Wrong number of arguments on call to " + name + ".");
        try {
            eval(*e.args[0], frame);
        } catch (const MelError& err) {
            if (err.fatal) throw;  // a budget or an interrupt ends the whole run
            if (name == "catch") writeOutput("// Error: " + err.message + "\n");
            out = Value::ofInt(1);
            return true;
        }
        out = Value::ofInt(0);
        return true;
    }
    if (name == "tokenize") {
        // tokenize TEXT [SEPARATORS] $words: the words of TEXT between any of the separator
        // characters (white space by default) go into the array variable; answers their
        // number. Empty words are not kept.
        const bool varLast = !e.args.empty() && e.args.back()->kind == ExprKind::Var && !e.args.back()->index;
        // The target must be a plain variable without an index, because the words are stored under
        // its name. For example, tokenize "a,,b" "," $w stores {"a", "b"} and answers 2.
        if ((e.args.size() != 2 && e.args.size() != 3) || !varLast)
            fail("Wrong number of arguments on call to tokenize.");
        Value textTemp, sepTemp;
        VarPtr textHold, sepHold;
        const Value& textValue = evalRead(*e.args[0], frame, textTemp, textHold);
        // text is filled only for non-string values. For a string, source refers to the value in
        // place, so a long string is not copied.
        const std::string text = textValue.type == Value::Type::String ? std::string() : textValue.asString();
        const std::string& source = textValue.type == Value::Type::String ? textValue.s : text;
        const std::string separators =
            e.args.size() == 3 ? evalRead(*e.args[1], frame, sepTemp, sepHold).asString() : std::string(" \t\n");
        if (separators.empty()) fail("tokenize: the separator string is empty.");
        std::vector<std::string> words;
        std::size_t bytes = 0;
        std::size_t at = 0;
        // Each pass skips a run of separators, so empty words never arise. For "a,,b" with ",",
        // the first word is "a" (0 to 1); the search then resumes at 1, skips to 3 and takes "b"
        // up to npos. The next search from npos finds nothing and the loop ends.
        while ((at = source.find_first_not_of(separators, at)) != std::string::npos) {
            if (words.size() == kMaxArrayLength)
                fail("tokenize: more than " + std::to_string(kMaxArrayLength) + " words (the array limit).");
            const std::size_t end = source.find_first_of(separators, at);
            const std::size_t length = end == std::string::npos ? source.size() - at : end - at;
            // bytes follows costOf's rule for string arrays, sizeof(std::string) per word plus its
            // text. The budget is checked every 1024 words, and once more after the loop for the
            // remainder.
            bytes += sizeof(std::string) + length;
            if ((words.size() & 1023) == 0) requireMemory(bytes);
            words.push_back(source.substr(at, length));
            at = end;
        }
        requireMemory(bytes);
        const int count = static_cast<int>(words.size());
        // source is not read after this point, so the hold on the text variable is dropped before
        // the target is assigned.
        textHold.reset();
        // store declares an undeclared target as a string array and converts the words to an
        // existing target's type.
        store(frame, e.args.back()->name, nullptr, Value::ofStringArray(std::move(words)));
        out = Value::ofInt(count);
        return true;
    }
    if (name == "source") {
        if (e.args.size() != 1) fail("Wrong number of arguments on call to source.");
        sourceFile(eval(*e.args[0], frame).asString());
        out = Value{};
        return true;
    }
    // From here on, every argument is evaluated before its count is checked.
    ReadArgs args(*this, e.args, frame);
    auto needArgs = [&](std::size_t n) {
        if (args.size() != n) fail("Wrong number of arguments on call to " + name + ".");
    };
    if (name == "print") {
        needArgs(1);
        // Arrays print one element per line. A scalar is written as is, with no newline added.
        if (args[0].type == Value::Type::StringArray) {
            for (const std::string& s : args[0].sa) writeOutput(s + "\n");
        } else if (args[0].isArray()) {
            for (const std::string& s : args[0].asStringArray()) writeOutput(s + "\n");
        } else if (args[0].type == Value::Type::String) {
            writeOutput(args[0].s);
        } else {
            writeOutput(args[0].asString());
        }
        out = Value{};
        return true;
    }
    if (name == "size") {
        needArgs(1);
        // An array answers its element count, a string its length in bytes. Any other value fails.
        if (args[0].isArray()) out = Value::ofInt(static_cast<int>(arrayLength(args[0])));
        else if (args[0].type == Value::Type::String) out = Value::ofInt(static_cast<int>(args[0].s.size()));
        else fail("size() needs an array or a string.");
        return true;
    }
    if (name == "eval") {
        if (args.size() == 0) fail("Wrong number of arguments on call to eval.");
        // The estimate is taken before any text is built: each string counts its length plus one
        // for the joining space, and any other value its costOf plus 32 bytes for its text.
        std::size_t bytes = 0;
        for (std::size_t k = 0; k < args.size(); ++k)
            bytes += args[k].type == Value::Type::String ? args[k].s.size() + 1 : costOf(args[k]) + 32;
        if (bytes > kMaxStringLength + 64) fail("String too long.");
        requireMemory(bytes);
        std::string text;
        for (std::size_t k = 0; k < args.size(); ++k) {
            if (k) text += " ";
            appendText(text, args[k]);
        }
        // The joined text runs as a new program; its result is the value of its last statement
        // when that statement is an expression.
        out = evalText(text);
        return true;
    }
    if (name == "exists") {
        needArgs(1);
        out = Value::ofInt(exists(args[0].asString()) ? 1 : 0);
        return true;
    }
    if (name == "whatIs") {
        needArgs(1);
        out = Value::ofString(whatIs(args[0].asString()));
        return true;
    }
    if (name == "error") {
        needArgs(1);
        // fail throws, so control never falls through into the next test.
        fail(args[0].asString());
    }
    if (name == "startsWith" || name == "endsWith") {
        needArgs(2);
        Value textCopy, partCopy;
        // A non-string argument is converted into textCopy or partCopy, and the reference binds to
        // that copy's string, which lives until the end of this branch.
        const std::string& text = args[0].type == Value::Type::String ? args[0].s : (textCopy = Value::ofString(args[0].asString())).s;
        const std::string& part = args[1].type == Value::Type::String ? args[1].s : (partCopy = Value::ofString(args[1].asString())).s;
        // For example, endsWith "file.mel" ".mel" compares 4 characters from offset 8 − 4 = 4 and
        // answers 1. A part longer than the text answers 0; an empty part always matches.
        const bool match = part.size() <= text.size() &&
                           (name == "startsWith" ? text.compare(0, part.size(), part) == 0
                                                 : text.compare(text.size() - part.size(), part.size(), part) == 0);
        out = Value::ofInt(match ? 1 : 0);
        return true;
    }
    // warning
    needArgs(1);
    writeOutput("// Warning: " + args[0].asString() + "\n");
    out = Value{};
    return true;
}

}  // namespace kivhost::mel::detail
