// MEL values: construction and the conversions the language applies between its types.
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "mel/mel.h"

namespace kivhost::mel {

// Each factory sets the type tag and fills only the member that goes with it; the other members
// keep their defaults.
Value Value::ofInt(int v) {
    Value r;
    r.type = Type::Int;
    r.i = v;
    return r;
}

Value Value::ofFloat(double v) {
    Value r;
    r.type = Type::Float;
    r.f = v;
    return r;
}

Value Value::ofString(std::string v) {
    Value r;
    r.type = Type::String;
    r.s = std::move(v);
    return r;
}

Value Value::ofIntArray(std::vector<int> v) {
    Value r;
    r.type = Type::IntArray;
    r.ia = std::move(v);
    return r;
}

Value Value::ofFloatArray(std::vector<double> v) {
    Value r;
    r.type = Type::FloatArray;
    r.fa = std::move(v);
    return r;
}

Value Value::ofStringArray(std::vector<std::string> v) {
    Value r;
    r.type = Type::StringArray;
    r.sa = std::move(v);
    return r;
}

bool Value::isArray() const {
    return type == Type::IntArray || type == Type::FloatArray || type == Type::StringArray;
}

bool Value::isNumber() const { return type == Type::Int || type == Type::Float; }

// Fixed six decimals, then trimmed: 2.5 prints as "2.500000" and becomes "2.5", 3.0 becomes "3.",
// then "3", and -0.0000001 becomes "-0", then "0". Magnitudes of 1e15 or more use %g instead, so
// 1e20 gives "1e+20".
std::string formatNumber(double v) {
    if (std::isnan(v)) return "nan";
    if (std::isinf(v)) return v < 0 ? "-inf" : "inf";
    char buf[64];
    if (std::fabs(v) >= 1e15) {
        std::snprintf(buf, sizeof buf, "%g", v);
        return buf;
    }
    std::snprintf(buf, sizeof buf, "%.6f", v);
    // Trim the zeros after the point, then the point itself.
    std::size_t n = std::strlen(buf);
    while (n > 0 && buf[n - 1] == '0') --n;
    if (n > 0 && buf[n - 1] == '.') --n;
    std::string s(buf, n);
    if (s == "-0") s = "0";
    return s;
}

// Arrays are joined with single spaces, so an int array {1, 2} reads "1 2"; None gives the empty
// string.
std::string Value::asString() const {
    switch (type) {
    case Type::None: return "";
    case Type::Int: return std::to_string(i);
    case Type::Float: return formatNumber(f);
    case Type::String: return s;
    default: break;
    }
    std::string out;
    const std::vector<std::string> items = asStringArray();
    for (std::size_t k = 0; k < items.size(); ++k) out += (k ? " " : "") + items[k];
    return out;
}

// Reads the leading number of a string as MEL does ("12abc" is 12, "abc" is 0).
static double leadingNumber(const std::string& s) {
    const char* p = s.c_str();
    while (*p == ' ' || *p == '\t' || *p == '\n') ++p;
    // strtod also reads exponents and signs: "1e3x" gives 1000. When it consumes nothing, the
    // result is 0.
    char* end = nullptr;
    double v = std::strtod(p, &end);
    if (end == p) return 0.0;
    return v;
}

// NaN gives 0, values beyond the int range saturate, and the rest truncate toward zero: 2.9 gives
// 2, -2.9 gives -2, 1e10 gives 2147483647. The minimum is written as -2147483647 - 1 because the
// literal 2147483648 does not fit in an int.
static int clampToInt(double v) {
    if (std::isnan(v)) return 0;
    if (v >= 2147483647.0) return 2147483647;
    if (v <= -2147483648.0) return -2147483647 - 1;
    return static_cast<int>(v);
}

// Arrays give their first item; empty arrays and None give 0.
int Value::asInt() const {
    switch (type) {
    case Type::Int: return i;
    case Type::Float: return clampToInt(f);
    case Type::String: return clampToInt(leadingNumber(s));
    case Type::IntArray: return ia.empty() ? 0 : ia[0];
    case Type::FloatArray: return fa.empty() ? 0 : clampToInt(fa[0]);
    case Type::StringArray: return sa.empty() ? 0 : clampToInt(leadingNumber(sa[0]));
    default: return 0;
    }
}

// Same rules as asInt, but without clamping to the int range.
double Value::asDouble() const {
    switch (type) {
    case Type::Int: return i;
    case Type::Float: return f;
    case Type::String: return leadingNumber(s);
    case Type::IntArray: return ia.empty() ? 0.0 : ia[0];
    case Type::FloatArray: return fa.empty() ? 0.0 : fa[0];
    case Type::StringArray: return sa.empty() ? 0.0 : leadingNumber(sa[0]);
    default: return 0.0;
    }
}

// Scalars become a one-item list and None an empty one; each float item is formatted with
// formatNumber, so {1.5, 2.0} gives "1.5", "2".
std::vector<std::string> Value::asStringArray() const {
    std::vector<std::string> out;
    switch (type) {
    case Type::None: break;
    case Type::Int:
    case Type::Float:
    case Type::String: out.push_back(asString()); break;
    case Type::IntArray:
        for (int v : ia) out.push_back(std::to_string(v));
        break;
    case Type::FloatArray:
        for (double v : fa) out.push_back(formatNumber(v));
        break;
    case Type::StringArray: out = sa; break;
    }
    return out;
}

}  // namespace kivhost::mel
