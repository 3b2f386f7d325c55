#pragma once
// The node that holds a scene's animation clips for the tolva exporter: "NumKeys" counts the
// clips, and dynamic attributes key<i>, in<i>, out<i> and repeat<i> describe each one.
#include <maya/MPxNode.h>
#include <maya/MTypeId.h>

class VorTolvaKeyNode : public MPxNode {
  public:
    static void* creator();
    static MStatus initialize();
    MStatus compute(const MPlug& plug, MDataBlock& data) override;

    static const MTypeId id;
    static MObject numKeys;
};
