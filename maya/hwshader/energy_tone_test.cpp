/*
 * Checks the host-free tone and bind functions with GoogleTest: the output colour in reference and
 * exposure modes, its pass-through and white cases, the floor on reference and coefficient, and
 * the routes and scales that planBind chooses. Settings start from the node defaults through
 * withEnergy, which sets all three energy channels to one value. floatTextureWithImage supplies a
 * float texture with a nonzero handle and no survey shader, which is the case in which the shader
 * scales.
 */
#include "maya/hwshader/energy_tone.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>

namespace {

using kiv::hwshader::BindInputs;
using kiv::hwshader::computeOutColor;
using kiv::hwshader::ComputeInputs;
using kiv::hwshader::DrawRoute;
using kiv::hwshader::planBind;
using kiv::hwshader::Rgb;
using kiv::hwshader::ShaderSettings;
using kiv::hwshader::SourceKind;

constexpr float kPi = 3.1415927f;
// The exposure-mode result for an energy of 1 (after any division by pi) at exposure value 0, with
// the default lens steradian and lens coefficient.
constexpr float kExposureFactor = 0.5f * 0.785398f * 0.838f;

ComputeInputs floatTextureWithImage() { return {SourceKind::FloatTexture, false, 7}; }

ShaderSettings withEnergy(float e) {
    ShaderSettings s;
    s.inputEnergy = {e, e, e};
    return s;
}

TEST(ComputeOutColor, ScalesATexturedEnergyInReferenceAndExposureModes) {
    struct Case {
        const char* what;
        bool exposure;
        bool illuminance;
        bool luminance;
        float energy;
        float expected;
    };
    // Every case takes the textured path; the first, for example, divides pi by pi for an
    // illuminance, multiplies by coefficient 1 and by 0.5 over reference 0.5, giving 1.
    const Case cases[] = {
        {"reference, defaults: pi is white", false, true, true, kPi, 1.0f},
        {"exposure, defaults", true, true, true, kPi, kExposureFactor},
        {"reference, luminance only: no division by pi", false, false, true, 0.25f, 0.25f},
        {"exposure, luminance only", true, false, true, 1.0f, kExposureFactor},
        {"neither quantity counts as illuminance", false, false, false, kPi, 1.0f},
    };
    for (const Case& c : cases) {
        ShaderSettings s = withEnergy(c.energy);
        s.useHdrToneCurve = c.exposure;
        s.illuminance = c.illuminance;
        s.luminance = c.luminance;
        const Rgb out = computeOutColor(s, floatTextureWithImage());
        EXPECT_NEAR(out.r, c.expected, 1e-6f) << c.what;
        EXPECT_NEAR(out.b, c.expected, 1e-6f) << c.what;
    }
    // The exposure value doubles the factor per step; the diffuse colour weights each channel.
    ShaderSettings s = withEnergy(kPi);
    s.useHdrToneCurve = true;
    s.exposureValue = 2.0f;
    s.diffuseColor = {1.0f, 0.5f, 0.0f};
    // Exposure value 2 gives 2^2 = 4, so red (diffuse 1) is 4 times the factor, green (diffuse
    // 0.5) twice the factor, and blue (diffuse 0) exactly 0.
    const Rgb out = computeOutColor(s, {SourceKind::HdriTexture, false, 3});
    EXPECT_NEAR(out.r, 4.0f * kExposureFactor, 1e-6f);
    EXPECT_NEAR(out.g, 2.0f * kExposureFactor, 1e-6f);
    EXPECT_EQ(out.b, 0.0f);
}

TEST(ComputeOutColor, PassesTheEnergyThroughWhenOffOrWithoutAnImage) {
    ShaderSettings s = withEnergy(2.0f);
    s.diffuseColor = {0.5f, 0.5f, 0.5f};
    // No texture upstream: the plain input energy, diffuse colour not applied.
    EXPECT_EQ(computeOutColor(s, {}).r, 2.0f);
    // A texture without an image: white.
    EXPECT_EQ(computeOutColor(s, {SourceKind::FloatTexture, false, 0}).g, 1.0f);
    // With a survey shader the handle is not consulted and the energy is scaled.
    EXPECT_NEAR(computeOutColor(s, {SourceKind::FloatTexture, true, 0}).b, 2.0f * 0.5f / kPi,
                1e-6f);
    // Shader off: the plain input energy even with an image.
    s.shaderOn = false;
    EXPECT_EQ(computeOutColor(s, floatTextureWithImage()).r, 2.0f);
}

// Energy pi × 0.0001 divided by pi is 0.0001; with the reference raised from 0.00005 or NaN to
// 0.0001, 0.0001 × 0.5 / 0.0001 gives 0.5. A coefficient of 0, raised to 0.0001, turns energy pi
// into 1 × 0.0001 × 0.5 / 0.5.
TEST(ComputeOutColor, RaisesReferenceAndCoefficientToTheFloor) {
    ShaderSettings s = withEnergy(kPi * 0.0001f);
    s.referenceEnergy = 0.00005f;
    EXPECT_NEAR(computeOutColor(s, floatTextureWithImage()).r, 0.5f, 1e-5f);
    s.referenceEnergy = NAN;
    EXPECT_NEAR(computeOutColor(s, floatTextureWithImage()).r, 0.5f, 1e-5f);
    s = withEnergy(kPi);
    s.referenceEnergyCoefficient = 0.0f;  // raised to 0.0001
    EXPECT_NEAR(computeOutColor(s, floatTextureWithImage()).g, 0.0001f, 1e-9f);
}

TEST(PlanBind, ChoosesColourOrTextureAndScales) {
    ShaderSettings s = withEnergy(0.5f);
    s.diffuseColor = {1.0f, 0.5f, 0.25f};

    auto plan = planBind(s, {SourceKind::None, false, false});
    EXPECT_EQ(plan.route, DrawRoute::FlatColor);
    EXPECT_EQ(plan.color[1], 0.25f);  // energy x diffuse
    EXPECT_FALSE(plan.multiplyBlend);

    // multiplyBlend is set before the no-image return, so a flat colour reached through a survey
    // shader still multiplies.
    plan = planBind(s, {SourceKind::FloatTexture, true, false});
    EXPECT_EQ(plan.route, DrawRoute::FlatColor);
    EXPECT_EQ(plan.color[1], 0.5f);  // the diffuse colour alone
    EXPECT_TRUE(plan.multiplyBlend);

    // The defaults give a scale of 1 × 0.5 / 0.5 = 1, divided by pi for an illuminance, so red
    // diffuse 1 gives 1/pi and blue diffuse 0.25 gives 0.25/pi.
    plan = planBind(s, {SourceKind::HdriTexture, false, true});
    EXPECT_EQ(plan.route, DrawRoute::EnergyTexture);
    ASSERT_TRUE(plan.setPixelScales);
    EXPECT_FLOAT_EQ(plan.pixelScales[0], static_cast<float>(1.0 / M_PI));
    EXPECT_FLOAT_EQ(plan.pixelScales[2], static_cast<float>(0.25 / M_PI));

    // The reference energy is used as set, without the floor of the output colour; a
    // reference of 0 gives the largest finite scale instead of an infinite one.
    s.referenceEnergy = 0.00005f;
    plan = planBind(s, {SourceKind::FloatTexture, false, true});
    // 0.5 / 0.00005 = 10000, and dividing by pi gives about 3183.
    EXPECT_NEAR(plan.pixelScales[0], 10000.0 / M_PI, 0.01);
    s.referenceEnergy = 0.0f;
    EXPECT_EQ(planBind(s, {SourceKind::FloatTexture, false, true}).pixelScales[0], FLT_MAX);

    s.shaderOn = false;
    EXPECT_FALSE(planBind(s, {SourceKind::FloatTexture, false, true}).setPixelScales);

    s.useHardwareTextureImage = true;
    EXPECT_EQ(planBind(s, {SourceKind::FloatTexture, false, true}).route, DrawRoute::EnergyTexture)
        << "an empty image name keeps the energy texture";
    s.hardwareTextureImageName = "wood.png";
    EXPECT_EQ(planBind(s, {SourceKind::FloatTexture, false, true}).route,
              DrawRoute::HardwareTextureImage);
}

}  // namespace
