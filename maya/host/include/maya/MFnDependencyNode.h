/*
 * Function set for any dependency node, bound through an MObject. It creates nodes by type name or
 * type id, renames them, and looks up their type, attributes, plugs and connections. findPlug has
 * overloads that take an attribute name or an attribute object, with or without the
 * wantNetworkedPlug choice. userNode hands back an MPxNode pointer for the node.
 */
#pragma once
// Function set of every dependency node: name, type, attributes, plugs, connections.
#include <maya/MFnBase.h>
#include <maya/MPlug.h>
#include <maya/MString.h>
#include <maya/MTypeId.h>

class MPlugArray;
class MPxNode;

class MFnDependencyNode : public MFnBase {
  public:
    MFnDependencyNode() = default;
    MFnDependencyNode(MObject& object, MStatus* ReturnStatus = NULL);
    MFnDependencyNode(const MObject& object, MStatus* ReturnStatus = NULL);
    MFn::Type type() const override { return MFn::kDependencyNode; }
    MStatus setObject(MObject& object) override;
    MStatus setObject(const MObject& object) override;

    // Creates a node of the given type (a DAG type gets a parent transform).
    MObject create(const MString& type, const MString& name = MString(), MStatus* ReturnStatus = NULL);
    MObject create(const MTypeId& typeId, const MString& name = MString(), MStatus* ReturnStatus = NULL);

    MString name(MStatus* ReturnStatus = NULL) const;
    // Returns exactly what name() returns, passing ReturnStatus on to it.
    MString absoluteName(MStatus* ReturnStatus = NULL) const { return name(ReturnStatus); }
    // Returns an MString rather than a status; errors come back through ReturnStatus.
    MString setName(const MString& name, bool createNamespace = false, MStatus* ReturnStatus = NULL);
    MString typeName(MStatus* ReturnStatus = NULL) const;
    MTypeId typeId(MStatus* ReturnStatus = NULL) const;
    MPlug findPlug(const MString& attrName, MStatus* ReturnStatus = NULL) const;
    MPlug findPlug(const MString& attrName, bool wantNetworkedPlug, MStatus* ReturnStatus = NULL) const;
    MPlug findPlug(const MObject& attr, bool wantNetworkedPlug, MStatus* ReturnStatus = NULL) const;
    MPlug findPlug(const MObject& attr, MStatus* ReturnStatus = NULL) const;
    MStatus getConnections(MPlugArray& connections) const;
    unsigned int attributeCount(MStatus* ReturnStatus = NULL) const;
    MObject attribute(unsigned int index, MStatus* ReturnStatus = NULL) const;
    MObject attribute(const MString& attrName, MStatus* ReturnStatus = NULL) const;
    bool hasAttribute(const MString& name, MStatus* ReturnStatus = NULL) const;
    MStatus addAttribute(const MObject& attr);
    MStatus removeAttribute(const MObject& attr);
    // Always false. ReturnStatus is ignored and never written, so a caller's status keeps its
    // earlier value.
    bool isShared(MStatus* ReturnStatus = NULL) const { (void)ReturnStatus; return false; }
    MPxNode* userNode(MStatus* ReturnStatus = NULL) const;
};
