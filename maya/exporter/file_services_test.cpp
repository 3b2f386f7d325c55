#include "maya/exporter/file_services.h"

#include <gtest/gtest.h>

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
    test::writeFile(to, "old content that is longer");

    EXPECT_TRUE(copyFileOverwrite(from, to));
    EXPECT_EQ(test::readFile(to), "radiance");
    EXPECT_TRUE(copyFileOverwrite(from, from));
    EXPECT_EQ(test::readFile(from), "radiance");
    EXPECT_FALSE(copyFileOverwrite(dir.file("missing.hdr"), to));
    EXPECT_FALSE(copyFileOverwrite(from, dir.file("no/such/dir/copy.hdr")));
}

}  // namespace
}  // namespace kiv
