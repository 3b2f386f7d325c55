// Statement tokenizer of the ASCII scene format.
#include "scenefile/ma_tokenizer.h"

namespace kivhost::scenefile {

// Moves pos_ past blanks and "//" comments, adding one to line_ for each newline. A comment is
// consumed only up to its '\n', so the next pass of the loop still counts that line. Stops at the
// first other character or at the end.
void Tokenizer::skipSpaceAndComments()
{
    while (pos_ < text_.size()) {
        char c = text_[pos_];
        if (c == '\n') {
            ++line_;
            ++pos_;
        } else if (c == ' ' || c == '\t' || c == '\r' || c == '\f' || c == '\v') {
            ++pos_;
        } else if (c == '/' && pos_ + 1 < text_.size() && text_[pos_ + 1] == '/') {
            while (pos_ < text_.size() && text_[pos_] != '\n') ++pos_;
        } else {
            return;
        }
    }
}

bool Tokenizer::next(Statement& statement, std::string& error)
{
    // Both outputs are cleared first so that a false return at the end of the text has an empty
    // error, which is how callers tell a clean end from a fault.
    statement.words.clear();
    error.clear();
    skipSpaceAndComments();
    if (pos_ >= text_.size()) return false;
    statement.line = line_;
    while (true) {
        skipSpaceAndComments();
        // Running out of text inside a statement is a fault; errorLine_ gets the last line
        // reached.
        if (pos_ >= text_.size()) {
            error = "unexpected end of file: the statement that starts on line " + std::to_string(statement.line) +
                    " has no ';'";
            errorLine_ = line_;
            return false;
        }
        char c = text_[pos_];
        if (c == ';') {
            ++pos_;
            // Input such as ";;" or "; a b;" gives empty statements, which are skipped. The start
            // line moves to the next real word.
            if (statement.words.empty()) {
                // An empty statement: keep looking for a real one.
                skipSpaceAndComments();
                // A trailing ';' followed only by blanks or comments ends the text cleanly, with
                // error still empty.
                if (pos_ >= text_.size()) return false;
                statement.line = line_;
                continue;
            }
            return true;
        }
        Token token;
        token.line = line_;
        if (c == '"') {
            token.quoted = true;
            ++pos_;
            bool closed = false;
            while (pos_ < text_.size()) {
                char d = text_[pos_++];
                if (d == '"') {
                    closed = true;
                    break;
                }
                if (d == '\n') ++line_;
                // A known escape becomes its control character, "\\\n" keeps the newline and
                // counts it, and any other escaped character is kept as is, so "a\\\"b" yields
                // a"b.
                if (d == '\\' && pos_ < text_.size()) {
                    char e = text_[pos_++];
                    switch (e) {
                    case 'n': token.text += '\n'; break;
                    case 't': token.text += '\t'; break;
                    case 'r': token.text += '\r'; break;
                    case '\n': ++line_; token.text += '\n'; break;
                    default: token.text += e; break;
                    }
                    continue;
                }
                token.text += d;
            }
            if (!closed) {
                error = "unterminated string that starts on line " + std::to_string(token.line);
                errorLine_ = token.line;
                return false;
            }
        } else {
            // A bare word ends only at whitespace, ';' or '"', so "a//b" stays one word and a"b"
            // splits into a bare a and a quoted b.
            size_t start = pos_;
            while (pos_ < text_.size()) {
                char d = text_[pos_];
                if (d == ' ' || d == '\t' || d == '\n' || d == '\r' || d == ';' || d == '"' || d == '\f' || d == '\v')
                    break;
                ++pos_;
            }
            token.text.assign(text_.substr(start, pos_ - start));
        }
        statement.words.push_back(std::move(token));
    }
}

}  // namespace kivhost::scenefile
