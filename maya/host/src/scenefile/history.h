#pragma once
// Modelling history the reader evaluates: the primitive creation nodes (polyCube, polyPlane,
// polySphere, polyCylinder) and the nodes that pass a mesh on (transformGeometry, groupParts).
#include "core/node.h"

#include <map>
#include <string>
#include <vector>

namespace kivhost::scenefile {

// A history node as the file gave it: numbers by attribute name (long and short names both
// looked up), the matrix of a transformGeometry.
struct HistoryNode {
    std::string type;
    std::map<std::string, std::vector<double>> numbers;
    std::vector<double> matrix;  // 16 values, row-major, when given
    std::string input;           // file name of the node feeding its input geometry
    std::vector<AnimKey> keys;   // animation curves
    std::vector<std::string> components;  // groupParts' component list
    double number(const char* shortName, const char* longName, double fallback) const;
};

// Whether the reader evaluates (or consumes) nodes of this type instead of keeping them.
bool isHistoryType(const std::string& type);
bool isCreationType(const std::string& type);

// The mesh a creation node makes. False (error set) for bad parameters.
bool createPrimitive(const HistoryNode& node, MeshData& mesh, std::string& error);
// Applies a transformGeometry's matrix to the mesh's points (normals are recomputed).
void transformMesh(const HistoryNode& node, MeshData& mesh);

}  // namespace kivhost::scenefile
