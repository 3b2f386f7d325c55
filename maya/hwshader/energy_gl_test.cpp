/*
 * Draws through the energy shader's OpenGL functions into a 32 x 32 offscreen context and checks
 * the resulting pixels. The fixture makes the context current with identity matrices and no depth
 * test, then clears it to black. drawSquare calls applyBind, drawTriangles on a square covering
 * the whole view, and applyUnbind, in that order. textureName_ carries the texture object from one
 * draw to the next within a test and is deleted in TearDown while the context is still current.
 * The last test checks usableImage without drawing anything.
 */
#include "maya/hwshader/energy_gl.h"

#include <GL/gl.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <vector>

#include "engine/float_texture.h"
#include "viewport/gl_context.h"

namespace {

using namespace kiv::hwshader;
using kivhost::viewport::readPixel;

// Width and height of the drawing surface; readPixel(16, 16) is near its centre.
constexpr int kSize = 32;
// In the reference mode an image of pi shows as full white, so the test images are built from
// multiples of it.
constexpr float kPi = 3.1415927f;

// A square over the whole viewport, two triangles, texture coordinates from 0 to 1.
const float kSquare[] = {-1, -1, 0, 1, -1, 0, 1, 1, 0, -1, 1, 0};
// One texture corner per square vertex, in the same order.
const float kSquareUv[] = {0, 0, 1, 0, 1, 1, 0, 1};
// Triangles 0-1-2 and 0-2-3: the lower-right and upper-left halves of the view.
const unsigned kSquareIndices[] = {0, 1, 2, 0, 2, 3};

class EnergyGl : public ::testing::Test {
  protected:
    void SetUp() override {
        std::string error;
        ASSERT_TRUE(kivhost::viewport::makeCurrent(kSize, kSize, error))
            << "these tests draw with OpenGL and none could be made: " << error;
        glMatrixMode(GL_PROJECTION);
        glLoadIdentity();
        glMatrixMode(GL_MODELVIEW);
        glLoadIdentity();
        // With depth testing off, each draw simply covers the one before.
        glDisable(GL_DEPTH_TEST);
        clearTo(0.0f);
    }
    void TearDown() override {
        // Deleted before release because texture names belong to the context.
        if (textureName_ != 0) glDeleteTextures(1, &textureName_);
        // Any OpenGL error raised during the test shows up here.
        EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
        kivhost::viewport::release();
    }

    static void clearTo(float grey) {
        glClearColor(grey, grey, grey, 1.0f);
        glClear(GL_COLOR_BUFFER_BIT);
    }

    // bind, the square, unbind; image may be null for the colour routes.
    void drawSquare(const BindPlan& plan, const EnergyImage* image) {
        applyBind(plan, image, textureName_);
        std::string problem;
        // Six indices and four vertices, with a texture coordinate for each vertex.
        EXPECT_TRUE(drawTriangles({6, kSquareIndices, 4, kSquare, kSquareUv}, problem)) << problem;
        applyUnbind();
    }

    unsigned textureName_ = 0;
};

struct ConstantImage {
    // texels is declared before image, so it is filled before image takes its data pointer; a 4 x
    // 4 image needs 48 floats.
    explicit ConstantImage(float value, int w = 4, int h = 4)
        : texels(static_cast<std::size_t>(w) * h * 3, value), image{w, h, texels.data()} {}
    std::vector<float> texels;
    EnergyImage image;
};

void expectGrey(kivhost::viewport::Rgba px, int expected, const char* what) {
    // A tolerance of 3 out of 255 allows for rounding in the conversions.
    EXPECT_NEAR(px.r, expected, 3) << what;
    EXPECT_NEAR(px.g, expected, 3) << what;
    EXPECT_NEAR(px.b, expected, 3) << what;
}

TEST_F(EnergyGl, DrawsTheFlatColoursWithoutAnImage) {
    ShaderSettings s;
    s.inputEnergy = {0.5f, 1.0f, 0.25f};
    s.diffuseColor = {1.0f, 0.5f, 1.0f};
    // (0.5, 1, 0.25) x (1, 0.5, 1) = (0.5, 0.5, 0.25), shown as about 128, 128, 64.
    drawSquare(planBind(s, {SourceKind::None, false, false}), nullptr);
    auto px = readPixel(16, 16);
    EXPECT_NEAR(px.r, 128, 2);  // input energy x diffuse colour
    EXPECT_NEAR(px.g, 128, 2);
    EXPECT_NEAR(px.b, 64, 2);

    // With the float-texture source, both flags false and no image, the square shows the diffuse
    // colour (1, 0.5, 1).
    drawSquare(planBind(s, {SourceKind::FloatTexture, false, false}), nullptr);
    px = readPixel(16, 16);
    EXPECT_EQ(px.r, 255);  // the diffuse colour alone
    EXPECT_NEAR(px.g, 128, 2);
    EXPECT_EQ(px.b, 255);
}

TEST_F(EnergyGl, ToneScalesTheEnergyImageDuringTheUpload) {
    ShaderSettings s;
    const ConstantImage pi(kPi);
    drawSquare(planBind(s, {SourceKind::FloatTexture, false, true}), &pi.image);
    expectGrey(readPixel(16, 16), 255, "reference mode: pi is white");

    s.useHdrToneCurve = true;
    drawSquare(planBind(s, {SourceKind::FloatTexture, false, true}), &pi.image);
    // 0.5 x 0.785398 x 0.838 is about 0.329, and times 255 that is about 84.
    expectGrey(readPixel(16, 16), 84, "exposure mode: 0.5 x 0.785398 x 0.838");

    // A reference energy below the output colour's floor is used as set: the output colour
    // says 0.5, the viewport shows white.
    s = ShaderSettings{};
    s.referenceEnergy = 0.00005f;
    const ConstantImage small(kPi * 0.0001f);
    drawSquare(planBind(s, {SourceKind::FloatTexture, false, true}), &small.image);
    expectGrey(readPixel(16, 16), 255, "reference energy not floored");
    s.inputEnergy = {small.texels[0], small.texels[0], small.texels[0]};
    // Given the image's value as input energy, computeOutColor reports 0.5 for the same settings
    // that the viewport shows as white.
    EXPECT_NEAR(computeOutColor(s, {SourceKind::FloatTexture, false, 1}).r, 0.5f, 1e-5f);

    // Shader off: the scales stay as they were, so the texture holds the raw energy.
    s = ShaderSettings{};
    s.shaderOn = false;
    const ConstantImage quarter(0.25f);
    drawSquare(planBind(s, {SourceKind::FloatTexture, false, true}), &quarter.image);
    // A raw 0.25 shows as 0.25 x 255, about 64.
    expectGrey(readPixel(16, 16), 64, "shader off");
}

TEST_F(EnergyGl, FlipsVSoThatTheImagesFirstRowIsAtTheTop) {
    // Two rows: the first white, the second black.
    std::vector<float> texels = {kPi, kPi, kPi, 0.0f, 0.0f, 0.0f};
    const EnergyImage image{1, 2, texels.data()};
    drawSquare(planBind(ShaderSettings{}, {SourceKind::FloatTexture, false, true}), &image);
    // Row 8 lies in the upper half of the view, row 24 in the lower half.
    EXPECT_GT(readPixel(16, 8).r, 240);  // near the top
    EXPECT_LT(readPixel(16, 24).r, 15);  // near the bottom
}

TEST_F(EnergyGl, TheSurveyRouteMultipliesWhatIsAlreadyDrawn) {
    clearTo(0.5f);
    const ConstantImage half(kPi * 0.5f);  // shows as 0.5
    // With the second flag true, 0.5 drawn over a 0.5 background gives 0.25, about 64.
    drawSquare(planBind(ShaderSettings{}, {SourceKind::FloatTexture, true, true}), &half.image);
    expectGrey(readPixel(16, 16), 64, "0.5 x 0.5");

    clearTo(0.5f);
    drawSquare(planBind(ShaderSettings{}, {SourceKind::FloatTexture, false, true}), &half.image);
    expectGrey(readPixel(16, 16), 128, "the plain route replaces");
}

TEST_F(EnergyGl, UnbindRestoresTheStateBeforeBindExceptTheTextureObject) {
    // The state applyBind touches; the texture binding and unpack alignment cover the changes made
    // for the upload.
    struct State {
        GLboolean blend, texture2d, lighting;
        GLint blendSrc, blendDst, envMode, binding, unpackAlignment;
        GLfloat color[4], scales[3];
        bool operator==(const State& o) const {
            return blend == o.blend && texture2d == o.texture2d && lighting == o.lighting &&
                   blendSrc == o.blendSrc && blendDst == o.blendDst && envMode == o.envMode &&
                   binding == o.binding && unpackAlignment == o.unpackAlignment &&
                   std::equal(color, color + 4, o.color) && std::equal(scales, scales + 3, o.scales);
        }
    };
    auto capture = [] {
        State st{};
        st.blend = glIsEnabled(GL_BLEND);
        st.texture2d = glIsEnabled(GL_TEXTURE_2D);
        st.lighting = glIsEnabled(GL_LIGHTING);
        glGetIntegerv(GL_BLEND_SRC, &st.blendSrc);
        glGetIntegerv(GL_BLEND_DST, &st.blendDst);
        glGetTexEnviv(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, &st.envMode);
        glGetIntegerv(GL_TEXTURE_BINDING_2D, &st.binding);
        glGetIntegerv(GL_UNPACK_ALIGNMENT, &st.unpackAlignment);
        glGetFloatv(GL_CURRENT_COLOR, st.color);
        glGetFloatv(GL_RED_SCALE, &st.scales[0]);
        glGetFloatv(GL_GREEN_SCALE, &st.scales[1]);
        glGetFloatv(GL_BLUE_SCALE, &st.scales[2]);
        return st;
    };
    // Values away from the defaults, so that a bind which reset them instead of restoring them
    // would show; an alignment of 1 differs from the 4 used during the upload.
    glColor4f(0.2f, 0.3f, 0.4f, 0.5f);
    glEnable(GL_LIGHTING);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    const State before = capture();

    const ConstantImage pi(kPi);
    ShaderSettings s;
    s.diffuseColor = {0.5f, 0.5f, 0.5f};
    drawSquare(planBind(s, {SourceKind::FloatTexture, true, true}), &pi.image);
    // Every captured value, the texture binding included, is back to what it was before the bind.
    EXPECT_TRUE(capture() == before);
    EXPECT_NE(textureName_, 0u);
    EXPECT_TRUE(glIsTexture(textureName_)) << "the node's texture outlives the draw";

    // The next draw replaces the texture object.
    const unsigned first = textureName_;
    drawSquare(planBind(s, {SourceKind::FloatTexture, false, true}), &pi.image);
    EXPECT_TRUE(capture() == before);
    // The first object must be gone; a new object may reuse its name, so an equal name is allowed.
    EXPECT_FALSE(glIsTexture(first) && first != textureName_);
    // Undoes the changes made before the first capture.
    glDisable(GL_LIGHTING);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
    glColor4f(1.0f, 1.0f, 1.0f, 1.0f);
}

TEST_F(EnergyGl, DrawsOnlyWholeTrianglesWithKnownVertices) {
    ShaderSettings s;
    s.inputEnergy = {1.0f, 1.0f, 1.0f};
    // Bound directly rather than through drawSquare, so the batch can carry bad indices.
    applyBind(planBind(s, {SourceKind::None, false, false}), nullptr, textureName_);
    // The lower-right triangle, one naming a vertex that does not exist, and a partial one;
    // the array is exactly as long as the count, so a read past it would be caught.
    const std::vector<unsigned> indices = {0, 1, 2, 0, 2, 9, 3};
    std::string problem;
    // Seven indices make two whole triangles and one leftover; the second triangle names vertex 9
    // of 4, so only 0-1-2 is drawn.
    EXPECT_FALSE(drawTriangles({7, indices.data(), 4, kSquare, nullptr}, problem));
    applyUnbind();
    EXPECT_NE(problem.find("not a multiple of three"), std::string::npos) << problem;
    EXPECT_NE(problem.find("1 triangles name vertices beyond"), std::string::npos) << problem;
    // Rows count from the top, so (28, 28) is in the lower right.
    EXPECT_EQ(readPixel(28, 28).r, 255);  // lower right: drawn
    EXPECT_EQ(readPixel(3, 3).r, 0);      // upper left: not drawn
}

TEST(UsableImage, RejectsImagesThatCannotBeUploaded) {
    EnergyImage out;
    std::string problem;
    // A null texture is rejected first.
    EXPECT_FALSE(usableImage(nullptr, out, problem));

    KivFloatTexture texture;
    // A default texture has zero size.
    EXPECT_FALSE(usableImage(&texture, out, problem));
    EXPECT_NE(problem.find("zero size"), std::string::npos) << problem;

    // alloc records the 12 floats as the data length, which the length check relies on.
    texture.alloc(2, 2, 3);
    for (int i = 0; i < 12; ++i) texture.data[i] = 1.0f;
    EXPECT_TRUE(usableImage(&texture, out, problem)) << problem;
    EXPECT_EQ(out.width, 2);
    EXPECT_EQ(out.rgb, texture.data);

    texture.components = 4;
    EXPECT_FALSE(usableImage(&texture, out, problem));
    texture.components = 3;
    texture.height = 3;  // claims more texels than were allocated
    // A height of 3 needs 18 floats, but only 12 were allocated.
    EXPECT_FALSE(usableImage(&texture, out, problem));
    EXPECT_NE(problem.find("holds 12 floats"), std::string::npos) << problem;
    texture.height = 2;
}

}  // namespace
