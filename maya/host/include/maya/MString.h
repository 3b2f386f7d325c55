/*
 * Wraps a std::string and adds the host's number conversions, splitting, searching and case
 * changes. Every const char* input is checked for null, and a null pointer is treated as the empty
 * string in construction, assignment, set, comparison and +=. asChar and asUTF8 return the same
 * bytes unchanged, and length and numChars both count bytes.
 */
#pragma once
// The host's string: 8-bit text with number conversions.
#include <iosfwd>
#include <string>

class MStringArray;
class MStatus;

class MString {
  public:
    MString() = default;
    MString(const char* text) : s_(text ? text : "") {}
    // A charCount of zero or less gives an empty string. Otherwise exactly charCount bytes are
    // copied, embedded NULs included, so text must hold that many.
    MString(const char* text, int charCount) : s_(text ? std::string(text, charCount > 0 ? charCount : 0) : "") {}
    MString(const std::string& text) : s_(text) {}
    MString(const MString&) = default;
    MString& operator=(const MString&) = default;
    MString& operator=(const char* text) { s_ = text ? text : ""; return *this; }

    // The pointer stays valid only until the string is next changed or destroyed.
    const char* asChar() const { return s_.c_str(); }
    const char* asUTF8() const { return s_.c_str(); }
    unsigned int length() const { return static_cast<unsigned int>(s_.size()); }
    // Counts bytes, so a multibyte UTF-8 character counts more than once.
    unsigned int numChars() const { return length(); }
    int asInt() const;
    // These are narrowing casts of asInt. Values outside the short range wrap, and a negative
    // number becomes a large unsigned value; for example, -1 gives 4294967295 when unsigned is 32
    // bits.
    short asShort() const { return static_cast<short>(asInt()); }
    unsigned asUnsigned() const { return static_cast<unsigned>(asInt()); }
    float asFloat() const { return static_cast<float>(asDouble()); }
    double asDouble() const;
    bool isInt() const;
    bool isFloat() const { return isDouble(); }
    bool isDouble() const;

    MStatus split(char separator, MStringArray& output) const;
    MString substring(int start, int end) const;
    int index(char c) const;
    int rindex(char c) const;
    int indexW(const MString& text) const;
    MString toLowerCase() const;
    MString toUpperCase() const;
    MString& set(const char* text) { s_ = text ? text : ""; return *this; }
    MString& set(double value);
    MString& set(double value, int precision);
    void clear() { s_.clear(); }

    bool operator==(const MString& o) const { return s_ == o.s_; }
    bool operator==(const char* o) const { return s_ == (o ? o : ""); }
    bool operator!=(const MString& o) const { return s_ != o.s_; }
    bool operator!=(const char* o) const { return s_ != (o ? o : ""); }
    bool operator<(const MString& o) const { return s_ < o.s_; }

    MString& operator+=(const MString& o) { s_ += o.s_; return *this; }
    MString& operator+=(const char* o) { s_ += o ? o : ""; return *this; }
    MString& operator+=(char c) { s_ += c; return *this; }
    // Appends the decimal text of v, so MString("n") += 42 gives "n42".
    MString& operator+=(int v) { s_ += std::to_string(v); return *this; }
    MString& operator+=(unsigned int v) { s_ += std::to_string(v); return *this; }
    MString& operator+=(double v);
    MString operator+(const MString& o) const { MString r(*this); r += o; return r; }
    MString operator+(const char* o) const { MString r(*this); r += o; return r; }
    MString operator+(int v) const { MString r(*this); r += v; return r; }
    MString operator+(unsigned int v) const { MString r(*this); r += v; return r; }
    MString operator+(double v) const { MString r(*this); r += v; return r; }

    const std::string& str() const { return s_; }

  private:
    std::string s_;
};

// Lets a C string come first, as in "prefix" + name; a null a becomes empty through the
// constructor.
inline MString operator+(const char* a, const MString& b) { return MString(a) + b; }
inline bool operator==(const char* a, const MString& b) { return b == a; }
std::ostream& operator<<(std::ostream& os, const MString& s);
