#pragma once
// File services of the exporter: output directory, file copies and the names of the files one
// export writes.
#include <map>
#include <set>
#include <string>
#include <vector>

namespace kiv {

// The directory part of a file's full name, ending in a path separator ("" for a bare name).
std::string directoryOf(const std::string& fullName);

// The system's text for an error number ("No space left on device"); a general text for 0.
std::string systemReason(int error);

// Copies `from` to `to`, replacing an existing file. Copying a file onto itself leaves it as it
// is and counts as done. Returns whether `to` now holds the content of `from`; when not, a
// partly written `to` is removed and `reason` (when given) says why.
bool copyFileOverwrite(const std::string& from, const std::string& to,
                       std::string* reason = nullptr);

// The files one export writes into its output directory, and the ones it failed to write.
class ExportFiles {
  public:
    explicit ExportFiles(std::string directory) : directory_(std::move(directory)) {}

    // Where files go: ends in a separator, or empty for the current directory.
    const std::string& directory() const { return directory_; }

    struct Name {
        std::string name;  // file name without directory
        bool first;        // no file was given this name for the same source before
    };
    // The name under which `source` is written as `desiredName` (a file name with extension).
    // The same source (by its normalised path) asking for the same name gets the same answer
    // each time; another source whose file would take a name already given gets the first
    // free one of "stem_1.ext", "stem_2.ext", ... Names are compared without regard to ASCII
    // case, as the file systems the exported set is copied to may do.
    Name nameFor(const std::string& source, const std::string& desiredName);

    // Records that `path` could not be written, for `reason`.
    void failed(const std::string& path, const std::string& reason);
    const std::vector<std::string>& failures() const { return failures_; }

  private:
    std::string directory_;
    std::map<std::string, std::string> bySource_;  // normalised source + '\n' + desired name
    std::set<std::string> taken_;                  // given names in lower case
    std::vector<std::string> failures_;            // "path: reason"
};

}  // namespace kiv
