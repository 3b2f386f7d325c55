#pragma once
// Helpers shared by the scene commands: argument conversion, node lookup, the selection.
#include "core/scene.h"
#include "mel/mel.h"

#include <string>
#include <vector>

namespace kivhost::commands {

using mel::CommandCall;
using mel::FlagSpec;
using mel::ParsedFlags;
using mel::Value;

// A number from a MEL value: numbers as they are, strings that read completely as numbers.
bool toNumber(const Value& v, double& out);
// Like toNumber, and also true/false/on/off/yes/no.
bool toBool(const Value& v, bool& out);
// The numbers after a flag (count of them), with the host's wording on a bad one.
bool flagNumbers(const ParsedFlags& flags, const char* longName, const char* command, std::vector<double>& out,
                 std::string& error);
bool flagNumber(const ParsedFlags& flags, const char* longName, const char* command, double& out, std::string& error);
std::string flagString(const ParsedFlags& flags, const char* longName);

// Angles are held in radians and shown to MEL in degrees, as the host's UI unit: true for the
// rotation of a transform (and its X, Y, Z children) and a spot light's cone and penumbra.
bool isAngleAttribute(const Attribute* a);
// Factor from the value MEL sees to the stored value (pi/180 for angles, else 1).
double uiToInternalFactor(const Attribute* a);

// The node of that name (or DAG path); error "No object matches name: X" when there is none.
NodePtr requireNode(const std::string& name, std::string& error);
// Names of the objects a command acts on: the positional words, else the active selection.
std::vector<std::string> objectsOrSelection(const std::vector<Value>& positional);
// The transform to move for a name: the node itself, or a shape's parent.
Node* transformOf(Node* node);
// Mesh shapes under a node (itself when it is one).
std::vector<Node*> meshShapes(Node* node);

void registerSceneCommands();
void registerAttributeCommands();
void registerFileCommands();
void registerQueryCommands();

}  // namespace kivhost::commands
