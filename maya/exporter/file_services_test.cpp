/*
 * Tests directory splitting, overwriting copies and per-export file naming; the size-limit test
 * forks so the limit applies only to a child, which sends its outcome back through a pipe.
 */
#include "maya/exporter/file_services.h"

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <cstring>
#include <filesystem>

#include "maya/exporter/test_support.h"

namespace kiv {
namespace {

TEST(FileServices, DirectoryOfKeepsTheTrailingSeparator) {
    EXPECT_EQ(directoryOf("/out/dir/scene.tov"), "/out/dir/");
    EXPECT_EQ(directoryOf("C:\\out\\scene.tov"), "C:\\out\\");
    EXPECT_EQ(directoryOf("scene.tov"), "");
}

TEST(FileServices, CopyReplacesTheTargetAndLeavesAFileCopiedOntoItselfIntact) {
    test::ScratchDir dir;
    const std::string from = dir.file("sky é.hdr");
    const std::string to = dir.file("copy.hdr");
    test::writeFile(from, "radiance");
    // The old target is longer than the source, so reading back exactly "radiance" shows the
    // target was truncated rather than partly overwritten.
    test::writeFile(to, "old content that is longer");

    EXPECT_TRUE(copyFileOverwrite(from, to));
    EXPECT_EQ(test::readFile(to), "radiance");
    // Both paths name one file, so it is detected as equivalent and counts as done before either
    // file is opened.
    EXPECT_TRUE(copyFileOverwrite(from, from));
    EXPECT_EQ(test::readFile(from), "radiance");
    // A missing source fails at the first open; a missing target directory fails at the second.
    EXPECT_FALSE(copyFileOverwrite(dir.file("missing.hdr"), to));
    EXPECT_FALSE(copyFileOverwrite(from, dir.file("no/such/dir/copy.hdr")));
}

TEST(FileServices, EachSourceGetsOneNameAndNamesAreNotShared) {
    test::ScratchDir dir;
    std::filesystem::create_directories(dir.path() / "a");
    ExportFiles files(dir.str());
    const struct {
        std::string source, desired, name;
        bool first;
    } cases[] = {
        {dir.file("a/wood.png"), "wood.rgb", "wood.rgb", true},
        {dir.file("b/wood.png"), "wood.rgb", "wood_1.rgb", true},
        {dir.file("a/../a/wood.png"), "wood.rgb", "wood.rgb", false},  // the same file again
        {dir.file("b/wood.png"), "wood.rgb", "wood_1.rgb", false},
        {dir.file("c/WOOD.png"), "WOOD.rgb", "WOOD_2.rgb", true},  // names differ only in case
        {dir.file("d/wood_1.png"), "wood_1.rgb", "wood_1_1.rgb", true},
        {dir.file("a/wood.png"), "wood.png", "wood.png", true},  // a copy besides the conversion
        {dir.file("e/noext"), "noext", "noext", true},
        {dir.file("f/noext"), "noext", "noext_1", true},
    };
    // Cases build on each other: when WOOD.rgb asks, wood.rgb and wood_1.rgb are taken, giving
    // WOOD_2.rgb; wood_1.rgb becomes wood_1_1.rgb; a/wood.png asking for wood.png is a new key, so
    // first is true.
    for (const auto& c : cases) {
        const ExportFiles::Name name = files.nameFor(c.source, c.desired);
        EXPECT_EQ(name.name, c.name) << c.source;
        EXPECT_EQ(name.first, c.first) << c.source;
    }
    EXPECT_EQ(files.directory(), dir.str());
}

// A copy that stops at a file-size limit (as on a full disk) reports the system's reason and
// leaves no partial file. The limit is set in a child process; SIGXFSZ is ignored there so that
// the write fails instead of ending the process.
TEST(FileServices, ACopyCutShortByAFileSizeLimitIsReportedAndRemoved) {
    test::ScratchDir dir;
    const std::string from = dir.file("big.hdr");
    const std::string to = dir.file("copy.hdr");
    test::writeFile(from, std::string(100000, 'x'));
    // Expectations checked in the child would not reach the parent's report, so the child writes
    // its outcome into this pipe.
    int channel[2];
    ASSERT_EQ(pipe(channel), 0);
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        std::signal(SIGXFSZ, SIG_IGN);
        const rlimit limit{10000, 10000};
        // The limit is 10000 bytes against a 100000-byte source, so a write goes past it.
        setrlimit(RLIMIT_FSIZE, &limit);
        std::string reason;
        const bool copied = copyFileOverwrite(from, to, &reason);
        const std::string report = (copied ? "copied" : "failed: ") + reason;
        const ssize_t written = write(channel[1], report.data(), report.size());
        // _exit skips the exit handlers and stdio flushing inherited from the parent; status 0
        // means the whole report got through.
        _exit(written == static_cast<ssize_t>(report.size()) ? 0 : 1);
    }
    // Closing the parent's write end lets the read loop see end of file once the child exits.
    close(channel[1]);
    std::string report;
    char buffer[256];
    for (ssize_t n; (n = read(channel[0], buffer, sizeof buffer)) > 0;) report.append(buffer, n);
    close(channel[0]);
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    EXPECT_EQ(report, "failed: " + std::string(std::strerror(EFBIG)));
    EXPECT_FALSE(std::filesystem::exists(to));
}

}  // namespace
}  // namespace kiv
