// The MEL lexer (see lexer.h).
#include "mel/lexer.h"

#include <cctype>
#include <cerrno>
#include <climits>
#include <cstdlib>

namespace kivhost::mel::detail {

// Both character tests cast to unsigned char first, because passing a negative char value to the
// <cctype> functions is undefined behaviour.
bool Lexer::identStart(char c) { return std::isalpha(static_cast<unsigned char>(c)) || c == '_'; }
bool Lexer::identChar(char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '_'; }

void Lexer::skipWs() {
    for (;;) {
        char c = peek();
        if (c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\f' || c == '\v') {
            get();
        } else if (c == '/' && peek(1) == '/') {
            while (!atEnd() && peek() != '\n') get();
        } else if (c == '/' && peek(1) == '*') {
            get();
            get();
            // An unclosed block comment throws from here, so the reported line is the last line of
            // the text rather than the line where the comment opened.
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

std::string Lexer::readIdent() {
    // The name runs from here while characters stay letters, digits or underscores; p_ moves
    // directly because a name never contains a newline.
    if (!identStart(peek())) error();
    std::size_t b = p_;
    while (identChar(peek())) ++p_;
    return s_.substr(b, p_ - b);
}

bool Lexer::keywordAhead(const char* kw) const {
    std::size_t n = std::char_traits<char>::length(kw);
    // A match needs a non-name character after it, so "if" is found in "if(" but not in "iffy";
    // unlike accept, white space is not skipped first.
    return s_.compare(p_, n, kw) == 0 && !identChar(p_ + n < s_.size() ? s_[p_ + n] : '\0');
}

bool Lexer::accept(const char* tok) {
    skipWs();
    std::size_t n = std::char_traits<char>::length(tok);
    // Punctuation is compared as raw text with no boundary check, and it is consumed through get()
    // so line_ stays correct.
    if (s_.compare(p_, n, tok) != 0) return false;
    for (std::size_t k = 0; k < n; ++k) get();
    return true;
}

void Lexer::expectEnd() {
    skipWs();
    if (peek() == ';') {
        get();
        return;
    }
    // A closing brace or the end of the text ends a statement but is left for the caller to
    // consume.
    if (peek() == '}' || atEnd()) return;
    error();
}

Value Lexer::readNumber() {
    std::size_t b = p_;
    while (std::isdigit(static_cast<unsigned char>(peek()))) ++p_;
    bool isFloat = false;
    if (peek() == '.') {
        isFloat = true;
        ++p_;
        while (std::isdigit(static_cast<unsigned char>(peek()))) ++p_;
    }
    if ((peek() == 'e' || peek() == 'E') &&
        (std::isdigit(static_cast<unsigned char>(peek(1))) ||
         ((peek(1) == '-' || peek(1) == '+') && std::isdigit(static_cast<unsigned char>(peek(2)))))) {
        isFloat = true;
        p_ += 2;
        while (std::isdigit(static_cast<unsigned char>(peek()))) ++p_;
    }
    std::string text = s_.substr(b, p_ - b);
    if (identChar(peek())) error();
    // Integer text goes through wordValue, so "3000000000", which is past INT_MAX, comes back as a
    // float.
    return isFloat ? Value::ofFloat(std::strtod(text.c_str(), nullptr)) : wordValue(text);
}

std::string Lexer::readString() {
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

std::string Lexer::readWord() {
    std::size_t b = p_;
    while (!atEnd()) {
        char d = peek();
        if (std::isspace(static_cast<unsigned char>(d)) || d == ';' || d == '`' || d == '"' || d == '{' ||
            d == '}' || d == '(' || d == ')')
            break;
        ++p_;
    }
    return s_.substr(b, p_ - b);
}

Value Lexer::wordValue(const std::string& w) {
    if (w.empty()) return Value::ofString(w);
    const char* b = w.c_str();
    char* end = nullptr;
    bool looksNumeric = std::isdigit(static_cast<unsigned char>(w[0])) || w[0] == '.' ||
                        ((w[0] == '-' || w[0] == '+') && w.size() > 1 &&
                         (std::isdigit(static_cast<unsigned char>(w[1])) || w[1] == '.'));
    if (!looksNumeric) return Value::ofString(w);
    if (w.find_first_of(".eE") == std::string::npos) {
        // strtoll only sets errno on overflow, so errno is cleared first to avoid a stale value
        // from earlier calls.
        errno = 0;
        long long v = std::strtoll(b, &end, 10);
        if (*end == '\0' && errno == 0 && v >= INT_MIN && v <= INT_MAX)
            return Value::ofInt(static_cast<int>(v));
    }
    // Text with a point or exponent, or an integer out of range, is read as a double; trailing
    // junk such as "1.5x" keeps the word a string.
    double d = std::strtod(b, &end);
    if (*end == '\0') return Value::ofFloat(d);
    return Value::ofString(w);
}

}  // namespace kivhost::mel::detail
