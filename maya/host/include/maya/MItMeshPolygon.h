/*
 * Declares the mesh face iterator. It is built from a mesh object or from a DAG path with an
 * optional face component, and it keeps the mesh, its path, the face indices to visit and a
 * cursor. It answers per-face queries such as vertex, normal and UV indices by corner, corner
 * positions and the face center.
 */
#pragma once
// Walks the faces of a mesh (or of a face component).
#include <maya/MDagPath.h>
#include <maya/MIntArray.h>
#include <maya/MPoint.h>
#include <maya/MString.h>
#include <maya/MTypes.h>

class MItMeshPolygon {
  public:
    MItMeshPolygon(const MObject& polyObject, MStatus* ReturnStatus = NULL);
    // component is a non-const reference defaulting to the static kNullObj, so a temporary MObject
    // cannot be passed.
    MItMeshPolygon(const MDagPath& polyObject, MObject& component = MObject::kNullObj, MStatus* ReturnStatus = NULL);

    bool isDone(MStatus* ReturnStatus = NULL);
    MStatus next();
    MStatus reset();
    unsigned int count(MStatus* ReturnStatus = NULL);
    unsigned int index(MStatus* ReturnStatus = NULL);
    unsigned int polygonVertexCount(MStatus* ReturnStatus = NULL);
    unsigned int vertexIndex(int corner, MStatus* ReturnStatus = NULL);
    MStatus getVertices(MIntArray& vertices);
    unsigned int normalIndex(int corner, MStatus* ReturnStatus = NULL);
    MStatus getUVIndex(int corner, int& uvId, const MString* uvSet = NULL);
    MStatus getUVIndex(int corner, int& uvId, float& u, float& v, const MString* uvSet = NULL);
    MPoint point(int corner, MSpace::Space space = MSpace::kObject, MStatus* ReturnStatus = NULL);
    MPoint center(MSpace::Space space = MSpace::kObject, MStatus* ReturnStatus = NULL);

  private:
    bool valid(MStatus* ReturnStatus);
    MObject mesh_;
    MDagPath path_;
    std::vector<int> faces_;
    size_t pos_ = 0;
};
