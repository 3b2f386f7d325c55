// Value types of the host API: strings, status, vectors, matrices, rotations, units.
#include <maya/MAngle.h>
#include <maya/MBoundingBox.h>
#include <maya/MDistance.h>
#include <maya/MEulerRotation.h>
#include <maya/MFloatMatrix.h>
#include <maya/MFloatPoint.h>
#include <maya/MFloatVector.h>
#include <maya/MMatrix.h>
#include <maya/MPoint.h>
#include <maya/MQuaternion.h>
#include <maya/MStatus.h>
#include <maya/MString.h>
#include <maya/MStringArray.h>
#include <maya/MTime.h>
#include <maya/MTransformationMatrix.h>
#include <maya/MVector.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iostream>

// ---- MString

int MString::asInt() const { return std::atoi(s_.c_str()); }
// Like atoi above, atof gives 0 for text that does not start with a number and stops at the first
// character it cannot parse, so "2.5cm" gives 2.5.
double MString::asDouble() const { return std::atof(s_.c_str()); }

// True only when strtol uses up the whole string: "12" and " 12" pass (leading blanks are
// skipped), while "12a", "12 " and "" fail.
bool MString::isInt() const
{
    if (s_.empty()) return false;
    char* end = nullptr;
    std::strtol(s_.c_str(), &end, 10);
    return end && *end == '\0';
}

// Same whole-string test with strtod, so "1e3" and "0.5" pass but "0.5x" does not.
bool MString::isDouble() const
{
    if (s_.empty()) return false;
    char* end = nullptr;
    std::strtod(s_.c_str(), &end);
    return end && *end == '\0';
}

// Pieces that would be empty are dropped, so "a,,b," splits into "a" and "b", and a string made
// only of separators gives an empty array. The output is cleared first.
MStatus MString::split(char separator, MStringArray& output) const
{
    output.clear();
    std::string piece;
    for (char c : s_) {
        if (c == separator) {
            if (!piece.empty()) output.append(MString(piece));
            piece.clear();
        } else {
            piece += c;
        }
    }
    if (!piece.empty()) output.append(MString(piece));
    return MStatus();
}

// Both ends are inclusive character indices and are clamped to the string: substring(2, 100) of
// "hello" is "llo", and a start past the end gives an empty string.
MString MString::substring(int start, int end) const
{
    int n = static_cast<int>(s_.size());
    if (start < 0) start = 0;
    if (end >= n) end = n - 1;
    if (start > end) return MString();
    return MString(s_.substr(start, end - start + 1));
}

// Returns the first position of the character, or -1 when it is absent.
int MString::index(char c) const
{
    auto p = s_.find(c);
    return p == std::string::npos ? -1 : static_cast<int>(p);
}

int MString::rindex(char c) const
{
    auto p = s_.rfind(c);
    return p == std::string::npos ? -1 : static_cast<int>(p);
}

// Searches for a whole substring and gives its first byte position, or -1 when it is not found.
int MString::indexW(const MString& text) const
{
    auto p = s_.find(text.s_);
    return p == std::string::npos ? -1 : static_cast<int>(p);
}

// Works byte by byte; the cast to unsigned char keeps tolower defined for bytes above 127.
MString MString::toLowerCase() const
{
    std::string r = s_;
    for (char& c : r) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return MString(r);
}

MString MString::toUpperCase() const
{
    std::string r = s_;
    for (char& c : r) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return MString(r);
}

// %g keeps six significant digits and drops trailing zeros: 0.1 gives "0.1" and 1234567 gives
// "1.23457e+06".
MString& MString::set(double value)
{
    char buf[64];
    std::snprintf(buf, sizeof buf, "%g", value);
    s_ = buf;
    return *this;
}

// Fixed-point with exactly precision decimals: set(3.14159, 2) gives "3.14".
MString& MString::set(double value, int precision)
{
    char buf[64];
    std::snprintf(buf, sizeof buf, "%.*f", precision, value);
    s_ = buf;
    return *this;
}

// Appends the number with the same %g formatting as set(double).
MString& MString::operator+=(double v)
{
    char buf[64];
    std::snprintf(buf, sizeof buf, "%g", v);
    s_ += buf;
    return *this;
}

std::ostream& operator<<(std::ostream& os, const MString& s) { return os << s.str(); }

// ---- MStatus

MString MStatus::errorString() const
{
    // Codes without a case here fall through to "(unknown status)".
    switch (code_) {
    case kSuccess: return "Success";
    case kFailure: return "(kFailure): Unexpected Internal Failure";
    case kInsufficientMemory: return "(kInsufficientMemory): Insufficient memory";
    case kInvalidParameter: return "(kInvalidParameter): Object is incompatible with this method";
    case kLicenseFailure: return "(kLicenseFailure): License failure";
    case kUnknownParameter: return "(kUnknownParameter): Unknown parameter";
    case kNotImplemented: return "(kNotImplemented): Not implemented";
    case kNotFound: return "(kNotFound): Not found";
    case kEndOfFile: return "(kEndOfFile): End of file";
    }
    return "(unknown status)";
}

// A null prefix still prints ": " before the message. Output goes to stderr.
void MStatus::perror(const char* prefix) const { std::cerr << (prefix ? prefix : "") << ": " << errorString() << "\n"; }
void MStatus::perror(const MString& prefix) const { perror(prefix.asChar()); }

// Prints the status message to stderr, prefixed by the given file name and line number.
void kivhostReportStatus(const MStatus& status, const char* file, int line)
{
    std::cerr << file << ":" << line << ": " << status.errorString() << "\n";
}

// ---- Vectors and points

const MVector MVector::zero(0, 0, 0), MVector::xAxis(1, 0, 0), MVector::yAxis(0, 1, 0), MVector::zAxis(0, 0, 1);
// w is 1, so the origin picks up the translation row when it is multiplied by a matrix.
const MPoint MPoint::origin(0, 0, 0, 1);

MVector::MVector(const MFloatVector& v) : x(v.x), y(v.y), z(v.z) {}
MVector::MVector(const MPoint& p) : x(p.x), y(p.y), z(p.z) {}
MFloatVector::MFloatVector(const MVector& v)
    : x(static_cast<float>(v.x)), y(static_cast<float>(v.y)), z(static_cast<float>(v.z)) {}
MPoint::MPoint(const MFloatPoint& p) : x(p.x), y(p.y), z(p.z), w(p.w) {}
MFloatPoint::MFloatPoint(const MPoint& p)
    : x(static_cast<float>(p.x)), y(static_cast<float>(p.y)), z(static_cast<float>(p.z)), w(static_cast<float>(p.w)) {}

// Row vector times matrix, using only the upper 3x3: row 3 (the translation) is never read, so a
// direction is rotated and scaled but not moved.
MVector MVector::operator*(const MMatrix& m) const
{
    return {x * m.matrix[0][0] + y * m.matrix[1][0] + z * m.matrix[2][0],
            x * m.matrix[0][1] + y * m.matrix[1][1] + z * m.matrix[2][1],
            x * m.matrix[0][2] + y * m.matrix[1][2] + z * m.matrix[2][2]};
}
MVector& MVector::operator*=(const MMatrix& m) { return *this = *this * m; }

// A zero-length vector gives an angle of 0. The cosine is clamped because rounding can push it
// just outside [-1, 1], where acos returns NaN.
double MVector::angle(const MVector& o) const
{
    double l = length() * o.length();
    if (l == 0.0) return 0.0;
    double c = std::clamp((*this * o) / l, -1.0, 1.0);
    return std::acos(c);
}

MFloatVector MFloatVector::operator*(const MFloatMatrix& m) const
{
    return {x * m.matrix[0][0] + y * m.matrix[1][0] + z * m.matrix[2][0],
            x * m.matrix[0][1] + y * m.matrix[1][1] + z * m.matrix[2][1],
            x * m.matrix[0][2] + y * m.matrix[1][2] + z * m.matrix[2][2]};
}

// Full 4x4 product including w, so a point with w = 1 picks up the translation. The result is not
// divided by w.
MPoint MPoint::operator*(const MMatrix& m) const
{
    MPoint r;
    for (int c = 0; c < 4; ++c)
        r[c] = x * m.matrix[0][c] + y * m.matrix[1][c] + z * m.matrix[2][c] + w * m.matrix[3][c];
    return r;
}
MPoint& MPoint::operator*=(const MMatrix& m) { return *this = *this * m; }

MFloatPoint MFloatPoint::operator*(const MFloatMatrix& m) const
{
    MFloatPoint r;
    for (int c = 0; c < 4; ++c)
        r[c] = x * m.matrix[0][c] + y * m.matrix[1][c] + z * m.matrix[2][c] + w * m.matrix[3][c];
    return r;
}

// ---- Matrices

namespace {
// Copied by the default constructors, which every value and data handle runs.
constexpr double kIdentity[4][4] = {{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {0, 0, 0, 1}};
// Float copy of the identity for MFloatMatrix's default constructor.
constexpr float kIdentityF[4][4] = {{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {0, 0, 0, 1}};

// Used by setToIdentity and by invert4's singular case.
template <class T>
void setIdentity(T m[4][4])
{
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c) m[r][c] = r == c ? 1 : 0;
}

// Gauss-Jordan inverse with partial pivoting; a singular matrix gives the identity.
void invert4(const double in[4][4], double out[4][4])
{
    double a[4][8];
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 8; ++c) a[r][c] = c < 4 ? in[r][c] : (c - 4 == r ? 1.0 : 0.0);
    for (int col = 0; col < 4; ++col) {
        // Picks the row with the largest absolute value in this column, so the division below uses
        // the largest divisor available.
        int pivot = col;
        for (int r = col + 1; r < 4; ++r)
            if (std::fabs(a[r][col]) > std::fabs(a[pivot][col])) pivot = r;
        // Only an exactly zero pivot counts as singular; out is then the identity.
        if (a[pivot][col] == 0.0) {
            setIdentity(out);
            return;
        }
        if (pivot != col)
            for (int c = 0; c < 8; ++c) std::swap(a[pivot][c], a[col][c]);
        // Scales the pivot row so that its pivot is 1, then removes this column from every other
        // row, above and below. Rows already 0 in this column are skipped.
        double d = a[col][col];
        for (int c = 0; c < 8; ++c) a[col][c] /= d;
        for (int r = 0; r < 4; ++r) {
            if (r == col) continue;
            double f = a[r][col];
            if (f == 0.0) continue;
            for (int c = 0; c < 8; ++c) a[r][c] -= f * a[col][c];
        }
    }
    // The right half of the augmented matrix now holds the inverse.
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c) out[r][c] = a[r][c + 4];
}
}  // namespace

const MMatrix MMatrix::identity;

// Every default-constructed matrix starts as the identity, copied from the table above.
MMatrix::MMatrix() { std::memcpy(matrix, kIdentity, sizeof matrix); }
MMatrix::MMatrix(const double m[4][4]) { std::memcpy(matrix, m, sizeof matrix); }
MMatrix::MMatrix(const float m[4][4])
{
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c) matrix[r][c] = m[r][c];
}
MStatus MMatrix::get(double dst[4][4]) const { std::memcpy(dst, matrix, sizeof matrix); return MStatus(); }
// Each element is narrowed to float.
MStatus MMatrix::get(float dst[4][4]) const
{
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c) dst[r][c] = static_cast<float>(matrix[r][c]);
    return MStatus();
}
// Entry (i, j) is row i of this matrix dotted with column j of o. With row vectors, p * (a * b)
// applies a first and then b.
MMatrix MMatrix::operator*(const MMatrix& o) const
{
    MMatrix r;
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j) {
            double s = 0;
            for (int k = 0; k < 4; ++k) s += matrix[i][k] * o.matrix[k][j];
            r.matrix[i][j] = s;
        }
    return r;
}
MMatrix& MMatrix::operator*=(const MMatrix& o) { return *this = *this * o; }
MMatrix MMatrix::operator+(const MMatrix& o) const
{
    MMatrix r;
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j) r.matrix[i][j] = matrix[i][j] + o.matrix[i][j];
    return r;
}
MMatrix MMatrix::operator*(double s) const
{
    MMatrix r;
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j) r.matrix[i][j] = matrix[i][j] * s;
    return r;
}
// Bitwise equality: any difference in any of the 16 doubles makes the matrices unequal.
// isEquivalent compares with a tolerance instead.
bool MMatrix::operator==(const MMatrix& o) const { return std::memcmp(matrix, o.matrix, sizeof matrix) == 0; }
bool MMatrix::isEquivalent(const MMatrix& o, double tol) const
{
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j)
            if (std::fabs(matrix[i][j] - o.matrix[i][j]) > tol) return false;
    return true;
}
MMatrix MMatrix::inverse() const
{
    MMatrix r;
    invert4(matrix, r.matrix);
    return r;
}
MMatrix MMatrix::transpose() const
{
    MMatrix r;
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j) r.matrix[i][j] = matrix[j][i];
    return r;
}
// Gaussian elimination on a copy: the determinant is the product of the pivots, negated once per
// row swap. Swapping two rows of the identity gives -1.
double MMatrix::det4x4() const
{
    double a[4][4];
    std::memcpy(a, matrix, sizeof a);
    double det = 1;
    for (int col = 0; col < 4; ++col) {
        int pivot = col;
        for (int r = col + 1; r < 4; ++r)
            if (std::fabs(a[r][col]) > std::fabs(a[pivot][col])) pivot = r;
        // A zero column below the diagonal means the matrix is singular, so the determinant is 0.
        if (a[pivot][col] == 0.0) return 0.0;
        if (pivot != col) {
            for (int c = 0; c < 4; ++c) std::swap(a[pivot][c], a[col][c]);
            det = -det;
        }
        det *= a[col][col];
        for (int r = col + 1; r < 4; ++r) {
            double f = a[r][col] / a[col][col];
            for (int c = col; c < 4; ++c) a[r][c] -= f * a[col][c];
        }
    }
    return det;
}
MMatrix& MMatrix::setToIdentity() { setIdentity(matrix); return *this; }

MFloatMatrix::MFloatMatrix() { std::memcpy(matrix, kIdentityF, sizeof matrix); }
MFloatMatrix::MFloatMatrix(const float m[4][4]) { std::memcpy(matrix, m, sizeof matrix); }
MFloatMatrix::MFloatMatrix(const double m[4][4])
{
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c) matrix[r][c] = static_cast<float>(m[r][c]);
}
MStatus MFloatMatrix::get(float dst[4][4]) const { std::memcpy(dst, matrix, sizeof matrix); return MStatus(); }
MFloatMatrix MFloatMatrix::operator*(const MFloatMatrix& o) const
{
    MFloatMatrix r;
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j) {
            float s = 0;
            for (int k = 0; k < 4; ++k) s += matrix[i][k] * o.matrix[k][j];
            r.matrix[i][j] = s;
        }
    return r;
}
bool MFloatMatrix::operator==(const MFloatMatrix& o) const { return std::memcmp(matrix, o.matrix, sizeof matrix) == 0; }
// Inverted in double precision, then narrowed back to float.
MFloatMatrix MFloatMatrix::inverse() const
{
    double in[4][4], out[4][4];
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c) in[r][c] = matrix[r][c];
    invert4(in, out);
    return MFloatMatrix(out);
}
MFloatMatrix MFloatMatrix::transpose() const
{
    MFloatMatrix r;
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j) r.matrix[i][j] = matrix[j][i];
    return r;
}
MFloatMatrix& MFloatMatrix::setToIdentity() { setIdentity(matrix); return *this; }

// ---- Rotations

const MQuaternion MQuaternion::identity;

// Note the argument order: angle first, then axis.
MQuaternion::MQuaternion(double angle, const MVector& axis) { setAxisAngle(axis, angle); }

// The axis is normalised first. The components use half angles, so 90 degrees about z gives (0, 0,
// 0.7071, 0.7071).
MQuaternion& MQuaternion::setAxisAngle(const MVector& axis, double angle)
{
    MVector a = axis.normal();
    double s = std::sin(angle / 2);
    x = a.x * s;
    y = a.y * s;
    z = a.z * s;
    w = std::cos(angle / 2);
    return *this;
}

// For a rotation too small to have a clear axis (s below 1e-12), axis and angle are set to zero
// and false is returned. Otherwise angle lies in [0, 2π] and the axis is the vector part divided
// by sin(angle/2).
bool MQuaternion::getAxisAngle(MVector& axis, double& angle) const
{
    MQuaternion q = normal();
    double wc = std::clamp(q.w, -1.0, 1.0);
    angle = 2.0 * std::acos(wc);
    double s = std::sqrt(std::max(0.0, 1.0 - wc * wc));
    if (s < 1e-12) {
        axis = MVector(0, 0, 0);
        angle = 0.0;
        return false;
    }
    axis = MVector(q.x / s, q.y / s, q.z / s);
    return angle != 0.0;
}

// A zero quaternion is returned unchanged rather than divided by zero.
MQuaternion MQuaternion::normal() const
{
    double l = std::sqrt(x * x + y * y + z * z + w * w);
    return l > 0 ? MQuaternion(x / l, y / l, z / l, w / l) : *this;
}

// The conjugate divided by the squared norm; this is the conjugate itself for a unit quaternion. A
// zero quaternion is returned unchanged.
MQuaternion MQuaternion::inverse() const
{
    double n = x * x + y * y + z * z + w * w;
    return n > 0 ? MQuaternion(-x / n, -y / n, -z / n, w / n) : *this;
}

// Composition in the host's order: (a * b) applies a first, then b (row vectors).
MQuaternion MQuaternion::operator*(const MQuaternion& o) const
{
    // The Hamilton product o * this, so this rotation is applied first and o second.
    const MQuaternion& a = o;  // applied second
    const MQuaternion& b = *this;
    return {a.w * b.x + a.x * b.w + a.y * b.z - a.z * b.y, a.w * b.y - a.x * b.z + a.y * b.w + a.z * b.x,
            a.w * b.z + a.x * b.y - a.y * b.x + a.z * b.w, a.w * b.w - a.x * b.x - a.y * b.y - a.z * b.z};
}

// Normalising first keeps the matrix a pure rotation even for a quaternion that is not unit
// length.
MMatrix MQuaternion::asMatrix() const
{
    MQuaternion q = normal();
    double xx = q.x * q.x, yy = q.y * q.y, zz = q.z * q.z;
    double xy = q.x * q.y, xz = q.x * q.z, yz = q.y * q.z, wx = q.w * q.x, wy = q.w * q.y, wz = q.w * q.z;
    // Row-vector form: the transpose of the column-vector rotation matrix.
    double m[4][4] = {{1 - 2 * (yy + zz), 2 * (xy + wz), 2 * (xz - wy), 0},
                      {2 * (xy - wz), 1 - 2 * (xx + zz), 2 * (yz + wx), 0},
                      {2 * (xz + wy), 2 * (yz - wx), 1 - 2 * (xx + yy), 0},
                      {0, 0, 0, 1}};
    return MMatrix(m);
}

namespace {
// Fills the two rows and columns other than axis. For axis 2 (z), i = 0 and j = 1, so the row
// vector (1, 0, 0) maps to (cos a, sin a, 0).
MMatrix axisRotation(int axis, double a)
{
    double c = std::cos(a), s = std::sin(a);
    MMatrix m;
    int i = (axis + 1) % 3, j = (axis + 2) % 3;
    m.matrix[i][i] = c;
    m.matrix[i][j] = s;
    m.matrix[j][i] = -s;
    m.matrix[j][j] = c;
    return m;
}

// Rotation part of a matrix with its scale divided out (rows normalised).
MMatrix rotationOnly(const MMatrix& m, double scale[3])
{
    // Each of the first three rows is divided by its length, and that length becomes the scale on
    // that axis. A zero-length row is replaced by the matching identity row, and its scale stays
    // 0.
    MMatrix r;
    for (int i = 0; i < 3; ++i) {
        MVector row(m.matrix[i][0], m.matrix[i][1], m.matrix[i][2]);
        scale[i] = row.length();
        for (int j = 0; j < 3; ++j) r.matrix[i][j] = scale[i] > 0 ? m.matrix[i][j] / scale[i] : (i == j ? 1 : 0);
    }
    // A mirrored matrix keeps a proper rotation by flipping one scale.
    MVector r0(r.matrix[0][0], r.matrix[0][1], r.matrix[0][2]), r1(r.matrix[1][0], r.matrix[1][1], r.matrix[1][2]),
        r2(r.matrix[2][0], r.matrix[2][1], r.matrix[2][2]);
    // A negative triple product of the rows means the matrix mirrors. Negating the z scale and the
    // third row restores a right-handed rotation.
    if (((r0 ^ r1) * r2) < 0) {
        scale[2] = -scale[2];
        for (int j = 0; j < 3; ++j) r.matrix[2][j] = -r.matrix[2][j];
    }
    return r;
}

MQuaternion quaternionFromMatrix(const MMatrix& r)
{
    // r is a row-vector rotation; its transpose is the column-vector rotation R.
    double R[3][3];
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j) R[i][j] = r.matrix[j][i];
    // The branches pick whichever of the trace or the largest diagonal entry gives the largest
    // square root, so that s stays away from zero.
    double t = R[0][0] + R[1][1] + R[2][2];
    MQuaternion q;
    if (t > 0) {
        double s = std::sqrt(t + 1.0) * 2;
        q = {(R[2][1] - R[1][2]) / s, (R[0][2] - R[2][0]) / s, (R[1][0] - R[0][1]) / s, 0.25 * s};
    } else if (R[0][0] > R[1][1] && R[0][0] > R[2][2]) {
        double s = std::sqrt(1.0 + R[0][0] - R[1][1] - R[2][2]) * 2;
        q = {0.25 * s, (R[0][1] + R[1][0]) / s, (R[0][2] + R[2][0]) / s, (R[2][1] - R[1][2]) / s};
    } else if (R[1][1] > R[2][2]) {
        double s = std::sqrt(1.0 + R[1][1] - R[0][0] - R[2][2]) * 2;
        q = {(R[0][1] + R[1][0]) / s, 0.25 * s, (R[1][2] + R[2][1]) / s, (R[0][2] - R[2][0]) / s};
    } else {
        double s = std::sqrt(1.0 + R[2][2] - R[0][0] - R[1][1]) * 2;
        q = {(R[0][2] + R[2][0]) / s, (R[1][2] + R[2][1]) / s, 0.25 * s, (R[1][0] - R[0][1]) / s};
    }
    return q.normal();
}
}  // namespace

// With row vectors, kXYZ = rx * ry * rz applies x first. An order value outside the listed cases
// falls back to xyz.
MMatrix MEulerRotation::asMatrix() const
{
    MMatrix rx = axisRotation(0, x), ry = axisRotation(1, y), rz = axisRotation(2, z);
    switch (order) {
    case kXYZ: return rx * ry * rz;
    case kYZX: return ry * rz * rx;
    case kZXY: return rz * rx * ry;
    case kXZY: return rx * rz * ry;
    case kYXZ: return ry * rx * rz;
    case kZYX: return rz * ry * rx;
    }
    return rx * ry * rz;
}

MQuaternion MEulerRotation::asQuaternion() const { return quaternionFromMatrix(asMatrix()); }

// For rx * ry * rz, row 0 of the rotation is (cos ry cos rz, cos ry sin rz, -sin ry). This gives
// ry from entry [0][2] and rz from entries [0][1] and [0][0]. The scale is divided out first by
// rotationOnly.
MEulerRotation MEulerRotation::decompose(const MMatrix& m, RotationOrder order)
{
    // Only the xyz order is needed by the stand-in: M = Rx * Ry * Rz (row vectors).
    (void)order;
    double s[3];
    MMatrix r = rotationOnly(m, s);
    // Clamped so that rounding just past ±1 does not make asin return NaN.
    double sy = -std::clamp(r.matrix[0][2], -1.0, 1.0);
    double ry = std::asin(sy);
    double rx, rz;
    // Near ±90 degrees about y, x and z rotate about the same axis. The whole remaining angle is
    // then put into rx from the other rows, and rz is set to 0.
    if (std::fabs(sy) < 0.9999999) {
        rx = std::atan2(r.matrix[1][2], r.matrix[2][2]);
        rz = std::atan2(r.matrix[0][1], r.matrix[0][0]);
    } else {
        rx = std::atan2(-r.matrix[2][1], r.matrix[1][1]);
        rz = 0.0;
    }
    return MEulerRotation(rx, ry, rz, kXYZ);
}

MTransformationMatrix::MTransformationMatrix() = default;

// Translation comes from row 3, scale from the row lengths (a mirror shows up as a negative z
// scale), and rotation from the normalised rows.
MTransformationMatrix::MTransformationMatrix(const MMatrix& m)
{
    translate_ = MVector(m.matrix[3][0], m.matrix[3][1], m.matrix[3][2]);
    MMatrix r = rotationOnly(m, scale_);
    rotate_ = quaternionFromMatrix(r);
}

MMatrix MTransformationMatrix::asScaleMatrix() const
{
    MMatrix s;
    for (int i = 0; i < 3; ++i) s.matrix[i][i] = scale_[i];
    return s;
}
MMatrix MTransformationMatrix::asRotateMatrix() const { return rotate_.asMatrix(); }
// Scale times rotation with row vectors: scale is applied first, then rotation, then the
// translation written into row 3.
MMatrix MTransformationMatrix::asMatrix() const
{
    MMatrix m = asScaleMatrix() * asRotateMatrix();
    m.matrix[3][0] = translate_.x;
    m.matrix[3][1] = translate_.y;
    m.matrix[3][2] = translate_.z;
    return m;
}
// The space argument is ignored; the stored translation is returned in every case.
MVector MTransformationMatrix::translation(MSpace::Space, MStatus* rs) const
{
    if (rs) *rs = MStatus();
    return translate_;
}
MVector MTransformationMatrix::getTranslation(MSpace::Space space, MStatus* rs) const { return translation(space, rs); }
MStatus MTransformationMatrix::setTranslation(const MVector& v, MSpace::Space)
{
    translate_ = v;
    return MStatus();
}
MQuaternion MTransformationMatrix::rotation() const { return rotate_; }
// Always decomposed in xyz order, whatever order the caller wants.
MEulerRotation MTransformationMatrix::eulerRotation() const
{
    return MEulerRotation::decompose(asRotateMatrix(), MEulerRotation::kXYZ);
}
// The quaternion is normalised before it is stored.
MStatus MTransformationMatrix::setRotationQuaternion(double x, double y, double z, double w, MSpace::Space)
{
    rotate_ = MQuaternion(x, y, z, w).normal();
    return MStatus();
}
MStatus MTransformationMatrix::getScale(double scale[3], MSpace::Space) const
{
    for (int i = 0; i < 3; ++i) scale[i] = scale_[i];
    return MStatus();
}
MStatus MTransformationMatrix::setScale(const double scale[3], MSpace::Space)
{
    for (int i = 0; i < 3; ++i) scale_[i] = scale[i];
    return MStatus();
}

// ---- Bounding box

MBoundingBox::MBoundingBox(const MPoint& a, const MPoint& b)
{
    // The two corners may be given in any order, because expand keeps per-axis minimum and maximum
    // values.
    expand(a);
    expand(b);
}
MPoint MBoundingBox::center() const
{
    return MPoint((min_.x + max_.x) / 2, (min_.y + max_.y) / 2, (min_.z + max_.z) / 2);
}
bool MBoundingBox::contains(const MPoint& p) const
{
    return !empty_ && p.x >= min_.x && p.x <= max_.x && p.y >= min_.y && p.y <= max_.y && p.z >= min_.z &&
           p.z <= max_.z;
}
void MBoundingBox::expand(const MPoint& point)
{
    // The point is converted to its cartesian form before its coordinates are compared.
    MPoint p = point.cartesian();
    // The first point sets both corners, so a box holding one point has zero size.
    if (empty_) {
        min_ = max_ = MPoint(p.x, p.y, p.z);
        empty_ = false;
        return;
    }
    min_ = MPoint(std::min(min_.x, p.x), std::min(min_.y, p.y), std::min(min_.z, p.z));
    max_ = MPoint(std::max(max_.x, p.x), std::max(max_.y, p.y), std::max(max_.z, p.z));
}
void MBoundingBox::expand(const MBoundingBox& b)
{
    // An empty box leaves this box unchanged.
    if (b.empty_) return;
    expand(b.min_);
    expand(b.max_);
}
MStatus MBoundingBox::transformUsing(const MMatrix& m)
{
    if (empty_) return MStatus();
    MPoint lo = min_, hi = max_;
    clear();
    // Bits 0, 1 and 2 of i choose between the low and high value on x, y and z, so i = 5 is (hi.x,
    // lo.y, hi.z). The new box is the axis-aligned box around all eight transformed corners.
    for (int i = 0; i < 8; ++i) expand(MPoint(i & 1 ? hi.x : lo.x, i & 2 ? hi.y : lo.y, i & 4 ? hi.z : lo.z) * m);
    return MStatus();
}

// ---- Units

double MTime::secondsPerUnit(Unit unit)
{
    // A unit without a case gets 0, which the callers below treat as unsupported.
    switch (unit) {
    case kHours: return 3600.0;
    case kMinutes: return 60.0;
    case kSeconds: return 1.0;
    case kMilliseconds: return 0.001;
    case kGames: return 1.0 / 15;
    case kFilm: return 1.0 / 24;
    case kPALFrame: return 1.0 / 25;
    case kNTSCFrame: return 1.0 / 30;
    case kShowScan: return 1.0 / 48;
    case kPALField: return 1.0 / 50;
    case kNTSCField: return 1.0 / 60;
    case k2FPS: return 1.0 / 2;
    case k3FPS: return 1.0 / 3;
    case k4FPS: return 1.0 / 4;
    case k5FPS: return 1.0 / 5;
    case k6FPS: return 1.0 / 6;
    case k8FPS: return 1.0 / 8;
    case k10FPS: return 1.0 / 10;
    case k12FPS: return 1.0 / 12;
    case k16FPS: return 1.0 / 16;
    case k20FPS: return 1.0 / 20;
    case k40FPS: return 1.0 / 40;
    case k75FPS: return 1.0 / 75;
    case k80FPS: return 1.0 / 80;
    case k100FPS: return 1.0 / 100;
    case k120FPS: return 1.0 / 120;
    case k125FPS: return 1.0 / 125;
    case k150FPS: return 1.0 / 150;
    case k200FPS: return 1.0 / 200;
    case k240FPS: return 1.0 / 240;
    case k250FPS: return 1.0 / 250;
    case k300FPS: return 1.0 / 300;
    case k375FPS: return 1.0 / 375;
    case k400FPS: return 1.0 / 400;
    case k500FPS: return 1.0 / 500;
    case k600FPS: return 1.0 / 600;
    case k750FPS: return 1.0 / 750;
    case k1200FPS: return 1.0 / 1200;
    case k1500FPS: return 1.0 / 1500;
    case k2000FPS: return 1.0 / 2000;
    case k3000FPS: return 1.0 / 3000;
    case k6000FPS: return 1.0 / 6000;
    default: return 0.0;
    }
}

// Converts through seconds: 48 film frames are 2 seconds, or 60 NTSC frames. An unsupported unit
// on either side gives 0.
double MTime::as(Unit unit) const
{
    double to = secondsPerUnit(unit), from = secondsPerUnit(unit_);
    if (to == 0.0 || from == 0.0) return 0.0;
    return value_ * from / to;
}

// The value is converted first so the moment in time stays the same: 24 film frames become 1 after
// setUnit(kSeconds). An unsupported unit leaves the time untouched.
MStatus MTime::setUnit(Unit unit)
{
    if (secondsPerUnit(unit) == 0.0) return MS::kInvalidParameter;
    value_ = as(unit);
    unit_ = unit;
    return MStatus();
}

namespace {
// Process-wide UI units shared by every MTime, MDistance and MAngle; they change only through
// setUIUnit.
MTime::Unit gTimeUnit = MTime::kFilm;
MDistance::Unit gDistanceUnit = MDistance::kCentimeters;
MAngle::Unit gAngleUnit = MAngle::kDegrees;

// Distances are stored internally in centimetres; a unit without a case gets 0, meaning
// unsupported.
double centimetersPer(MDistance::Unit u)
{
    switch (u) {
    case MDistance::kInches: return 2.54;
    case MDistance::kFeet: return 30.48;
    case MDistance::kYards: return 91.44;
    case MDistance::kMiles: return 160934.4;
    case MDistance::kMillimeters: return 0.1;
    case MDistance::kCentimeters: return 1.0;
    case MDistance::kKilometers: return 100000.0;
    case MDistance::kMeters: return 100.0;
    default: return 0.0;
    }
}

// Angles are stored internally in radians; a unit without a case gets 0.
double radiansPer(MAngle::Unit u)
{
    switch (u) {
    case MAngle::kRadians: return 1.0;
    case MAngle::kDegrees: return M_PI / 180.0;
    case MAngle::kAngMinutes: return M_PI / 180.0 / 60.0;
    case MAngle::kAngSeconds: return M_PI / 180.0 / 3600.0;
    default: return 0.0;
    }
}
}  // namespace

MTime::Unit MTime::uiUnit() { return gTimeUnit; }
// Rejects units that secondsPerUnit does not know, keeping the previous UI unit.
MStatus MTime::setUIUnit(Unit unit)
{
    if (secondsPerUnit(unit) == 0.0) return MS::kInvalidParameter;
    gTimeUnit = unit;
    return MStatus();
}
// Compared in seconds, so 24 film frames equal 1 second. The test is exact floating-point
// equality.
bool MTime::operator==(const MTime& o) const { return as(kSeconds) == o.as(kSeconds); }
bool MTime::operator<(const MTime& o) const { return as(kSeconds) < o.as(kSeconds); }
// The result keeps the left operand's unit; the right operand is converted into it.
MTime MTime::operator+(const MTime& o) const { return MTime(value_ + o.as(unit_), unit_); }
MTime MTime::operator-(const MTime& o) const { return MTime(value_ - o.as(unit_), unit_); }

// An unsupported target unit gives 0.
double MDistance::as(Unit unit) const
{
    double to = centimetersPer(unit);
    return to == 0.0 ? 0.0 : value_ * centimetersPer(unit_) / to;
}
// Centimetres to the UI unit: with meters as the UI unit, 250 gives 2.5.
double MDistance::internalToUI(double value) { return value / centimetersPer(gDistanceUnit); }
double MDistance::uiToInternal(double value) { return value * centimetersPer(gDistanceUnit); }
MDistance::Unit MDistance::uiUnit() { return gDistanceUnit; }
MStatus MDistance::setUIUnit(Unit unit)
{
    if (centimetersPer(unit) == 0.0) return MS::kInvalidParameter;
    gDistanceUnit = unit;
    return MStatus();
}

double MAngle::as(Unit unit) const
{
    double to = radiansPer(unit);
    return to == 0.0 ? 0.0 : value_ * radiansPer(unit_) / to;
}
// Radians to the UI unit: with the default degrees, π gives 180.
double MAngle::internalToUI(double value) { return value / radiansPer(gAngleUnit); }
double MAngle::uiToInternal(double value) { return value * radiansPer(gAngleUnit); }
MAngle::Unit MAngle::uiUnit() { return gAngleUnit; }
// Rejects units that radiansPer does not know, keeping the previous UI unit.
MStatus MAngle::setUIUnit(Unit unit)
{
    if (radiansPer(unit) == 0.0) return MS::kInvalidParameter;
    gAngleUnit = unit;
    return MStatus();
}
