/*
 * Keeps NURBS surface data in a table beside the scene's shape nodes, registers the "nurbsSurface"
 * node type on first need, and adds the MEL `nurbsPlane` command, which builds a transform with a
 * NURBS shape under it and stores a plane surface for that shape. Each read and write of the table
 * goes through nurbsSurfaceOf and setNurbsSurface, which take one mutex. The MFnNurbsSurface
 * function set reads from the same table, so a shape has surface data only after setNurbsSurface
 * has been called for it. The command is registered during static initialisation by the
 * `registered` variable.
 */
#include "render/nurbs_shape.h"

#include <maya/MFnNurbsSurface.h>
#include <maya/MMatrix.h>

#include <cmath>
#include <map>
#include <mutex>

#include "mel/mel.h"

namespace kivhost::render {

namespace {

// The weak reference keeps the table from holding a node alive.
struct Entry {
    std::weak_ptr<Node> node;
    NurbsSurface surface;
};

// Surfaces by node. A weak reference tells a deleted node apart from a new node that reuses
// its address.
std::map<const Node*, Entry>& surfaces()
{
    // Built on first call. Callers reach it only while holding surfacesLock.
    static std::map<const Node*, Entry> table;
    return table;
}
std::mutex& surfacesLock()
{
    static std::mutex lock;
    return lock;
}

const char* const kNurbsTypeName = "nurbsSurface";

}  // namespace

// Returns the registered type when one exists. Otherwise it copies the mesh's function types and
// attributes, except the UV set ones, or falls back to a fixed list of base types when there is no
// mesh type.
NodeTypePtr ensureNurbsSurfaceType()
{
    Scene& scene = Scene::get();
    if (NodeTypePtr existing = scene.nodeType(kNurbsTypeName)) return existing;
    // A geometry shape like the mesh, without the mesh's own attributes.
    NodeTypePtr mesh = scene.nodeType("mesh");
    auto type = std::make_shared<NodeType>();
    type->name = kNurbsTypeName;
    type->fnTypes = {MFn::kNurbsSurface, MFn::kSurface};
    type->dag = true;
    type->shape = true;
    if (mesh) {
        for (MFn::Type t : mesh->fnTypes)
            if (t != MFn::kMesh && t != MFn::kSurface) type->fnTypes.push_back(t);
        for (const AttributePtr& a : mesh->attributes)
            if (a->longName != "uvSet" && a->longName != "currentUVSet") type->attributes.push_back(a);
    } else {
        type->fnTypes.insert(type->fnTypes.end(), {MFn::kShape, MFn::kDagNode, MFn::kDependencyNode});
    }
    std::string error;
    scene.registerNodeType(type, error);
    // Looking the type up again, instead of returning `type`, yields null when registration
    // failed; nurbsPlane checks for that.
    return scene.nodeType(kNurbsTypeName);
}

// The returned pointer points into the table and is valid only until that node's entry is replaced
// or erased. Stale entries are removed here, when they are looked up.
const NurbsSurface* nurbsSurfaceOf(const Node* node)
{
    std::lock_guard<std::mutex> lock(surfacesLock());
    auto it = surfaces().find(node);
    if (it == surfaces().end()) return nullptr;
    std::shared_ptr<Node> alive = it->second.node.lock();
    // An entry is dropped when the node is gone, when the locked pointer does not match, or when
    // the node is marked as no longer alive.
    if (!alive || alive.get() != node || !alive->alive) {
        surfaces().erase(it);
        return nullptr;
    }
    return &it->second.surface;
}

// The scene's shared pointer is needed for the weak reference, so a node the scene does not know
// is ignored without notice. An existing entry is replaced.
void setNurbsSurface(Node* node, NurbsSurface surface)
{
    NodePtr shared = Scene::get().shared(node);
    if (!shared) return;
    std::lock_guard<std::mutex> lock(surfacesLock());
    surfaces()[node] = Entry{shared, std::move(surface)};
}

namespace {

// "nurbsPlane1" -> "nurbsPlaneShape1"
std::string shapeName(const std::string& transform)
{
    // "nurbsPlane1" gives digits = 10, the position of '1'. A name without digits, such as
    // "plane", gets "Shape" appended. For an all-digit name, npos + 1 wraps to 0, so "12" gives
    // "Shape12".
    std::size_t digits = transform.find_last_not_of("0123456789") + 1;
    return transform.substr(0, digits) + "Shape" + transform.substr(digits);
}

bool nurbsPlaneCommand(const mel::CommandCall& call, mel::Value& result, std::string& error)
{
    // Short name, long name, and how many values the flag takes; axis and pivot take three. The
    // code below looks flags up by their long names.
    static const std::vector<mel::FlagSpec> flags = {
        {"w", "width", 1},        {"lr", "lengthRatio", 1}, {"u", "patchesU", 1},
        {"v", "patchesV", 1},     {"d", "degree", 1},       {"ax", "axis", 3},
        {"p", "pivot", 3},        {"n", "name", 1},         {"ch", "constructionHistory", 1},
        {"o", "object", 1},
    };
    mel::ParsedFlags parsed;
    if (!parsed.parse(call, flags, error)) return false;
    // Reads the first value of a flag as a number; absent flags give the fallback.
    auto number = [&](const char* name, double fallback) {
        return parsed.has(name) ? parsed.values(name).at(0).asDouble() : fallback;
    };
    auto triple = [&](const char* name, Point3 fallback) {
        if (!parsed.has(name)) return fallback;
        const auto& v = parsed.values(name);
        return Point3{v.at(0).asDouble(), v.at(1).asDouble(), v.at(2).asDouble()};
    };
    // Defaults: a 1 by 1 plane, one patch each way, degree 3, facing +y, centred on the origin.
    const double width = number("width", 1.0), ratio = number("lengthRatio", 1.0);
    const double patchesU = number("patchesU", 1), patchesV = number("patchesV", 1),
                 degree = number("degree", 3);
    const Point3 axis = triple("axis", {0, 1, 0}), pivot = triple("pivot", {0, 0, 0});
    // The negated comparisons also reject NaN, not just zero and negative values.
    if (!(width > 0.0) || !std::isfinite(width) || !(ratio > 0.0) || !std::isfinite(ratio)) {
        error = "nurbsPlane: the width and the length ratio must be positive numbers.";
        return false;
    }
    if (!(patchesU >= 1 && patchesU <= 1000) || !(patchesV >= 1 && patchesV <= 1000)) {
        error = "nurbsPlane: the number of patches must be between 1 and 1000.";
        return false;
    }
    // The degree is compared as a double, so 2.5 fails. The int conversion below is therefore
    // exact, and so is the one for the patch counts, which were checked to be whole...
    if (degree != 1 && degree != 2 && degree != 3 && degree != 5 && degree != 7) {
        error = "nurbsPlane: the degree must be 1, 2, 3, 5 or 7.";
        return false;
    }
    // Summing the components tests all three for NaN or infinity at once.
    if (!std::isfinite(axis.x + axis.y + axis.z) || (axis.x == 0 && axis.y == 0 && axis.z == 0) ||
        !std::isfinite(pivot.x + pivot.y + pivot.z)) {
        error = "nurbsPlane: the axis must be a non-zero vector and the pivot a point.";
        return false;
    }

    Scene& scene = Scene::get();
    // The node type must exist before createNode can make a shape of it.
    if (!ensureNurbsSurfaceType()) {
        error = "nurbsPlane: the NURBS surface type is not available.";
        return false;
    }
    std::string name = parsed.has("name") ? parsed.values("name").at(0).asString() : "";
    NodePtr transform = scene.createTransform(name.empty() ? scene.uniqueName("nurbsPlane1") : name);
    if (!transform) {
        error = "nurbsPlane: cannot create the transform.";
        return false;
    }
    // The shape is parented under the transform. If it cannot be made, the transform is deleted so
    // that no half-built object remains; createNode has already filled in error.
    NodePtr shape = scene.createNode(kNurbsTypeName, shapeName(transform->name), transform.get(), error);
    if (!shape) {
        scene.deleteNode(transform.get());
        return false;
    }
    setNurbsSurface(shape.get(), NurbsSurface::plane(width, ratio, int(patchesU), int(patchesV),
                                                     int(degree), axis, pivot));
    // The shape joins initialShadingGroup only when that node exists.
    if (NodePtr group = scene.find("initialShadingGroup")) scene.assign(group.get(), shape.get());
    // The result is the transform's name, as a one-item string array.
    result = mel::Value::ofStringArray({transform->name});
    return true;
}

// Runs during static initialisation, so the command is available before any script runs.
const bool registered = [] {
    mel::registerCommand("nurbsPlane", nurbsPlaneCommand);
    return true;
}();

}  // namespace

}  // namespace kivhost::render

// ---- MFnNurbsSurface

using kivhost::render::NurbsSurface;
using kivhost::render::Point3;

MFnNurbsSurface::MFnNurbsSurface(MObject& object, MStatus* ReturnStatus)
{
    MStatus s = attach(object, MFn::kNurbsSurface);
    if (ReturnStatus) *ReturnStatus = s;
}

MFnNurbsSurface::MFnNurbsSurface(const MObject& object, MStatus* ReturnStatus)
{
    MStatus s = attach(object, MFn::kNurbsSurface);
    if (ReturnStatus) *ReturnStatus = s;
}

// The DAG path is kept only when attaching succeeds.
MFnNurbsSurface::MFnNurbsSurface(const MDagPath& path, MStatus* ReturnStatus)
{
    MStatus s = attach(path.node(), MFn::kNurbsSurface);
    if (s) path_ = path;
    if (ReturnStatus) *ReturnStatus = s;
}

namespace {

// A node with no table entry yields null and kInvalidParameter.
const NurbsSurface* surfaceOf(const MObject& object, MStatus* rs)
{
    const NurbsSurface* s = kivhost::render::nurbsSurfaceOf(kivhost::nodeOf(object));
    if (rs) *rs = s ? MStatus::kSuccess : MStatus::kInvalidParameter;
    return s;
}

}  // namespace

// Each query returns 0 when the node has no surface; the status tells that apart from a real zero.
int MFnNurbsSurface::numCVsInU(MStatus* ReturnStatus) const
{
    const NurbsSurface* s = surfaceOf(object_, ReturnStatus);
    return s ? s->cvCountU : 0;
}

int MFnNurbsSurface::numCVsInV(MStatus* ReturnStatus) const
{
    const NurbsSurface* s = surfaceOf(object_, ReturnStatus);
    return s ? s->cvCountV : 0;
}

int MFnNurbsSurface::degreeU(MStatus* ReturnStatus) const
{
    const NurbsSurface* s = surfaceOf(object_, ReturnStatus);
    return s ? s->degreeU : 0;
}

int MFnNurbsSurface::degreeV(MStatus* ReturnStatus) const
{
    const NurbsSurface* s = surfaceOf(object_, ReturnStatus);
    return s ? s->degreeV : 0;
}

// On failure, the status is kInvalidParameter and the query point comes back unchanged.
MPoint MFnNurbsSurface::closestPoint(const MPoint& toThisPoint, double* paramU, double* paramV,
                                     bool /*ignoreTrimBoundaries*/, double tolerance, MSpace::Space space,
                                     MStatus* ReturnStatus) const
{
    const NurbsSurface* s = surfaceOf(object_, ReturnStatus);
    if (!s || !s->valid()) {
        if (ReturnStatus) *ReturnStatus = MStatus::kInvalidParameter;
        return toThisPoint;
    }
    // The search works on a copy, so the stored surface stays in object space.
    NurbsSurface surface = *s;
    if (space == MSpace::kWorld) {
        // A non-rational surface moves with its control points: search on the world surface.
        const MMatrix world = pathOrFirst().inclusiveMatrix();
        for (Point3& c : surface.cvs) {
            // Uses the point-times-matrix order of the Maya API. The u and v parameters found on
            // this transformed copy are the same as on the object's own surface.
            MPoint w = MPoint(c.x, c.y, c.z) * world;
            c = {w.x, w.y, w.z};
        }
    }
    const Point3 c =
        surface.closestPoint({toThisPoint.x, toThisPoint.y, toThisPoint.z}, tolerance, paramU, paramV);
    return MPoint(c.x, c.y, c.z);
}
