// The bundled host example (examples/host_cornell_box.mel) run as scripts/run_host_example.sh
// runs it: the Cornell box solved inside kivhost, its viewport picture (playblast through the
// energy shader) and its render (through the surface shader). Each picture is reduced to
// 160 x 120 and compared with a reference under maya/host/tests/data/pictures/, so that a
// change bringing back seams, blotches, lost colour or a black picture fails here.
//
// To take new references after an intended change of the pictures, run the test with
// KIV_UPDATE_PICTURES=1 in the environment and look at the files before committing them.
#include <gtest/gtest.h>
#include <maya/MImage.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "render/picture_file.h"

namespace {

namespace fs = std::filesystem;

constexpr int kWidth = 160, kHeight = 120;

struct Picture {
    std::vector<double> rgb;  // kWidth x kHeight, 0 to 255
    double at(int x, int y, int c) const { return rgb[(std::size_t(y) * kWidth + std::size_t(x)) * 3 + std::size_t(c)]; }
};

// Reads a picture of 4 x 160 by 4 x 120 pixels and averages each 4 x 4 block.
bool reduce(const fs::path& path, Picture& out, std::string& problem)
{
    MImage image;
    unsigned w = 0, h = 0;
    if (!image.readFromFile(path.c_str()) || !image.getSize(w, h) || !image.pixels()) {
        problem = "cannot read " + path.string();
        return false;
    }
    const unsigned depth = image.depth();
    const unsigned factor = w / kWidth;
    if (factor == 0 || w != factor * kWidth || h != factor * kHeight || depth < 3) {
        problem = path.string() + " is " + std::to_string(w) + " x " + std::to_string(h);
        return false;
    }
    out.rgb.assign(std::size_t(kWidth) * kHeight * 3, 0.0);
    const unsigned char* p = image.pixels();
    for (unsigned y = 0; y < h; ++y)
        for (unsigned x = 0; x < w; ++x)
            for (int c = 0; c < 3; ++c)
                out.rgb[(std::size_t(y / factor) * kWidth + x / factor) * 3 + std::size_t(c)] +=
                    p[(std::size_t(y) * w + x) * depth + std::size_t(c)] / double(factor * factor);
    return true;
}

// Mean of one channel over a rectangle of the reduced picture.
double mean(const Picture& p, int x0, int y0, int x1, int y1, int c)
{
    double sum = 0;
    for (int y = y0; y < y1; ++y)
        for (int x = x0; x < x1; ++x) sum += p.at(x, y, c);
    return sum / double((x1 - x0) * (y1 - y0));
}

void write(const Picture& p, const fs::path& path)
{
    std::vector<std::uint8_t> bytes(p.rgb.size());
    for (std::size_t i = 0; i < bytes.size(); ++i) bytes[i] = std::uint8_t(std::lround(std::clamp(p.rgb[i], 0.0, 255.0)));
    std::string error;
    EXPECT_TRUE(kivhost::render::writePngFile(path.string(), kWidth, kHeight, 3, bytes.data(), error)) << error;
}

// The picture looks like the lit box: both coloured walls in their colour, a readable exposure.
void expectLitBox(const Picture& p)
{
    // The red wall fills the left of the picture, the green one the right (columns 28 to 45
    // and 115 to 132 of 160, rows 30 to 100 of 120).
    const double redR = mean(p, 28, 30, 45, 100, 0), redG = mean(p, 28, 30, 45, 100, 1);
    const double greenR = mean(p, 115, 30, 132, 100, 0), greenG = mean(p, 115, 30, 132, 100, 1);
    EXPECT_GT(redR, 1.6 * redG) << "the red wall is not red";
    EXPECT_GT(greenG, 1.6 * greenR) << "the green wall is not green";
    // The back wall between them: neither black nor washed out.
    const double back = mean(p, 55, 35, 105, 50, 1);
    EXPECT_GT(back, 60.0);
    EXPECT_LT(back, 230.0);
}

// Differences from the reference: small on average, and large nowhere but in a few pixels.
void expectLike(const Picture& p, const Picture& reference)
{
    double sum = 0;
    int far = 0;
    for (std::size_t i = 0; i < p.rgb.size(); i += 3) {
        double worst = 0;
        for (int c = 0; c < 3; ++c) {
            const double d = std::fabs(p.rgb[i + std::size_t(c)] - reference.rgb[i + std::size_t(c)]);
            sum += d;
            worst = std::max(worst, d);
        }
        if (worst > 24) ++far;
    }
    EXPECT_LT(sum / double(p.rgb.size()), 3.0) << "mean difference (of 255)";
    EXPECT_LE(far, kWidth * kHeight / 200) << "pixels more than 24 (of 255) away from the reference";
}

TEST(ExamplePictures, CornellViewportAndRenderMatchTheReferences)
{
    const fs::path workspace = fs::temp_directory_path() / ("kiv_example_pictures_" + std::to_string(getpid()));
    fs::remove_all(workspace);
    fs::create_directories(workspace);
    const std::string log = (workspace / "kivhost.log").string();
    const std::string command = "cd \"" + std::string(KIV_SOURCE_DIR) + "\" && timeout 600 \"" + KIV_MAYA_BIN_DIR +
                                "/kivhost\" --workspace \"" + workspace.string() +
                                "\" --import examples/cornell_box.obj examples/host_cornell_box.mel > \"" + log +
                                "\" 2>&1";
    const int status = std::system(command.c_str());
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "kivhost failed; see " << log;

    const bool update = std::getenv("KIV_UPDATE_PICTURES") != nullptr;
    const fs::path references = fs::path(KIV_SOURCE_DIR) / "maya/host/tests/data/pictures";
    struct Case {
        const char* what;
        fs::path made;
        const char* reference;
    } cases[] = {
        {"viewport", workspace / "cornell_box_viewport.png", "cornell_box_viewport.png"},
        {"render", workspace / "images" / "exampleCam.png", "cornell_box_render.png"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Picture made, reference;
        std::string problem;
        ASSERT_TRUE(reduce(c.made, made, problem)) << problem;
        expectLitBox(made);
        if (update) write(made, references / c.reference);
        const fs::path reduced = workspace / (std::string("reduced_") + c.reference);
        write(made, reduced);
        ASSERT_TRUE(reduce(references / c.reference, reference, problem)) << problem;
        expectLike(made, reference);
        if (HasFailure()) ADD_FAILURE() << "the reduced picture is kept as " << reduced;
    }
    if (!HasFailure()) fs::remove_all(workspace);
}

}  // namespace
