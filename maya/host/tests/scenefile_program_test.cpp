// kivhost with host scene files, as a user runs it: opening the example room, saving it and
// opening the saved file, and a broken file's error and exit status.
#include <sys/wait.h>

#include <gtest/gtest.h>

#include "temp_dir.h"

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

namespace {

// Result of one kivhost run: status is the exit code, or -1 when popen fails or the shell does not
// exit normally; out is everything written to standard output and err is standard error read back
// from its file.
struct Outcome {
    int status = -1;
    std::string out, err;
};

// Reads the whole file as bytes; a file that cannot be opened yields an empty string, since
// nothing is copied from its buffer.
std::string slurp(const std::filesystem::path& p)
{
    std::ifstream in(p, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

// Runs kivhost through the shell with single-quoted arguments (none of ours holds a quote).
Outcome kivhost(const std::vector<std::string>& args)
{
    // The counter gives each run its own standard-error file, so one run never reads text left by
    // an earlier run in the same process.
    static int runs = 0;
    auto err = kivhost::testing::tempPath("scenefile_err_" + std::to_string(++runs) + ".txt");
    // timeout stops a hung kivhost after 60 seconds instead of stalling the test; the program path
    // is single-quoted like the arguments.
    std::string cmd = "/usr/bin/timeout 60 '" + std::string(KIV_MAYA_BIN_DIR) + "/kivhost'";
    for (auto& a : args) cmd += " '" + a + "'";
    // popen captures only standard output, so standard error goes to a file that is read once the
    // process has ended.
    cmd += " 2>'" + err.string() + "'";
    Outcome o;
    FILE* pipe = popen(cmd.c_str(), "r");
    // On failure to start, the Outcome keeps status -1 and empty texts, which fails the status
    // assertions.
    if (!pipe) return o;
    char buffer[4096];
    size_t n;
    while ((n = fread(buffer, 1, sizeof buffer, pipe)) > 0) o.out.append(buffer, n);
    // pclose returns the shell's wait status; WIFEXITED and WEXITSTATUS turn it into the exit
    // code, with a signal death mapped to -1.
    int status = pclose(pipe);
    o.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    // Read only after pclose, so the shell has finished writing the file.
    o.err = slurp(err);
    return o;
}

bool contains(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

// The first run opens the example room, prints five answers and saves under a new name; the second
// run opens that saved file and must print the same answers.
TEST(KivhostSceneFile, OpensTheExampleRoomSavesItAndOpensTheSavedFile)
{
    const std::string room = std::string(KIV_SOURCE_DIR) + "/examples/room.ma";
    // Each query is a "-c" and a MEL command pair; the backquoted part runs first and its result
    // becomes the argument.
    const std::string queries[] = {"-c", "size(`ls -type mesh -ni`)", "-c", "polyEvaluate -f `ls -type mesh -ni`",
                                   "-c", "ls -type light", "-c", "ls -materials",
                                   "-c", "exactWorldBoundingBox lampShade"};
    std::vector<std::string> args = {"--open", room};
    // The queries go after the --open pair, so they are asked of the opened room.
    args.insert(args.end(), std::begin(queries), std::end(queries));
    // The name holds a space, which checks that quoting carries it through both the shell and MEL.
    auto saved = kivhost::testing::tempPath("saved room.ma");
    // Renaming and saving share one command; the path sits in MEL double quotes inside the shell's
    // single quotes.
    args.insert(args.end(), {"-c", "file -rename \"" + saved.string() + "\"; file -f -save -type \"mayaAscii\""});
    Outcome first = kivhost(args);
    ASSERT_EQ(first.status, 0) << first.err;
    // Each answer is printed as "// Result: " and ends with a newline, so each check matches a
    // whole answer, not a prefix of a longer one.
    EXPECT_TRUE(contains(first.out, "// Result: 13\n")) << first.out;
    EXPECT_TRUE(contains(first.out, "// Result: 274\n")) << first.out;
    EXPECT_TRUE(contains(first.out, "// Result: tableLampShape ceilingPanelShape\n")) << first.out;
    EXPECT_TRUE(contains(first.out, "// Result: lambert1 floorPaint ceilingPaint wallPaint wood fabric brass shade\n"))
        << first.out;
    EXPECT_TRUE(contains(first.out, "// Result: 26 98 -84 54 126 -56\n")) << first.out;
    // A clean open and save writes nothing to standard error.
    EXPECT_EQ(first.err, "");

    // The second run has no save command, so its output ends with the last query's answer.
    std::vector<std::string> again = {"--open", saved.string()};
    again.insert(again.end(), std::begin(queries), std::end(queries));
    // The comparison below takes the second output from its first newline and the same number of
    // characters of the first output from its first newline, so the first run's extra text after
    // the answers is not compared.
    Outcome second = kivhost(again);
    ASSERT_EQ(second.status, 0) << second.err;
    // The same answers, after the first line (the opened file's name).
    EXPECT_EQ(second.out.substr(second.out.find('\n')),
              first.out.substr(first.out.find('\n'), second.out.size() - second.out.find('\n')));
}

// A scene file cut off mid-command must end kivhost with status 1 and an error giving the file and
// the line of the fault.
TEST(KivhostSceneFile, ReportsABrokenFileWithItsLineAndStatusOne)
{
    auto broken = kivhost::testing::tempPath("broken.ma");
    std::ofstream(broken) << "requires maya \"2020\";\ncreateNode transform -n \"a\";\nsetAttr \".t\" -type \"double3\" 1 2";
    Outcome o = kivhost({"--open", broken.string(), "-c", "ls -type transform"});
    EXPECT_EQ(o.status, 1);
    EXPECT_TRUE(contains(o.err, "// Error: " + broken.string() + " line 3: ")) << o.err;
    // Opening through the MEL file command rather than --open; a binary scene is refused at its
    // first line with the same status.
    Outcome binary = kivhost({"-c", "file -f -o \"" + std::string(KIV_SOURCE_DIR) + "/maya/host/tests/data/scenefile/binary.mb\""});
    EXPECT_EQ(binary.status, 1);
    EXPECT_TRUE(contains(binary.err, "binary.mb line 1: this is a binary scene file")) << binary.err;
}

}  // namespace
