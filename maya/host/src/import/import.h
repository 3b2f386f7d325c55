#pragma once
// Scene-file import: OBJ/MTL, glTF 2.0, FBX, Collada and the other formats the scene library
// reads, into the stand-in's scene.
//
// Each file node becomes a transform under its parent; its meshes become one mesh shape with
// points, per-face-vertex normals and UV sets, polygons kept as they are. Each material becomes
// a "lambert" (or a "phong" when it has a specular highlight) with colour and transparency,
// a "file" node feeding its colour when it has a diffuse texture, and its own shading engine.
// Point, directional and spot lights and perspective cameras become host lights and cameras;
// node animation becomes keyframes of translate, rotate and scale. Content the scene has no
// place for (points and lines, skins, morph targets, area and ambient lights, orthographic
// cameras, embedded textures) is reported on `warnings` and skipped.
#include <ostream>
#include <string>

namespace kivhost {

struct ImportSummary {
    int transforms = 0;
    int meshes = 0;
    int materials = 0;
    int lights = 0;
    int cameras = 0;
    int animatedNodes = 0;
    int skipped = 0;  // pieces reported and left out
};

// Imports the file into the current scene. False with error set when the file cannot be
// read as a scene; nothing is added to the scene then.
bool importSceneFile(const std::string& path, std::string& error, std::ostream& warnings,
                     ImportSummary* summary = nullptr);

}  // namespace kivhost
