// The viewport draw through lookThru and playblast.
#include <gtest/gtest.h>
#include <maya/MImage.h>

#include <cstdio>
#include <filesystem>
#include <string>

#include <unistd.h>

#include "core/scene.h"
#include "mel/mel.h"
#include "viewport/viewport_draw.h"

namespace {

using kivhost::Scene;

// Each test starts from a cleared scene holding a red lambert square and a camera named cam, plus
// a PNG path unique to this process.
class ViewportDraw : public ::testing::Test {
  protected:
    void SetUp() override {
        Scene& scene = Scene::get();
        scene.clear();
        // A red square of side 2 at z = 0 and a camera at z = 5 looking at it.
        kivhost::MeshData square;
        square.points = {{-1, -1, 0}, {1, -1, 0}, {1, 1, 0}, {-1, 1, 0}};
        square.faceCounts = {4};
        square.faceVertices = {0, 1, 2, 3};
        scene.createMesh("square", square);
        kivhost::NodePtr material = scene.createShader("lambert", "red", "redSG");
        ASSERT_TRUE(scene.setNumbers(material.get(), "color", {0.8, 0.0, 0.0}));
        // The material is assigned through its shading group so the square draws in the material
        // colour.
        scene.assign(scene.find("redSG").get(), scene.find("squareShape").get());
        camera_ = scene.createCamera("cam");
        // The camera is moved through its first parent, which carries the position.
        scene.setTransform(camera_->parents[0], {0, 0, 5}, {0, 0, 0});
        // The process id stops test processes that run at the same time from sharing one file.
        path_ = (std::filesystem::temp_directory_path() /
                 ("viewport_draw_test_" + std::to_string(::getpid()) + ".png"))
                    .string();
    }
    void TearDown() override {
        std::remove(path_.c_str());
        // The looked-through camera is kept apart from the scene, so it is reset as well as the
        // scene being cleared.
        kivhost::viewport::lookThroughCamera() = "persp";
        Scene::get().clear();
    }

    bool run(const std::string& text) {
        kivhost::mel::Value result;
        // Cleared first so error_ holds only this command's message.
        error_.clear();
        return kivhost::mel::execute(text, result, error_);
    }

    // playblast of 32 x 32 into the test's file, read back; empty on failure.
    MImage* blast() {
        // Freed first so a failed playblast leaves an empty image, which red reports as -1.
        image_.release();
        if (!run("playblast -format image -completeFilename \"" + path_ +
                 "\" -widthHeight 32 32 -frame 1 -viewer 0")) {
            ADD_FAILURE() << error_;
            return &image_;
        }
        EXPECT_TRUE(image_.readFromFile(path_.c_str())) << path_;
        return &image_;
    }
    static int red(MImage* image, int x, int y) {
        unsigned w = 0, h = 0;
        image->getSize(w, h);
        if (image->pixels() == nullptr || w != 32 || h != 32) return -1;
        // Four bytes per pixel with red first, in rows of 32.
        return image->pixels()[(y * 32 + x) * 4];
    }

    kivhost::NodePtr camera_;
    std::string path_;
    std::string error_;
    MImage image_;
};

TEST_F(ViewportDraw, PlayblastShowsMeshesInTheirMaterialColourThroughTheCamera) {
    ASSERT_TRUE(run("lookThru cam")) << error_;
    MImage* image = blast();
    EXPECT_GT(red(image, 16, 16), 150) << "the lit red square in the middle";
    EXPECT_LT(red(image, 1, 1), 120) << "background in the corner";
    // The material colour has no blue, so the blue channel at the centre is 0.
    EXPECT_EQ(image->pixels() ? image->pixels()[(16 * 32 + 16) * 4 + 2] : -1, 0);

    // The field of view: at 35 mm the square fills the middle; at 100 mm it fills the view.
    EXPECT_LT(red(image, 29, 16), 120);
    // A longer focal length narrows the view, so the square spreads out to column 29.
    ASSERT_TRUE(Scene::get().setNumbers(camera_.get(), "focalLength", {100}));
    EXPECT_GT(red(blast(), 29, 16), 150);

    // Beyond the far clipping plane nothing is drawn.
    ASSERT_TRUE(Scene::get().setNumbers(camera_.get(), "farClipPlane", {4}));
    // A far plane at 4 is nearer than the square 5 units away, so the square is clipped and the
    // centre shows the background.
    EXPECT_LT(red(blast(), 16, 16), 120);
}

TEST_F(ViewportDraw, ReportsBadCamerasAndArguments) {
    EXPECT_FALSE(run("lookThru nowhere"));
    EXPECT_NE(error_.find("nowhere"), std::string::npos) << error_;
    EXPECT_FALSE(run("lookThru redSG"));
    EXPECT_NE(error_.find("not a camera"), std::string::npos) << error_;
    // A playblast needs -completeFilename and the image format, and refuses a zero width; none of
    // these failures leaves a file.
    EXPECT_FALSE(run("playblast -format image -widthHeight 32 32"));
    EXPECT_NE(error_.find("-completeFilename"), std::string::npos) << error_;
    EXPECT_FALSE(run("playblast -format movie -completeFilename \"" + path_ + "\""));
    EXPECT_FALSE(run("playblast -format image -completeFilename \"" + path_ +
                     "\" -widthHeight 0 32"));
    EXPECT_FALSE(std::filesystem::exists(path_));
    kivhost::mel::Value result;
    // The failed lookThru calls left the looked-through camera at persp.
    ASSERT_TRUE(kivhost::mel::execute("lookThru -q", result, error_)) << error_;
    EXPECT_EQ(result.asString(), "persp");
}

}  // namespace
