/*
 * Turns the node's settings into output values. computeOutColor gives the output colour,
 * viewportScale gives the factor that maps an energy to a displayed value, and planBind decides
 * how one viewport draw binds a colour or texture, calling viewportScale for its pixel-transfer
 * scales. Both tone paths multiply the energy by the diffuse colour and divide illuminances by pi.
 * The exposure path then multiplies by half of 2^exposure times lens steradian times lens
 * coefficient, and the reference path by the coefficient over twice the reference energy. None of
 * the functions keeps state.
 */
#include "maya/hwshader/energy_tone.h"

#include <cfloat>
#include <cmath>

namespace kiv::hwshader {
namespace {

// Raises a reference or coefficient below kMinimumReference to it; for example 0.00005 becomes
// 0.0001, which keeps the later division by the reference away from zero.
float atLeastMinimum(float value) {
    // The negated comparison also catches a value that is not a number.
    return !(value >= kMinimumReference) ? kMinimumReference : value;
}

Rgb times(Rgb a, Rgb b) { return {a.r * b.r, a.g * b.g, a.b * b.b}; }

Rgb scaled(Rgb a, float k) { return {a.r * k, a.g * k, a.b * k}; }

}  // namespace

// Returns the raw input energy, without the diffuse colour, when no float or HDRI texture is
// upstream or the shader is off. Returns white when a texture has image handle 0 and no survey
// shader lies upstream.
Rgb computeOutColor(const ShaderSettings& settings, const ComputeInputs& inputs) {
    bool on = settings.shaderOn;
    Rgb energy = settings.inputEnergy;
    // With neither quantity chosen the energy counts as an illuminance.
    const bool illuminance = settings.illuminance || !settings.luminance;

    const bool haveTexture = inputs.texture == SourceKind::FloatTexture ||
                             inputs.texture == SourceKind::HdriTexture;
    if (!haveTexture) {
        on = false;
    } else if (!inputs.surveyShaderUpstream && inputs.imageHandle == 0) {
        energy = {1.0f, 1.0f, 1.0f};
        on = false;
    }
    if (!on) return energy;

    energy = times(energy, settings.diffuseColor);
    if (settings.useHdrToneCurve) {
        if (illuminance) {
            energy = {energy.r / kPiForCompute, energy.g / kPiForCompute, energy.b / kPiForCompute};
        }
        // At exposure 0 with the default lens values, k is 0.785398 × 0.838 ≈ 0.658, so the result
        // is about 0.329 times the energy; each exposure step doubles it.
        const float k = std::pow(2.0f, settings.exposureValue) * settings.lensSteRadian *
                        settings.lensCompensatingCoef;
        return scaled(energy, 0.5f * k);
    }
    // Worked default: energy pi as an illuminance, reference 0.5 and coefficient 1 give pi/pi = 1,
    // times 1, times 0.5/0.5, so 1, which is white.
    const float reference = atLeastMinimum(settings.referenceEnergy);
    const float coefficient = atLeastMinimum(settings.referenceEnergyCoefficient);
    if (illuminance) {
        energy = {energy.r / kPiForCompute, energy.g / kPiForCompute, energy.b / kPiForCompute};
    }
    energy = scaled(energy, coefficient);
    return {energy.r * 0.5f / reference, energy.g * 0.5f / reference, energy.b * 0.5f / reference};
}

double viewportScale(const ShaderSettings& settings) {
    double s;
    if (settings.useHdrToneCurve) {
        s = static_cast<double>(std::pow(2.0f, settings.exposureValue) * settings.lensSteRadian *
                                settings.lensCompensatingCoef * 0.5f);
    } else {
        s = static_cast<double>(settings.referenceEnergyCoefficient * 0.5f /
                                settings.referenceEnergy);
    }
    if (settings.illuminance) s *= 1.0 / M_PI;
    if (std::isnan(s)) return 0.0;
    if (s > FLT_MAX) return FLT_MAX;
    if (s < -FLT_MAX) return -FLT_MAX;
    return s;
}

BindPlan planBind(const ShaderSettings& settings, const BindInputs& inputs) {
    BindPlan plan;
    if (settings.useHardwareTextureImage && !settings.hardwareTextureImageName.empty()) {
        plan.route = DrawRoute::HardwareTextureImage;
        return plan;
    }
    const bool textureSource = inputs.source == SourceKind::FloatTexture ||
                               inputs.source == SourceKind::HdriTexture;
    plan.multiplyBlend = inputs.throughSurvey && inputs.source == SourceKind::FloatTexture;
    if (!textureSource) {
        const Rgb c = times(settings.inputEnergy, settings.diffuseColor);
        plan.route = DrawRoute::FlatColor;
        plan.color[0] = c.r;
        plan.color[1] = c.g;
        plan.color[2] = c.b;
        return plan;
    }
    if (!inputs.imageAvailable) {
        plan.route = DrawRoute::FlatColor;
        plan.color[0] = settings.diffuseColor.r;
        plan.color[1] = settings.diffuseColor.g;
        plan.color[2] = settings.diffuseColor.b;
        return plan;
    }
    plan.route = DrawRoute::EnergyTexture;
    if (settings.shaderOn) {
        const double s = viewportScale(settings);
        plan.setPixelScales = true;
        plan.pixelScales[0] = static_cast<float>(settings.diffuseColor.r * s);
        plan.pixelScales[1] = static_cast<float>(settings.diffuseColor.g * s);
        plan.pixelScales[2] = static_cast<float>(settings.diffuseColor.b * s);
    }
    return plan;
}

}  // namespace kiv::hwshader
