#pragma once
// Scratch directories for tests. The tests run in parallel and beside other copies of the
// suite, so every test writes only below a directory of its own: named after the test, the
// process and a counter under the temporary directory, and removed with everything in it when
// the test ends.
#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <string>
#include <system_error>

namespace kiv::test {

// A fresh, empty directory named after `prefix`, the running test and the process.
inline std::filesystem::path makeScratchDir(const std::string& prefix = "kiv_") {
    static std::atomic<unsigned> counter{0};
    const ::testing::TestInfo* info = ::testing::UnitTest::GetInstance()->current_test_info();
    std::string name = prefix;
    if (info != nullptr) name += std::string(info->test_suite_name()) + "." + info->name() + "_";
    for (char& c : name) {
        if (c == '/' || c == '\\') c = '_';  // parameterised tests have slashes in their names
    }
    name += std::to_string(::getpid()) + "_" + std::to_string(counter++);
    const std::filesystem::path path = std::filesystem::path(::testing::TempDir()) / name;
    std::error_code ignored;
    std::filesystem::remove_all(path, ignored);
    std::filesystem::create_directories(path);
    return path;
}

// A directory owned by one object: made by the constructor, removed by the destructor.
class ScratchDir {
  public:
    explicit ScratchDir(const std::string& prefix = "kiv_") : path_(makeScratchDir(prefix)) {}
    ~ScratchDir() {
        std::error_code ignored;
        std::filesystem::remove_all(path_, ignored);
    }
    ScratchDir(const ScratchDir&) = delete;
    ScratchDir& operator=(const ScratchDir&) = delete;

    const std::filesystem::path& path() const { return path_; }
    // The directory with a trailing separator, for joining names by concatenation.
    std::string str() const { return path_.string() + "/"; }
    std::string file(const std::string& name) const { return (path_ / name).string(); }

  private:
    std::filesystem::path path_;
};

namespace detail {

// Removes the directory that scratchDir() made for a test when that test ends.
class ScratchDirListener : public ::testing::EmptyTestEventListener {
  public:
    std::string current;

    void OnTestEnd(const ::testing::TestInfo&) override { removeCurrent(); }
    void OnTestProgramEnd(const ::testing::UnitTest&) override { removeCurrent(); }

  private:
    void removeCurrent() {
        if (current.empty()) return;
        std::error_code ignored;
        std::filesystem::remove_all(current, ignored);
        current.clear();
    }
};

inline ScratchDirListener& scratchDirListener() {
    // gtest owns the listener once appended.
    static ScratchDirListener* listener = [] {
        auto* l = new ScratchDirListener;
        ::testing::UnitTest::GetInstance()->listeners().Append(l);
        return l;
    }();
    return *listener;
}

}  // namespace detail

// The running test's scratch directory, with a trailing separator: made on first use, the same
// for the rest of the test, removed when the test ends. For tests and helpers that join file
// names to a directory string.
inline std::string scratchDir() {
    detail::ScratchDirListener& listener = detail::scratchDirListener();
    if (listener.current.empty()) listener.current = makeScratchDir().string();
    return listener.current + "/";
}

}  // namespace kiv::test
