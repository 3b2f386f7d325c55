/*
 * Base of the data function sets. It adds the list of data kinds that typed attributes can hold
 * and reports kData as its type.
 */
#pragma once
// Data objects held by typed attributes.
#include <maya/MFnBase.h>

class MFnData : public MFnBase {
  public:
    // kInvalid is 0 and kLast follows every real kind, including kAny.
    enum Type {
        kInvalid,
        kNumeric,
        kPlugin,
        kPluginGeometry,
        kString,
        kMatrix,
        kStringArray,
        kDoubleArray,
        kFloatArray,
        kIntArray,
        kPointArray,
        kVectorArray,
        kComponentList,
        kMesh,
        kLattice,
        kNurbsCurve,
        kNurbsSurface,
        kSphere,
        kDynArrayAttrs,
        kDynSweptGeometry,
        kSubdSurface,
        kNObject,
        kNId,
        kAny,
        kLast
    };
    MFnData() = default;
    MFn::Type type() const override { return MFn::kData; }
};
