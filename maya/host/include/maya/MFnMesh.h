/*
 * Polygon-mesh function set built on MFnDagNode, bound by object or by path. A mesh is created
 * from points, per-face vertex counts and a flat list of vertex indices. The set then reads and
 * writes points in a chosen space, and reads the face-vertex layout and the normals. UVs live in
 * named UV sets, where a NULL set pointer selects the current set. Shaders are read per instance.
 */
#pragma once
// Function set of polygon meshes: points, faces, normals, UV sets, shading assignment.
#include <maya/MFloatArray.h>
#include <maya/MFloatPointArray.h>
#include <maya/MFloatVectorArray.h>
#include <maya/MFnDagNode.h>
#include <maya/MIntArray.h>
#include <maya/MObjectArray.h>
#include <maya/MPointArray.h>
#include <maya/MStringArray.h>
#include <maya/MTypes.h>

class MDGModifier;
class MMeshIsectAccelParams;
class MSelectionList;

class MFnMesh : public MFnDagNode {
  public:
    MFnMesh() = default;
    MFnMesh(MObject& object, MStatus* ReturnStatus = NULL);
    MFnMesh(const MObject& object, MStatus* ReturnStatus = NULL);
    MFnMesh(const MDagPath& path, MStatus* ReturnStatus = NULL);
    MFn::Type type() const override { return MFn::kMesh; }
    MStatus setObject(MObject& object) override;
    MStatus setObject(const MObject& object) override;
    MStatus setObject(const MDagPath& path);

    // Makes a new mesh shape under parentOrOwner (a transform) or under a new transform.
    MObject create(int numVertices, int numPolygons, const MFloatPointArray& vertexArray,
                   const MIntArray& polygonCounts, const MIntArray& polygonConnects,
                   MObject parentOrOwner = MObject::kNullObj, MStatus* ReturnStatus = NULL);

    int numVertices(MStatus* ReturnStatus = NULL) const;
    int numPolygons(MStatus* ReturnStatus = NULL) const;
    int numFaceVertices(MStatus* ReturnStatus = NULL) const;
    int numNormals(MStatus* ReturnStatus = NULL) const;
    int numUVs(MStatus* ReturnStatus = NULL) const;
    int numUVs(const MString& uvSet, MStatus* ReturnStatus = NULL) const;
    int numUVSets(MStatus* ReturnStatus = NULL) const;
    int polygonVertexCount(int polygonId, MStatus* ReturnStatus = NULL) const;
    MStatus getPolygonVertices(int polygonId, MIntArray& vertexList) const;
    // Uses the same layout as create. vertexCount has one entry per polygon, and vertexList holds
    // their vertex ids back to back. For example, a quad then a triangle give counts {4,3} and
    // seven ids.
    MStatus getVertices(MIntArray& vertexCount, MIntArray& vertexList) const;
    MStatus getNormalIds(MIntArray& normalIdCounts, MIntArray& normalIds) const;
    MStatus getPoints(MPointArray& points, MSpace::Space space = MSpace::kObject) const;
    MStatus getPoints(MFloatPointArray& points, MSpace::Space space = MSpace::kObject) const;
    MStatus getPoint(int vertexId, MPoint& pos, MSpace::Space space = MSpace::kObject) const;
    MStatus setPoints(MPointArray& points, MSpace::Space space = MSpace::kObject);
    MStatus getNormals(MFloatVectorArray& normals, MSpace::Space space = MSpace::kObject) const;

    // uArray and vArray are parallel arrays with one u and one v per UV id; a NULL uvSet means the
    // current UV set.
    MStatus getUVs(MFloatArray& uArray, MFloatArray& vArray, const MString* uvSet = NULL) const;
    MStatus setUVs(const MFloatArray& uArray, const MFloatArray& vArray, const MString* uvSet = NULL);
    // uvCounts and uvIds use getVertices' per-polygon, back-to-back layout, and the ids index the
    // arrays given to setUVs.
    MStatus assignUVs(const MIntArray& uvCounts, const MIntArray& uvIds, const MString* uvSet = NULL);
    MStatus getAssignedUVs(MIntArray& uvCounts, MIntArray& uvIds, const MString* uvSet = NULL) const;
    // vertexIndex counts within the polygon, from 0 to polygonVertexCount(polygonId) - 1; it is
    // not a mesh vertex id.
    MStatus getPolygonUVid(int polygonId, int vertexIndex, int& uvId, const MString* uvSet = NULL) const;
    MStatus getUVSetNames(MStringArray& setNames) const;
    MStatus getCurrentUVSetName(MString& setName, int instance = -1) const;
    MString currentUVSetName(int instance = -1, MStatus* ReturnStatus = NULL) const;
    MStatus setCurrentUVSetName(const MString& setName, MDGModifier* modifier = NULL, MSelectionList* currentSelection = NULL);
    // setName is a non-const reference here, while createUVSetWithName returns the name as an
    // MString.
    MStatus createUVSet(MString& setName, MDGModifier* modifier = NULL, MSelectionList* currentSelection = NULL);
    MString createUVSetWithName(const MString& setName, MDGModifier* modifier = NULL, MStatus* ReturnStatus = NULL);
    MStatus deleteUVSet(const MString& setName, MDGModifier* modifier = NULL, MSelectionList* currentSelection = NULL);
    MStatus getAssociatedUVSetTextures(const MString uvSetName, MObjectArray& textures) const;

    // indices has one entry per polygon: an index into shaders, or -1 for a face with no shader.
    MStatus getConnectedShaders(unsigned int instanceNumber, MObjectArray& shaders, MIntArray& indices) const;
    // closestPolygon and accelParams are optional; pass a non-NULL closestPolygon to receive the
    // face the closest point lies on.
    MStatus getClosestPoint(const MPoint& toThisPoint, MPoint& theClosestPoint, MSpace::Space space = MSpace::kObject,
                            int* closestPolygon = NULL, MMeshIsectAccelParams* accelParams = NULL) const;
    MStatus deleteFace(int faceId, MDGModifier* modifier = NULL);
};
