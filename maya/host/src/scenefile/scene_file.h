#pragma once
// The host's ASCII scene files (".ma"): reading them into the stand-in's scene and writing the
// scene back in the same format.
//
// The reader understands the small, fixed set of commands such files hold (requires,
// currentUnit, fileInfo, createNode, rename, setAttr, addAttr, connectAttr, relationship,
// select -ne, parent, lockNode, dataStructure) and builds the scene through the core API; it
// never runs the file as MEL. Node types the stand-in does not model are kept as plain nodes
// with their attribute statements, so saving writes them back.
#include <iosfwd>
#include <string>
#include <string_view>

namespace kivhost::scenefile {

struct ReadSummary {
    int nodes = 0;   // nodes created in the scene
    int meshes = 0;
    int faces = 0;
    int lights = 0;
    int cameras = 0;
    int materials = 0;
    int warnings = 0;
};

// Whether the path names a host scene file (".ma" or ".mb").
bool isSceneFilePath(const std::string& path);

// Reads the file into the current scene alongside what is there (an import). False with
// error "PATH line N: message" at the first fault; what was read before it stays in the scene.
// Warnings (one per unknown node type, meshes left empty) go to `warnings` as "// Warning: ...".
bool importSceneFile(const std::string& path, std::string& error, std::ostream& warnings,
                     ReadSummary* summary = nullptr);
// Empties the scene, reads the file and makes it the scene's file name.
bool openSceneFile(const std::string& path, std::string& error, std::ostream& warnings,
                   ReadSummary* summary = nullptr);
// Reads scene text (label names it in messages); the entry point of the tests and the fuzzer.
bool readSceneText(std::string_view text, const std::string& label, std::string& error, std::ostream& warnings,
                   ReadSummary* summary = nullptr);

// Writes the scene as an ASCII scene file, whole or not at all (a temporary file renamed into
// place). Float-texture images the scene holds in memory are written next to the file.
bool writeSceneFile(const std::string& path, std::string& error);

// The scene as the text of an ASCII scene file named `name` (the images are not written).
std::string sceneFileText(const std::string& name);

// The scene's file name: set by opening, renaming and saving; empty for a new scene.
std::string& sceneName();

}  // namespace kivhost::scenefile
