#pragma once
// The stand-in host's viewport: draws the scene through a camera with OpenGL, the way the
// interactive viewport shows it. Meshes whose shading engine has a hardware shader node as
// its surface shader are drawn by that node (bind, geometry, unbind); other meshes in their
// material's colour with a light at the camera.
#include <cstdint>
#include <string>
#include <vector>

namespace kivhost::viewport {

// The camera the viewport looks through (a camera shape or its transform), "persp" at start.
std::string& lookThroughCamera();

// Draws the scene through the camera lookThroughCamera() names into a surface of width x
// height pixels and reads the picture back (8-bit RGBA, top row first). Problems with single
// objects (bad UVs, bad shader input) are reported as warnings and the draw goes on; false
// and error when no picture can be made (no OpenGL, no such camera, bad size).
//
// pass.scale is the view's exposure: energy textures that hardware shaders upload are scaled
// by it (it multiplies the OpenGL pixel transfer scales the shaders set). pass.mask draws
// instead a mask: white where a hardware shader would draw, black elsewhere.
struct ViewPass {
    float scale = 1.0f;
    bool mask = false;
};
bool renderView(int width, int height, std::vector<std::uint8_t>& rgba, std::string& error,
                const ViewPass& pass = ViewPass());

}  // namespace kivhost::viewport
