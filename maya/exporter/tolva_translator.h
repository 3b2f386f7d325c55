#pragma once
// The "tolva" file translator: exports the whole scene or the selection as a tolva file, with
// the images it refers to copied or converted next to it.
#include <maya/MDagPath.h>
#include <maya/MPxFileTranslator.h>

#include <string>
#include <vector>

#include "maya/exporter/file_services.h"
#include "maya/exporter/tolva_writer.h"

class VorTolvaTranslator : public MPxFileTranslator {
  public:
    static void* creator();

    MStatus writer(const MFileObject& file, const MString& optionsString,
                   FileAccessMode mode) override;
    bool haveReadMethod() const override { return false; }
    bool haveWriteMethod() const override { return true; }
    MString defaultExtension() const override { return "tov"; }
    bool canBeOpened() const override { return true; }

  private:
    // What one export works with; the text keeps the indentation depth, 0 at the start.
    struct Export {
        kiv::TolvaText* text = nullptr;
        kiv::ExportFiles* files = nullptr;  // the output directory and the files written there
        bool irradiance = false;
        kiv::FrameRange range;
    };

    void writeLight(const Export& e, const MDagPath& path);
    void writeCamera(const Export& e, const MDagPath& path);
    void writeAnimation(const Export& e);
    void writeHierarchy(const Export& e, const std::vector<MDagPath>& meshes);
    void writeTransform(const Export& e, const MDagPath& meshPath);
};

namespace kiv {

// Sets the host's current time to `frame` (30-per-second frames).
void setExportTime(double frame);
// The world matrix of `path` at the current time as translation, rotation and scale values.
Vec3 worldTranslation(const MDagPath& path);
AxisAngle worldRotation(const MDagPath& path);
Vec3 worldScale(const MDagPath& path);

// The "Geometry" blocks of one mesh shape (defined with the hierarchy writer).
void writeMeshGeometry(TolvaText& text, const MDagPath& shape, ExportFiles& files);

}  // namespace kiv
