// Attribute commands: addAttr, getAttr, setAttr, connectAttr, disconnectAttr, listConnections.
#include "commands/command_util.h"

#include <maya/MIntArray.h>

#include <cmath>
#include <functional>
#include <map>

namespace kivhost::commands {

namespace {

// Resolves the value's text form to a plug through Scene::plugByName; on failure the error comes
// from that call unchanged.
bool plugArg(const Value& v, MPlug& plug, std::string& error)
{
    return Scene::get().plugByName(v.asString(), plug, error);
}

// Reads only numericType, so booleans, bytes, chars, shorts and ints (including the 2- and
// 3-tuples of short and int) count as integral, and float and double types do not.
bool isIntegral(const Attribute* a)
{
    switch (a->numericType) {
    case MFnNumericData::kBoolean:
    case MFnNumericData::kByte:
    case MFnNumericData::kChar:
    case MFnNumericData::kShort:
    case MFnNumericData::k2Short:
    case MFnNumericData::k3Short:
    case MFnNumericData::kInt:
    case MFnNumericData::k2Int:
    case MFnNumericData::k3Int: return true;
    default: return false;
    }
}

// Answers getAttr -type: the attribute kind decides first, and only Numeric and NumericCompound
// fall through to the numeric type; for example k3Double gives "double3", and a Typed attribute
// that is neither string nor matrix gives "TdataCompound".
std::string typeName(const Attribute* a)
{
    switch (a->kind) {
    case Attribute::Kind::Message: return "message";
    case Attribute::Kind::Matrix: return "matrix";
    case Attribute::Kind::Typed: return a->dataType == MFnData::kString ? "string" : (a->dataType == MFnData::kMatrix ? "matrix" : "TdataCompound");
    case Attribute::Kind::Compound:
    case Attribute::Kind::LightData: return "TdataCompound";
    case Attribute::Kind::NumericCompound:
    case Attribute::Kind::Numeric: break;
    }
    switch (a->numericType) {
    case MFnNumericData::kBoolean: return "bool";
    case MFnNumericData::kByte:
    case MFnNumericData::kChar: return "byte";
    case MFnNumericData::kShort: return "short";
    case MFnNumericData::kInt: return "long";
    case MFnNumericData::kFloat: return "float";
    case MFnNumericData::kDouble: return "double";
    case MFnNumericData::k2Float: return "float2";
    case MFnNumericData::k3Float: return "float3";
    case MFnNumericData::k2Double: return "double2";
    case MFnNumericData::k3Double: return "double3";
    case MFnNumericData::k2Short: return "short2";
    case MFnNumericData::k3Short: return "short3";
    case MFnNumericData::k2Int: return "long2";
    case MFnNumericData::k3Int: return "long3";
    case MFnNumericData::kAddr: return "addr";
    default: return "unknown";
    }
}

// Recursive: a compound is integral only when every child is, so a compound with no children
// counts as integral; a leaf counts only when its kind is Numeric and its numeric type is
// integral.
bool allIntegral(const Attribute* a)
{
    if (a->isCompound()) {
        for (auto& c : a->children)
            if (!allIntegral(c.get())) return false;
        return true;
    }
    return a->kind == Attribute::Kind::Numeric && isIntegral(a);
}

// The MEL value of one plug: integral numbers as int, others as float, tuples as arrays.
bool plugValue(const MPlug& plug, Value& out, std::string& error)
{
    // evaluatePlug fills the generic kivhost value; the branches below choose the MEL shape from
    // the attribute rather than from what was filled.
    Attribute* a = plugAttribute(plug);
    kivhost::Value v;
    if (!evaluatePlug(plug, v, &error)) {
        error = "getAttr: " + error;
        return false;
    }
    // String leaves answer their text even when the generic value also holds numbers.
    if (a->isStringLeaf()) {
        out = Value::ofString(v.text);
        return true;
    }
    // The matrix is flattened row by row, so row 0's entries come first in the float array.
    if (a->isMatrixLeaf()) {
        std::vector<double> m;
        for (auto& row : v.matrix.matrix)
            for (double x : row) m.push_back(x);
        out = Value::ofFloatArray(m);
        return true;
    }
    // Address attributes with no numbers answer the stored address cast to int.
    if (v.numbers.empty() && a->numericType == MFnNumericData::kAddr) {
        out = Value::ofInt(static_cast<int>(v.address));
        return true;
    }
    bool integral = allIntegral(a);
    // Angles are stored in radians and shown in degrees: a stored 1.5708 divided by pi/180 gives
    // about 90. Integral values are never converted.
    if (!integral && isAngleAttribute(a))
        for (double& d : v.numbers) d /= uiToInternalFactor(a);
    // A scalar is answered only for a non-compound with one number; a compound always answers an
    // array, even with a single child.
    if (v.numbers.size() == 1 && !a->isCompound()) {
        out = integral ? Value::ofInt(Value::ofFloat(v.numbers[0]).asInt()) : Value::ofFloat(v.numbers[0]);
        return true;
    }
    if (integral) {
        std::vector<int> ints;
        // For example 2.7 becomes 2 through Value's own float-to-int conversion.
        for (double d : v.numbers) ints.push_back(Value::ofFloat(d).asInt());  // clamped, NaN as 0
        out = Value::ofIntArray(ints);
    } else {
        out = Value::ofFloatArray(v.numbers);
    }
    return true;
}

// -type and -size take no argument and -time takes one; exactly one plug name must follow.
bool getAttrCommand(const CommandCall& call, Value& result, std::string& error)
{
    ParsedFlags f;
    if (!f.parse(call, {{"typ", "type", 0}, {"s", "size", 0}, {"t", "time", 1}}, error)) return false;
    if (f.positional().size() != 1) {
        error = "getAttr: give one attribute";
        return false;
    }
    MPlug plug;
    if (!plugArg(f.positional()[0], plug, error)) return false;
    Attribute* a = plugAttribute(plug);
    // -type and -size are answered before any evaluation, so they work on message attributes too.
    if (f.has("type")) {
        result = Value::ofString(typeName(a));
        return true;
    }
    if (f.has("size")) {
        // An array plug reports its existing element count; every other plug reports 1.
        result = Value::ofInt(plug.isArray() ? static_cast<int>(plug.numElements()) : 1);
        return true;
    }
    // The frame is saved so that -time only affects this evaluation; every path from here on
    // restores it at the end, failures included.
    double savedFrame = Scene::get().currentFrame();
    if (f.has("time")) {
        double t;
        // The time may be a number or a string that reads completely as one; nothing has changed
        // yet when this fails.
        if (!toNumber(f.value("time"), t)) {
            error = "getAttr: invalid time '" + f.value("time").asString() + "'";
            return false;
        }
        Scene::get().setCurrentFrame(t);
    }
    bool ok = true;
    if (plug.isArray()) {
        // An array answers the values of its elements.
        std::vector<std::string> texts;
        std::vector<double> numbers;
        // Element values are flattened into one list: two double3 elements give six floats.
        // Numeric arrays always come back as floats, even when their elements are integral.
        bool strings = a->isStringLeaf();
        for (unsigned i = 0; i < plug.numElements() && ok; ++i) {
            Value e;
            // The loop stops after the first element that fails to evaluate.
            ok = plugValue(plug.elementByPhysicalIndex(i), e, error);
            if (strings)
                texts.push_back(e.asString());
            else if (e.isArray())
                for (double d : e.type == Value::Type::IntArray ? std::vector<double>(e.ia.begin(), e.ia.end()) : e.fa)
                    numbers.push_back(d);
            else
                numbers.push_back(e.asDouble());
        }
        // A string array attribute answers the text of each element; every other array answers one
        // float array.
        result = strings ? Value::ofStringArray(texts) : Value::ofFloatArray(numbers);
    } else if (a->kind == Attribute::Kind::Message) {
        error = "getAttr: The value for the attribute '" + plug.name().str() + "' could not be retrieved (message attribute).";
        ok = false;
    } else {
        ok = plugValue(plug, result, error);
    }
    // Restoring here, rather than right after evaluation, keeps the frame right on the failing
    // branches too.
    Scene::get().setCurrentFrame(savedFrame);
    return ok;
}

// -type, -keyable and -lock each take one value; the first positional is the plug and the rest are
// its values.
bool setAttrCommand(const CommandCall& call, Value&, std::string& error)
{
    ParsedFlags f;
    if (!f.parse(call, {{"typ", "type", 1}, {"k", "keyable", 1}, {"l", "lock", 1}}, error)) return false;
    auto& pos = f.positional();
    if (pos.empty()) {
        error = "setAttr: give an attribute and its value";
        return false;
    }
    MPlug plug;
    if (!plugArg(pos[0], plug, error)) return false;
    Attribute* a = plugAttribute(plug);
    std::string name = pos[0].asString();
    // An attribute name with only -keyable or -lock is accepted and changes nothing.
    if (pos.size() == 1 && (f.has("keyable") || f.has("lock"))) return true;
    if (!a->writable) {
        error = "setAttr: The attribute '" + name + "' is not writable.";
        return false;
    }
    // A plug with an incoming connection is driven by its source, so it is refused here.
    if (Scene::get().incoming(plug)) {
        error = "setAttr: The attribute '" + name + "' is locked or connected and cannot be modified.";
        return false;
    }
    // Whole arrays are refused; only single elements such as name[0] can be set.
    if (plug.isArray()) {
        error = "setAttr: '" + name + "' is an array; give an element index";
        return false;
    }
    std::string type = flagString(f, "type");
    std::vector<Value> values(pos.begin() + 1, pos.end());
    kivhost::Value v;
    // Either -type string or a string attribute leads here, but both must agree, and exactly one
    // value is taken as text.
    if (type == "string" || a->isStringLeaf()) {
        if (!a->isStringLeaf()) {
            error = "setAttr: '" + name + "' is not a string attribute";
            return false;
        }
        if (values.size() != 1) {
            error = "setAttr: give one string for '" + name + "'";
            return false;
        }
        v.text = values[0].asString();
        return storePlug(plug, v, &error);
    }
    // Values are flattened: array values are spliced in, and each scalar is read as a number first
    // and then as a boolean, so "on" becomes 1.0 while "1" stays 1. The error counts elements from
    // 1.
    std::vector<double> numbers;
    for (size_t i = 0; i < values.size(); ++i) {
        if (values[i].type == Value::Type::FloatArray || values[i].type == Value::Type::IntArray) {
            auto arr = values[i].type == Value::Type::IntArray ? std::vector<double>(values[i].ia.begin(), values[i].ia.end())
                                                               : values[i].fa;
            numbers.insert(numbers.end(), arr.begin(), arr.end());
            continue;
        }
        bool b;
        double d;
        if (toNumber(values[i], d)) {
            numbers.push_back(d);
        } else if (toBool(values[i], b)) {
            numbers.push_back(b ? 1.0 : 0.0);
        } else {
            error = "setAttr: Error reading data element number " + std::to_string(i + 1) + ": " + values[i].asString();
            return false;
        }
    }
    // A matrix needs exactly 16 numbers, stored row by row: numbers[4..7] fill row 1.
    if (type == "matrix" || a->isMatrixLeaf()) {
        if (!a->isMatrixLeaf() || numbers.size() != 16) {
            error = "setAttr: '" + name + "' takes a matrix of 16 numbers";
            return false;
        }
        for (int r = 0; r < 4; ++r)
            for (int c = 0; c < 4; ++c) v.matrix.matrix[r][c] = numbers[r * 4 + c];
        return storePlug(plug, v, &error);
    }
    // Any other -type must be one of the 2- or 3-tuple names; it is not matched against the
    // attribute, and the count check below decides instead.
    if (!type.empty() && type != "float3" && type != "double3" && type != "float2" && type != "double2") {
        error = "setAttr: unsupported data type '" + type + "'";
        return false;
    }
    if (a->kind == Attribute::Kind::Message) {
        error = "setAttr: '" + name + "' is a message attribute and holds no value";
        return false;
    }
    size_t expected = 0;
    // Counts the values the attribute expects: a compound sums its children, so one whose three
    // numeric children each hold one value expects 3; non-numeric leaves add 0.
    std::function<size_t(const Attribute*)> count = [&](const Attribute* x) -> size_t {
        if (x->isCompound()) {
            size_t n = 0;
            for (auto& c : x->children) n += count(c.get());
            return n;
        }
        return x->kind == Attribute::Kind::Numeric ? static_cast<size_t>(x->valueCount()) : 0;
    };
    expected = count(a);
    // For example, giving two numbers to a three-value attribute reports "takes 3 values, 2
    // given".
    if (numbers.size() != expected) {
        error = "setAttr: '" + name + "' takes " + std::to_string(expected) + " value" + (expected == 1 ? "" : "s") +
                ", " + std::to_string(numbers.size()) + " given";
        return false;
    }
    // Degrees go back to radians for angles: 90 becomes 90 * pi/180 = 1.5708; other attributes use
    // a factor of 1.
    for (double& d : numbers) d *= uiToInternalFactor(a);
    v.numbers = numbers;
    if (!storePlug(plug, v, &error)) {
        error = "setAttr: " + error;
        return false;
    }
    return true;
}

// -force and -nextAvailable take no value; both plugs must resolve before anything is connected.
bool connectAttrCommand(const CommandCall& call, Value& result, std::string& error)
{
    ParsedFlags f;
    if (!f.parse(call, {{"f", "force", 0}, {"na", "nextAvailable", 0}}, error)) return false;
    if (f.positional().size() != 2) {
        error = "connectAttr: give the source and the destination attribute";
        return false;
    }
    MPlug src, dst;
    if (!plugArg(f.positional()[0], src, error) || !plugArg(f.positional()[1], dst, error)) return false;
    // With -nextAvailable, an empty array uses logical index 0; otherwise it uses one past the
    // last existing index, so elements 0, 1 and 5 give 6 and the gaps stay empty.
    if (f.has("nextAvailable") && dst.isArray()) dst = dst.elementByLogicalIndex(dst.numElements() == 0 ? 0 : [&] {
        MIntArray idx;
        dst.getExistingArrayAttributeIndices(idx);
        return static_cast<unsigned>(idx[idx.length() - 1] + 1);
    }());
    // Whether an existing connection to the destination blocks the new one is left to
    // Scene::connect through the force argument.
    if (!Scene::get().connect(src, dst, f.has("force"), error)) {
        error = "connectAttr: " + error;
        return false;
    }
    result = Value::ofString("Connected " + f.positional()[0].asString() + " to " + f.positional()[1].asString() + ".");
    return true;
}

// Takes no flags; both plugs are resolved before Scene::disconnect is asked.
bool disconnectAttrCommand(const CommandCall& call, Value& result, std::string& error)
{
    ParsedFlags f;
    if (!f.parse(call, {}, error)) return false;
    if (f.positional().size() != 2) {
        error = "disconnectAttr: give the source and the destination attribute";
        return false;
    }
    MPlug src, dst;
    if (!plugArg(f.positional()[0], src, error) || !plugArg(f.positional()[1], dst, error)) return false;
    if (!Scene::get().disconnect(src, dst, error)) {
        error = "disconnectAttr: " + error;
        return false;
    }
    result = Value::ofString("Disconnect " + f.positional()[0].asString() + " from " + f.positional()[1].asString() + ".");
    return true;
}

// Every flag takes one boolean-like value. With no positionals, the active selection is listed.
bool listConnectionsCommand(const CommandCall& call, Value& result, std::string& error)
{
    ParsedFlags f;
    if (!f.parse(call, {{"s", "source", 1}, {"d", "destination", 1}, {"p", "plugs", 1}, {"c", "connections", 1},
                        {"t", "type", 1}},
                 error))
        return false;
    // By default both directions are listed as node names, without the object's own plugs.
    bool source = true, destination = true, plugs = false, pairs = false;
    if ((f.has("source") && !toBool(f.value("source"), source)) ||
        (f.has("destination") && !toBool(f.value("destination"), destination)) ||
        (f.has("plugs") && !toBool(f.value("plugs"), plugs)) ||
        (f.has("connections") && !toBool(f.value("connections"), pairs))) {
        error = "listConnections: flags take true or false";
        return false;
    }
    std::string type = flagString(f, "type");
    std::vector<std::string> out;
    // A name containing a dot is a plug and matches only connections on that exact plug; any other
    // name matches every plug of the node.
    for (auto& name : objectsOrSelection(f.positional())) {
        MPlug plug;
        Node* node = nullptr;
        if (name.find('.') != std::string::npos) {
            if (!Scene::get().plugByName(name, plug, error)) return false;
        } else {
            NodePtr n = requireNode(name, error);
            if (!n) return false;
            node = n.get();
        }
        // Each connection is examined from both ends: side 0 treats the object as the destination
        // and reports the source, and side 1 does the reverse.
        for (auto& c : Scene::get().connections()) {
            for (int side = 0; side < 2; ++side) {
                // side 0: the object is the destination (its sources are listed)
                const MPlug& mine = side == 0 ? c.destination : c.source;
                const MPlug& other = side == 0 ? c.source : c.destination;
                if ((side == 0 && !source) || (side == 1 && !destination)) continue;
                bool match = node ? plugNode(mine) == node : mine == plug;
                if (!match) continue;
                Node* o = plugNode(other);
                // The type filter compares against the node type name of the other end, not of the
                // object.
                if (!type.empty() && o->type->name != type) continue;
                // With -connections, the object's plug comes before each partner, giving pairs
                // like [mine, other, mine, other]. Results are not deduplicated, so two
                // connections to one node list it twice.
                if (pairs) out.push_back(mine.name().asChar());
                out.push_back(plugs ? std::string(other.name().asChar()) : o->name);
            }
        }
    }
    result = Value::ofStringArray(out);
    return true;
}

// Builds one attribute from the flags, checks every target node, and only then adds the attribute,
// so a clash on any node leaves them all unchanged.
bool addAttrCommand(const CommandCall& call, Value&, std::string& error)
{
    ParsedFlags f;
    if (!f.parse(call, {{"ln", "longName", 1}, {"sn", "shortName", 1}, {"at", "attributeType", 1}, {"dt", "dataType", 1},
                        {"dv", "defaultValue", 1}, {"min", "minValue", 1}, {"max", "maxValue", 1}, {"k", "keyable", 1},
                        {"m", "multi", 0}},
                 error))
        return false;
    std::string longName = flagString(f, "longName");
    // The short name defaults to the long name, which also makes the clash check below test the
    // same name twice.
    std::string shortName = f.has("shortName") ? flagString(f, "shortName") : longName;
    if (longName.empty()) {
        error = "addAttr: give the attribute's name with -longName";
        return false;
    }
    AttributePtr attr;
    std::string at = flagString(f, "attributeType"), dt = flagString(f, "dataType");
    // -dataType takes precedence: when it is given, -attributeType and -defaultValue are not read.
    if (!dt.empty()) {
        if (dt == "string")
            attr = makeString(longName, shortName);
        else if (dt == "matrix")
            attr = makeMatrix(longName, shortName);
        else {
            error = "addAttr: unsupported data type '" + dt + "'";
            return false;
        }
    } else {
        // With neither flag, the attribute is a double.
        if (at.empty()) at = "double";
        // "long" and "int" both map to kInt; the tuple, message and matrix types are handled by
        // the branches below.
        static const std::map<std::string, MFnNumericData::Type> numeric{
            {"bool", MFnNumericData::kBoolean}, {"byte", MFnNumericData::kByte}, {"char", MFnNumericData::kChar},
            {"short", MFnNumericData::kShort},  {"long", MFnNumericData::kInt},  {"int", MFnNumericData::kInt},
            {"float", MFnNumericData::kFloat},  {"double", MFnNumericData::kDouble}};
        // The default is 0 unless -defaultValue is given; flagNumber leaves dv unchanged when the
        // flag is absent.
        double dv = 0;
        if (!flagNumber(f, "defaultValue", "addAttr", dv, error)) return false;
        auto it = numeric.find(at);
        if (it != numeric.end()) {
            attr = makeNumeric(longName, shortName, it->second, dv);
        } else if (at == "float3" || at == "double3") {
            // Each of the three children gets the same default value.
            attr = makeNumericCompound(longName, shortName, at == "float3" ? MFnNumericData::kFloat : MFnNumericData::kDouble,
                                       "XYZ", dv, dv, dv);
        } else if (at == "message") {
            attr = makeMessage(longName, shortName);
        } else if (at == "matrix") {
            attr = makeMatrix(longName, shortName);
        } else {
            error = "addAttr: unsupported attribute type '" + at + "'";
            return false;
        }
    }
    // -multi makes the attribute an array.
    if (f.has("multi")) attr->array = true;
    bool keyable = false;
    // A value that toBool cannot read leaves keyable false.
    if (f.has("keyable")) toBool(f.value("keyable"), keyable);
    attr->keyable = keyable;
    attr->dynamic = true;
    auto names = objectsOrSelection(f.positional());
    if (names.empty()) {
        error = "addAttr: no object given or selected";
        return false;
    }
    // Every node is looked up and checked before any is changed.
    std::vector<NodePtr> nodes;
    for (auto& name : names) {
        NodePtr n = requireNode(name, error);
        if (!n) return false;
        // Both the long and the short name are checked against each node's existing attributes.
        if (n->findAttribute(longName) || n->findAttribute(shortName)) {
            error = "addAttr: Found an attribute with the same name '" + longName + "' on '" + n->name + "'.";
            return false;
        }
        nodes.push_back(n);
    }
    // The single attribute built above is appended to each target node's dynamic attributes.
    for (auto& n : nodes) n->dynamicAttributes.push_back(attr);
    return true;
}

}  // namespace

// Binds the MEL command names to the handlers above; command_util.cpp calls this when the library
// loads.
void registerAttributeCommands()
{
    mel::registerCommand("getAttr", getAttrCommand);
    mel::registerCommand("setAttr", setAttrCommand);
    mel::registerCommand("connectAttr", connectAttrCommand);
    mel::registerCommand("disconnectAttr", disconnectAttrCommand);
    mel::registerCommand("listConnections", listConnectionsCommand);
    mel::registerCommand("addAttr", addAttrCommand);
}

}  // namespace kivhost::commands
