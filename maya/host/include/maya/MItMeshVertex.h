/*
 * Declares the mesh vertex iterator, built from a mesh object or a DAG path with an optional
 * component; it keeps the mesh, its path, the vertex indices to visit and a cursor, and position()
 * defaults to object space.
 */
#pragma once
// Walks the vertices of a mesh.
#include <maya/MDagPath.h>
#include <maya/MPoint.h>
#include <maya/MTypes.h>

class MItMeshVertex {
  public:
    MItMeshVertex(MObject& polyObject, MStatus* ReturnStatus = NULL);
    MItMeshVertex(const MDagPath& polyObject, MObject& component = MObject::kNullObj, MStatus* ReturnStatus = NULL);

    bool isDone(MStatus* ReturnStatus = NULL);
    MStatus next();
    MStatus reset();
    int index(MStatus* ReturnStatus = NULL);
    int count(MStatus* ReturnStatus = NULL);
    MPoint position(MSpace::Space space = MSpace::kObject, MStatus* ReturnStatus = NULL);

  private:
    MObject mesh_;
    MDagPath path_;
    std::vector<int> indices_;
    size_t pos_ = 0;
};
