// Meshes: the mesh function set and the vertex and polygon iterators.
#include "core/scene.h"

#include <maya/MFnMesh.h>
#include <maya/MItMeshPolygon.h>
#include <maya/MItMeshVertex.h>

#include <algorithm>
#include <cmath>
#include <limits>

using kivhost::MeshData;
using kivhost::Node;
using kivhost::Scene;

namespace {
// Writes the status only when the caller passed a pointer, so every query in this file accepts a
// null status argument.
void setStatus(MStatus* rs, MStatus::MStatusCode code)
{
    if (rs) *rs = MStatus(code);
}

// Yields null when nodeOf finds no node for the object or the node carries no MeshData; every
// caller below treats null as kFailure.
MeshData* meshOf(const MObject& o)
{
    Node* n = kivhost::nodeOf(o);
    return n ? n->mesh.get() : nullptr;
}

// The named UV set, or the current one for NULL / an empty name.
MeshData::UVSet* uvSetOf(MeshData* mesh, const MString* name)
{
    if (!mesh) return nullptr;
    // A null name or an empty one selects currentUVSet; callers treat a null result from uvSet as
    // an unknown set.
    return mesh->uvSet(name && name->length() > 0 ? name->asChar() : mesh->currentUVSet);
}

// Returns the point of triangle abc nearest p, found by testing which vertex, edge or interior
// region p projects into. Example with a=(0,0,0), b=(1,0,0), c=(0,1,0) and p=(0.25,0.25,1):
// d1=d2=0.25, d3=-0.75, d4=0.25, d5=0.25, d6=-0.75, so vc=0.25, vb=0.25 and va=0.5. No early
// return fires, and the interior branch gives (0.25,0.25,0).
MPoint closestOnTriangle(const MPoint& p, const MPoint& a, const MPoint& b, const MPoint& c)
{
    // Region tests on the triangle's Voronoi regions.
    MVector ab = b - a, ac = c - a, ap = p - a;
    double d1 = ab * ap, d2 = ac * ap;
    // Both edge projections from a are non-positive, so the nearest point is vertex a.
    if (d1 <= 0 && d2 <= 0) return a;
    MVector bp = p - b;
    double d3 = ab * bp, d4 = ac * bp;
    if (d3 >= 0 && d4 <= d3) return b;
    double vc = d1 * d4 - d3 * d2;
    // p lies outside edge ab and between its ends, so it projects onto ab at t = d1/(d1-d3) of the
    // way from a.
    if (vc <= 0 && d1 >= 0 && d3 <= 0) return a + ab * (d1 / (d1 - d3));
    MVector cp = p - c;
    double d5 = ab * cp, d6 = ac * cp;
    if (d6 >= 0 && d5 <= d6) return c;
    double vb = d5 * d2 - d1 * d6;
    // Same projection onto edge ac, at t = d2/(d2-d6) from a.
    if (vb <= 0 && d2 >= 0 && d6 <= 0) return a + ac * (d2 / (d2 - d6));
    double va = d3 * d6 - d5 * d4;
    // Projection onto edge bc, measured from b.
    if (va <= 0 && (d4 - d3) >= 0 && (d5 - d6) >= 0) return b + (c - b) * ((d4 - d3) / ((d4 - d3) + (d5 - d6)));
    // Interior case: vb and vc, divided by their sum with va, are the barycentric weights of b and
    // c.
    double denom = 1.0 / (va + vb + vc);
    return a + ab * (vb * denom) + ac * (vc * denom);
}
}  // namespace

// Each constructor forwards to the matching setObject and copies its status out only when rs is
// given.
MFnMesh::MFnMesh(MObject& object, MStatus* rs)
{
    MStatus s = setObject(object);
    if (rs) *rs = s;
}
MFnMesh::MFnMesh(const MObject& object, MStatus* rs)
{
    MStatus s = setObject(object);
    if (rs) *rs = s;
}
MFnMesh::MFnMesh(const MDagPath& path, MStatus* rs)
{
    MStatus s = setObject(path);
    if (rs) *rs = s;
}
MStatus MFnMesh::setObject(MObject& object)
{
    // Binding by object drops any path left from an earlier binding, so world-space queries go
    // through pathOrFirst rather than a stale path.
    path_ = MDagPath();
    return attach(object, MFn::kMesh);
}
MStatus MFnMesh::setObject(const MObject& object)
{
    path_ = MDagPath();
    return attach(object, MFn::kMesh);
}
MStatus MFnMesh::setObject(const MDagPath& path)
{
    MDagPath shape = path;
    // A path ending at a transform is extended to its shape, so the function set binds the mesh
    // shape itself.
    if (shape.isValid() && !shape.node().hasFn(MFn::kMesh)) shape.extendToShape();
    return MFnDagNode::setObject(shape);
}

// Everything is validated into a local MeshData first; the scene is touched only after all checks
// pass, so a rejected call creates no node.
MObject MFnMesh::create(int numVertices, int numPolygons, const MFloatPointArray& vertexArray,
                        const MIntArray& polygonCounts, const MIntArray& polygonConnects, MObject parentOrOwner,
                        MStatus* rs)
{
    MeshData data;
    // vertexArray may hold more than numVertices points; only the first numVertices are copied.
    // polygonCounts must match numPolygons exactly.
    if (numVertices < 0 || numPolygons < 0 || vertexArray.length() < static_cast<unsigned>(numVertices) ||
        polygonCounts.length() != static_cast<unsigned>(numPolygons)) {
        setStatus(rs, MS::kInvalidParameter);
        return MObject();
    }
    for (int i = 0; i < numVertices; ++i) data.points.push_back({vertexArray[i].x, vertexArray[i].y, vertexArray[i].z});
    unsigned total = 0;
    for (int c : polygonCounts) {
        // Faces with fewer than three corners are rejected.
        if (c < 3) {
            setStatus(rs, MS::kInvalidParameter);
            return MObject();
        }
        data.faceCounts.push_back(c);
        // total is the number of corners across all faces. For counts {4,3} it is 7, and
        // polygonConnects must then hold exactly 7 vertex ids.
        total += c;
    }
    if (polygonConnects.length() != total) {
        setStatus(rs, MS::kInvalidParameter);
        return MObject();
    }
    for (int v : polygonConnects) {
        // Each corner must name one of the vertices copied above.
        if (v < 0 || v >= numVertices) {
            setStatus(rs, MS::kInvalidParameter);
            return MObject();
        }
        data.faceVertices.push_back(v);
    }
    Node* parent = kivhost::nodeOf(parentOrOwner);
    // When parentOrOwner resolves to a node, that node must be a transform.
    if (parent && !parent->hasFn(MFn::kTransform)) {
        setStatus(rs, MS::kInvalidParameter);
        return MObject();
    }
    kivhost::NodePtr shape;
    // With a parent, a new mesh node is created under it and given a default map1 UV set and
    // completed normals before the data moves in. Without one, createMesh receives the bare data.
    if (parent) {
        std::string error;
        shape = Scene::get().createNode("mesh", "", parent, error);
        if (shape) {
            // uvIds gets one entry per corner, all -1, so map1 starts with every corner unmapped.
            data.uvSets.push_back({"map1", {}, {}, std::vector<int>(data.faceVertices.size(), -1)});
            data.currentUVSet = "map1";
            data.completeNormals();
            *shape->mesh = std::move(data);
            // Runs only after the data has moved into the node, so the plug sync sees the new
            // mesh.
            Scene::get().syncMeshPlugs(shape.get());
        }
    } else {
        shape = Scene::get().createMesh("polySurface1", std::move(data));
    }
    if (!shape) {
        setStatus(rs, MS::kFailure);
        return MObject();
    }
    // The function set rebinds to the new shape, so later calls on it act on the created mesh.
    setObject(MObject(shape));
    setStatus(rs, MS::kSuccess);
    // With a parent, the shape is returned. Otherwise its first DAG parent is returned, which this
    // code expects createMesh to have made.
    return parent ? MObject(shape) : MObject(Scene::get().shared(shape->parents[0]));
}

int MFnMesh::numVertices(MStatus* rs) const
{
    MeshData* m = meshOf(object_);
    setStatus(rs, m ? MS::kSuccess : MS::kFailure);
    return m ? static_cast<int>(m->points.size()) : 0;
}

int MFnMesh::numPolygons(MStatus* rs) const
{
    MeshData* m = meshOf(object_);
    setStatus(rs, m ? MS::kSuccess : MS::kFailure);
    return m ? m->faceCount() : 0;
}

int MFnMesh::numFaceVertices(MStatus* rs) const
{
    MeshData* m = meshOf(object_);
    setStatus(rs, m ? MS::kSuccess : MS::kFailure);
    return m ? static_cast<int>(m->faceVertices.size()) : 0;
}

int MFnMesh::numNormals(MStatus* rs) const
{
    MeshData* m = meshOf(object_);
    setStatus(rs, m ? MS::kSuccess : MS::kFailure);
    return m ? static_cast<int>(m->normals.size()) : 0;
}

int MFnMesh::numUVs(MStatus* rs) const
{
    // No set name is given, so the current UV set is used. A mesh with no UV sets reports kFailure
    // here, while a bad name in the overload below reports kInvalidParameter.
    auto* s = uvSetOf(meshOf(object_), nullptr);
    setStatus(rs, s ? MS::kSuccess : MS::kFailure);
    return s ? static_cast<int>(s->u.size()) : 0;
}

int MFnMesh::numUVs(const MString& uvSet, MStatus* rs) const
{
    auto* s = uvSetOf(meshOf(object_), &uvSet);
    setStatus(rs, s ? MS::kSuccess : MS::kInvalidParameter);
    return s ? static_cast<int>(s->u.size()) : 0;
}

int MFnMesh::numUVSets(MStatus* rs) const
{
    MeshData* m = meshOf(object_);
    setStatus(rs, m ? MS::kSuccess : MS::kFailure);
    return m ? static_cast<int>(m->uvSets.size()) : 0;
}

// A missing mesh gives kFailure, and an out-of-range polygon id gives kInvalidParameter; both
// return 0.
int MFnMesh::polygonVertexCount(int polygonId, MStatus* rs) const
{
    MeshData* m = meshOf(object_);
    if (!m || polygonId < 0 || polygonId >= m->faceCount()) {
        setStatus(rs, m ? MS::kInvalidParameter : MS::kFailure);
        return 0;
    }
    setStatus(rs, MS::kSuccess);
    return m->faceCounts[polygonId];
}

MStatus MFnMesh::getPolygonVertices(int polygonId, MIntArray& vertexList) const
{
    // The output is cleared first, so any failure leaves it empty rather than holding stale ids.
    vertexList.clear();
    MeshData* m = meshOf(object_);
    if (!m) return MS::kFailure;
    if (polygonId < 0 || polygonId >= m->faceCount()) return MS::kInvalidParameter;
    // faceOffsets holds the running sum of faceCounts. For counts {4,3} the offsets are {0,4}, so
    // polygon 1's corners are faceVertices[4..6].
    int offset = m->faceOffsets()[polygonId];
    for (int k = 0; k < m->faceCounts[polygonId]; ++k) vertexList.append(m->faceVertices[offset + k]);
    return MS::kSuccess;
}

// Returns the same flat layout that create takes: one count per face, then all corners face by
// face.
MStatus MFnMesh::getVertices(MIntArray& vertexCount, MIntArray& vertexList) const
{
    vertexCount.clear();
    vertexList.clear();
    MeshData* m = meshOf(object_);
    if (!m) return MS::kFailure;
    for (int c : m->faceCounts) vertexCount.append(c);
    for (int v : m->faceVertices) vertexList.append(v);
    return MS::kSuccess;
}

MStatus MFnMesh::getNormalIds(MIntArray& normalIdCounts, MIntArray& normalIds) const
{
    normalIdCounts.clear();
    normalIds.clear();
    MeshData* m = meshOf(object_);
    if (!m) return MS::kFailure;
    // normalIds has one entry per corner, so faceCounts also gives the per-face counts of the
    // normal id list.
    for (int c : m->faceCounts) normalIdCounts.append(c);
    for (int n : m->normalIds) normalIds.append(n);
    return MS::kSuccess;
}

MStatus MFnMesh::getPoints(MPointArray& points, MSpace::Space space) const
{
    points.clear();
    MeshData* m = meshOf(object_);
    if (!m) return MS::kFailure;
    // kWorld applies the inclusive matrix of pathOrFirst. Every other space uses the identity,
    // returning the stored object-space coordinates.
    MMatrix world = space == MSpace::kWorld ? pathOrFirst().inclusiveMatrix() : MMatrix();
    for (auto& p : m->points) points.append(MPoint(p[0], p[1], p[2]) * world);
    return MS::kSuccess;
}

MStatus MFnMesh::getPoints(MFloatPointArray& points, MSpace::Space space) const
{
    MPointArray d;
    // Goes through the double-precision overload and narrows each point; that call's status is
    // returned.
    MStatus s = getPoints(d, space);
    points.clear();
    for (auto& p : d) points.append(MFloatPoint(p));
    return s;
}

MStatus MFnMesh::getPoint(int vertexId, MPoint& pos, MSpace::Space space) const
{
    MeshData* m = meshOf(object_);
    if (!m) return MS::kFailure;
    if (vertexId < 0 || vertexId >= static_cast<int>(m->points.size())) return MS::kInvalidParameter;
    auto& p = m->points[vertexId];
    pos = MPoint(p[0], p[1], p[2]);
    if (space == MSpace::kWorld) pos = pos * pathOrFirst().inclusiveMatrix();
    return MS::kSuccess;
}

// The new array must have exactly as many points as the mesh; it only moves vertices and never
// adds or removes them.
MStatus MFnMesh::setPoints(MPointArray& points, MSpace::Space space)
{
    MeshData* m = meshOf(object_);
    if (!m) return MS::kFailure;
    if (points.length() != m->points.size()) return MS::kInvalidParameter;
    // World-space input is brought back to object space with the inverse matrix before being
    // stored.
    MMatrix inverse = space == MSpace::kWorld ? pathOrFirst().inclusiveMatrixInverse() : MMatrix();
    for (unsigned i = 0; i < points.length(); ++i) {
        MPoint p = points[i] * inverse;
        m->points[i] = {p.x, p.y, p.z};
    }
    return MS::kSuccess;
}

MStatus MFnMesh::getNormals(MFloatVectorArray& normals, MSpace::Space space) const
{
    normals.clear();
    MeshData* m = meshOf(object_);
    if (!m) return MS::kFailure;
    // Normals transform by the inverse transpose of the world matrix.
    MMatrix normalMatrix = space == MSpace::kWorld ? pathOrFirst().inclusiveMatrixInverse().transpose() : MMatrix();
    for (auto& n : m->normals) {
        MVector v(n[0], n[1], n[2]);
        // The inverse transpose can scale a vector, so world-space normals are normalized again.
        if (space == MSpace::kWorld) v = (v * normalMatrix).normal();
        // Object-space normals are returned as stored, without renormalizing.
        normals.append(space == MSpace::kWorld ? MFloatVector(v) : MFloatVector(n[0], n[1], n[2]));
    }
    return MS::kSuccess;
}

MStatus MFnMesh::getUVs(MFloatArray& uArray, MFloatArray& vArray, const MString* uvSet) const
{
    uArray.clear();
    vArray.clear();
    MeshData* m = meshOf(object_);
    if (!m) return MS::kFailure;
    auto* s = uvSetOf(m, uvSet);
    if (!s) return MS::kInvalidParameter;
    for (float u : s->u) uArray.append(u);
    for (float v : s->v) vArray.append(v);
    return MS::kSuccess;
}

// Replaces the set's u and v arrays as a whole; the two arrays must have equal lengths.
MStatus MFnMesh::setUVs(const MFloatArray& uArray, const MFloatArray& vArray, const MString* uvSet)
{
    MeshData* m = meshOf(object_);
    if (!m) return MS::kFailure;
    auto* s = uvSetOf(m, uvSet);
    if (!s || uArray.length() != vArray.length()) return MS::kInvalidParameter;
    s->u = uArray.vector();
    s->v = vArray.vector();
    // Corners whose id no longer fits the new arrays become unmapped. If u shrinks from 10 entries
    // to 6, an id of 7 becomes -1.
    for (int& id : s->uvIds)
        if (id >= static_cast<int>(s->u.size())) id = -1;
    return MS::kSuccess;
}

MStatus MFnMesh::assignUVs(const MIntArray& uvCounts, const MIntArray& uvIds, const MString* uvSet)
{
    MeshData* m = meshOf(object_);
    if (!m) return MS::kFailure;
    auto* s = uvSetOf(m, uvSet);
    // uvCounts must give one count per face of the mesh.
    if (!s || uvCounts.length() != static_cast<unsigned>(m->faceCount())) return MS::kInvalidParameter;
    // Each face gets UVs for all its corners or none.
    size_t total = 0;
    for (unsigned f = 0; f < uvCounts.length(); ++f) {
        if (uvCounts[f] != 0 && uvCounts[f] != m->faceCounts[f]) return MS::kInvalidParameter;
        total += static_cast<size_t>(uvCounts[f]);
    }
    if (uvIds.length() != total) return MS::kInvalidParameter;
    for (int id : uvIds)
        if (id < 0 || id >= static_cast<int>(s->u.size())) return MS::kInvalidParameter;
    // Starts from all -1, so the call replaces the whole previous assignment, and faces given a
    // count of 0 end up unmapped.
    std::vector<int> ids(m->faceVertices.size(), -1);
    auto offsets = m->faceOffsets();
    size_t pos = 0;
    for (unsigned f = 0; f < uvCounts.length(); ++f)
        for (int k = 0; k < uvCounts[f]; ++k) ids[offsets[f] + k] = uvIds[static_cast<unsigned>(pos++)];
    s->uvIds = ids;
    return MS::kSuccess;
}

MStatus MFnMesh::getAssignedUVs(MIntArray& uvCounts, MIntArray& uvIds, const MString* uvSet) const
{
    uvCounts.clear();
    uvIds.clear();
    MeshData* m = meshOf(object_);
    if (!m) return MS::kFailure;
    auto* s = uvSetOf(m, uvSet);
    if (!s) return MS::kInvalidParameter;
    auto offsets = m->faceOffsets();
    for (int f = 0; f < m->faceCount(); ++f) {
        bool mapped = true;
        // A face counts as mapped only if every corner has an id. A partly mapped face is reported
        // with count 0 and none of its ids.
        for (int k = 0; k < m->faceCounts[f]; ++k) mapped = mapped && s->uvIds[offsets[f] + k] >= 0;
        uvCounts.append(mapped ? m->faceCounts[f] : 0);
        if (mapped)
            for (int k = 0; k < m->faceCounts[f]; ++k) uvIds.append(s->uvIds[offsets[f] + k]);
    }
    return MS::kSuccess;
}

MStatus MFnMesh::getPolygonUVid(int polygonId, int vertexIndex, int& uvId, const MString* uvSet) const
{
    MeshData* m = meshOf(object_);
    if (!m) return MS::kFailure;
    auto* s = uvSetOf(m, uvSet);
    if (!s || polygonId < 0 || polygonId >= m->faceCount() || vertexIndex < 0 ||
        vertexIndex >= m->faceCounts[polygonId])
        return MS::kInvalidParameter;
    int id = s->uvIds[m->faceOffsets()[polygonId] + vertexIndex];
    // An unmapped corner gives kFailure and leaves uvId untouched.
    if (id < 0) return MS::kFailure;
    uvId = id;
    return MS::kSuccess;
}

MStatus MFnMesh::getUVSetNames(MStringArray& setNames) const
{
    setNames.clear();
    MeshData* m = meshOf(object_);
    if (!m) return MS::kFailure;
    for (auto& s : m->uvSets) setNames.append(MString(s.name));
    return MS::kSuccess;
}

MStatus MFnMesh::getCurrentUVSetName(MString& setName, int) const
{
    MeshData* m = meshOf(object_);
    // Fails when the mesh has no UV sets, whatever currentUVSet holds. The instance argument is
    // not read.
    if (!m || m->uvSets.empty()) return MS::kFailure;
    setName = MString(m->currentUVSet);
    return MS::kSuccess;
}

MString MFnMesh::currentUVSetName(int instance, MStatus* rs) const
{
    MString name;
    MStatus s = getCurrentUVSetName(name, instance);
    if (rs) *rs = s;
    return name;
}

MStatus MFnMesh::setCurrentUVSetName(const MString& setName, MDGModifier*, MSelectionList*)
{
    MeshData* m = meshOf(object_);
    if (!m) return MS::kFailure;
    // Only an existing set can become current.
    if (!m->uvSet(setName.asChar())) return MS::kInvalidParameter;
    m->currentUVSet = setName.asChar();
    Scene::get().syncMeshPlugs(kivhost::nodeOf(object_));
    return MS::kSuccess;
}

MStatus MFnMesh::createUVSet(MString& setName, MDGModifier*, MSelectionList*)
{
    MeshData* m = meshOf(object_);
    if (!m) return MS::kFailure;
    if (setName.length() == 0) return MS::kInvalidParameter;
    // A name in use gets a number, and the caller learns the name through setName.
    std::string name = setName.asChar();
    // Each attempt appends a number to the requested name, not to the previous attempt. If "uv"
    // and "uv1" are taken, the new set is named "uv2".
    for (int n = 1; m->uvSet(name); ++n) name = std::string(setName.asChar()) + std::to_string(n);
    // The new set starts with no UVs and every corner unmapped.
    m->uvSets.push_back({name, {}, {}, std::vector<int>(m->faceVertices.size(), -1)});
    setName = MString(name);
    Scene::get().syncMeshPlugs(kivhost::nodeOf(object_));
    return MS::kSuccess;
}

MString MFnMesh::createUVSetWithName(const MString& setName, MDGModifier* modifier, MStatus* rs)
{
    MString name = setName;
    MStatus s = createUVSet(name, modifier);
    if (rs) *rs = s;
    // Returns the name actually used, or an empty string when creation failed.
    return s ? name : MString();
}

MStatus MFnMesh::deleteUVSet(const MString& setName, MDGModifier*, MSelectionList*)
{
    MeshData* m = meshOf(object_);
    if (!m) return MS::kFailure;
    auto it = std::find_if(m->uvSets.begin(), m->uvSets.end(),
                           [&](const MeshData::UVSet& s) { return s.name == setName.asChar(); });
    if (it == m->uvSets.end()) return MS::kInvalidParameter;
    // Checked after the lookup, so an unknown name reports kInvalidParameter even on a mesh with
    // one set.
    if (m->uvSets.size() == 1) return MS::kFailure;  // a mesh keeps at least one UV set
    m->uvSets.erase(it);
    // Holes keep their UV ids by set name, so the deleted set's entries are dropped from each
    // hole.
    for (MeshData::Hole& h : m->holes) h.uvIds.erase(setName.asChar());
    // When the current set was the one deleted, the first remaining set becomes current.
    if (!m->uvSet(m->currentUVSet)) m->currentUVSet = m->uvSets.front().name;
    Scene::get().syncMeshPlugs(kivhost::nodeOf(object_));
    return MS::kSuccess;
}

MStatus MFnMesh::getAssociatedUVSetTextures(const MString uvSetName, MObjectArray& textures) const
{
    textures.clear();
    Node* n = kivhost::nodeOf(object_);
    MeshData* m = meshOf(object_);
    if (!m) return MS::kFailure;
    int index = -1;
    for (size_t k = 0; k < m->uvSets.size(); ++k)
        if (m->uvSets[k].name == uvSetName.asChar()) index = static_cast<int>(k);
    if (index < 0) return MS::kInvalidParameter;
    // mesh.uvSet[k].uvSetName -> chooser.uvSets[i]; chooser.outUv -> texture.uvCoord
    std::string path = "uvSet[" + std::to_string(index) + "].uvSetName";
    auto& connections = Scene::get().connections();
    for (auto& c : connections) {
        // Looks for connections leaving this mesh's uvSet[index].uvSetName plug; each destination
        // node is taken as a chooser.
        if (kivhost::plugNode(c.source) != n || kivhost::plugPath(c.source) != path) continue;
        Node* chooser = kivhost::plugNode(c.destination);
        for (auto& d : connections) {
            // Every connection leaving the chooser counts, whatever its plug, and its destination
            // node is listed once.
            if (kivhost::plugNode(d.source) != chooser) continue;
            MObject tex = d.destination.node();
            bool listed = false;
            for (unsigned i = 0; i < textures.length(); ++i) listed = listed || textures[i] == tex;
            if (!listed) textures.append(tex);
        }
    }
    return MS::kSuccess;
}

MStatus MFnMesh::getConnectedShaders(unsigned int instanceNumber, MObjectArray& shaders, MIntArray& indices) const
{
    shaders.clear();
    indices.clear();
    MObjectArray sets, comps;
    // Shaders come from the sets the mesh belongs to; any failure there is passed through
    // unchanged.
    MStatus s = getConnectedSetsAndMembers(instanceNumber, sets, comps, true);
    if (!s) return s;
    MeshData* m = meshOf(object_);
    indices.setLength(static_cast<unsigned>(m->faceCount()));
    // -1 marks a face that no returned set covers.
    for (unsigned f = 0; f < indices.length(); ++f) indices[f] = -1;
    for (unsigned i = 0; i < sets.length(); ++i) {
        shaders.append(sets[i]);
        auto* c = dynamic_cast<kivhost::Component*>(comps[i].kivData().get());
        // A member without a Component stands for the whole object and assigns every face to set
        // i. Later sets override earlier ones face by face.
        if (!c) {
            for (unsigned f = 0; f < indices.length(); ++f) indices[f] = static_cast<int>(i);
            continue;
        }
        for (int f : c->indices)
            if (f >= 0 && f < m->faceCount()) indices[static_cast<unsigned>(f)] = static_cast<int>(i);
    }
    return MS::kSuccess;
}

MStatus MFnMesh::getClosestPoint(const MPoint& toThisPoint, MPoint& theClosestPoint, MSpace::Space space,
                                 int* closestPolygon, MMeshIsectAccelParams*) const
{
    MeshData* m = meshOf(object_);
    if (!m) return MS::kFailure;
    // A mesh without faces has no closest point and reports kInvalidParameter.
    if (m->faceCount() == 0) return MS::kInvalidParameter;
    MMatrix world = space == MSpace::kWorld ? pathOrFirst().inclusiveMatrix() : MMatrix();
    // The query point is moved into object space, where the vertices are stored.
    MPoint p = toThisPoint * (space == MSpace::kWorld ? world.inverse() : MMatrix());
    double best = std::numeric_limits<double>::infinity();
    auto offsets = m->faceOffsets();
    for (int f = 0; f < m->faceCount(); ++f) {
        auto pt = [&](int k) {
            auto& q = m->points[m->faceVertices[offsets[f] + k]];
            return MPoint(q[0], q[1], q[2]);
        };
        // Each face is split into a fan from corner 0; a quad 0,1,2,3 is tested as triangles
        // (0,1,2) and (0,2,3).
        for (int k = 1; k + 1 < m->faceCounts[f]; ++k) {
            MPoint c = closestOnTriangle(p, pt(0), pt(k), pt(k + 1));
            double d = c.distanceTo(p);
            // Strict comparison keeps the first face found when distances tie.
            if (d < best) {
                best = d;
                theClosestPoint = c;
                if (closestPolygon) *closestPolygon = f;
            }
        }
    }
    // The winning point is taken back to world space with the same matrix.
    if (space == MSpace::kWorld) theClosestPoint = theClosestPoint * world;
    return MS::kSuccess;
}

MStatus MFnMesh::deleteFace(int faceId, MDGModifier*)
{
    Node* n = kivhost::nodeOf(object_);
    if (!n || !n->mesh) return MS::kFailure;
    std::string error;
    // Any failure of Scene::deleteFaces is reported as kInvalidParameter, and its error text is
    // dropped.
    return Scene::get().deleteFaces(n, {faceId}, error) ? MS::kSuccess : MS::kInvalidParameter;
}

// ---- MItMeshVertex

MItMeshVertex::MItMeshVertex(MObject& polyObject, MStatus* rs) : mesh_(polyObject)
{
    // Built from an object, the iterator has no path, so world-space positions are refused.
    MeshData* m = meshOf(mesh_);
    if (!m) {
        setStatus(rs, MS::kInvalidParameter);
        return;
    }
    for (int i = 0; i < static_cast<int>(m->points.size()); ++i) indices_.push_back(i);
    setStatus(rs, MS::kSuccess);
}

MItMeshVertex::MItMeshVertex(const MDagPath& polyObject, MObject& component, MStatus* rs)
{
    MDagPath path = polyObject;
    // A transform path is extended to its shape, as in MFnMesh::setObject.
    if (path.isValid() && !path.node().hasFn(MFn::kMesh)) path.extendToShape();
    MeshData* m = path.isValid() ? meshOf(path.node()) : nullptr;
    if (!m) {
        setStatus(rs, MS::kInvalidParameter);
        return;
    }
    mesh_ = path.node();
    path_ = path;
    // A component object without Component data iterates the whole mesh.
    auto* c = dynamic_cast<kivhost::Component*>(component.kivData().get());
    // Only vertex components are accepted here.
    if (c && c->type != MFn::kMeshVertComponent) {
        setStatus(rs, MS::kInvalidParameter);
        return;
    }
    for (int i = 0; i < static_cast<int>(m->points.size()); ++i)
        if (!c || std::binary_search(c->indices.begin(), c->indices.end(), i)) indices_.push_back(i);
    setStatus(rs, MS::kSuccess);
}

bool MItMeshVertex::isDone(MStatus* rs)
{
    setStatus(rs, MS::kSuccess);
    return pos_ >= indices_.size();
}

MStatus MItMeshVertex::next()
{
    // Stepping past the end fails, so pos_ never grows beyond indices_.size().
    if (pos_ >= indices_.size()) return MS::kFailure;
    ++pos_;
    return MS::kSuccess;
}

MStatus MItMeshVertex::reset()
{
    pos_ = 0;
    return MS::kSuccess;
}

int MItMeshVertex::index(MStatus* rs)
{
    if (pos_ >= indices_.size()) {
        setStatus(rs, MS::kFailure);
        // -1 signals that iteration is finished.
        return -1;
    }
    setStatus(rs, MS::kSuccess);
    return indices_[pos_];
}

// Counts every vertex of the mesh, not just those the component selected.
int MItMeshVertex::count(MStatus* rs)
{
    MeshData* m = meshOf(mesh_);
    setStatus(rs, m ? MS::kSuccess : MS::kFailure);
    return m ? static_cast<int>(m->points.size()) : 0;
}

MPoint MItMeshVertex::position(MSpace::Space space, MStatus* rs)
{
    MeshData* m = meshOf(mesh_);
    // Also checks that the vertex still exists, in case the mesh shrank after the iterator was
    // built.
    if (!m || pos_ >= indices_.size() || indices_[pos_] >= static_cast<int>(m->points.size())) {
        setStatus(rs, MS::kFailure);
        return MPoint();
    }
    auto& p = m->points[indices_[pos_]];
    MPoint result(p[0], p[1], p[2]);
    if (space == MSpace::kWorld) {
        // World space needs a path: an iterator made from an object answers object space.
        if (!path_.isValid()) {
            setStatus(rs, MS::kInvalidParameter);
            // The object-space position is still returned alongside kInvalidParameter.
            return result;
        }
        result = result * path_.inclusiveMatrix();
    }
    setStatus(rs, MS::kSuccess);
    return result;
}

// ---- MItMeshPolygon

MItMeshPolygon::MItMeshPolygon(const MObject& polyObject, MStatus* rs) : mesh_(polyObject)
{
    MeshData* m = meshOf(mesh_);
    if (!m) {
        setStatus(rs, MS::kInvalidParameter);
        return;
    }
    for (int i = 0; i < m->faceCount(); ++i) faces_.push_back(i);
    setStatus(rs, MS::kSuccess);
}

MItMeshPolygon::MItMeshPolygon(const MDagPath& polyObject, MObject& component, MStatus* rs)
{
    MDagPath path = polyObject;
    if (path.isValid() && !path.node().hasFn(MFn::kMesh)) path.extendToShape();
    MeshData* m = path.isValid() ? meshOf(path.node()) : nullptr;
    if (!m) {
        setStatus(rs, MS::kInvalidParameter);
        return;
    }
    mesh_ = path.node();
    path_ = path;
    auto* c = dynamic_cast<kivhost::Component*>(component.kivData().get());
    if (c && c->type != MFn::kMeshPolygonComponent) {
        setStatus(rs, MS::kInvalidParameter);
        return;
    }
    // Same sorted-component rule as the vertex iterator, applied to face ids.
    for (int i = 0; i < m->faceCount(); ++i)
        if (!c || std::binary_search(c->indices.begin(), c->indices.end(), i)) faces_.push_back(i);
    setStatus(rs, MS::kSuccess);
}

// Each per-face accessor below checks through this, so a mesh that lost faces gives kFailure
// instead of reading past its arrays.
bool MItMeshPolygon::valid(MStatus* rs)
{
    MeshData* m = meshOf(mesh_);
    bool ok = m && pos_ < faces_.size() && faces_[pos_] < m->faceCount();
    setStatus(rs, ok ? MS::kSuccess : MS::kFailure);
    return ok;
}

bool MItMeshPolygon::isDone(MStatus* rs)
{
    setStatus(rs, MS::kSuccess);
    return pos_ >= faces_.size();
}

MStatus MItMeshPolygon::next()
{
    if (pos_ >= faces_.size()) return MS::kFailure;
    ++pos_;
    return MS::kSuccess;
}

MStatus MItMeshPolygon::reset()
{
    pos_ = 0;
    return MS::kSuccess;
}

// Counts all faces of the mesh, not just those the component selected.
unsigned int MItMeshPolygon::count(MStatus* rs)
{
    MeshData* m = meshOf(mesh_);
    setStatus(rs, m ? MS::kSuccess : MS::kFailure);
    return m ? static_cast<unsigned int>(m->faceCount()) : 0;
}

unsigned int MItMeshPolygon::index(MStatus* rs)
{
    // On failure 0 is returned, which equals face 0, so only the status tells them apart.
    if (!valid(rs)) return 0;
    return static_cast<unsigned int>(faces_[pos_]);
}

unsigned int MItMeshPolygon::polygonVertexCount(MStatus* rs)
{
    if (!valid(rs)) return 0;
    return static_cast<unsigned int>(meshOf(mesh_)->faceCounts[faces_[pos_]]);
}

namespace {
// Maps a face's corner to its slot in the per-corner arrays, or -1 for a bad corner. With
// faceCounts {4,3}, face 1 corner 2 gives 4+2 = 6. The face itself must already be valid.
int cornerOffset(MeshData* m, int face, int corner)
{
    if (corner < 0 || corner >= m->faceCounts[face]) return -1;
    return m->faceOffsets()[face] + corner;
}
}  // namespace

unsigned int MItMeshPolygon::vertexIndex(int corner, MStatus* rs)
{
    if (!valid(rs)) return 0;
    MeshData* m = meshOf(mesh_);
    int c = cornerOffset(m, faces_[pos_], corner);
    if (c < 0) {
        setStatus(rs, MS::kInvalidParameter);
        return 0;
    }
    return static_cast<unsigned int>(m->faceVertices[c]);
}

MStatus MItMeshPolygon::getVertices(MIntArray& vertices)
{
    vertices.clear();
    MStatus s;
    if (!valid(&s)) return s;
    MeshData* m = meshOf(mesh_);
    for (int k = 0; k < m->faceCounts[faces_[pos_]]; ++k) vertices.append(m->faceVertices[cornerOffset(m, faces_[pos_], k)]);
    return MS::kSuccess;
}

unsigned int MItMeshPolygon::normalIndex(int corner, MStatus* rs)
{
    if (!valid(rs)) return 0;
    MeshData* m = meshOf(mesh_);
    int c = cornerOffset(m, faces_[pos_], corner);
    if (c < 0) {
        setStatus(rs, MS::kInvalidParameter);
        return 0;
    }
    // normalIds is indexed per corner, like faceVertices.
    return static_cast<unsigned int>(m->normalIds[c]);
}

MStatus MItMeshPolygon::getUVIndex(int corner, int& uvId, const MString* uvSet)
{
    MStatus s;
    if (!valid(&s)) return s;
    MeshData* m = meshOf(mesh_);
    auto* set = uvSetOf(m, uvSet);
    int c = cornerOffset(m, faces_[pos_], corner);
    // An unknown set or a bad corner gives kInvalidParameter; an unmapped corner gives kFailure
    // below.
    if (!set || c < 0) return MS::kInvalidParameter;
    if (set->uvIds[c] < 0) return MS::kFailure;
    uvId = set->uvIds[c];
    return MS::kSuccess;
}

MStatus MItMeshPolygon::getUVIndex(int corner, int& uvId, float& u, float& v, const MString* uvSet)
{
    MStatus s = getUVIndex(corner, uvId, uvSet);
    if (!s) return s;
    auto* set = uvSetOf(meshOf(mesh_), uvSet);
    // uvId has been checked non-negative, and setUVs keeps every id inside the u and v arrays.
    u = set->u[uvId];
    v = set->v[uvId];
    return MS::kSuccess;
}

MPoint MItMeshPolygon::point(int corner, MSpace::Space space, MStatus* rs)
{
    unsigned int v = vertexIndex(corner, rs);
    // The status is checked only when the caller passed one.
    if (rs && !*rs) return MPoint();
    MeshData* m = meshOf(mesh_);
    if (!m || v >= m->points.size()) return MPoint();
    auto& p = m->points[v];
    MPoint result(p[0], p[1], p[2]);
    // Without a path, world-space requests return object coordinates with no error.
    if (space == MSpace::kWorld && path_.isValid()) result = result * path_.inclusiveMatrix();
    return result;
}

// Takes the plain average of the corners, not an area-weighted centroid. The triangle (0,0,0),
// (3,0,0), (0,3,0) gives (1,1,0).
MPoint MItMeshPolygon::center(MSpace::Space space, MStatus* rs)
{
    unsigned int n = polygonVertexCount(rs);
    if (n == 0) return MPoint();
    MPoint sum(0, 0, 0);
    for (unsigned int k = 0; k < n; ++k) {
        // Corner points are read without a status; only the corner count's status reaches the
        // caller.
        MPoint p = point(static_cast<int>(k), space);
        sum.x += p.x;
        sum.y += p.y;
        sum.z += p.z;
    }
    return MPoint(sum.x / n, sum.y / n, sum.z / n);
}
