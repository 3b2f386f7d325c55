#pragma once
// Host-free part of the viewport energy shader: the node's settings as plain values, the
// colour that the node computes for its output, and the plan of one viewport draw (which
// colour or texture, which blend, which pixel-transfer scales).
#include <cstdint>
#include <string>

namespace kiv::hwshader {

struct Rgb {
    float r = 0.0f;
    float g = 0.0f;
    float b = 0.0f;
};

// The node's attribute values, with the node's defaults.
struct ShaderSettings {
    bool shaderOn = true;
    Rgb inputEnergy{0.0f, 0.0f, 0.0f};
    bool illuminance = true;
    bool luminance = true;
    Rgb diffuseColor{1.0f, 1.0f, 1.0f};
    float diffuseIntensity = 1.0f;
    float referenceEnergy = 0.5f;
    float referenceEnergyCoefficient = 1.0f;
    bool useHdrToneCurve = false;
    float lensCompensatingCoef = 0.838f;
    float lensSteRadian = 0.785398f;
    float exposureValue = 0.0f;
    bool useHardwareTextureImage = false;
    std::string hardwareTextureImageName;
};

// What feeds the energy input: the kind of texture node found upstream, if any.
enum class SourceKind { None, Other, FloatTexture, HdriTexture, SurveyShader };

// Upstream facts that the output colour depends on.
struct ComputeInputs {
    SourceKind texture = SourceKind::None;  // None, FloatTexture or HdriTexture
    bool surveyShaderUpstream = false;
    std::int32_t imageHandle = 0;  // the texture node's handle (read only without a survey shader)
};

// Reference energies and coefficients below this are raised to it by the output colour.
inline constexpr float kMinimumReference = 0.0001f;
// The single-precision pi that the output colour divides illuminances by.
inline constexpr float kPiForCompute = 3.141593f;

// The node's output colour for the given settings and upstream facts.
Rgb computeOutColor(const ShaderSettings& settings, const ComputeInputs& inputs);

// The factor that maps an energy to a displayed value in the viewport texture: the exposure
// factor or reference energy and coefficient as set (no lower bound), divided by pi for
// illuminances. A reference energy of 0 would make it infinite; it is then the largest float,
// so that every positive energy shows white and an energy of 0 stays black.
double viewportScale(const ShaderSettings& settings);

enum class DrawRoute {
    HardwareTextureImage,  // white, modulating whatever texture the host has bound
    FlatColor,             // one colour, no texture of the node
    EnergyTexture,         // the energy image, tone-scaled during the upload
};

struct BindPlan {
    DrawRoute route = DrawRoute::FlatColor;
    float color[4] = {1.0f, 1.0f, 1.0f, 1.0f};  // for HardwareTextureImage and FlatColor
    bool multiplyBlend = false;                 // the drawn colours multiply the picture
    bool setPixelScales = false;
    float pixelScales[3] = {1.0f, 1.0f, 1.0f};  // red, green, blue transfer scales
};

// Facts about the energy source of one draw.
struct BindInputs {
    // The energy source after following a survey shader to its float texture.
    SourceKind source = SourceKind::None;
    // True when the source was reached through a survey shader's intensity input.
    bool throughSurvey = false;
    // True when the source texture holds a usable image.
    bool imageAvailable = false;
};

BindPlan planBind(const ShaderSettings& settings, const BindInputs& inputs);

}  // namespace kiv::hwshader
