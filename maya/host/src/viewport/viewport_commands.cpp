// The viewport's MEL commands: lookThru (the camera the viewport shows) and playblast (the
// viewport drawn off-screen into an image file).
#include <algorithm>
#include <maya/MImage.h>
#include <maya/MString.h>

#include <cstring>

#include "core/scene.h"
#include "mel/mel.h"
#include "viewport/viewport_draw.h"

namespace kivhost::viewport {
namespace {

// lookThru CAMERA: the viewport looks through the camera (shape or transform);
// lookThru -q: the camera it looks through.
bool lookThru(const mel::CommandCall& call, mel::Value& result, std::string& error) {
    mel::ParsedFlags flags;
    if (!flags.parse(call, {{"q", "query", 0}}, error)) return false;
    if (flags.has("query")) {
        result = mel::Value::ofString(lookThroughCamera());
        return true;
    }
    if (flags.positional().size() != 1) {
        error = "lookThru: give one camera";
        return false;
    }
    const std::string name = flags.positional()[0].asString();
    NodePtr node = Scene::get().find(name);
    bool camera = node && node->hasFn(MFn::kCamera);
    if (node && !camera)
        for (Node* child : node->children) camera = camera || child->hasFn(MFn::kCamera);
    if (!camera) {
        error = node ? "lookThru: '" + name + "' is not a camera" : "No object matches name: " + name;
        return false;
    }
    lookThroughCamera() = name;
    return true;
}

// playblast -format image -completeFilename PATH -widthHeight W H -frame F -viewer 0:
// draws the viewport at frame F into a PNG image; the result is the file's path.
bool playblast(const mel::CommandCall& call, mel::Value& result, std::string& error) {
    mel::ParsedFlags flags;
    const std::vector<mel::FlagSpec> table = {{"fmt", "format", 1},      {"cf", "completeFilename", 1},
                                              {"wh", "widthHeight", 2},  {"fr", "frame", 1},
                                              {"v", "viewer", 1},        {"os", "offScreen", 0},
                                              {"fo", "forceOverwrite", 0}, {"p", "percent", 1}};
    if (!flags.parse(call, table, error)) return false;
    if (flags.has("format") && flags.values("format")[0].asString() != "image") {
        error = "playblast: the format '" + flags.values("format")[0].asString() +
                "' is not available; use -format image";
        return false;
    }
    if (!flags.has("completeFilename") || flags.values("completeFilename")[0].asString().empty()) {
        error = "playblast: give the image file with -completeFilename";
        return false;
    }
    const std::string path = flags.values("completeFilename")[0].asString();
    int width = 640, height = 480;
    if (flags.has("widthHeight")) {
        width = flags.values("widthHeight")[0].asInt();
        height = flags.values("widthHeight")[1].asInt();
    }
    if (flags.has("percent")) {
        // In 64 bits: any int percent times a size within int stays in range; the size check
        // below refuses what does not fit.
        const long long percent = flags.values("percent")[0].asInt();
        width = static_cast<int>(std::clamp(width * percent / 100, -1LL, 1LL << 20));
        height = static_cast<int>(std::clamp(height * percent / 100, -1LL, 1LL << 20));
    }
    if (width < 1 || height < 1 || width > 16384 || height > 16384) {
        error = "playblast: the size " + std::to_string(width) + " x " + std::to_string(height) +
                " is outside 1 to 16384";
        return false;
    }

    Scene& scene = Scene::get();
    const double frameBefore = scene.currentFrame();
    if (flags.has("frame")) scene.setCurrentFrame(flags.values("frame")[0].asDouble());
    std::vector<std::uint8_t> rgba;
    const bool drawn = renderView(width, height, rgba, error);
    scene.setCurrentFrame(frameBefore);
    if (!drawn) {
        error = "playblast: " + error;
        return false;
    }

    MImage image;
    image.create(static_cast<unsigned>(width), static_cast<unsigned>(height), 4, MImage::kByte);
    std::memcpy(image.pixels(), rgba.data(), rgba.size());
    if (!image.writeToFile(path.c_str(), "png")) {
        error = "playblast: could not write " + path;
        return false;
    }
    result = mel::Value::ofString(path);
    return true;
}

const bool registered = [] {
    mel::registerCommand("lookThru", lookThru);
    mel::registerCommand("playblast", playblast);
    return true;
}();

}  // namespace
}  // namespace kivhost::viewport
