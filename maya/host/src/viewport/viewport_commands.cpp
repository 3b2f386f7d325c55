// The viewport's MEL commands: lookThru (the camera the viewport shows) and playblast (the
// viewport drawn off-screen into an image file).
#include <algorithm>
#include <maya/MImage.h>
#include <maya/MString.h>

#include "core/scene.h"
#include "mel/mel.h"
#include "render/picture_file.h"
#include "render/tone.h"
#include "viewport/view_exposure.h"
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

// playblast -format image -completeFilename PATH -widthHeight W H -frame F -viewer 0
// [-exposure EV] [-toneCurve linear|filmic]: draws the viewport at frame F into a PNG image;
// the result is the file's path. What energy shaders draw is exposed per picture unless
// -exposure fixes it (see view_exposure.h).
bool playblast(const mel::CommandCall& call, mel::Value& result, std::string& error) {
    mel::ParsedFlags flags;
    const std::vector<mel::FlagSpec> table = {{"fmt", "format", 1},      {"cf", "completeFilename", 1},
                                              {"wh", "widthHeight", 2},  {"fr", "frame", 1},
                                              {"v", "viewer", 1},        {"os", "offScreen", 0},
                                              {"fo", "forceOverwrite", 0}, {"p", "percent", 1},
                                              {"e", "exposure", 1},      {"tc", "toneCurve", 1}};
    if (!flags.parse(call, table, error)) return false;
    render::ExposureSettings exposure;
    if (!render::parseExposure("playblast", flags.has("exposure"),
                               flags.has("exposure") ? flags.value("exposure").asDouble() : 0.0,
                               flags.has("toneCurve"),
                               flags.has("toneCurve") ? flags.value("toneCurve").asString() : "", exposure,
                               error))
        return false;
    if (flags.has("format") && flags.value("format").asString() != "image") {
        error = "playblast: the format '" + flags.value("format").asString() +
                "' is not available; use -format image";
        return false;
    }
    if (!flags.has("completeFilename") || flags.value("completeFilename").asString().empty()) {
        error = "playblast: give the image file with -completeFilename";
        return false;
    }
    const std::string path = flags.value("completeFilename").asString();
    int width = 640, height = 480;
    if (flags.has("widthHeight")) {
        width = flags.value("widthHeight").asInt();
        height = flags.value("widthHeight", 1).asInt();
    }
    if (flags.has("percent")) {
        // In 64 bits: any int percent times a size within int stays in range; the size check
        // below refuses what does not fit.
        const long long percent = flags.value("percent").asInt();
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
    if (flags.has("frame")) scene.setCurrentFrame(flags.value("frame").asDouble());
    std::vector<std::uint8_t> rgba;
    const bool drawn = renderExposedView(width, height, exposure, rgba, error);
    scene.setCurrentFrame(frameBefore);
    if (!drawn) {
        error = "playblast: " + error;
        return false;
    }

    if (!render::writePngFile(path, width, height, 4, rgba.data(), error)) {
        error = "playblast: " + error;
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
