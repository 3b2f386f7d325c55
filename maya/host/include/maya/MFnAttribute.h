/*
 * Wraps an attribute object and exposes paired is/set accessors for its plug flags, plus name,
 * short name and parent lookups. Getters report through an optional ReturnStatus pointer, while
 * setters return an MStatus. Some setters, such as setCached, setInternal or setChannelBox, have
 * no matching getter here.
 */
#pragma once
// Function set of attributes: names and the flags that govern plugs of the attribute.
#include <maya/MFnBase.h>
#include <maya/MString.h>

class MFnAttribute : public MFnBase {
  public:
    // Chooses what a plug of this attribute does when its connection is removed; it is set with
    // setDisconnectBehavior.
    enum DisconnectBehavior { kDelete, kReset, kNothing };
    MFnAttribute() = default;
    MFnAttribute(MObject& object, MStatus* ReturnStatus = NULL);
    MFnAttribute(const MObject& object, MStatus* ReturnStatus = NULL);
    // Each subclass overrides this to report its own kind, for example kNumericAttribute.
    MFn::Type type() const override { return MFn::kAttribute; }

    MString name(MStatus* ReturnStatus = NULL) const;
    MString shortName(MStatus* ReturnStatus = NULL) const;
    MObject parent(MStatus* ReturnStatus = NULL) const;
    bool isReadable(MStatus* ReturnStatus = NULL) const;
    bool isWritable(MStatus* ReturnStatus = NULL) const;
    bool isConnectable(MStatus* ReturnStatus = NULL) const;
    bool isStorable(MStatus* ReturnStatus = NULL) const;
    bool isKeyable(MStatus* ReturnStatus = NULL) const;
    bool isHidden(MStatus* ReturnStatus = NULL) const;
    bool isArray(MStatus* ReturnStatus = NULL) const;
    bool isUsedAsColor(MStatus* ReturnStatus = NULL) const;
    bool isRenderSource(MStatus* ReturnStatus = NULL) const;
    bool isDynamic(MStatus* ReturnStatus = NULL) const;

    MStatus setReadable(bool state);
    MStatus setWritable(bool state);
    MStatus setConnectable(bool state);
    MStatus setStorable(bool state);
    MStatus setKeyable(bool state);
    MStatus setHidden(bool state);
    MStatus setArray(bool state);
    MStatus setUsedAsColor(bool state);
    MStatus setRenderSource(bool state);
    MStatus setCached(bool state);
    MStatus setInternal(bool state);
    MStatus setIndexMatters(bool state);
    MStatus setChannelBox(bool state);
    MStatus setAffectsAppearance(bool state);
    MStatus setDisconnectBehavior(DisconnectBehavior behavior);
    MStatus setNiceNameOverride(const MString& name);

  protected:
    // Shared helpers keyed by an int flag number. Unlike the public getters, flag's ReturnStatus
    // has no default, so callers must pass it explicitly, even as NULL.
    MStatus setFlag(int flag, bool state);
    bool flag(int flag, MStatus* ReturnStatus) const;
};
