#include "maya/solve/solver_process.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

namespace kiv::solve {
namespace {

namespace fs = std::filesystem;

class SolverProcess : public ::testing::Test {
  protected:
    void SetUp() override {
        dir_ = fs::temp_directory_path() / ("kiv solve $(x); " + std::to_string(::getpid()));
        fs::create_directories(dir_);
    }
    void TearDown() override { fs::remove_all(dir_); }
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
    const RunOutcome missing = runProgram((dir_ / "KivBatch").string(), {"KivBatch"});
    EXPECT_FALSE(missing.ok);
    EXPECT_NE(missing.message.find("cannot start"), std::string::npos) << missing.message;
    const RunOutcome failing = runProgram("/bin/false", {"false"});
    EXPECT_FALSE(failing.ok);
    EXPECT_NE(failing.message.find("exited with status 1"), std::string::npos) << failing.message;
}

TEST_F(SolverProcess, LocatesTheSolverBesideThePluginThenOnThePath) {
    const fs::path exe = dir_ / "KivBatch";
    std::ofstream(exe) << "#!/bin/true\n";
    fs::permissions(exe, fs::perms::owner_all);
    EXPECT_EQ(locateSolver(dir_.string()), exe.string());
    const std::string oldPath = std::getenv("PATH") ? std::getenv("PATH") : "";
    ::setenv("PATH", ("/nonexistent:" + dir_.string()).c_str(), 1);
    EXPECT_EQ(locateSolver("/nonexistent"), exe.string());
    ::setenv("PATH", "/nonexistent", 1);
    EXPECT_EQ(locateSolver(""), "");
    ::setenv("PATH", oldPath.c_str(), 1);
    EXPECT_FALSE(moduleDirectory().empty());
}

TEST_F(SolverProcess, RemovesExistingFilesAndIgnoresMissingOnes) {
    const fs::path a = dir_ / "out.kvb";
    std::ofstream(a) << "x";
    EXPECT_TRUE(removeFiles({a.string(), (dir_ / "out.kve").string()}).empty());
    EXPECT_FALSE(fs::exists(a));
}

TEST(MelPrint, EscapesQuotesAndBackslashes) {
    EXPECT_EQ(melPrint("    Done CheckKivResult"), "print \"    Done CheckKivResult\\n\"");
    EXPECT_EQ(melPrint("a \"b\" c:\\d"), "print \"a \\\"b\\\" c:\\\\d\\n\"");
}

}  // namespace
}  // namespace kiv::solve
