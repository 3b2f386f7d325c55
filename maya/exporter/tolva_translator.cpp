/*
 * Exports lights, cameras, animation clips and a mesh hierarchy as one tolva text file, with image
 * side files next to it. writer gathers the light, camera and mesh paths from either the whole DAG
 * or the active selection, opens the output, and builds an Export holding the text writer, the
 * side-file registry, the irradiance flag and the playback range. It then writes lights, cameras,
 * animation and hierarchy in that order. Camera and transform tracks set the host's current time
 * to each frame before reading world matrices. A failed close of the output, or any side file
 * recorded as failed, makes the whole export fail.
 */
#include "maya/exporter/tolva_translator.h"

#include <maya/MAnimControl.h>
#include <maya/MColor.h>
#include <maya/MFileObject.h>
#include <maya/MFnCamera.h>
#include <maya/MFnDependencyNode.h>
#include <maya/MFnLight.h>
#include <maya/MFnMesh.h>
#include <maya/MFnSpotLight.h>
#include <maya/MFnTransform.h>
#include <maya/MGlobal.h>
#include <maya/MItDag.h>
#include <maya/MItSelectionList.h>
#include <maya/MPlug.h>
#include <maya/MPlugArray.h>
#include <maya/MPoint.h>
#include <maya/MQuaternion.h>
#include <maya/MSelectionList.h>
#include <maya/MStringArray.h>
#include <maya/MTime.h>
#include <maya/MTransformationMatrix.h>

#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <fstream>

#include "maya/exporter/export_options.h"
#include "maya/exporter/file_services.h"
#include "maya/exporter/host_access.h"
#include "maya/exporter/irradiance_map.h"
#include "maya/exporter/tone_curve.h"

namespace kiv {

// kNTSCFrame counts 30 frames per second, the same unit writer uses to read minTime and maxTime,
// so the frames a track samples match the range.
void setExportTime(double frame) { MAnimControl::setCurrentTime(MTime(frame, MTime::kNTSCFrame)); }

Vec3 worldTranslation(const MDagPath& path) {
    // The post-transform translation of the inclusive (world) matrix is the path's position in
    // world space at the current time.
    const MVector t = MTransformationMatrix(path.inclusiveMatrix()).translation(MSpace::kPostTransform);
    return {t.x, t.y, t.z};
}

namespace {

// Collects the paths an iterator yields.
std::vector<MDagPath> pathsOf(MItDag& it) {
    std::vector<MDagPath> paths;
    for (; !it.isDone(); it.next()) {
        MDagPath path;
        // A path the iterator cannot give is skipped, not reported.
        if (it.getPath(path)) paths.push_back(path);
    }
    return paths;
}

// A selected transform stands for its shape: the paths are extended to the shape below.
std::vector<MDagPath> pathsOf(MItSelectionList& it) {
    std::vector<MDagPath> paths;
    for (; !it.isDone(); it.next()) {
        MDagPath path;
        if (!it.getDagPath(path)) continue;
        // A selected transform is replaced by its shape path, so MFnLight, MFnCamera and MFnMesh
        // in the writers attach to the shape rather than the transform.
        if (path.node().hasFn(MFn::kTransform)) path.extendToShape();
        paths.push_back(path);
    }
    return paths;
}

}  // namespace

AxisAngle worldRotation(const MDagPath& path) {
    return toAxisAngle(MTransformationMatrix(path.inclusiveMatrix()).rotation());
}

Vec3 worldScale(const MDagPath& path) {
    // If getScale leaves the array untouched, the result is a unit scale.
    double scale[3] = {1.0, 1.0, 1.0};
    MTransformationMatrix(path.inclusiveMatrix()).getScale(scale, MSpace::kPostTransform);
    return {scale[0], scale[1], scale[2]};
}

}  // namespace kiv

void* VorTolvaTranslator::creator() { return new VorTolvaTranslator(); }

MStatus VorTolvaTranslator::writer(const MFileObject& file, const MString& optionsString,
                                   FileAccessMode mode) {
    const bool irradiance = kiv::parseIrradianceOption(optionsString.asChar());

    // The lights, cameras and meshes to export, in iteration order.
    std::vector<MDagPath> lights, cameras, meshes;
    // filters[i] fills *lists[i]: lights first, then cameras, then meshes.
    const MFn::Type filters[3] = {MFn::kLight, MFn::kCamera, MFn::kMesh};
    std::vector<MDagPath>* lists[3] = {&lights, &cameras, &meshes};
    // A whole-scene export walks the DAG depth first once per type, so each list keeps the DAG
    // order.
    if (mode == kExportAccessMode) {
        for (int i = 0; i < 3; ++i) {
            MStatus status;
            MItDag it(MItDag::kDepthFirst, filters[i], &status);
            if (!status) {
                MGlobal::displayError("MItDag::MItDag");
                return status;
            }
            *lists[i] = kiv::pathsOf(it);
        }
    } else if (mode == kExportActiveAccessMode) {
        MSelectionList selection;
        if (!MGlobal::getActiveSelectionList(selection)) {
            MGlobal::displayError("MGlobal::getActiveSelectionList");
            return MS::kFailure;
        }
        for (int i = 0; i < 3; ++i) {
            MStatus status;
            MItSelectionList it(selection, filters[i], &status);
            if (!status) {
                MGlobal::displayError("MItSelectionList::MItSelectionList");
                return status;
            }
            it.reset();
            *lists[i] = kiv::pathsOf(it);
        }
    } else {
        // Access modes other than whole-scene export and selection export are refused without a
        // message.
        return MS::kFailure;
    }

    const std::string fullName = file.fullName().asChar();
    // trunc empties an existing file, so an earlier export's text never survives past the new end.
    std::ofstream out(fullName, std::ios::out | std::ios::trunc);
    if (!out) {
        MGlobal::displayError(file.fullName() + ": could not be opened for reading");
        return MS::kFailure;
    }
    kiv::TolvaText text(out);
    // Side files (radiance and irradiance maps, tone-curve files, geometry output) go to the
    // output file's directory and are tracked here.
    kiv::ExportFiles files(kiv::directoryOf(fullName));

    // Playback is stopped before the tracks start setting the current time frame by frame.
    MAnimControl::stop();
    Export e;
    e.text = &text;
    e.files = &files;
    e.irradiance = irradiance;
    // Both ends are whole-range frames: with a range of 1 to 48, every track samples 48 frames.
    e.range = {MAnimControl::minTime().as(MTime::kNTSCFrame),
               MAnimControl::maxTime().as(MTime::kNTSCFrame)};

    // The file lists lights first, then cameras, then animation clips, then the Hierarchy block.
    for (const MDagPath& path : lights) writeLight(e, path);
    for (const MDagPath& path : cameras) writeCamera(e, path);
    writeAnimation(e);
    writeHierarchy(e, meshes);

    // errno is cleared so that a failure in close reports its own cause rather than an earlier
    // one.
    errno = 0;
    out.close();
    if (out.fail()) {
        // A full disk, a file-size limit or a vanished directory: the file is incomplete and
        // is not left behind.
        const std::string reason = kiv::systemReason(errno);
        // The partly written file is removed before the error is shown.
        std::remove(fullName.c_str());
        MGlobal::displayError(file.fullName() + ": could not be written completely: " +
                              reason.c_str());
        return MS::kFailure;
    }
    // files.failed is called by writeLight here and possibly by the other side-file writers; any
    // entry fails the export even though the tolva text itself was written.
    if (!files.failures().empty()) {
        // The scene file names files that are missing or were not written: the set is not
        // usable as it is, so the export fails (each file was reported as it failed).
        MGlobal::displayError("Export to " + file.fullName() + " failed: " +
                              static_cast<int>(files.failures().size()) +
                              " of its files could not be written");
        return MS::kFailure;
    }
    MGlobal::displayInfo("Export to " + file.fullName() + " successful!");
    return MS::kSuccess;
}

void VorTolvaTranslator::writeLight(const Export& e, const MDagPath& path) {
    MStatus status;
    MFnLight light(path, &status);
    if (!status) return;
    // The type name is shown for every light, including the ones that end up not written.
    MGlobal::displayInfo("light typeName " + light.typeName());

    const MTransformationMatrix world(path.inclusiveMatrix());
    const MVector position = world.translation(MSpace::kPostTransform);
    // The local -Z axis multiplied by the world rotation gives the light's aim in world space,
    // used only for spot lights.
    const MVector direction = MVector(0.0, 0.0, -1.0) * world.asRotateMatrix();
    const std::string name = light.name().asChar();

    // An energy shader on the light's color plug turns it into an image light. Such a light is
    // never written as a spot light: any failure below returns without output.
    const MObject shader = kiv::firstSource(path.node(), "color");
    if (!shader.isNull() && kiv::typeNameOf(shader) == "VOR_energyShader") {
        MStatus found;
        MFnDependencyNode energy(shader);
        MPlug input = energy.findPlug("InputEnergy", &found);
        MPlugArray sources;
        // asDst true and asSrc false return the plugs that feed InputEnergy.
        if (found) input.connectedTo(sources, true, false);
        const MString sourceType =
            sources.length() > 0 ? kiv::typeNameOf(sources[0].node()) : MString();
        char message[64];
        std::snprintf(message, sizeof message, "VOR_energyShader %d:",
                      static_cast<int>(sources.length()));
        MGlobal::displayInfo(MString(message) + sourceType);
        // Only an hdri texture with a non-empty file name leads to an ImageLight; otherwise the
        // light is dropped after the message.
        if (sources.length() == 0 || sourceType != "VOR_hdriTexture") return;
        const std::string image =
            kiv::plugValue(sources[0].node(), "fileTextureName", MString()).asChar();
        if (image.empty()) return;

        const kiv::CleanName clean = kiv::cleanFileName(image);
        kiv::ExportFiles& files = *e.files;
        // The irradiance name comes from the radiance output name minus the source extension's
        // length. For example, "C:/maps/sky dome.hdr" cleans to "sky_dome" + ".hdr"; if nameFor
        // gives "sky_dome.hdr", the stem is "sky_dome" and the irradiance map is named
        // "sky_dome_ir.hdr".
        const std::string radianceMap = files.nameFor(image, clean.name + clean.extension).name;
        const std::string radianceStem =
            radianceMap.substr(0, radianceMap.size() - clean.extension.size());
        const std::string irradianceMap = files.nameFor(image, radianceStem + "_ir.hdr").name;
        const std::string irradiancePath = files.directory() + irradianceMap;
        if (e.irradiance) {
            MGlobal::displayInfo(MString("// Generate irradiance map ") + irradiancePath.c_str());
            std::string writeError;
            // An empty writeError means the source could not be read as a Radiance image: only a
            // warning, nothing recorded. A non-empty one means the output could not be written,
            // and it is recorded as a failure.
            if (!kiv::generateIrradianceMap(image, irradiancePath, &writeError)) {
                if (writeError.empty()) {
                    MGlobal::displayWarning(MString("// No irradiance map: ") + image.c_str() +
                                            " is not a readable Radiance image");
                } else {
                    MGlobal::displayError(MString("Cannot write the irradiance map ") +
                                          irradiancePath.c_str() + ": " + writeError.c_str());
                    files.failed(irradiancePath, writeError);
                }
            }
        } else {
            // Without the option no map is generated, but irradiance_map still names the expected
            // file.
            MGlobal::displayInfo(MString("// Please generate irradiance map ") +
                                 irradiancePath.c_str());
        }
        const std::string radiancePath = files.directory() + radianceMap;
        std::string copyError;
        // A source image that does not exist is neither copied nor recorded as failed; the
        // ImageLight still names radianceMap.
        if (std::filesystem::exists(image) &&
            !kiv::copyFileOverwrite(image, radiancePath, &copyError)) {
            MGlobal::displayError(MString("Cannot write the radiance map ") +
                                  radiancePath.c_str() + ": " + copyError.c_str());
            files.failed(radiancePath, copyError);
        }
        kiv::ToneCurveSettings tone;
        tone.useToneCurve = kiv::plugValue(shader, "useHDRShopToneCurve", false);
        tone.curveFile = kiv::plugValue(shader, "toneCurveFileName", MString()).asChar();
        tone.exposure = kiv::plugValue(shader, "exposureValue", 0.0);
        // The tone settings go into a side file tied to the copied radiance path. If a ".attr"
        // file is there afterwards, it is duplicated for the irradiance map; the result of that
        // copy is not checked.
        kiv::writeToneCurveSideFile(tone, radiancePath);
        if (std::ifstream(radiancePath + ".attr")) {
            kiv::copyFileOverwrite(radiancePath + ".attr", irradiancePath + ".attr");
        }

        kiv::AxisAngle rotation;
        // The rotation is the parent transform's object-space rotation, not the world rotation. If
        // the transform or its rotation cannot be read, the default AxisAngle is written.
        MFnTransform parent(path.transform(), &status);
        MQuaternion q;
        if (status && parent.getRotation(q, MSpace::kObject)) rotation = kiv::toAxisAngle(q);
        kiv::writeImageLight(*e.text, {name,
                                       {position.x, position.y, position.z},
                                       rotation,
                                       radianceMap,
                                       irradianceMap});
        return;
    }

    // Apart from image lights, only spot lights are exported; every other light type writes
    // nothing.
    if (light.typeName() != "spotLight") return;
    MFnSpotLight spot(path, &status);
    if (!status) return;
    kiv::EffectLightBlock block;
    block.name = name;
    block.position = {position.x, position.y, position.z};
    const MColor color = light.color();
    block.color[0] = color.r;
    block.color[1] = color.g;
    block.color[2] = color.b;
    block.spotDirection = {direction.x, direction.y, direction.z};
    // Maya returns the angles in radians; the file stores degrees.
    block.coneDegrees = spot.coneAngle() * kiv::kDegreesPerRadian;
    block.penumbraDegrees = spot.penumbraAngle() * kiv::kDegreesPerRadian;
    kiv::writeEffectLight(*e.text, block);
}

void VorTolvaTranslator::writeCamera(const Export& e, const MDagPath& path) {
    MStatus status;
    MFnCamera camera(path, &status);
    // Orthographic cameras are skipped.
    if (!status || camera.isOrtho()) return;
    kiv::CameraSettings settings;
    settings.name = camera.name().asChar();
    settings.fovDegrees = camera.verticalFieldOfView() * kiv::kDegreesPerRadian;
    settings.nearClip = camera.nearClippingPlane();
    settings.farClip = camera.farClippingPlane();
    settings.depthOfField = camera.isDepthOfField();
    settings.nearFocus = camera.nearFocusDistance();
    settings.farFocus = camera.farFocusDistance();
    settings.fStop = camera.fStop();
    // openCameraBlock leaves the Camera block open so that the two tracks below land inside it;
    // closeBlock after them closes it.
    kiv::openCameraBlock(*e.text, settings);
    kiv::writeVectorTrack(*e.text, "Translation", e.range, [&](double t) {
        kiv::setExportTime(t);
        // The eye point is read in world space after the time is set, so it follows animated
        // parents.
        const MPoint eye = camera.eyePoint(MSpace::kWorld);
        return kiv::Vec3{eye.x, eye.y, eye.z};
    });
    kiv::writeRotationTrack(
        *e.text, e.range,
        [&](double t) {
            kiv::setExportTime(t);
            return kiv::worldRotation(path);
        },
        true);
    e.text->closeBlock();
}

void VorTolvaTranslator::writeAnimation(const Export& e) {
    MStringArray keyNodes;
    // Only the first VOR_tolvaKey node listed is used.
    MGlobal::executeCommand("ls -typ VOR_tolvaKey", keyNodes);
    MObject keyNode;
    if (keyNodes.length() > 0) {
        MSelectionList selection;
        // The node is reached by name through "select -r", which replaces the user's active
        // selection, and then read back as the first selected item.
        if (MGlobal::executeCommand("select -r " + keyNodes[0]) &&
            MGlobal::getActiveSelectionList(selection) && selection.length() > 0) {
            selection.getDependNode(0, keyNode);
        }
        if (keyNode.isNull()) {
            MGlobal::displayWarning("VOR_tolvaKey " + keyNodes[0] +
                                    " cannot be read: the default animation is written");
        }
    }
    if (keyNode.isNull()) {
        // With no key node, or one that cannot be read, a single default clip spans the playback
        // range.
        kiv::writeDefaultAnimation(*e.text, e.range);
        return;
    }

    MFnDependencyNode node(keyNode);
    // A missing or unreadable NumKeys counts as 0 clips, so only an empty animation list is
    // written.
    const int count = kiv::plugValue(keyNode, "NumKeys", 0);
    for (int i = 0; i < count; ++i) {
        // Every clip needs its four attributes: a string key, float in and out frames and a
        // boolean repeat flag. A clip with a missing or unreadable one is left out (with a
        // warning naming it); a clip with none of them ends the list, as the node then holds
        // fewer clips than it counts.
        const MString names[4] = {MString("key") + i, MString("in") + i, MString("out") + i,
                                  MString("repeat") + i};
        MString key;
        float in = 0.0f;
        float out = 0.0f;
        bool repeat = false;
        bool present[4] = {};
        bool read[4] = {};
        MStatus status;
        MPlug plugs[4];
        for (int a = 0; a < 4; ++a) {
            plugs[a] = node.findPlug(names[a], &status);
            // present records whether the attribute exists; read (below) also requires that
            // getValue succeeds for the expected type.
            present[a] = static_cast<bool>(status);
        }
        read[0] = present[0] && plugs[0].getValue(key);
        read[1] = present[1] && plugs[1].getValue(in);
        read[2] = present[2] && plugs[2].getValue(out);
        read[3] = present[3] && plugs[3].getValue(repeat);
        if (!present[0] && !present[1] && !present[2] && !present[3]) {
            MGlobal::displayWarning(node.name() + " counts " + count + " clips but has none at " +
                                    i + ": the remaining clips are not written");
            break;
        }
        bool complete = true;
        for (int a = 0; a < 4; ++a) {
            if (!read[a]) {
                MGlobal::displayWarning(node.name() + "." + names[a] +
                                        (present[a] ? " has the wrong type" : " is missing") +
                                        ": clip " + i + " is not written");
                complete = false;
            }
        }
        // The loop index is passed on, so a clip's name is key<i> and its fallback trigger follows
        // i even when earlier clips were skipped.
        if (complete) kiv::writeAnimationClip(*e.text, i, key.asChar(), in, out, repeat);
    }
}

void VorTolvaTranslator::writeHierarchy(const Export& e, const std::vector<MDagPath>& meshes) {
    // Each visible, non-intermediate mesh gets one Transform block inside the single Hierarchy
    // block, in list order.
    e.text->openBlock("Hierarchy");
    for (const MDagPath& path : meshes) writeTransform(e, path);
    e.text->closeBlock();
}

void VorTolvaTranslator::writeTransform(const Export& e, const MDagPath& meshPath) {
    MStatus status;
    MFnMesh mesh(meshPath, &status);
    // Intermediate (construction history) meshes are not exported.
    if (!status || mesh.isIntermediateObject()) return;
    MPlug visibility = mesh.findPlug("visibility", &status);
    if (!status) {
        MGlobal::displayError("MPlug::findPlug");
        return;
    }
    bool visible = false;
    if (!visibility.getValue(visible)) {
        MGlobal::displayError("MPlug::getValue");
        return;
    }
    // Hidden meshes are skipped silently; only a failed lookup or read shows an error.
    if (!visible) return;

    MDagPath shape = meshPath;
    shape.extendToShape();
    kiv::TolvaText& text = *e.text;
    text.openBlock("Transform");
    // The block is named after the shape's transform node, not the mesh shape.
    text.begin() << "name = " << MFnDependencyNode(shape.transform()).name().asChar() << ';';
    text.end();
    kiv::writeVectorTrack(text, "Translation", e.range, [&](double t) {
        kiv::setExportTime(t);
        return kiv::worldTranslation(shape);
    });
    kiv::writeRotationTrack(
        text, e.range,
        [&](double t) {
            kiv::setExportTime(t);
            return kiv::worldRotation(shape);
        },
        false);
    kiv::writeVectorTrack(text, "Scale", e.range, [&](double t) {
        kiv::setExportTime(t);
        return kiv::worldScale(shape);
    });
    // Geometry is written inside the Transform block and may add files to the registry.
    kiv::writeMeshGeometry(text, shape, *e.files);
    text.closeBlock();
}
