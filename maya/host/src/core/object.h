#pragma once
// The objects behind MObject handles: attributes, components, data and plug-in records.
// Nodes are in node.h.
#include <maya/MFn.h>
#include <maya/MFnData.h>
#include <maya/MFnNumericData.h>
#include <maya/MMatrix.h>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace kivhost {

class ObjectData {
  public:
    // Nodes and attributes say what they are, so that the handles that reach them on every
    // plug read need no run-time type lookup.
    enum class Family : unsigned char { Other, Node, Attribute };
    explicit ObjectData(Family family = Family::Other) : family_(family) {}
    virtual ~ObjectData() = default;
    Family family() const { return family_; }
    virtual MFn::Type apiType() const = 0;
    // Whether a function set of the given type applies (by inheritance of the host's types).
    virtual bool hasFn(MFn::Type type) const { return type == apiType() || type == MFn::kBase; }

  private:
    Family family_;
};

// A stored plug value: numbers (1 to 4 of them), a string, a matrix or an address.
struct Value {
    std::vector<double> numbers;
    std::string text;
    MMatrix matrix;
    std::uintptr_t address = 0;
};

class Attribute : public ObjectData {
  public:
    Attribute() : ObjectData(Family::Attribute) {}
    enum class Kind { Numeric, NumericCompound, Compound, Typed, Matrix, Message, LightData };
    Kind kind = Kind::Numeric;
    std::string longName, shortName;
    MFnNumericData::Type numericType = MFnNumericData::kInvalid;  // Numeric and NumericCompound
    MFnData::Type dataType = MFnData::kInvalid;                   // Typed
    Value defaultValue;
    std::vector<std::shared_ptr<Attribute>> children;
    Attribute* parent = nullptr;
    bool array = false, readable = true, writable = true, storable = true, keyable = false, connectable = true,
         hidden = false, usedAsColor = false, renderSource = false, dynamic = false, cached = true,
         internal = false, indexMatters = true;
    bool hasMin = false, hasMax = false, hasSoftMin = false, hasSoftMax = false;
    double minValue = 0, maxValue = 0, softMin = 0, softMax = 0;
    // Attributes of the same node whose values depend on this one (attributeAffects).
    std::vector<Attribute*> affects;
    // The number of numbers under this attribute as last counted (see leafCount in plug.cpp),
    // for the shape version noted (0: not counted).
    mutable int leafCountCache = 0;
    mutable std::uint64_t leafCountShapes = 0;
    // Where this child's numbers start among its parent's (-1: they cannot be taken from the
    // parent's, see childNumbers in plug.cpp), for the shape version noted.
    mutable int sliceOffset = -1;
    mutable std::uint64_t sliceShapes = 0;

    MFn::Type apiType() const override;
    bool hasFn(MFn::Type type) const override;
    // Number of numbers a leaf of this attribute holds (1 for scalars, 2-4 for tuples).
    int valueCount() const;
    bool isNumericLeaf() const { return kind == Kind::Numeric; }
    bool isCompound() const { return !children.empty(); }
    bool isStringLeaf() const { return kind == Kind::Typed && dataType == MFnData::kString; }
    bool isMatrixLeaf() const
    {
        return kind == Kind::Matrix || (kind == Kind::Typed && dataType == MFnData::kMatrix);
    }
    // This attribute or one of its descendants, by long or short name.
    Attribute* find(const std::string& name);
    // The top-level attribute this one belongs to.
    Attribute* root();
};
using AttributePtr = std::shared_ptr<Attribute>;

// Counts changes of attributes' children anywhere (numbers cached per attribute from the
// shape of its descendants hold for one count).
inline std::uint64_t& attributeShapes()
{
    static std::uint64_t shapes = 1;
    return shapes;
}

// Helpers that build attributes the way the attribute function sets do.
AttributePtr makeNumeric(const std::string& longName, const std::string& shortName, MFnNumericData::Type type,
                         double defaultValue = 0.0);
// A compound of 2 or 3 numeric children (colour: suffixes R G B, point: X Y Z).
AttributePtr makeNumericCompound(const std::string& longName, const std::string& shortName,
                                 MFnNumericData::Type childType, const char* suffixes, double d0 = 0,
                                 double d1 = 0, double d2 = 0);
AttributePtr makeCompound(const std::string& longName, const std::string& shortName,
                          std::vector<AttributePtr> children);
AttributePtr makeString(const std::string& longName, const std::string& shortName,
                        const std::string& defaultValue = "");
AttributePtr makeMatrix(const std::string& longName, const std::string& shortName);
AttributePtr makeMessage(const std::string& longName, const std::string& shortName);

// A set of mesh components (faces or vertices) by index.
class Component : public ObjectData {
  public:
    MFn::Type type = MFn::kMeshPolygonComponent;
    std::vector<int> indices;  // ascending, unique
    MFn::Type apiType() const override { return type; }
    bool hasFn(MFn::Type t) const override
    {
        return t == type || t == MFn::kComponent || t == MFn::kSingleIndexedComponent || t == MFn::kBase;
    }
};

// Numeric, string and matrix data objects (defaults of typed attributes, MFnNumericData).
class DataObject : public ObjectData {
  public:
    MFn::Type type = MFn::kData;
    MFnNumericData::Type numericType = MFnNumericData::kInvalid;
    Value value;
    MFn::Type apiType() const override { return type; }
    bool hasFn(MFn::Type t) const override { return t == type || t == MFn::kData || t == MFn::kBase; }
};

}  // namespace kivhost
