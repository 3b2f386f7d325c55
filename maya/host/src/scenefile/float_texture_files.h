#pragma once
// The solve's float textures in scene files. A float-texture node holds its image only in
// memory (a handle in "floatTexture"); saving writes each image next to the scene file, named
// in the node's "fileTextureName", and opening reads it back and hands the node a new handle.
#include <iosfwd>
#include <string>

namespace kivhost::scenefile {

// Writes the image of every node with a live "floatTexture" handle as SCENE_NODE.ftex beside
// the scene file at scenePath (the file's name without ".ma", then "_" and the node's name),
// and sets the node's "fileTextureName" to that file name. False with error naming the image
// file and the system's reason when one cannot be written.
bool writeFloatTextureImages(const std::string& scenePath, std::string& error);

// Gives every node with a "fileTextureName" and no live "floatTexture" handle the image of
// that file (a name without a directory is looked for beside the scene file). A file that
// cannot be read gets one warning naming it; the node keeps no image.
void readFloatTextureImages(const std::string& scenePath, std::ostream& warnings);

// Writes bytes to path whole or not at all: a private temporary file beside the target,
// renamed into place. False with error "file: cannot write PATH: REASON" otherwise.
bool writeFileWhole(const std::string& path, const std::string& bytes, std::string& error);

// The binary float-texture file: width, height and components as little-endian 16-bit
// numbers, 256 bytes of padding, then the texels as little-endian 32-bit floats.
std::string floatTextureFileBytes(int width, int height, int components, const float* texels);

}  // namespace kivhost::scenefile
