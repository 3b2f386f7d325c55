// Attribute function sets and data objects.
#include "core/scene.h"

#include <maya/MFnCompoundAttribute.h>
#include <maya/MFnLightDataAttribute.h>
#include <maya/MFnMatrixAttribute.h>
#include <maya/MFnMatrixData.h>
#include <maya/MFnMessageAttribute.h>
#include <maya/MFnNumericAttribute.h>
#include <maya/MFnStringData.h>
#include <maya/MFnTypedAttribute.h>

#include <cstdint>

using kivhost::Attribute;
using kivhost::AttributePtr;

namespace {
// Writes the status only when the caller supplied an out-pointer, so every method below can call
// this unconditionally and callers that pass null simply get no report.
void setStatus(MStatus* rs, MStatus::MStatusCode code)
{
    if (rs) *rs = MStatus(code);
}

// Resolves the function set's object to its Attribute record. Every method below treats a null
// result as failure and then touches no fields.
Attribute* attr(const MObject& o) { return kivhost::attributeOf(o); }

// An empty long or short name makes each create method below return a null MObject with
// kInvalidParameter before anything is built.
bool validNames(const MString& longName, const MString& shortName)
{
    return longName.length() > 0 && shortName.length() > 0;
}

// These values pick which boolean field of Attribute flagRef hands back; MFnAttribute's getters
// and setters pass them through the int parameter of flag and setFlag.
enum Flag { kReadable, kWritable, kConnectable, kStorable, kKeyable, kHidden, kArray, kUsedAsColor, kRenderSource,
            kCached, kInternal, kIndexMatters, kDynamic };

// Returns a reference so one helper serves both reading (flag) and writing (setFlag). Any value
// without a case, including integers outside the enum, falls to the dynamic field. The caller must
// pass a non-null pointer; both callers check before calling.
bool& flagRef(Attribute* a, int f)
{
    switch (f) {
    case kReadable: return a->readable;
    case kWritable: return a->writable;
    case kConnectable: return a->connectable;
    case kStorable: return a->storable;
    case kKeyable: return a->keyable;
    case kHidden: return a->hidden;
    case kArray: return a->array;
    case kUsedAsColor: return a->usedAsColor;
    case kRenderSource: return a->renderSource;
    case kCached: return a->cached;
    case kInternal: return a->internal;
    case kIndexMatters: return a->indexMatters;
    // kDynamic has no case of its own and is served by this branch.
    default: return a->dynamic;
    }
}
}  // namespace

// ---- MFnAttribute

MFnAttribute::MFnAttribute(MObject& object, MStatus* rs)
{
    // The status from attach is forwarded only when requested. The function set is constructed
    // either way, so later calls on it must still handle a null attribute.
    MStatus s = attach(object, MFn::kAttribute);
    if (rs) *rs = s;
}
MFnAttribute::MFnAttribute(const MObject& object, MStatus* rs)
{
    MStatus s = attach(object, MFn::kAttribute);
    if (rs) *rs = s;
}

// An unattached function set yields an empty string with kFailure instead of dereferencing null.
MString MFnAttribute::name(MStatus* rs) const
{
    Attribute* a = attr(object_);
    setStatus(rs, a ? MS::kSuccess : MS::kFailure);
    return a ? MString(a->longName) : MString();
}
MString MFnAttribute::shortName(MStatus* rs) const
{
    Attribute* a = attr(object_);
    setStatus(rs, a ? MS::kSuccess : MS::kFailure);
    return a ? MString(a->shortName) : MString();
}
// A top-level attribute has no parent, so it takes the same null-object, kFailure path as an
// unattached function set.
MObject MFnAttribute::parent(MStatus* rs) const
{
    Attribute* a = attr(object_);
    if (!a || !a->parent) {
        setStatus(rs, MS::kFailure);
        return MObject();
    }
    // Children keep a plain pointer to their parent; hand out a handle that does not own it.
    setStatus(rs, MS::kSuccess);
    // The aliasing shared_ptr constructor pairs an empty owner with the raw parent pointer. The
    // handle therefore has no control block, never deletes the parent, and is usable only while
    // something else keeps that parent alive.
    return MObject(std::shared_ptr<kivhost::ObjectData>(std::shared_ptr<kivhost::ObjectData>(), a->parent));
}

bool MFnAttribute::flag(int f, MStatus* rs) const
{
    Attribute* a = attr(object_);
    setStatus(rs, a ? MS::kSuccess : MS::kFailure);
    // A false return is ambiguous between a cleared flag and an unattached function set; only rs
    // tells them apart.
    return a ? flagRef(a, f) : false;
}

MStatus MFnAttribute::setFlag(int f, bool state)
{
    Attribute* a = attr(object_);
    if (!a) return MS::kFailure;
    // Assigning through the returned reference updates the Attribute field in place. Every other
    // holder of the same attribute object sees the change.
    flagRef(a, f) = state;
    return MS::kSuccess;
}

bool MFnAttribute::isReadable(MStatus* rs) const { return flag(kReadable, rs); }
bool MFnAttribute::isWritable(MStatus* rs) const { return flag(kWritable, rs); }
bool MFnAttribute::isConnectable(MStatus* rs) const { return flag(kConnectable, rs); }
bool MFnAttribute::isStorable(MStatus* rs) const { return flag(kStorable, rs); }
bool MFnAttribute::isKeyable(MStatus* rs) const { return flag(kKeyable, rs); }
bool MFnAttribute::isHidden(MStatus* rs) const { return flag(kHidden, rs); }
bool MFnAttribute::isArray(MStatus* rs) const { return flag(kArray, rs); }
bool MFnAttribute::isUsedAsColor(MStatus* rs) const { return flag(kUsedAsColor, rs); }
bool MFnAttribute::isRenderSource(MStatus* rs) const { return flag(kRenderSource, rs); }
// kDynamic reaches the default branch of flagRef, which is the dynamic field.
bool MFnAttribute::isDynamic(MStatus* rs) const { return flag(kDynamic, rs); }
MStatus MFnAttribute::setReadable(bool s) { return setFlag(kReadable, s); }
MStatus MFnAttribute::setWritable(bool s) { return setFlag(kWritable, s); }
MStatus MFnAttribute::setConnectable(bool s) { return setFlag(kConnectable, s); }
MStatus MFnAttribute::setStorable(bool s) { return setFlag(kStorable, s); }
MStatus MFnAttribute::setKeyable(bool s) { return setFlag(kKeyable, s); }
MStatus MFnAttribute::setHidden(bool s) { return setFlag(kHidden, s); }
MStatus MFnAttribute::setArray(bool s) { return setFlag(kArray, s); }
MStatus MFnAttribute::setUsedAsColor(bool s) { return setFlag(kUsedAsColor, s); }
MStatus MFnAttribute::setRenderSource(bool s) { return setFlag(kRenderSource, s); }
MStatus MFnAttribute::setCached(bool s) { return setFlag(kCached, s); }
MStatus MFnAttribute::setInternal(bool s) { return setFlag(kInternal, s); }
MStatus MFnAttribute::setIndexMatters(bool s) { return setFlag(kIndexMatters, s); }
MStatus MFnAttribute::setChannelBox(bool) { return attr(object_) ? MS::kSuccess : MS::kFailure; }
MStatus MFnAttribute::setAffectsAppearance(bool) { return attr(object_) ? MS::kSuccess : MS::kFailure; }
MStatus MFnAttribute::setDisconnectBehavior(DisconnectBehavior) { return attr(object_) ? MS::kSuccess : MS::kFailure; }
MStatus MFnAttribute::setNiceNameOverride(const MString&) { return attr(object_) ? MS::kSuccess : MS::kFailure; }

// ---- MFnNumericAttribute

MFnNumericAttribute::MFnNumericAttribute(MObject& object, MStatus* rs)
{
    MStatus s = attach(object, MFn::kNumericAttribute);
    if (rs) *rs = s;
}
MFnNumericAttribute::MFnNumericAttribute(const MObject& object, MStatus* rs)
{
    MStatus s = attach(object, MFn::kNumericAttribute);
    if (rs) *rs = s;
}

// The default value is handed to makeNumeric, which decides how it fills the attribute's stored
// numbers.
MObject MFnNumericAttribute::create(const MString& fullName, const MString& briefName, MFnNumericData::Type unitType,
                                    double defaultValue, MStatus* rs)
{
    // The range test assumes the Type enum runs from kInvalid up to the kLast sentinel, so both
    // sentinels themselves are rejected.
    if (!validNames(fullName, briefName) || unitType <= MFnNumericData::kInvalid || unitType >= MFnNumericData::kLast) {
        setStatus(rs, MS::kInvalidParameter);
        return MObject();
    }
    // object_ is replaced, so the function set now refers to the new attribute and no longer to
    // whatever it was attached to before.
    object_ = MObject(kivhost::makeNumeric(fullName.asChar(), briefName.asChar(), unitType, defaultValue));
    setStatus(rs, MS::kSuccess);
    return object_;
}

// Builds a 2- or 3-component compound from existing numeric attributes. Null arguments are
// skipped, so passing two children and a null third gives a 2-component compound. Any non-null
// child that is not Numeric, or already has a parent, fails the whole call.
MObject MFnNumericAttribute::create(const MString& fullName, const MString& briefName, const MObject& child1,
                                    const MObject& child2, const MObject& child3, MStatus* rs)
{
    std::vector<AttributePtr> children;
    for (const MObject* c : {&child1, &child2, &child3}) {
        if (c->isNull()) continue;
        auto a = std::dynamic_pointer_cast<Attribute>(c->kivData());
        if (!a || a->kind != Attribute::Kind::Numeric || a->parent) {
            setStatus(rs, MS::kInvalidParameter);
            return MObject();
        }
        children.push_back(a);
    }
    // The child count is tested after skipping nulls. Example: child1 valid with child2 and child3
    // null leaves one child, which gives kInvalidParameter.
    if (!validNames(fullName, briefName) || children.size() < 2) {
        setStatus(rs, MS::kInvalidParameter);
        return MObject();
    }
    auto a = kivhost::makeCompound(fullName.asChar(), briefName.asChar(), children);
    a->kind = Attribute::Kind::NumericCompound;
    // Only the first child decides between the double and float variants. Example: children of
    // kDouble, kFloat, kFloat give k3Double, while any non-double first child, integers included,
    // gives a float variant.
    bool dbl = children[0]->numericType == MFnNumericData::kDouble;
    a->numericType = children.size() == 2 ? (dbl ? MFnNumericData::k2Double : MFnNumericData::k2Float)
                                          : (dbl ? MFnNumericData::k3Double : MFnNumericData::k3Float);
    object_ = MObject(a);
    setStatus(rs, MS::kSuccess);
    return object_;
}

// createPoint calls the same helper with "XYZ" instead of "RGB". Setting usedAsColor afterwards is
// the only other difference between the two in this file.
MObject MFnNumericAttribute::createColor(const MString& fullName, const MString& briefName, MStatus* rs)
{
    if (!validNames(fullName, briefName)) {
        setStatus(rs, MS::kInvalidParameter);
        return MObject();
    }
    auto a = kivhost::makeNumericCompound(fullName.asChar(), briefName.asChar(), MFnNumericData::kFloat, "RGB");
    a->usedAsColor = true;
    object_ = MObject(a);
    setStatus(rs, MS::kSuccess);
    return object_;
}

MObject MFnNumericAttribute::createPoint(const MString& fullName, const MString& briefName, MStatus* rs)
{
    if (!validNames(fullName, briefName)) {
        setStatus(rs, MS::kInvalidParameter);
        return MObject();
    }
    object_ = MObject(kivhost::makeNumericCompound(fullName.asChar(), briefName.asChar(), MFnNumericData::kFloat, "XYZ"));
    setStatus(rs, MS::kSuccess);
    return object_;
}

// The pointer is stored as an integer and never dereferenced here. Keeping it valid for as long as
// the attribute is read is left to the caller.
MObject MFnNumericAttribute::createAddr(const MString& fullName, const MString& briefName, void* defaultValue,
                                        MStatus* rs)
{
    if (!validNames(fullName, briefName)) {
        setStatus(rs, MS::kInvalidParameter);
        return MObject();
    }
    auto a = kivhost::makeNumeric(fullName.asChar(), briefName.asChar(), MFnNumericData::kAddr, 0);
    // Clearing the numbers means getDefault(double&) later returns kFailure for this attribute,
    // because that method requires a non-empty list.
    a->defaultValue.numbers.clear();
    a->defaultValue.address = reinterpret_cast<std::uintptr_t>(defaultValue);
    object_ = MObject(a);
    setStatus(rs, MS::kSuccess);
    return object_;
}

MFnNumericData::Type MFnNumericAttribute::unitType(MStatus* rs) const
{
    Attribute* a = attr(object_);
    setStatus(rs, a ? MS::kSuccess : MS::kFailure);
    return a ? a->numericType : MFnNumericData::kInvalid;
}

namespace {
// Sets one limit of a numeric attribute: its "has" flag and its value.
MStatus setLimit(Attribute* a, bool Attribute::*has, double Attribute::*value, double m)
{
    // Pointer-to-member parameters let the hard and soft limits share one body. Example: setMin
    // passes &Attribute::hasMin and &Attribute::minValue, so both fields are set together.
    if (!a) return MS::kFailure;
    a->*has = true;
    a->*value = m;
    return MS::kSuccess;
}
}  // namespace

MStatus MFnNumericAttribute::setMin(double m)
{
    return setLimit(attr(object_), &Attribute::hasMin, &Attribute::minValue, m);
}
// The attribute holds a single scalar minimum, so the multi-component overloads keep only their
// first argument. Example: setMin(0.0, -1.0) stores 0.0; setMax below behaves the same way.
MStatus MFnNumericAttribute::setMin(double m, double) { return setMin(m); }
MStatus MFnNumericAttribute::setMin(double m, double, double) { return setMin(m); }
MStatus MFnNumericAttribute::setMax(double m)
{
    return setLimit(attr(object_), &Attribute::hasMax, &Attribute::maxValue, m);
}
MStatus MFnNumericAttribute::setMax(double m, double) { return setMax(m); }
MStatus MFnNumericAttribute::setMax(double m, double, double) { return setMax(m); }
MStatus MFnNumericAttribute::setSoftMin(double m)
{
    return setLimit(attr(object_), &Attribute::hasSoftMin, &Attribute::softMin, m);
}
MStatus MFnNumericAttribute::setSoftMax(double m)
{
    return setLimit(attr(object_), &Attribute::hasSoftMax, &Attribute::softMax, m);
}
// False covers both "no minimum set" and "unattached"; rs distinguishes them.
bool MFnNumericAttribute::hasMin(MStatus* rs) const
{
    Attribute* a = attr(object_);
    setStatus(rs, a ? MS::kSuccess : MS::kFailure);
    return a && a->hasMin;
}
bool MFnNumericAttribute::hasMax(MStatus* rs) const
{
    Attribute* a = attr(object_);
    setStatus(rs, a ? MS::kSuccess : MS::kFailure);
    return a && a->hasMax;
}
// On failure m is left untouched, so callers should check the status before using it.
MStatus MFnNumericAttribute::getMin(double& m) const
{
    Attribute* a = attr(object_);
    if (!a || !a->hasMin) return MS::kFailure;
    m = a->minValue;
    return MS::kSuccess;
}
MStatus MFnNumericAttribute::getMax(double& m) const
{
    Attribute* a = attr(object_);
    if (!a || !a->hasMax) return MS::kFailure;
    m = a->maxValue;
    return MS::kSuccess;
}

namespace {
// Sets the defaults of a numeric attribute or of the numeric children of a compound.
MStatus setDefaults(Attribute* a, std::vector<double> values)
{
    // The values vector is taken by value so it can be broadcast or trimmed locally. For a numeric
    // compound, a single value is copied to every child. Example: {0.5} on a three-child compound
    // gives each child {0.5}. Values beyond the child count are ignored. Too few values fail with
    // nothing changed.
    if (!a) return MS::kFailure;
    if (a->kind == Attribute::Kind::NumericCompound) {
        if (values.size() == 1) values.assign(a->children.size(), values[0]);
        if (values.size() < a->children.size()) return MS::kInvalidParameter;
        // Each child gets a one-element list, replacing whatever default it had before.
        for (size_t i = 0; i < a->children.size(); ++i) a->children[i]->defaultValue.numbers = {values[i]};
        return MS::kSuccess;
    }
    // Typed, matrix, message and light-data kinds are rejected here; only plain numerics continue.
    if (a->kind != Attribute::Kind::Numeric) return MS::kInvalidParameter;
    // A single value is broadcast to the count given by Attribute::valueCount. Example: one value
    // for a count of 3 becomes three copies, while two values for a count of 3 fail.
    if (values.size() == 1) values.assign(a->valueCount(), values[0]);
    if (values.size() < static_cast<size_t>(a->valueCount())) return MS::kInvalidParameter;
    // The list is trimmed to the exact count. Example: three values for a count of 2 keep only the
    // first two.
    values.resize(a->valueCount());
    a->defaultValue.numbers = values;
    return MS::kSuccess;
}
}  // namespace

// Booleans are stored as 1.0 or 0.0, like every other numeric default.
MStatus MFnNumericAttribute::setDefault(bool v) { return setDefaults(attr(object_), {v ? 1.0 : 0.0}); }
MStatus MFnNumericAttribute::setDefault(int v) { return setDefaults(attr(object_), {static_cast<double>(v)}); }
MStatus MFnNumericAttribute::setDefault(float v) { return setDefaults(attr(object_), {static_cast<double>(v)}); }
MStatus MFnNumericAttribute::setDefault(double v) { return setDefaults(attr(object_), {v}); }
// The floats widen to double inside the braced list; that widening is not a narrowing conversion,
// so no casts are needed.
MStatus MFnNumericAttribute::setDefault(float a, float b) { return setDefaults(attr(object_), {a, b}); }
MStatus MFnNumericAttribute::setDefault(float a, float b, float c) { return setDefaults(attr(object_), {a, b, c}); }
MStatus MFnNumericAttribute::setDefault(double a, double b, double c) { return setDefaults(attr(object_), {a, b, c}); }
// Only plain numerics pass. A compound keeps its defaults on its children and fails here, even
// though setDefaults accepts it.
MStatus MFnNumericAttribute::getDefault(double& value) const
{
    Attribute* a = attr(object_);
    if (!a || a->kind != Attribute::Kind::Numeric || a->defaultValue.numbers.empty()) return MS::kFailure;
    value = a->defaultValue.numbers[0];
    return MS::kSuccess;
}
// Reads the first number of each of the first three children, matching how setDefaults stores one
// number per compound child. A plain numeric has no children and fails the size check.
MStatus MFnNumericAttribute::getDefault(float& v1, float& v2, float& v3) const
{
    Attribute* a = attr(object_);
    if (!a || a->children.size() < 3) return MS::kFailure;
    v1 = static_cast<float>(a->children[0]->defaultValue.numbers[0]);
    v2 = static_cast<float>(a->children[1]->defaultValue.numbers[0]);
    v3 = static_cast<float>(a->children[2]->defaultValue.numbers[0]);
    return MS::kSuccess;
}

// ---- Compound, typed, matrix, message, light data

MFnCompoundAttribute::MFnCompoundAttribute(MObject& object, MStatus* rs)
{
    MStatus s = attach(object, MFn::kCompoundAttribute);
    if (rs) *rs = s;
}
MFnCompoundAttribute::MFnCompoundAttribute(const MObject& object, MStatus* rs)
{
    MStatus s = attach(object, MFn::kCompoundAttribute);
    if (rs) *rs = s;
}
MObject MFnCompoundAttribute::create(const MString& fullName, const MString& briefName, MStatus* rs)
{
    if (!validNames(fullName, briefName)) {
        setStatus(rs, MS::kInvalidParameter);
        return MObject();
    }
    // The compound starts with no children; addChild attaches them one at a time.
    object_ = MObject(kivhost::makeCompound(fullName.asChar(), briefName.asChar(), {}));
    setStatus(rs, MS::kSuccess);
    return object_;
}
// Rejects a null or non-attribute child, a child that already has a parent, and the compound
// itself. Ownership stays with the shared pointer in children, and the child holds only a raw
// back-pointer.
MStatus MFnCompoundAttribute::addChild(const MObject& child)
{
    Attribute* a = attr(object_);
    auto c = std::dynamic_pointer_cast<Attribute>(child.kivData());
    if (!a || !c || c->parent || c.get() == a) return MS::kInvalidParameter;
    // The parent link and the child entry are both written only after every check has passed. A
    // rejected call therefore leaves both attributes unchanged.
    c->parent = a;
    a->children.push_back(c);
    // The counter returned by attributeShapes is bumped once per successful addition.
    ++kivhost::attributeShapes();
    return MS::kSuccess;
}
unsigned int MFnCompoundAttribute::numChildren(MStatus* rs) const
{
    Attribute* a = attr(object_);
    setStatus(rs, a ? MS::kSuccess : MS::kFailure);
    return a ? static_cast<unsigned int>(a->children.size()) : 0;
}
// Unlike parent(), this returns an owning handle built from the shared child pointer.
MObject MFnCompoundAttribute::child(unsigned int index, MStatus* rs) const
{
    Attribute* a = attr(object_);
    if (!a || index >= a->children.size()) {
        setStatus(rs, MS::kInvalidParameter);
        return MObject();
    }
    setStatus(rs, MS::kSuccess);
    return MObject(a->children[index]);
}

MFnTypedAttribute::MFnTypedAttribute(MObject& object, MStatus* rs)
{
    MStatus s = attach(object, MFn::kTypedAttribute);
    if (rs) *rs = s;
}
MFnTypedAttribute::MFnTypedAttribute(const MObject& object, MStatus* rs)
{
    MStatus s = attach(object, MFn::kTypedAttribute);
    if (rs) *rs = s;
}
// Builds the Attribute directly instead of through a make helper. Long and short names and the
// data type are set here.
MObject MFnTypedAttribute::create(const MString& fullName, const MString& briefName, MFnData::Type type,
                                  const MObject& defaultData, MStatus* rs)
{
    if (!validNames(fullName, briefName) || type <= MFnData::kInvalid || type >= MFnData::kLast) {
        setStatus(rs, MS::kInvalidParameter);
        return MObject();
    }
    auto a = std::make_shared<Attribute>();
    a->kind = Attribute::Kind::Typed;
    a->dataType = type;
    a->longName = fullName.asChar();
    a->shortName = briefName.asChar();
    // When defaultData carries no DataObject, create still succeeds and the attribute keeps the
    // default it was constructed with.
    if (auto* d = dynamic_cast<kivhost::DataObject*>(defaultData.kivData().get())) a->defaultValue = d->value;
    object_ = MObject(a);
    setStatus(rs, MS::kSuccess);
    return object_;
}
MFnData::Type MFnTypedAttribute::attrType(MStatus* rs) const
{
    Attribute* a = attr(object_);
    setStatus(rs, a ? MS::kSuccess : MS::kFailure);
    return a ? a->dataType : MFnData::kInvalid;
}
// Unlike create, a missing DataObject here is an error, and the call returns kInvalidParameter.
MStatus MFnTypedAttribute::setDefault(const MObject& defaultData)
{
    Attribute* a = attr(object_);
    auto* d = dynamic_cast<kivhost::DataObject*>(defaultData.kivData().get());
    if (!a || !d) return MS::kInvalidParameter;
    a->defaultValue = d->value;
    return MS::kSuccess;
}

MFnMatrixAttribute::MFnMatrixAttribute(MObject& object, MStatus* rs)
{
    MStatus s = attach(object, MFn::kMatrixAttribute);
    if (rs) *rs = s;
}
// The matrix Type argument is not used; the attribute's contents come entirely from makeMatrix.
MObject MFnMatrixAttribute::create(const MString& fullName, const MString& briefName, Type, MStatus* rs)
{
    if (!validNames(fullName, briefName)) {
        setStatus(rs, MS::kInvalidParameter);
        return MObject();
    }
    object_ = MObject(kivhost::makeMatrix(fullName.asChar(), briefName.asChar()));
    setStatus(rs, MS::kSuccess);
    return object_;
}

MObject MFnMessageAttribute::create(const MString& fullName, const MString& briefName, MStatus* rs)
{
    // Only the two names are validated before makeMessage builds the attribute.
    if (!validNames(fullName, briefName)) {
        setStatus(rs, MS::kInvalidParameter);
        return MObject();
    }
    object_ = MObject(kivhost::makeMessage(fullName.asChar(), briefName.asChar()));
    setStatus(rs, MS::kSuccess);
    return object_;
}

MFnLightDataAttribute::MFnLightDataAttribute(MObject& object, MStatus* rs)
{
    MStatus s = attach(object, MFn::kLightDataAttribute);
    if (rs) *rs = s;
}
// All eight children are mandatory; unlike the numeric compound, a null argument fails instead of
// being skipped. Their order fixes the child indices that setDefault relies on: 0 is direction and
// 7 is blindData.
MObject MFnLightDataAttribute::create(const MString& fullName, const MString& briefName, const MObject& direction,
                                      const MObject& intensity, const MObject& ambient, const MObject& diffuse,
                                      const MObject& specular, const MObject& shadowFraction,
                                      const MObject& preShadowIntensity, const MObject& blindData, MStatus* rs)
{
    std::vector<AttributePtr> children;
    for (const MObject* c : {&direction, &intensity, &ambient, &diffuse, &specular, &shadowFraction,
                             &preShadowIntensity, &blindData}) {
        auto a = std::dynamic_pointer_cast<Attribute>(c->kivData());
        // Any attribute kind is accepted as a child, but one that already has a parent is
        // rejected.
        if (!a || a->parent) {
            setStatus(rs, MS::kInvalidParameter);
            return MObject();
        }
        children.push_back(a);
    }
    if (!validNames(fullName, briefName)) {
        setStatus(rs, MS::kInvalidParameter);
        return MObject();
    }
    auto a = kivhost::makeCompound(fullName.asChar(), briefName.asChar(), children);
    // makeCompound's kind is overwritten, so this attribute reports LightData instead of an
    // ordinary compound.
    a->kind = Attribute::Kind::LightData;
    object_ = MObject(a);
    setStatus(rs, MS::kSuccess);
    return object_;
}
MObject MFnLightDataAttribute::child(unsigned int index, MStatus* rs) const
{
    Attribute* a = attr(object_);
    // The index must be below the child count, which create makes eight.
    if (!a || index >= a->children.size()) {
        setStatus(rs, MS::kInvalidParameter);
        return MObject();
    }
    setStatus(rs, MS::kSuccess);
    return MObject(a->children[index]);
}
MStatus MFnLightDataAttribute::setDefault(float dirX, float dirY, float dirZ, float intR, float intG, float intB,
                                          bool ambient, bool diffuse, bool specular, float shadowFraction,
                                          float preShadowIntensity, void* blindData)
{
    Attribute* a = attr(object_);
    // Exactly eight children are required, the number that create always produces.
    if (!a || a->children.size() != 8) return MS::kFailure;
    // The status of each setDefaults call is not checked. Once the child count matches, the method
    // reports kSuccess even if a child's shape did not accept its values.
    setDefaults(a->children[0].get(), {dirX, dirY, dirZ});
    setDefaults(a->children[1].get(), {intR, intG, intB});
    // Each flag becomes 1.0 or 0.0 and is broadcast by setDefaults to whatever count the child
    // holds.
    setDefaults(a->children[2].get(), {ambient ? 1.0 : 0.0});
    setDefaults(a->children[3].get(), {diffuse ? 1.0 : 0.0});
    setDefaults(a->children[4].get(), {specular ? 1.0 : 0.0});
    setDefaults(a->children[5].get(), {shadowFraction});
    setDefaults(a->children[6].get(), {preShadowIntensity});
    // Like createAddr, the blind data pointer is kept as an integer address and is not
    // dereferenced here.
    a->children[7]->defaultValue.address = reinterpret_cast<std::uintptr_t>(blindData);
    return MS::kSuccess;
}

// ---- Data objects

MFnNumericData::MFnNumericData(MObject& object, MStatus* rs)
{
    MStatus s = attach(object, MFn::kNumericData);
    if (rs) *rs = s;
}
MFnNumericData::MFnNumericData(const MObject& object, MStatus* rs)
{
    MStatus s = attach(object, MFn::kNumericData);
    if (rs) *rs = s;
}
MObject MFnNumericData::create(Type dataType, MStatus* rs)
{
    // Both sentinels are rejected, as in MFnNumericAttribute::create.
    if (dataType <= kInvalid || dataType >= kLast) {
        setStatus(rs, MS::kInvalidParameter);
        return MObject();
    }
    // The new data object holds no numbers, so getData fails until setData has stored enough
    // values.
    auto d = std::make_shared<kivhost::DataObject>();
    d->type = MFn::kNumericData;
    d->numericType = dataType;
    object_ = MObject(d);
    setStatus(rs, MS::kSuccess);
    return object_;
}
MFnNumericData::Type MFnNumericData::numericType(MStatus* rs) const
{
    // A function set that is not on a DataObject reports kInvalid with kFailure.
    auto* d = dynamic_cast<kivhost::DataObject*>(object_.kivData().get());
    setStatus(rs, d ? MS::kSuccess : MS::kFailure);
    return d ? d->numericType : kInvalid;
}

namespace {
// Outputs are filled in order from the stored doubles via static_cast. Example: stored {1.7, 2.2,
// 3.9} read through getData(int&, int&) gives 1 and 2; the fractions are truncated and the third
// value is ignored.
template <class T>
MStatus getN(const MObject& o, std::initializer_list<T*> out)
{
    auto* d = dynamic_cast<kivhost::DataObject*>(o.kivData().get());
    // Needs at least as many stored numbers as outputs. On failure no output is written.
    if (!d || d->value.numbers.size() < out.size()) return MS::kFailure;
    size_t i = 0;
    for (T* p : out) *p = static_cast<T>(d->value.numbers[i++]);
    return MS::kSuccess;
}
// Replaces the whole list without checking numericType. Example: two values set on k3Float data
// leave two numbers, and a three-output getData then fails.
MStatus setN(const MObject& o, std::vector<double> values)
{
    auto* d = dynamic_cast<kivhost::DataObject*>(o.kivData().get());
    if (!d) return MS::kFailure;
    d->value.numbers = std::move(values);
    return MS::kSuccess;
}
}  // namespace

MStatus MFnNumericData::getData(short& a, short& b) const { return getN<short>(object_, {&a, &b}); }
MStatus MFnNumericData::getData(int& a, int& b) const { return getN<int>(object_, {&a, &b}); }
MStatus MFnNumericData::getData(float& a, float& b) const { return getN<float>(object_, {&a, &b}); }
MStatus MFnNumericData::getData(double& a, double& b) const { return getN<double>(object_, {&a, &b}); }
MStatus MFnNumericData::getData(short& a, short& b, short& c) const { return getN<short>(object_, {&a, &b, &c}); }
MStatus MFnNumericData::getData(int& a, int& b, int& c) const { return getN<int>(object_, {&a, &b, &c}); }
MStatus MFnNumericData::getData(float& a, float& b, float& c) const { return getN<float>(object_, {&a, &b, &c}); }
MStatus MFnNumericData::getData(double& a, double& b, double& c) const { return getN<double>(object_, {&a, &b, &c}); }
// The explicit double() casts matter because short or int to double inside braces is a narrowing
// conversion. Float to double, used in the overloads below, is not.
MStatus MFnNumericData::setData(short a, short b) { return setN(object_, {double(a), double(b)}); }
MStatus MFnNumericData::setData(int a, int b) { return setN(object_, {double(a), double(b)}); }
MStatus MFnNumericData::setData(float a, float b) { return setN(object_, {a, b}); }
MStatus MFnNumericData::setData(double a, double b) { return setN(object_, {a, b}); }
MStatus MFnNumericData::setData(short a, short b, short c) { return setN(object_, {double(a), double(b), double(c)}); }
MStatus MFnNumericData::setData(int a, int b, int c) { return setN(object_, {double(a), double(b), double(c)}); }
MStatus MFnNumericData::setData(float a, float b, float c) { return setN(object_, {a, b, c}); }
MStatus MFnNumericData::setData(double a, double b, double c) { return setN(object_, {a, b, c}); }

MFnStringData::MFnStringData(MObject& object, MStatus* rs)
{
    MStatus s = attach(object, MFn::kStringData);
    if (rs) *rs = s;
}
// No validation is done, so creation always reports kSuccess. The string is stored through asChar.
MObject MFnStringData::create(const MString& str, MStatus* rs)
{
    auto d = std::make_shared<kivhost::DataObject>();
    d->type = MFn::kStringData;
    d->value.text = str.asChar();
    object_ = MObject(d);
    setStatus(rs, MS::kSuccess);
    return object_;
}
MString MFnStringData::string(MStatus* rs) const
{
    auto* d = dynamic_cast<kivhost::DataObject*>(object_.kivData().get());
    setStatus(rs, d ? MS::kSuccess : MS::kFailure);
    // Without a DataObject, the caller gets an empty string and kFailure.
    return d ? MString(d->value.text) : MString();
}
MStatus MFnStringData::set(const MString& newString)
{
    auto* d = dynamic_cast<kivhost::DataObject*>(object_.kivData().get());
    if (!d) return MS::kFailure;
    // Overwrites the stored text in place, so every handle sharing this data object sees the new
    // string.
    d->value.text = newString.asChar();
    return MS::kSuccess;
}

MFnMatrixData::MFnMatrixData(MObject& object, MStatus* rs)
{
    MStatus s = attach(object, MFn::kMatrixData);
    if (rs) *rs = s;
}
MFnMatrixData::MFnMatrixData(const MObject& object, MStatus* rs)
{
    MStatus s = attach(object, MFn::kMatrixData);
    if (rs) *rs = s;
}
// Matrix data creation always succeeds; the given matrix becomes the stored value.
MObject MFnMatrixData::create(const MMatrix& matrix, MStatus* rs)
{
    auto d = std::make_shared<kivhost::DataObject>();
    d->type = MFn::kMatrixData;
    d->value.matrix = matrix;
    object_ = MObject(d);
    setStatus(rs, MS::kSuccess);
    return object_;
}
const MMatrix& MFnMatrixData::matrix(MStatus* rs) const
{
    // A function-local static is needed so a reference can still be returned on failure. MMatrix
    // default-constructs to the identity.
    static const MMatrix identity;
    auto* d = dynamic_cast<kivhost::DataObject*>(object_.kivData().get());
    setStatus(rs, d ? MS::kSuccess : MS::kFailure);
    // The returned reference points into the data object, so a later set() on that object changes
    // what the caller reads through it.
    return d ? d->value.matrix : identity;
}
MStatus MFnMatrixData::set(const MMatrix& matrix)
{
    auto* d = dynamic_cast<kivhost::DataObject*>(object_.kivData().get());
    if (!d) return MS::kFailure;
    // Replaces the stored matrix in place; without a DataObject the call fails and nothing is
    // written.
    d->value.matrix = matrix;
    return MS::kSuccess;
}
