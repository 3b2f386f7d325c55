#include "maya/exporter/ini_file.h"

#include <gtest/gtest.h>

#include "maya/exporter/test_support.h"

namespace kiv {
namespace {

TEST(IniFile, CreatesTheFileAndItsSections) {
    test::ScratchDir dir;
    const std::string path = dir.file("image.hdr.attr");
    ASSERT_TRUE(writeIniKeys(path, "Curve", {{"000", "0.5"}, {"001", "1"}}));
    ASSERT_TRUE(writeIniKeys(path, "Settings", {{"Exposure", "2.000000"}}));
    EXPECT_EQ(test::readFile(path), "[Curve]\n000=0.5\n001=1\n[Settings]\nExposure=2.000000\n");
}

TEST(IniFile, ReplacesExistingKeysAddsNewOnesAndKeepsEverythingElse) {
    test::ScratchDir dir;
    const std::string path = dir.file("side.attr");
    test::writeFile(path,
                    "; made by hand\r\n"
                    "[other]\r\n"
                    "exposure=keep\r\n"
                    "\r\n"
                    "[ settings ]\r\n"
                    " EXPOSURE = 1.0\r\n"
                    "note=kept\r\n"
                    "\r\n"
                    "[last]\r\n"
                    "x=1\r\n");
    ASSERT_TRUE(writeIniKeys(path, "Settings", {{"Exposure", "3.000000"}, {"Gamma", "2.2"}}));
    EXPECT_EQ(test::readFile(path),
              "; made by hand\r\n"
              "[other]\r\n"
              "exposure=keep\r\n"
              "\r\n"
              "[ settings ]\r\n"
              "Exposure=3.000000\n"
              "note=kept\r\n"
              "Gamma=2.2\n"
              "\r\n"
              "[last]\r\n"
              "x=1\r\n");
}

TEST(IniFile, ReportsAFileThatCannotBeWritten) {
    test::ScratchDir dir;
    EXPECT_FALSE(writeIniKeys(dir.file("missing/dir/side.attr"), "Curve", {{"000", "1"}}));
}

}  // namespace
}  // namespace kiv
