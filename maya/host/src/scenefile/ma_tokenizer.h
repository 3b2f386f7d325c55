#pragma once
// Splits an ASCII scene file into statements: each a command word and its arguments, ended by
// ';' outside quotes. Strings lose their quotes and escapes; "//" starts a comment to the end
// of the line. Values may run over many lines.
#include <string>
#include <string_view>
#include <vector>

namespace kivhost::scenefile {

struct Token {
    std::string text;
    bool quoted = false;
    int line = 0;
};

struct Statement {
    std::vector<Token> words;  // words[0] is the command
    int line = 0;              // line where the statement starts
};

class Tokenizer {
  public:
    explicit Tokenizer(std::string_view text) : text_(text) {}
    // The next statement. False at the end of the text (error empty) or on malformed text
    // (error set, errorLine the line of the fault).
    bool next(Statement& statement, std::string& error);
    int errorLine() const { return errorLine_; }
    int line() const { return line_; }

  private:
    void skipSpaceAndComments();
    std::string_view text_;
    size_t pos_ = 0;
    int line_ = 1;
    int errorLine_ = 0;
};

}  // namespace kivhost::scenefile
