/*
 * Runs the process and file helpers of the solve code against real programs (/bin/cp, /bin/false,
 * /bin/sh) and real files. Each fixture test works in a fresh directory that SetUp makes and
 * TearDown removes with all its contents.
 */
#include "maya/solve/solver_process.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <iterator>
#include <vector>
#include <filesystem>
#include <fstream>
#include <string>

namespace kiv::solve {
namespace {

namespace fs = std::filesystem;

class SolverProcess : public ::testing::Test {
  protected:
    void SetUp() override {
        // The name holds a space, "$(x)" and ";", so every path a test builds would be split or
        // run if a helper passed it through a shell. The process id keeps concurrent runs apart.
        dir_ = fs::temp_directory_path() / ("kiv solve $(x); " + std::to_string(::getpid()));
        fs::create_directories(dir_);
    }
    void TearDown() override { fs::remove_all(dir_); }
    static std::string readText(const fs::path& p) {
        std::ifstream in(p);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }
    fs::path dir_;
};

TEST_F(SolverProcess, PassesPathsWithSpacesAndShellCharactersUnchanged) {
    const fs::path source = dir_ / "in put;echo.txt";
    const fs::path target = dir_ / "out `put`.txt";
    std::ofstream(source) << "data";
    const RunOutcome run = runProgram("/bin/cp", {"cp", source.string(), target.string()});
    EXPECT_TRUE(run.ok) << run.message;
    EXPECT_TRUE(fs::exists(target));
}

TEST_F(SolverProcess, ReportsStartFailuresAndExitStatus) {
    // Nothing exists at this path, so starting fails instead of the program exiting with a status.
    const RunOutcome missing = runProgram((dir_ / "KivBatch").string(), {"KivBatch"});
    EXPECT_FALSE(missing.ok);
    EXPECT_NE(missing.message.find("cannot start"), std::string::npos) << missing.message;
    const RunOutcome failing = runProgram("/bin/false", {"false"});
    EXPECT_FALSE(failing.ok);
    EXPECT_NE(failing.message.find("exited with status 1"), std::string::npos) << failing.message;
}

TEST_F(SolverProcess, LocatesTheSolverBesideThePluginThenOnThePath) {
    const fs::path exe = dir_ / "KivBatch";
    // The file is only a stub; locateSolver accepts only executable files, hence the owner
    // permissions set next.
    std::ofstream(exe) << "#!/bin/true\n";
    fs::permissions(exe, fs::perms::owner_all);
    EXPECT_EQ(locateSolver(dir_.string()), exe.string());
    const std::string oldPath = std::getenv("PATH") ? std::getenv("PATH") : "";
    ::setenv("PATH", ("/nonexistent:" + dir_.string()).c_str(), 1);
    // The preferred directory does not exist, so the stub is found through PATH, after the missing
    // first entry is passed over.
    EXPECT_EQ(locateSolver("/nonexistent"), exe.string());
    ::setenv("PATH", "/nonexistent", 1);
    // Neither the empty preferred directory nor PATH holds the stub, so the result is the empty
    // string.
    EXPECT_EQ(locateSolver(""), "");
    ::setenv("PATH", oldPath.c_str(), 1);
    EXPECT_FALSE(moduleDirectory().empty());
}

TEST_F(SolverProcess, RemovesExistingFilesAndIgnoresMissingOnes) {
    const fs::path a = dir_ / "out.kvb";
    std::ofstream(a) << "x";
    // out.kve never existed, so it yields no message; only files that existed and could not be
    // removed are reported.
    EXPECT_TRUE(removeFiles({a.string(), (dir_ / "out.kve").string()}).empty());
    EXPECT_FALSE(fs::exists(a));
}

TEST_F(SolverProcess, ScratchFoldersAreNewAndPrivateAndFallBackToTheTemporaryFolder) {
    std::string error;
    bool made = false;
    const std::string a = makeScratchDir((dir_ / "data").string(), error, &made);
    const std::string b = makeScratchDir((dir_ / "data").string(), error);
    ASSERT_FALSE(a.empty()) << error;
    EXPECT_TRUE(made);
    EXPECT_NE(a, b);
    // The returned path ends in "/", so the first parent_path only strips it: ".../data/X/" gives
    // ".../data/X", and the second gives ".../data".
    EXPECT_EQ(fs::path(a).parent_path().parent_path(), dir_ / "data");
    EXPECT_EQ(fs::status(a).permissions() & fs::perms::all, fs::perms::owner_all);
    // A parent that cannot be made (a file is in the way): the temporary folder.
    std::ofstream(dir_ / "file") << "x";
    // dir_/file is a regular file, so dir_/file/data cannot be made; the directory lands in the
    // temporary folder and madeParent stays false.
    const std::string c = makeScratchDir((dir_ / "file" / "data").string(), error, &made);
    ASSERT_FALSE(c.empty()) << error;
    EXPECT_FALSE(made);
    EXPECT_EQ(fs::path(c).parent_path().parent_path(), fs::temp_directory_path());
    EXPECT_EQ(removeScratchDir(c), "");
    EXPECT_FALSE(fs::exists(c));
}

TEST_F(SolverProcess, NewFilesNeverReplaceOrFollowAndPublishingReplacesALink) {
    std::string error;
    std::ofstream(dir_ / "victim") << "keep";
    fs::create_symlink(dir_ / "victim", dir_ / "link");
    // With O_EXCL and O_NOFOLLOW the symbolic link itself counts as an existing entry, so nothing
    // is written through to victim.
    EXPECT_EQ(createNewFile((dir_ / "link").string(), error), nullptr);
    EXPECT_NE(error.find((dir_ / "link").string()), std::string::npos) << error;
    EXPECT_NE(error.find("exists"), std::string::npos) << error;
    EXPECT_EQ(createNewFile((dir_ / "victim").string(), error), nullptr);
    std::FILE* f = createNewFile((dir_ / "new.log").string(), error);
    ASSERT_NE(f, nullptr) << error;
    std::fputs("log", f);
    std::fclose(f);
    ASSERT_TRUE(publishFile((dir_ / "new.log").string(), dir_.string() + "/", "link", error)) << error;
    EXPECT_FALSE(fs::is_symlink(dir_ / "link"));
    EXPECT_EQ(readText(dir_ / "link"), "log");
    // The link was replaced, not written through, so the file it pointed to keeps its content.
    EXPECT_EQ(readText(dir_ / "victim"), "keep");
    EXPECT_FALSE(fs::exists(dir_ / "new.log"));
}

TEST_F(SolverProcess, WatchedProgramHandsOverLinesAndStopsWhenAsked) {
    std::vector<std::string> lines;
    // The script writes to descriptor 3, where the pipe is placed. stop always answers false, so
    // both lines arrive and the exit status alone decides ok.
    RunOutcome done = runProgramWatched("/bin/sh", {"sh", "-c", "echo one >&3; echo two >&3"}, 3,
                                        [&](const std::string& l) { lines.push_back(l); },
                                        [] { return false; });
    EXPECT_TRUE(done.ok) << done.message;
    EXPECT_EQ(lines, (std::vector<std::string>{"one", "two"}));
    bool ask = false;
    const auto start = std::chrono::steady_clock::now();
    // The first line sets ask, and stop is asked after every line, so the run is ended while sleep
    // 30 still runs. Because of exec the shell itself becomes sleep, and the ten-second bound
    // shows the run did not wait for it.
    RunOutcome stopped = runProgramWatched(
        "/bin/sh", {"sh", "-c", "echo go >&3; exec sleep 30"}, 3,
        [&](const std::string&) { ask = true; }, [&] { return ask; });
    EXPECT_FALSE(stopped.ok);
    EXPECT_TRUE(stopped.interrupted);
    EXPECT_EQ(stopped.message, "interrupted");
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(10));
}

TEST(MelPrint, EscapesQuotesAndBackslashes) {
    EXPECT_EQ(melPrint("    Done CheckKivResult"), "print \"    Done CheckKivResult\\n\"");
    // Each double quote and each backslash of the text gets a backslash in front of it, and a
    // backslash-n is added inside the closing quote.
    EXPECT_EQ(melPrint("a \"b\" c:\\d"), "print \"a \\\"b\\\" c:\\\\d\\n\"");
}

}  // namespace
}  // namespace kiv::solve
