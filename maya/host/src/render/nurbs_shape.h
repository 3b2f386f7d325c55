#pragma once
// NURBS surface shape nodes of the stand-in: the node type, the surface data kept beside each
// shape node, and the `nurbsPlane` command that makes them.
#include "core/scene.h"
#include "render/nurbs_surface.h"

namespace kivhost::render {

// Registers the "nurbsSurface" node type with the scene when it is missing; returns it.
NodeTypePtr ensureNurbsSurfaceType();
// The surface of a NURBS shape node, or null for any other node (or a deleted one).
const NurbsSurface* nurbsSurfaceOf(const Node* node);
void setNurbsSurface(Node* node, NurbsSurface surface);

}  // namespace kivhost::render
