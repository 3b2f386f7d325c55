/*
 * Declares the base class for plug-in dependency nodes. Attributes are declared through the static
 * addAttribute and attributeAffects calls, and compute receives the plug to evaluate along with
 * the node's data block. type() tells the host which kind of node a subclass is; this base answers
 * kDependNode, and MPxHwShaderNode overrides it. kivSetNode links the object to its scene node,
 * which thisMObject and name can then describe.
 */
#pragma once
// Base of dependency nodes defined by plug-ins.
#include <maya/MObject.h>
#include <maya/MStatus.h>
#include <maya/MString.h>
#include <maya/MTypeId.h>

class MPlug;
class MDataBlock;

class MPxNode {
  public:
    enum Type {
        kDependNode,
        kLocatorNode,
        kDeformerNode,
        kManipContainer,
        kSurfaceShape,
        kFieldNode,
        kEmitterNode,
        kSpringNode,
        kIkSolverNode,
        kHardwareShader,
        kHwShaderNode,
        kTransformNode,
        kObjectSet,
        kFluidEmitterNode,
        kImagePlaneNode,
        kParticleAttributeMapperNode,
        kCameraSetNode,
        kConstraintNode,
        kManipulatorNode,
        kMotionPathNode,
        kClientDeviceNode,
        kThreadedDeviceNode,
        kAssembly,
        kSkinCluster,
        kGeometryFilter,
        kBlendShape,
        // Every kind comes before kLast, so its value (26) equals the number of kinds.
        kLast
    };

    MPxNode();
    virtual ~MPxNode();
    virtual void postConstructor();
    virtual MStatus compute(const MPlug& plug, MDataBlock& dataBlock);
    virtual Type type() const { return kDependNode; }
    MObject thisMObject() const;
    MString name() const;
    MTypeId typeId() const;
    MString typeName() const;
    // setMPSafe and _setMPSafe both write the same flag, which starts out true.
    void setMPSafe(bool flag) { mpSafe_ = flag; }
    void _setMPSafe(bool flag) { mpSafe_ = flag; }

    static MStatus addAttribute(const MObject& attr);
    static MStatus attributeAffects(const MObject& whenChanges, const MObject& isAffected);

    static MObject message;
    static MObject isHistoricallyInteresting;
    static MObject caching;
    static MObject state;

    // Set by the stand-in when it wraps the object in a scene node.
    void kivSetNode(const MObject& node);

  private:
    // Held weakly, so the plug-in object does not keep the scene node alive; once the scene drops
    // the node, this pointer expires.
    std::weak_ptr<kivhost::ObjectData> node_;
    bool mpSafe_ = true;
};
