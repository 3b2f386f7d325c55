/*
 * Wraps an MStatusCode that defaults to kSuccess. A status tests true only for kSuccess, and
 * error() is its opposite. Codes and statuses compare in either order through the member and free
 * operators, and the MS namespace repeats each code so plug-in code can write MS::kFailure. The
 * CHECK_MSTATUS macros evaluate their argument once into a local and pass any failure to
 * kivhostReportStatus with the caller's file and line. Depending on the macro, they then carry on
 * or return.
 */
#pragma once
// Status of a host API call.
#include <maya/MString.h>

class MStatus {
  public:
    // kSuccess is 0, and every other code counts as an error, because error() and operator bool
    // test only against kSuccess.
    enum MStatusCode {
        kSuccess = 0,
        kFailure = 1,
        kInsufficientMemory = 2,
        kInvalidParameter = 3,
        kLicenseFailure = 4,
        kUnknownParameter = 5,
        kNotImplemented = 6,
        kNotFound = 7,
        kEndOfFile = 8
    };
    MStatus() = default;
    // Not explicit, so a bare code converts to a status wherever one is expected, as in return
    // MS::kFailure;.
    MStatus(MStatusCode code) : code_(code) {}
    MStatus(const MStatus&) = default;
    MStatus& operator=(const MStatus&) = default;

    bool operator==(const MStatus& other) const { return code_ == other.code_; }
    bool operator==(MStatusCode code) const { return code_ == code; }
    bool operator!=(const MStatus& other) const { return code_ != other.code_; }
    bool operator!=(MStatusCode code) const { return code_ != code; }
    // Explicit, so a status works in if and with !, but it does not quietly turn into a bool or
    // int in assignments or arithmetic.
    explicit operator bool() const { return code_ == kSuccess; }

    bool error() const { return code_ != kSuccess; }
    void clear() { code_ = kSuccess; }
    MStatusCode statusCode() const { return code_; }
    MString errorString() const;
    void perror(const char* prefix) const;
    void perror(const MString& prefix) const;

  private:
    MStatusCode code_ = kSuccess;
};

// The shorthand plug-ins use for the status codes (MS::kSuccess ...).
namespace MS {
using MStatusCode = MStatus::MStatusCode;
constexpr MStatusCode kSuccess = MStatus::kSuccess;
constexpr MStatusCode kFailure = MStatus::kFailure;
constexpr MStatusCode kInsufficientMemory = MStatus::kInsufficientMemory;
constexpr MStatusCode kInvalidParameter = MStatus::kInvalidParameter;
constexpr MStatusCode kLicenseFailure = MStatus::kLicenseFailure;
constexpr MStatusCode kUnknownParameter = MStatus::kUnknownParameter;
constexpr MStatusCode kNotImplemented = MStatus::kNotImplemented;
constexpr MStatusCode kNotFound = MStatus::kNotFound;
constexpr MStatusCode kEndOfFile = MStatus::kEndOfFile;
}  // namespace MS

// Lets the code come first, as in MS::kSuccess == status; the member operators accept only the
// status on the left.
inline bool operator==(MStatus::MStatusCode code, const MStatus& status) { return status == code; }
inline bool operator!=(MStatus::MStatusCode code, const MStatus& status) { return status != code; }

// Report a failed status with the file and line, as plug-in code expects of these macros.
void kivhostReportStatus(const MStatus& status, const char* file, int line);

// The do/while(0) wrapper makes the macro act as a single statement, even after an if without
// braces. _status is evaluated exactly once into _kivStatus.
#define CHECK_MSTATUS(_status)                                               \
    do {                                                                     \
        MStatus _kivStatus = (_status);                                      \
        if (_kivStatus.error()) kivhostReportStatus(_kivStatus, __FILE__, __LINE__); \
    } while (0)

// Returns the failing status itself, so it only fits functions that return MStatus or something an
// MStatus converts to.
#define CHECK_MSTATUS_AND_RETURN_IT(_status)                                 \
    do {                                                                     \
        MStatus _kivStatus = (_status);                                      \
        if (_kivStatus.error()) {                                            \
            kivhostReportStatus(_kivStatus, __FILE__, __LINE__);             \
            return _kivStatus;                                               \
        }                                                                    \
    } while (0)

// For functions with another return type; _retVal is evaluated only when the status is an error.
#define CHECK_MSTATUS_AND_RETURN(_status, _retVal)                           \
    do {                                                                     \
        MStatus _kivStatus = (_status);                                      \
        if (_kivStatus.error()) {                                            \
            kivhostReportStatus(_kivStatus, __FILE__, __LINE__);             \
            return (_retVal);                                                \
        }                                                                    \
    } while (0)
