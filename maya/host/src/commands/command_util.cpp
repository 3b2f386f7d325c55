// Helpers shared by the scene commands, and the registration of every scene command.
#include "commands/command_util.h"

#include <cmath>

#include <maya/MStringArray.h>

#include <cstdlib>

namespace kivhost::commands {

// Numbers pass through. Non-empty strings count only when strtod consumes all of them: "1.5" gives
// 1.5, while "1.5cm" and "1 " fail. out may already have been written when the function returns
// false.
bool toNumber(const Value& v, double& out)
{
    if (v.isNumber()) {
        out = v.asDouble();
        return true;
    }
    if (v.type != Value::Type::String || v.s.empty()) return false;
    char* end = nullptr;
    out = std::strtod(v.s.c_str(), &end);
    return *end == '\0';
}

bool isAngleAttribute(const Attribute* a)
{
    // Walks up through the parents, so rotateX counts because its parent is named rotate.
    for (const Attribute* x = a; x != nullptr; x = x->parent) {
        const std::string& n = x->longName;
        if (n == "rotate" || n == "rotateAxis" || n == "coneAngle" || n == "penumbraAngle") return true;
    }
    return false;
}

double uiToInternalFactor(const Attribute* a)
{
    // For example, 90 degrees times pi/180 gives the stored 1.5708.
    return isAngleAttribute(a) ? M_PI / 180.0 : 1.0;
}

// The words are matched case-sensitively and only on string values; anything else is read as a
// number and is true when nonzero, so "2" is true and "0.0" is false.
bool toBool(const Value& v, bool& out)
{
    if (v.type == Value::Type::String) {
        const std::string& s = v.s;
        if (s == "true" || s == "on" || s == "yes") {
            out = true;
            return true;
        }
        if (s == "false" || s == "off" || s == "no") {
            out = false;
            return true;
        }
    }
    double d;
    if (!toNumber(v, d)) return false;
    out = d != 0.0;
    return true;
}

// Collects every value given for the flag, clearing out first; it stops at the first value that is
// not a number.
bool flagNumbers(const ParsedFlags& flags, const char* longName, const char* command, std::vector<double>& out,
                 std::string& error)
{
    out.clear();
    for (auto& v : flags.values(longName)) {
        double d;
        if (!toNumber(v, d)) {
            error = std::string(command) + ": Invalid argument for flag -" + longName + ": '" + v.asString() + "'";
            return false;
        }
        out.push_back(d);
    }
    return true;
}

// When the flag is absent, out keeps the caller's default; when it is present, only the first
// value is used.
bool flagNumber(const ParsedFlags& flags, const char* longName, const char* command, double& out, std::string& error)
{
    std::vector<double> v;
    if (!flagNumbers(flags, longName, command, v, error)) return false;
    if (!v.empty()) out = v[0];
    return true;
}

// Answers an empty string when the flag is absent.
std::string flagString(const ParsedFlags& flags, const char* longName)
{
    auto& v = flags.values(longName);
    return v.empty() ? std::string() : v[0].asString();
}

NodePtr requireNode(const std::string& name, std::string& error)
{
    NodePtr n = Scene::get().find(name);
    if (!n) error = "No object matches name: " + name;
    return n;
}

// Each positional may expand to several names through asStringArray; the selection is used only
// when the positionals give no names at all.
std::vector<std::string> objectsOrSelection(const std::vector<Value>& positional)
{
    std::vector<std::string> names;
    for (auto& v : positional)
        for (auto& s : v.asStringArray()) names.push_back(s);
    if (!names.empty()) return names;
    MStringArray selected;
    Scene::get().activeSelection().getSelectionStrings(selected);
    for (auto& s : selected) names.push_back(s.asChar());
    return names;
}

// A shape answers its first parent; a node that is neither a transform nor a shape with a parent
// answers nullptr.
Node* transformOf(Node* node)
{
    if (node->hasFn(MFn::kTransform)) return node;
    if (node->type->shape && !node->parents.empty()) return node->parents[0];
    return nullptr;
}

// Only direct children are searched, not deeper descendants.
std::vector<Node*> meshShapes(Node* node)
{
    if (node->mesh) return {node};
    std::vector<Node*> shapes;
    for (Node* c : node->children)
        if (c->mesh) shapes.push_back(c);
    return shapes;
}

// The commands are registered when the library is loaded.
namespace {
// Running at static initialization registers every scene command when the library loads, before
// any MEL is executed.
const bool registered = [] {
    registerSceneCommands();
    registerAttributeCommands();
    registerFileCommands();
    registerQueryCommands();
    return true;
}();
}  // namespace

}  // namespace kivhost::commands
