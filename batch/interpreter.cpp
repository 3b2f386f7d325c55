#include "batch/interpreter.h"

#include <cerrno>
#include <cstring>
#include <new>

#include "batch/args.h"

namespace kiv::batch {

Tokens tokenize(const char* line) {
    Tokens t;
    const char* p = line;
    auto nextWord = [&p](const char*& begin, std::size_t& len) {
        while (*p == ' ') ++p;
        if (*p == '\0') return false;
        begin = p;
        while (*p != '\0' && *p != ' ') ++p;
        len = static_cast<std::size_t>(p - begin);
        return true;
    };
    const char* w = nullptr;
    std::size_t nameLen = 0, codeLen = 0, len = 0;
    if (!nextWord(w, nameLen)) return t;
    t.name.assign(w, nameLen);
    if (!nextWord(w, codeLen)) return t;
    t.hasCode = true;
    t.code = argInt(std::string(w, codeLen).c_str());
    if (nextWord(w, len)) {
        // A third word exists, so the line is at least this long.
        t.args = line + nameLen + 1 + codeLen + 1;
    }
    return t;
}

std::string executeLine(const char* line, BatchState& state, const CommandTable& table) {
    const Tokens t = tokenize(line);
    // A line with a name but no code brings no command of its own: echo the name.
    const Row* row = t.hasCode ? table.find(t.code) : nullptr;
    if (row == nullptr) return t.name;
    std::string result = fmtInt(t.code) + " ";
    if (row->needsScene && state.current == nullptr) {
        state.warn("%s (code %d) needs a scene, but there is no current scene; skipped",
                   t.name.c_str(), t.code);
        return result;
    }
    return result + row->fn(t.args, state);
}

namespace {

enum class LineEnd { Newline, Full, Unterminated, None };

// Reads up to 4094 characters of one line into buf (NUL-terminated, without its line end). A
// line ends at LF, at CR LF, or at a CR alone (scripts saved with any of the three conventions
// read alike). Full: 4094 characters were read without reaching a line end (the rest follows
// as the next piece). Unterminated: the script ended inside the line. None: it ended before.
LineEnd readLine(std::FILE* script, char* buf, std::size_t limit) {
    std::size_t n = 0;
    LineEnd end = LineEnd::Full;
    while (n < limit) {
        const int c = std::getc(script);
        if (c == EOF) {
            end = n == 0 ? LineEnd::None : LineEnd::Unterminated;
            break;
        }
        if (c == '\n') {
            end = LineEnd::Newline;
            break;
        }
        if (c == '\r') {
            const int next = std::getc(script);
            if (next != '\n' && next != EOF) std::ungetc(next, script);
            end = LineEnd::Newline;
            break;
        }
        buf[n++] = static_cast<char>(c);
    }
    buf[n] = '\0';
    return end;
}

}  // namespace

void runScript(std::FILE* script, std::FILE* result, BatchState& state, const CommandTable& table) {
    // 4094 characters plus the line end fit in one read; longer lines arrive in pieces.
    char buf[4095];
    for (;;) {
        const LineEnd end = readLine(script, buf, sizeof buf - 1);
        // The last line has no line end: it is not executed.
        if (end == LineEnd::None || end == LineEnd::Unterminated) break;
        ++state.lineNumber;
        const std::size_t n = std::strlen(buf);
        if (std::strspn(buf, " ") == n) continue;  // empty line: nothing to run
        std::string out;
        try {
            out = executeLine(buf, state, table);
        } catch (const std::bad_alloc&) {
            // The engine could not get the memory a command asked for: the command did not
            // complete, and the run goes on with the next line.
            const Tokens t = tokenize(buf);
            state.warn("%s: out of memory; the command did not complete", t.name.c_str());
            out = t.hasCode ? fmtInt(t.code) + " " : t.name;
        }
        std::fwrite(out.data(), 1, out.size(), result);
        std::fputc('\n', result);
    }
    if (std::ferror(script)) state.warn("reading the script failed: %s", std::strerror(errno));
}

}  // namespace kiv::batch
