#pragma once
// The OpenGL side of the viewport energy shader, free of the host: state set-up for one draw,
// its undoing, and the triangle drawing. Every function expects a current OpenGL context with
// the fixed-function pipeline.
#include <string>

#include "maya/hwshader/energy_tone.h"

class KivFloatTexture;

namespace kiv::hwshader {

// A float RGB image that the shader can upload: three floats per texel, rows one after the
// other.
struct EnergyImage {
    int width = 0;
    int height = 0;
    const float* rgb = nullptr;
};

// Checks an image found through a texture node. Returns true and fills out when the image
// holds width x height RGB texels; otherwise sets problem to a message naming what is wrong.
bool usableImage(const KivFloatTexture* texture, EnergyImage& out, std::string& problem);

// Saves the OpenGL state (attribute stack and client vertex-array state), then sets up the
// blend, colour, texture and texture environment that plan asks for. For an energy texture,
// image must be set; textureName is the node's texture object, replaced by a new one holding
// the tone-scaled image.
void applyBind(const BindPlan& plan, const EnergyImage* image, unsigned& textureName);

// Restores the state saved by applyBind.
void applyUnbind();

// Triangles of one draw. indexArray holds indexCount vertex numbers, three per triangle;
// vertexArray three floats per vertex; texCoord (may be null) two floats per vertex, drawn as
// (u, 1 - v).
struct TriangleBatch {
    int indexCount = 0;
    const unsigned* indexArray = nullptr;
    int vertexCount = 0;
    const float* vertexArray = nullptr;
    const float* texCoord = nullptr;
};

// Draws every whole triangle whose three vertex numbers lie below vertexCount, each in its own
// glBegin/glEnd. Returns false and sets problem when part of the input could not be drawn (a
// trailing partial triangle, a vertex number out of range, a missing array); what is valid is
// still drawn.
bool drawTriangles(const TriangleBatch& batch, std::string& problem);

}  // namespace kiv::hwshader
