// The viewport energy shader node in the stand-in host: attributes, output colour, and what
// the viewport shows.
#include <gtest/gtest.h>
#include <maya/M3dView.h>
#include <maya/MDrawRequest.h>
#include <maya/MPxHwShaderNode.h>
#include <maya/MFnAttribute.h>
#include <maya/MFnNumericAttribute.h>

#include <cmath>
#include <memory>

#include "core/plugins.h"
#include "core/scene.h"
#include "engine/float_texture.h"
#include "maya/common/texture_handles.h"
#include "mel/mel.h"
#include "viewport/gl_context.h"
#include "viewport/viewport_draw.h"

namespace {

using kivhost::NodePtr;
using kivhost::Scene;

// A constant image of energy π gives an output colour of 1.0 in reference mode with the default
// attributes, so the tests build their images from multiples of it.
constexpr float kPi = 3.1415927f;
// Width and height of every rendered picture; pixel (16, 16) lies in the middle of the square that
// fills the view.
constexpr int kSize = 32;

// A float image registered in the handle table for the length of a test.
struct RegisteredImage {
    // rgb must hold w * h * 3 values, because the texture is allocated with three components and
    // the values are copied straight into its data.
    RegisteredImage(int w, int h, std::vector<float> rgb) {
        texture.alloc(static_cast<std::uint16_t>(w), static_cast<std::uint16_t>(h), 3);
        std::copy(rgb.begin(), rgb.end(), texture.data);
        // This handle is the value a float texture node's floatTexture attribute is set to.
        handle = kiv::textures::registerImage(&texture);
    }
    // A 2 x 2 image with every channel of every texel set to value, which is 12 floats.
    static RegisteredImage constant(float value) {
        return RegisteredImage(2, 2, std::vector<float>(12, value));
    }
    // The destructor body runs before the texture member is destroyed, so the handle is released
    // while its image still exists.
    ~RegisteredImage() { kiv::textures::releaseImage(handle); }
    KivFloatTexture texture;
    kiv::textures::Handle handle = 0;
};

class EnergyShaderNode : public ::testing::Test {
  protected:
    // Each test starts from an empty scene with both plug-ins loaded, a square seen by a camera,
    // and the energy shader assigned to the square through energySG.
    void SetUp() override {
        kivhost::pluginPath().push_back(KIV_MAYA_BIN_DIR);
        std::string name, error;
        ASSERT_TRUE(kivhost::loadPlugin("VOR_hostNodes", name, error)) << error;
        ASSERT_TRUE(kivhost::loadPlugin("VOR_hwEnergyShader", name, error)) << error;
        Scene& scene = Scene::get();
        scene.clear();
        // MEL output is collected in output_ so tests can look for the shader's messages; because
        // the lambda captures the fixture, TearDown removes it.
        kivhost::mel::setOutput([this](const std::string& text) { output_ += text; });

        // A 6 x 6 square at z = 0 that fills the view of a camera at z = 5.
        kivhost::MeshData square;
        square.points = {{-3, -3, 0}, {3, -3, 0}, {3, 3, 0}, {-3, 3, 0}};
        square.faceCounts = {4};
        square.faceVertices = {0, 1, 2, 3};
        // map1 places the corners at (0,0), (1,0), (1,1) and (0,1), so the first uv set spreads a
        // texture over the whole square.
        square.uvSets.push_back(uvSet("map1", {0, 1, 1, 0}, {0, 0, 1, 1}));
        mesh_ = scene.createMesh("square", square);
        ASSERT_TRUE(mesh_);
        NodePtr camera = scene.createCamera("cam");
        scene.setTransform(camera->parents[0], {0, 0, 5}, {0, 0, 0});
        kivhost::viewport::lookThroughCamera() = "cam";

        shader_ = scene.createNode("VOR_hwEnergyShader", "energy", nullptr, error);
        ASSERT_TRUE(shader_) << error;
        NodePtr engine = scene.createShadingEngine("energySG");
        // outColor drives the shading group's surface shader, and assigning the mesh to the group
        // makes the viewport draw the square with this node.
        connect("energy.outColor", "energySG.surfaceShader");
        scene.assign(engine.get(), mesh_.get());
    }
    void TearDown() override {
        kivhost::mel::setOutput(nullptr);
        // Clears any simulated OpenGL failure so that it does not carry into the next test.
        kivhost::viewport::simulateUnavailable("");
        Scene::get().clear();
    }

    // uvIds index u and v in corner order, so u and v need four entries each unless a test wants
    // some corners without coordinates.
    static kivhost::MeshData::UVSet uvSet(const char* name, std::vector<float> u,
                                           std::vector<float> v) {
        kivhost::MeshData::UVSet set;
        set.name = name;
        set.u = std::move(u);
        set.v = std::move(v);
        set.uvIds = {0, 1, 2, 3};
        return set;
    }

    // An ASSERT inside a helper returns only from the helper: the failure is recorded, but the
    // calling test goes on.
    static void connect(const std::string& from, const std::string& to) {
        Scene& scene = Scene::get();
        MPlug source, destination;
        std::string error;
        ASSERT_TRUE(scene.plugByName(from, source, error)) << error;
        ASSERT_TRUE(scene.plugByName(to, destination, error)) << error;
        ASSERT_TRUE(scene.connect(source, destination, true, error)) << error;
    }

    // Used both for single values and for the three children of a colour compound such as
    // InputEnergy.
    static void set(const std::string& nodeName, const std::string& attr, std::vector<double> values) {
        Scene& scene = Scene::get();
        ASSERT_TRUE(scene.setNumbers(scene.find(nodeName).get(), attr, values)) << nodeName << "." << attr;
    }

    // A float texture node holding the handle, feeding the shader's energy.
    static void textureWithHandle(kiv::textures::Handle handle) {
        std::string error;
        ASSERT_TRUE(Scene::get().createNode("VOR_floatTexture", "energyMap", nullptr, error)) << error;
        set("energyMap", "floatTexture", {static_cast<double>(handle)});
        connect("energyMap.outColor", "energy.InputEnergy");
    }

    static std::vector<double> outColor() {
        std::vector<double> values;
        EXPECT_TRUE(Scene::get().getNumbers(Scene::get().find("energy").get(), "outColor", values));
        return values;
    }

    // The viewport's picture; fails the test when none could be drawn.
    std::vector<std::uint8_t> picture() {
        // A good picture is kSize x kSize RGBA with one byte per channel.
        std::vector<std::uint8_t> rgba;
        std::string error;
        EXPECT_TRUE(kivhost::viewport::renderView(kSize, kSize, rgba, error))
            << "the viewport needs OpenGL: " << error;
        return rgba;
    }
    // Returns -1 when the picture is not a full kSize x kSize buffer, so a failed render fails the
    // expectations instead of reading outside the buffer; pixel (16, 16) starts at byte
    // (16·32+16)·4 = 2112.
    static int channel(const std::vector<std::uint8_t>& rgba, int x, int y, int c) {
        if (rgba.size() != static_cast<std::size_t>(kSize) * kSize * 4) return -1;
        return rgba[(static_cast<std::size_t>(y) * kSize + x) * 4 + c];
    }
    static void expectCentre(const std::vector<std::uint8_t>& rgba, int r, int g, int b,
                             const char* what) {
        // Each 0 to 255 channel is allowed a difference of 3.
        EXPECT_NEAR(channel(rgba, 16, 16, 0), r, 3) << what;
        EXPECT_NEAR(channel(rgba, 16, 16, 1), g, 3) << what;
        EXPECT_NEAR(channel(rgba, 16, 16, 2), b, 3) << what;
    }

    // The node as the host's viewport sees it.
    MPxHwShaderNode* node() const { return static_cast<MPxHwShaderNode*>(shader_->user.get()); }

    NodePtr mesh_;
    NodePtr shader_;
    std::string output_;
};

TEST_F(EnergyShaderNode, HasItsAttributesInOrderWithTheirNamesDefaultsAndFlags) {
    struct Expected {
        const char* longName;
        const char* shortName;
        double defaultValue;
        bool writable, connectable, renderSource;
    };
    const Expected expected[] = {
        {"ShaderOn", "sdo", 1, true, false, true},
        {"InputEnergy", "iergb", 0, true, true, false},
        {"illuminance", "ilmnc", 1, true, false, false},
        {"luminance", "lmnc", 1, false, false, false},
        {"DiffuseColor", "dfrgb", 1, true, true, false},
        {"DiffuseIntensity", "dfints", 1, true, true, true},
        {"ReferenceEnergy", "rfe", 0.5, true, true, true},
        {"ReferenceEnergyCoefficient", "crfe", 1, true, true, true},
        {"useHDRShopToneCurve", "hdrstc", 0, true, false, false},
        {"lensCompensatingCoef", "lzcc", static_cast<double>(0.838f), true, false, false},
        {"lensSteRadian", "lzsr", static_cast<double>(0.785398f), true, false, false},
        {"exposureValue", "expv", 0, true, false, false},
        {"useHardwareTextureImage", "uhwti", 0, true, false, false},
        {"hardwareTextureImageName", "hwtind", 0, true, false, false},
    };
    const auto& attributes = Scene::get().nodeType("VOR_hwEnergyShader")->attributes;
    std::size_t at = 0;
    // The search index only moves forward, so an expected attribute that is missing, or that comes
    // before its predecessor, ends the walk and fails the ASSERT.
    for (const Expected& e : expected) {
        while (at < attributes.size() && attributes[at]->longName != e.longName) ++at;
        ASSERT_LT(at, attributes.size()) << e.longName << " missing or out of order";
        const kivhost::Attribute& a = *attributes[at];
        EXPECT_EQ(a.shortName, e.shortName);
        EXPECT_EQ(a.writable, e.writable) << e.longName;
        EXPECT_EQ(a.connectable, e.connectable) << e.longName;
        EXPECT_EQ(a.renderSource, e.renderSource) << e.longName;
        EXPECT_TRUE(a.readable && a.storable && !a.keyable) << e.longName;
        // For a compound such as InputEnergy the default is read from its first child.
        const kivhost::Attribute& leaf = a.children.empty() ? a : *a.children[0];
        // The string attribute hardwareTextureImageName has no numeric default to compare.
        if (!a.isStringLeaf()) {
            ASSERT_FALSE(leaf.defaultValue.numbers.empty()) << e.longName;
            EXPECT_EQ(leaf.defaultValue.numbers[0], e.defaultValue) << e.longName;
        }
    }
    kivhost::Attribute* diffuseR = shader_->findAttribute("dfscr");
    ASSERT_NE(diffuseR, nullptr);
    EXPECT_TRUE(diffuseR->hasMin && diffuseR->hasMax && diffuseR->maxValue == 1.0);
    kivhost::Attribute* reference = shader_->findAttribute("rfe");
    EXPECT_TRUE(reference->hasMin && reference->minValue == 0.0 && reference->hasSoftMax &&
                reference->softMax == 10.0);
    EXPECT_TRUE(shader_->findAttribute("iergb")->usedAsColor);
    EXPECT_EQ(shader_->findAttribute("ieb")->longName, "InputEnergyB");

    // Making the node ran the procedure that loads its interface scripts.
    const auto& log = kivhost::mel::commandLog();
    // Creating the node in SetUp ran the procedure, so it is already in the log.
    EXPECT_NE(std::find(log.begin(), log.end(), "VOR_registAutoLoadVorNodeScript"), log.end());
}

TEST_F(EnergyShaderNode, ComputesTheToneScaledColourOfItsTexture) {
    RegisteredImage pi = RegisteredImage::constant(kPi);
    textureWithHandle(pi.handle);
    auto out = outColor();
    ASSERT_EQ(out.size(), 3u);
    EXPECT_NEAR(out[0], 1.0, 1e-5);
    EXPECT_NEAR(out[2], 1.0, 1e-5);

    set("energy", "useHDRShopToneCurve", {1});
    // Exposure mode: 0.5 x 0.785398 x 0.838 ≈ 0.3291, half the product of the lensSteRadian and
    // lensCompensatingCoef defaults, with exposureValue at 0.
    EXPECT_NEAR(outColor()[1], 0.5 * 0.785398 * 0.838, 1e-5);

    set("energy", "ShaderOn", {0});
    // With ShaderOn at 0 no tone scale is applied, and the energy π comes through unchanged.
    EXPECT_NEAR(outColor()[0], kPi, 1e-5);
}

TEST_F(EnergyShaderNode, DrawsTheFlatColoursWithoutAnImage) {
    set("energy", "InputEnergy", {0.5, 0.25, 1.0});
    set("energy", "DiffuseColor", {1.0, 1.0, 0.5});
    // Without a texture the square shows InputEnergy × DiffuseColor: 0.5 × 1 is 128, 0.25 × 1 is
    // 64 and 1 × 0.5 is 128 of 255.
    expectCentre(picture(), 128, 64, 128, "input energy x diffuse colour");

    textureWithHandle(0);
    // With no image to show, the square takes the plain DiffuseColor (1, 1, 0.5), which is 255,
    // 255, 128.
    expectCentre(picture(), 255, 255, 128, "a texture without an image: the diffuse colour");
    EXPECT_EQ(outColor()[0], 1.0);
}

TEST_F(EnergyShaderNode, ShowsTheEnergyImageInReferenceAndExposureModes) {
    RegisteredImage pi = RegisteredImage::constant(kPi);
    textureWithHandle(pi.handle);
    // Energy π gives 1.0 in reference mode, which is full white.
    expectCentre(picture(), 255, 255, 255, "reference mode");
    set("energy", "useHDRShopToneCurve", {1});
    // The viewport shows the same value as the output colour: 0.3291 × 255 ≈ 84.
    expectCentre(picture(), 84, 84, 84, "exposure mode");

    // A reference energy under 0.0001: the output colour uses 0.0001, the viewport the value.
    RegisteredImage small = RegisteredImage::constant(kPi * 0.0001f);
    set("energyMap", "floatTexture", {static_cast<double>(small.handle)});
    set("energy", "useHDRShopToneCurve", {0});
    set("energy", "ReferenceEnergy", {0.00005});
    // The energy is 0.0001 of π; measured against the 0.0001 floor it gives 0.5, where π against
    // the reference 0.5 gave 1.0.
    EXPECT_NEAR(outColor()[0], 0.5, 1e-4);
    // Against 0.00005, half the floor, the same energy gives twice 0.5 and saturates.
    expectCentre(picture(), 255, 255, 255, "reference energy used as set");
}

TEST_F(EnergyShaderNode, MapsTheImageThroughTheVorUvSet) {
    // Left texel white, right texel black. map1 and the second set put every corner on the
    // black texel; the third set, "VorUv", spreads the image over the square.
    RegisteredImage image(2, 1, {kPi, kPi, kPi, 0, 0, 0});
    // The left texel holds π and the right texel 0, so the left texel draws white and the right
    // one black.
    textureWithHandle(image.handle);
    kivhost::MeshData& mesh = *mesh_->mesh;
    // u = 0.9 on a row of two texels falls in the right, black texel.
    mesh.uvSets[0] = uvSet("map1", {0.9f, 0.9f, 0.9f, 0.9f}, {0.5f, 0.5f, 0.5f, 0.5f});
    mesh.uvSets.push_back(uvSet("second", {0.9f, 0.9f, 0.9f, 0.9f}, {0.5f, 0.5f, 0.5f, 0.5f}));
    mesh.uvSets.push_back(uvSet("VorUv", {0, 1, 1, 0}, {0, 0, 1, 1}));

    const auto rgba = picture();
    // Pixel x = 8 of 32 is at u ≈ 0.27 through VorUv, inside the left texel; x = 24 is at u ≈
    // 0.77, inside the right one.
    EXPECT_GT(channel(rgba, 8, 16, 0), 200) << "left: the white texel through VorUv";
    EXPECT_LT(channel(rgba, 24, 16, 0), 40) << "right: the black texel";
    // While VorUv is the third set the node asks for three coordinates per vertex, and for one
    // after the set is removed.
    EXPECT_EQ(node()->texCoordsPerVertex(), 3);

    mesh.uvSets.pop_back();
    const auto firstSet = picture();
    // Through map1 every corner sits on the black texel, so the left side is dark as well.
    EXPECT_LT(channel(firstSet, 8, 16, 0), 100) << "without VorUv the first set is used";
    EXPECT_EQ(node()->texCoordsPerVertex(), 1);
}

TEST_F(EnergyShaderNode, TheSurveyRouteDarkensWhatIsAlreadyDrawn) {
    // energy <- survey shader <- float texture holding 0.5 after the tone scale, over the
    // viewport's grey background.
    std::string error;
    ASSERT_TRUE(Scene::get().createNode("VOR_surveyShader", "survey", nullptr, error)) << error;
    ASSERT_TRUE(Scene::get().createNode("VOR_floatTexture", "surveyMap", nullptr, error)) << error;
    // Energy π·0.5 is half of the energy that the tone scale maps to 1.0.
    RegisteredImage half = RegisteredImage::constant(kPi * 0.5f);
    set("surveyMap", "floatTexture", {static_cast<double>(half.handle)});
    connect("surveyMap.outColor", "survey.Intensity");
    connect("survey.outColor", "energy.InputEnergy");

    // 0.36 × 0.5 = 0.18, and 0.18 × 255 ≈ 45.9, which rounds to 46.
    const auto rgba = picture();
    // The square multiplies the background grey (0.36) by 0.5.
    expectCentre(rgba, 46, 46, 46, "background x 0.5");
}

TEST_F(EnergyShaderNode, BadImagesAndUvSetsAreReportedAndDrawnSafely) {
    // A handle that names no image: drawn in the diffuse colour, with a message.
    textureWithHandle(987654);
    set("energy", "DiffuseColor", {0.0, 1.0, 0.0});
    // 987654 was never registered, so the shader draws the diffuse colour (0, 1, 0).
    expectCentre(picture(), 0, 255, 0, "unknown handle");
    EXPECT_NE(output_.find("names no image"), std::string::npos) << output_;

    // An image of zero size.
    KivFloatTexture empty;
    // A default KivFloatTexture has no texels; it is registered directly and released by hand at
    // the end of this step.
    const auto handle = kiv::textures::registerImage(&empty);
    set("energyMap", "floatTexture", {static_cast<double>(handle)});
    // Cleared so the next check sees only the messages from this draw.
    output_.clear();
    expectCentre(picture(), 0, 255, 0, "zero size");
    EXPECT_NE(output_.find("zero size"), std::string::npos) << output_;
    kiv::textures::releaseImage(handle);

    // A VorUv set with fewer coordinates than the square has corners.
    RegisteredImage pi = RegisteredImage::constant(kPi);
    set("energyMap", "floatTexture", {static_cast<double>(pi.handle)});
    // Two coordinates for four corners, so the message counts the two corners that have none.
    kivhost::MeshData::UVSet shortSet = uvSet("VorUv", {0, 1}, {0, 0});
    mesh_->mesh->uvSets.push_back(shortSet);
    output_.clear();
    // The picture is not inspected; only the message is.
    picture();
    EXPECT_NE(output_.find("has no coordinate for 2 of 4 face corners"), std::string::npos)
        << output_;
}

TEST_F(EnergyShaderNode, WithoutOpenGLTheDrawFailsWithAMessage) {
    // Every render fails with this text until TearDown clears it.
    kivhost::viewport::simulateUnavailable("no OpenGL here");
    std::vector<std::uint8_t> rgba;
    std::string error;
    EXPECT_FALSE(kivhost::viewport::renderView(kSize, kSize, rgba, error));
    EXPECT_EQ(error, "no OpenGL here");

    // A shader called by other code gets a failure and leaves unbind nothing to undo.
    kivhost::viewport::release();
    // bind and unbind are called directly, outside renderView, after the viewport's context was
    // released.
    M3dView view(kSize, kSize);
    MDrawRequest request;
    EXPECT_FALSE(node()->bind(request, view));
    EXPECT_TRUE(node()->unbind(request, view));
    // The reason for the failure also reaches the MEL output, not only renderView's error.
    EXPECT_NE(output_.find("no OpenGL here"), std::string::npos) << output_;
}

}  // namespace
