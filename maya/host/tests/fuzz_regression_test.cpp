// Inputs that once made the fuzz targets (maya/host/fuzz) fail, run the same way again: each
// must end cleanly and leave the interpreter's memory books balanced.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "../fuzz/fuzz_setup.h"
#include "import/import.h"

TEST(FuzzRegressions, MelInputsEndCleanly) {
    const std::filesystem::path dir = KIV_SOURCE_DIR "/maya/host/fuzz/regressions/mel";
    int seen = 0;
    std::string captured;
    kivhost::mel::setOutput([&](const std::string& text) { captured += text; });
    for (const auto& entry : std::filesystem::directory_iterator(dir)) {
        std::ifstream in(entry.path(), std::ios::binary);
        std::ostringstream text;
        text << in.rdbuf();
        EXPECT_TRUE(kivhost::fuzz::runMel(text.str())) << entry.path();
        ++seen;
    }
    kivhost::mel::setOutput(nullptr);
    EXPECT_GT(seen, 0);
}

// Scene files on which the scene library crashed or ran out of memory while fuzzing: the
// reading child contains it, and the import is refused with the file named.
TEST(FuzzRegressions, SceneFilesTheLibraryFailsOnAreRefused) {
    const std::filesystem::path dir = KIV_SOURCE_DIR "/maya/host/fuzz/regressions/import";
    int seen = 0;
    for (const auto& entry : std::filesystem::directory_iterator(dir)) {
        kivhost::Scene::get().clear();
        std::string error;
        std::ostringstream warnings;
        EXPECT_FALSE(kivhost::importSceneFile(entry.path().string(), error, warnings)) << entry.path();
        EXPECT_NE(error.find("cannot read \"" + entry.path().string() + "\""), std::string::npos) << error;
        ++seen;
    }
    EXPECT_GT(seen, 0);
}
