/*
 * Declares a kind of MPxNode whose type() answers kHwShaderNode. Drawing goes through bind, then
 * geometry, then unbind, all with the same draw request and view. geometry receives the shape's
 * index and vertex arrays plus normal, colour and texture-coordinate array sets. The ...PerVertex
 * calls report how many of each set the shader uses, and the static out... attributes are the
 * colour and transparency outputs with their R, G and B children.
 */
#pragma once
// Base of hardware shader nodes: the host calls bind, geometry and unbind to draw a shape.
#include <maya/MPxNode.h>

class MDrawRequest;
class M3dView;

class MPxHwShaderNode : public MPxNode {
  public:
    MPxHwShaderNode();
    ~MPxHwShaderNode() override;
    Type type() const override { return kHwShaderNode; }

    virtual MStatus bind(const MDrawRequest& request, M3dView& view);
    virtual MStatus unbind(const MDrawRequest& request, M3dView& view);
    virtual MStatus geometry(const MDrawRequest& request, M3dView& view, int prim, unsigned int writable,
                             int indexCount, const unsigned int* indexArray, int vertexCount, const int* vertexIDs,
                             const float* vertexArray, int normalCount, const float** normalArrays, int colorCount,
                             const float** colorArrays, int texCoordCount, const float** texCoordArrays);
    virtual int texCoordsPerVertex();
    virtual int normalsPerVertex();
    virtual int colorsPerVertex();
    virtual bool hasTransparency() { return false; }

    static MObject outColor;
    static MObject outColorR;
    static MObject outColorG;
    static MObject outColorB;
    static MObject outTransparency;
    static MObject outTransparencyR;
    static MObject outTransparencyG;
    static MObject outTransparencyB;
};
