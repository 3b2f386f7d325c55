// Lights, cameras and the animation control.
#include "core/scene.h"

#include <maya/MAnimControl.h>
#include <maya/MFnCamera.h>
#include <maya/MFnDirectionalLight.h>
#include <maya/MFnPointLight.h>
#include <maya/MFnSpotLight.h>

#include <cmath>

using kivhost::Node;
using kivhost::Scene;

namespace {
// Writes a status only when the caller passed a pointer, so every getter here accepts nullptr for
// rs.
void setStatus(MStatus* rs, MStatus::MStatusCode code)
{
    if (rs) *rs = MStatus(code);
}

// Fails when the object maps to no scene node, when the scene read fails, or when the read yields
// no values, so callers may index v[0] after true.
bool numbers(const MObject& o, const char* attr, std::vector<double>& v)
{
    Node* n = kivhost::nodeOf(o);
    return n && Scene::get().getNumbers(n, attr, v) && !v.empty();
}

double number(const MObject& o, const char* attr, MStatus* rs)
{
    std::vector<double> v;
    if (!numbers(o, attr, v)) {
        setStatus(rs, MS::kFailure);
        return 0.0;
    }
    setStatus(rs, MS::kSuccess);
    return v[0];
}

// v is taken by value so brace lists like {intensity} build it at the call site; success needs
// both a mapped node and an accepted scene write.
MStatus setNumber(const MObject& o, const char* attr, std::vector<double> v)
{
    Node* n = kivhost::nodeOf(o);
    if (!n) return MS::kFailure;
    return Scene::get().setNumbers(n, attr, v) ? MS::kSuccess : MS::kFailure;
}
}  // namespace

// ---- Lights

MFnLight::MFnLight(MObject& object, MStatus* rs)
{
    path_ = MDagPath();
    // The object must have the kLight function set; the resulting status reaches the caller only
    // through rs.
    MStatus s = attach(object, MFn::kLight);
    if (rs) *rs = s;
}
MFnLight::MFnLight(const MObject& object, MStatus* rs)
{
    MStatus s = attach(object, MFn::kLight);
    if (rs) *rs = s;
}
MFnLight::MFnLight(const MDagPath& path, MStatus* rs)
{
    MDagPath shape = path;
    // A transform path is pushed down to its shape, so both a light's transform and the light
    // shape are accepted; a path already on a light is left as is.
    if (shape.isValid() && !shape.node().hasFn(MFn::kLight)) shape.extendToShape();
    MStatus s = MFnDagNode::setObject(shape);
    if (rs) *rs = s;
}
MStatus MFnLight::setObject(MObject& object)
{
    path_ = MDagPath();
    return attach(object, type());
}
MStatus MFnLight::setObject(const MObject& object)
{
    path_ = MDagPath();
    return attach(object, type());
}

// The scene stores a double, which is narrowed to float here; a failed read yields 0.0f.
float MFnLight::intensity(MStatus* rs) const { return static_cast<float>(number(object_, "intensity", rs)); }
MStatus MFnLight::setIntensity(float intensity) { return setNumber(object_, "intensity", {intensity}); }

MColor MFnLight::color(MStatus* rs) const
{
    std::vector<double> v;
    // Needs at least three values and ignores any beyond the third, so a short attribute fails
    // instead of being read past its end.
    if (!numbers(object_, "color", v) || v.size() < 3) {
        setStatus(rs, MS::kFailure);
        return MColor();
    }
    setStatus(rs, MS::kSuccess);
    return MColor(static_cast<float>(v[0]), static_cast<float>(v[1]), static_cast<float>(v[2]));
}

// Only r, g and b are written; alpha is not stored.
MStatus MFnLight::setColor(const MColor& color) { return setNumber(object_, "color", {color.r, color.g, color.b}); }

MFloatVector MFnLight::lightDirection(int instance, MSpace::Space space, MStatus* rs) const
{
    // Computed from the node's instances, not from a stored attribute: the local -Z axis, taken
    // through the world matrix of the chosen instance path.
    Node* n = kivhost::nodeOf(object_);
    if (!n) {
        setStatus(rs, MS::kFailure);
        return MFloatVector();
    }
    auto paths = Scene::get().pathsTo(n);
    // instance indexes the list from pathsTo; with two instances only 0 and 1 are valid, and any
    // other value returns a zero vector with kInvalidParameter.
    if (instance < 0 || instance >= static_cast<int>(paths.size())) {
        setStatus(rs, MS::kInvalidParameter);
        return MFloatVector();
    }
    setStatus(rs, MS::kSuccess);
    MVector d(0, 0, -1);
    // Only world space applies a matrix, and no normalization happens here; any other space
    // returns the local -Z axis unchanged.
    if (space == MSpace::kWorld) d = d * Scene::get().worldMatrix(paths[instance]);
    return MFloatVector(d);
}

MFloatVector MFnLight::lightDirection(MStatus* rs) const
{
    std::vector<double> v;
    // Unlike the instanced overload, this one reads a stored lightDirection attribute, so the two
    // can disagree.
    if (!numbers(object_, "lightDirection", v) || v.size() < 3) {
        setStatus(rs, MS::kFailure);
        return MFloatVector();
    }
    setStatus(rs, MS::kSuccess);
    return MFloatVector(static_cast<float>(v[0]), static_cast<float>(v[1]), static_cast<float>(v[2]));
}

MFnAmbientLight::MFnAmbientLight(MObject& object, MStatus* rs)
{
    MStatus s = attach(object, MFn::kAmbientLight);
    if (rs) *rs = s;
}
MFnAmbientLight::MFnAmbientLight(const MDagPath& path, MStatus* rs)
{
    MDagPath shape = path;
    // Uses the same transform-to-shape step as MFnLight; the bound node must then also be an
    // ambient light, or the result is kInvalidParameter even after setObject succeeded.
    if (shape.isValid() && !shape.node().hasFn(MFn::kLight)) shape.extendToShape();
    MStatus s = MFnDagNode::setObject(shape);
    if (s && !shape.node().hasFn(MFn::kAmbientLight)) s = MS::kInvalidParameter;
    if (rs) *rs = s;
}

// Expands into the MObject and MDagPath constructors for one light type; the path form stores the
// shape path in path_ only when attach succeeds, and an invalid path gives kInvalidParameter
// without attaching.
#define KIV_LIGHT_SET(Class, FnType)                                                    \
    Class::Class(MObject& object, MStatus* rs)                                          \
    {                                                                                   \
        MStatus s = attach(object, FnType);                                             \
        if (rs) *rs = s;                                                                \
    }                                                                                   \
    Class::Class(const MDagPath& path, MStatus* rs)                                     \
    {                                                                                   \
        MDagPath shape = path;                                                          \
        if (shape.isValid() && !shape.node().hasFn(MFn::kLight)) shape.extendToShape(); \
        MStatus s = shape.isValid() ? attach(shape.node(), FnType) : MS::kInvalidParameter; \
        if (s) path_ = shape;                                                           \
        if (rs) *rs = s;                                                                \
    }

// Each line defines both constructors for one light type; the const MObject constructor is written
// out separately below, for the spot light only.
KIV_LIGHT_SET(MFnPointLight, MFn::kPointLight)
KIV_LIGHT_SET(MFnDirectionalLight, MFn::kDirectionalLight)
KIV_LIGHT_SET(MFnSpotLight, MFn::kSpotLight)

MFnSpotLight::MFnSpotLight(const MObject& object, MStatus* rs)
{
    MStatus s = attach(object, MFn::kSpotLight);
    if (rs) *rs = s;
}

// Angles are returned and stored exactly as given, with no unit conversion in these accessors.
double MFnSpotLight::coneAngle(MStatus* rs) const { return number(object_, "coneAngle", rs); }
MStatus MFnSpotLight::setConeAngle(double angle) { return setNumber(object_, "coneAngle", {angle}); }
double MFnSpotLight::penumbraAngle(MStatus* rs) const { return number(object_, "penumbraAngle", rs); }
MStatus MFnSpotLight::setPenumbraAngle(double angle) { return setNumber(object_, "penumbraAngle", {angle}); }
// Reads the attribute spelled dropoff, all in lower case.
double MFnSpotLight::dropOff(MStatus* rs) const { return number(object_, "dropoff", rs); }

// ---- Camera

MFnCamera::MFnCamera(MObject& object, MStatus* rs)
{
    // Delegates to setObject, which clears path_ and requires kCamera.
    MStatus s = setObject(object);
    if (rs) *rs = s;
}
MFnCamera::MFnCamera(const MObject& object, MStatus* rs)
{
    MStatus s = setObject(object);
    if (rs) *rs = s;
}
MFnCamera::MFnCamera(const MDagPath& path, MStatus* rs)
{
    MDagPath shape = path;
    // Accepts either the camera shape or its transform, extending a transform to its shape before
    // binding.
    if (shape.isValid() && !shape.node().hasFn(MFn::kCamera)) shape.extendToShape();
    MStatus s = MFnDagNode::setObject(shape);
    if (rs) *rs = s;
}
MStatus MFnCamera::setObject(MObject& object)
{
    path_ = MDagPath();
    return attach(object, MFn::kCamera);
}
MStatus MFnCamera::setObject(const MObject& object)
{
    path_ = MDagPath();
    return attach(object, MFn::kCamera);
}

// Calls the file-scope helper through ::, because this member has the same name and would
// otherwise hide it.
double MFnCamera::number(const char* attr, MStatus* rs) const { return ::number(object_, attr, rs); }

// Boolean attributes are stored as numbers: any non-zero value counts as true, and a failed read
// gives false.
bool MFnCamera::isOrtho(MStatus* rs) const { return number("orthographic", rs) != 0.0; }
double MFnCamera::orthoWidth(MStatus* rs) const { return number("orthographicWidth", rs); }
double MFnCamera::focalLength(MStatus* rs) const { return number("focalLength", rs); }
double MFnCamera::horizontalFilmAperture(MStatus* rs) const { return number("horizontalFilmAperture", rs); }
double MFnCamera::verticalFilmAperture(MStatus* rs) const { return number("verticalFilmAperture", rs); }

// Field of view from the film aperture (inches) and the focal length (millimetres).
double MFnCamera::horizontalFieldOfView(MStatus* rs) const
{
    double f = focalLength(rs);
    // Aperture inches times 25.4 gives millimetres. For example, 1.417 in with 35 mm gives
    // 2*atan(0.5*35.99/35) ≈ 0.95 rad (about 54 degrees). Only the focal-length read reports to
    // rs, and a focal length of zero or less returns 0.
    return f > 0 ? 2.0 * std::atan(0.5 * horizontalFilmAperture() * 25.4 / f) : 0.0;
}
double MFnCamera::verticalFieldOfView(MStatus* rs) const
{
    double f = focalLength(rs);
    return f > 0 ? 2.0 * std::atan(0.5 * verticalFilmAperture() * 25.4 / f) : 0.0;
}
double MFnCamera::aspectRatio(MStatus* rs) const
{
    double v = verticalFilmAperture(rs);
    // A 1.417 by 0.945 aperture gives about 1.5; only the vertical read sets rs, and a vertical
    // aperture of zero or less returns 1.0.
    return v > 0 ? horizontalFilmAperture() / v : 1.0;
}
double MFnCamera::nearClippingPlane(MStatus* rs) const { return number("nearClipPlane", rs); }
double MFnCamera::farClippingPlane(MStatus* rs) const { return number("farClipPlane", rs); }
bool MFnCamera::isDepthOfField(MStatus* rs) const { return number("depthOfField", rs) != 0.0; }
double MFnCamera::focusDistance(MStatus* rs) const { return number("focusDistance", rs); }
double MFnCamera::fStop(MStatus* rs) const { return number("fStop", rs); }

// The sharp range around the focus distance by the thin-lens formula with a 0.019 mm circle of confusion.
double MFnCamera::nearFocusDistance(MStatus* rs) const
{
    // Focal length goes from millimetres to centimetres to match the 0.0019 cm circle of
    // confusion; focusDistance is used as stored, so it must be in the same unit. Only the
    // focal-length read reports to rs.
    double f = focalLength(rs) / 10.0, s = focusDistance(), N = fStop(), c = 0.0019;
    // The hyperfocal distance is h = f²/(N·c). For example, 3.5 cm at f/5.6 gives
    // 12.25/(5.6·0.0019) ≈ 1151.
    double h = f * f / (N * c);
    // The near limit is s·h/(h+s−f); with s = 500 and the values above, 575650/1647.8 ≈ 349.
    return s * h / (h + (s - f));
}
double MFnCamera::farFocusDistance(MStatus* rs) const
{
    double f = focalLength(rs) / 10.0, s = focusDistance(), N = fStop(), c = 0.0019;
    double h = f * f / (N * c);
    // With s = 500, d ≈ 1151 − 496.5 ≈ 655, giving a far limit of about 879; d reaches zero once s
    // − f reaches h.
    double d = h - (s - f);
    // 1e20 represents an unbounded far limit when the focus is at or beyond the hyperfocal
    // distance.
    return d > 0 ? s * h / d : 1e20;
}

MPoint MFnCamera::eyePoint(MSpace::Space space, MStatus* rs) const
{
    // Fails only when the object maps to no scene node; the eye is the shape's local origin.
    if (!kivhost::nodeOf(object_)) {
        setStatus(rs, MS::kFailure);
        return MPoint();
    }
    setStatus(rs, MS::kSuccess);
    MPoint p(0, 0, 0);
    // World space carries the origin through the inclusive matrix of the path pathOrFirst()
    // returns; any other space returns the local origin.
    if (space == MSpace::kWorld) p = p * pathOrFirst().inclusiveMatrix();
    return p;
}

MVector MFnCamera::viewDirection(MSpace::Space space, MStatus* rs) const
{
    if (!kivhost::nodeOf(object_)) {
        setStatus(rs, MS::kFailure);
        return MVector();
    }
    setStatus(rs, MS::kSuccess);
    MVector d(0, 0, -1);
    // The camera looks down local -Z; in world space the transformed axis is normalized, so scale
    // in the matrix does not change its length.
    return space == MSpace::kWorld ? (d * pathOrFirst().inclusiveMatrix()).normal() : d;
}

MVector MFnCamera::upDirection(MSpace::Space space, MStatus* rs) const
{
    if (!kivhost::nodeOf(object_)) {
        setStatus(rs, MS::kFailure);
        return MVector();
    }
    setStatus(rs, MS::kSuccess);
    // Up is local +Y, transformed and normalized like the view direction.
    MVector d(0, 1, 0);
    return space == MSpace::kWorld ? (d * pathOrFirst().inclusiveMatrix()).normal() : d;
}

MVector MFnCamera::rightDirection(MSpace::Space space, MStatus* rs) const
{
    if (!kivhost::nodeOf(object_)) {
        setStatus(rs, MS::kFailure);
        return MVector();
    }
    setStatus(rs, MS::kSuccess);
    // Right is local +X, with the same treatment.
    MVector d(1, 0, 0);
    return space == MSpace::kWorld ? (d * pathOrFirst().inclusiveMatrix()).normal() : d;
}

// ---- MAnimControl

namespace {
// Play state is only this flag: playForward and stop set it, and nothing in this file advances the
// current frame.
bool gPlaying = false;
}

MTime MAnimControl::minTime() { return MTime(Scene::get().minFrame(), MTime::uiUnit()); }
MTime MAnimControl::maxTime() { return MTime(Scene::get().maxFrame(), MTime::uiUnit()); }
// Converts the time to UI-unit frames and keeps the current max frame as the other end of the
// range.
MStatus MAnimControl::setMinTime(MTime time)
{
    Scene::get().setRange(time.as(MTime::uiUnit()), Scene::get().maxFrame());
    return MS::kSuccess;
}
MStatus MAnimControl::setMaxTime(MTime time)
{
    Scene::get().setRange(Scene::get().minFrame(), time.as(MTime::uiUnit()));
    return MS::kSuccess;
}
MStatus MAnimControl::setMinMaxTime(MTime min, MTime max)
{
    // Rejects a reversed range, such as min 10 and max 5, without touching the scene; equal ends
    // are accepted.
    if (max < min) return MS::kInvalidParameter;
    Scene::get().setRange(min.as(MTime::uiUnit()), max.as(MTime::uiUnit()));
    return MS::kSuccess;
}
MTime MAnimControl::currentTime() { return MTime(Scene::get().currentFrame(), MTime::uiUnit()); }
// Plug reads evaluate keyframes at the current time, so setting it is all a re-evaluation needs.
MStatus MAnimControl::setCurrentTime(const MTime& time)
{
    // A unit with zero seconds per unit cannot be turned into frames, so it is rejected before the
    // scene changes.
    if (MTime::secondsPerUnit(time.unit()) == 0.0) return MS::kInvalidParameter;
    Scene::get().setCurrentFrame(time.as(MTime::uiUnit()));
    return MS::kSuccess;
}
MStatus MAnimControl::stop()
{
    gPlaying = false;
    return MS::kSuccess;
}
MStatus MAnimControl::playForward()
{
    gPlaying = true;
    return MS::kSuccess;
}
bool MAnimControl::isPlaying() { return gPlaying; }
