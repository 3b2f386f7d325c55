#pragma once
// The MEL lexer: reads the source character by character for the parser (white space and
// comments, names, keywords, punctuation, string and number literals, command words). It keeps
// the position and the line, so the parser can back up and try another reading.
#include <string>

#include "mel/syntax.h"

namespace kivhost::mel::detail {

struct SyntaxError {
    int line;
};

class Lexer {
  public:
    explicit Lexer(const std::string& src) : s_(src) {}

  protected:
    const std::string& s_;
    std::size_t p_ = 0;
    int line_ = 1;

    [[noreturn]] void error() const { throw SyntaxError{line_}; }
    bool atEnd() const { return p_ >= s_.size(); }
    char peek(std::size_t k = 0) const { return p_ + k < s_.size() ? s_[p_ + k] : '\0'; }
    char get() {
        char c = s_[p_++];
        if (c == '\n') ++line_;
        return c;
    }
    static bool identStart(char c);
    static bool identChar(char c);

    void skipWs();
    std::string readIdent();
    bool keywordAhead(const char* kw) const;
    bool accept(const char* tok);
    void expect(const char* tok) {
        if (!accept(tok)) error();
    }
    // A statement ends at ";" (consumed), or before "}" or the end of the text.
    void expectEnd();
    // A number literal at the current position (a digit, or a point and a digit, is next).
    Value readNumber();
    // A string literal at the current position (the opening quote is next), escapes resolved.
    std::string readString();
    // An unquoted command word up to white space or punctuation that ends a word.
    std::string readWord();

  public:
    // An unquoted word is a number when it reads as one, else a string.
    static Value wordValue(const std::string& w);
};

}  // namespace kivhost::mel::detail
