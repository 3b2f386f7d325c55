#pragma once
// The viewport energy shader node: shows a solved energy image in the viewport with a linear
// tone scale, and computes its output colour with the same scale.
#include <maya/MDagPath.h>
#include <maya/MPxHwShaderNode.h>
#include <maya/MTypeId.h>

#include "maya/hwshader/energy_gl.h"
#include "maya/hwshader/energy_tone.h"

class VorHwEnergyShader : public MPxHwShaderNode {
  public:
    VorHwEnergyShader();
    ~VorHwEnergyShader() override;

    static void* creator();
    static MStatus initialize();

    void postConstructor() override;
    MStatus compute(const MPlug& plug, MDataBlock& data) override;
    MStatus bind(const MDrawRequest& request, M3dView& view) override;
    MStatus unbind(const MDrawRequest& request, M3dView& view) override;
    MStatus geometry(const MDrawRequest& request, M3dView& view, int prim, unsigned int writable,
                     int indexCount, const unsigned int* indexArray, int vertexCount,
                     const int* vertexIDs, const float* vertexArray, int normalCount,
                     const float** normalArrays, int colorCount, const float** colorArrays,
                     int texCoordCount, const float** texCoordArrays) override;
    int normalsPerVertex() override;
    int texCoordsPerVertex() override;

    static const MTypeId id;
    static const char* const typeName;
    static const char* const classification;

    static MObject aShaderOn;
    static MObject aInputEnergyR, aInputEnergyG, aInputEnergyB, aInputEnergy;
    static MObject aIlluminance;
    static MObject aLuminance;
    static MObject aDiffuseColorR, aDiffuseColorG, aDiffuseColorB, aDiffuseColor;
    static MObject aDiffuseIntensity;
    static MObject aReferenceEnergy;
    static MObject aReferenceEnergyCoefficient;
    static MObject aUseHdrToneCurve;
    static MObject aLensCompensatingCoef;
    static MObject aLensSteRadian;
    static MObject aExposureValue;
    static MObject aUseHardwareTextureImage;
    static MObject aHardwareTextureImageName;

  private:
    // Reads the attributes through the node's own plugs, reporting failed reads.
    kiv::hwshader::ShaderSettings readSettings();
    // The energy image of the source texture node (null when it has none that can be drawn).
    bool findImage(const MObject& textureNode, kiv::hwshader::SourceKind kind,
                   kiv::hwshader::EnergyImage& image);

    MDagPath drawnPath_;
    int texCoordCount_ = 1;
    unsigned int textureName_ = 0;
    // bind saved the OpenGL state (so unbind has something to restore).
    bool stateSaved_ = false;
};
