// Plug-in nodes: MPxNode, MPxHwShaderNode, and the data block their compute works on.
#include "core/scene.h"

#include <maya/MDataBlock.h>
#include <maya/MIntArray.h>
#include <maya/MPxHwShaderNode.h>

#include <algorithm>
#include <cstdint>
#include <cstring>

namespace kivhost {

// The node type whose initialize function is running (MPxNode::addAttribute adds to it).
NodeType* gInitializingType = nullptr;

struct DataHandleState {
    enum class Used { None, Bool, Char, UChar, Short, Int, Float, Double, Float2, Float3, Double3, FloatVector, Vector,
                      FloatMatrix, Matrix, String, Addr };
    MPlug plug;
    bool output = false;
    Used used = Used::None;
    bool b = false;
    char c = 0;
    unsigned char uc = 0;
    short s = 0;
    int i = 0;
    float f = 0;
    double d = 0;
    float2 f2 = {0, 0};
    float3 f3 = {0, 0, 0};
    double3 d3 = {0, 0, 0};
    MFloatVector fv;
    MVector v;
    MFloatMatrix fm;
    MMatrix m;
    MString str;
    void* addr = nullptr;
    std::vector<std::shared_ptr<DataHandleState>>* sink = nullptr;
    bool loaded = false;  // the plug evaluated

    // The value's numbers when there are at most kLeaves of them (count 0 otherwise): a child
    // handle of a compound takes its numbers from here instead of evaluating its plug again.
    static constexpr std::size_t kLeaves = 16;
    double leaves[kLeaves] = {};
    std::size_t leafTotal = 0;

    // Whether m and fm hold the identity and no handle has given them out since.
    bool identityMatrices = true;

    void setMatrices(const MMatrix& matrix)
    {
        static const MMatrix identity;
        if (std::memcmp(matrix.matrix, identity.matrix, sizeof identity.matrix) == 0) {
            setIdentityMatrices();
            return;
        }
        m = matrix;
        fm = MFloatMatrix(matrix.matrix);
        identityMatrices = false;
    }

    void setIdentityMatrices()
    {
        static const MMatrix identity;
        static const MFloatMatrix identityF;
        if (identityMatrices) return;
        m = identity;
        fm = identityF;
        identityMatrices = true;
    }

    void load(const Value& value)
    {
        loadNumbers(value.numbers.data(), value.numbers.size());
        setMatrices(value.matrix);
        str = MString(value.text);
        addr = reinterpret_cast<void*>(value.address);
        if (!addr && !value.numbers.empty() && plugAttribute(plug) &&
            plugAttribute(plug)->numericType == MFnNumericData::kAddr)
            addr = reinterpret_cast<void*>(static_cast<std::uintptr_t>(value.numbers[0]));
    }

    // Loads a value that holds only numbers (the matrix identity, no text, no address).
    void loadNumbersOnly(const double* numbers, std::size_t count)
    {
        loadNumbers(numbers, count);
        setIdentityMatrices();
        str = MString();
        addr = nullptr;
        if (count > 0 && plugAttribute(plug) && plugAttribute(plug)->numericType == MFnNumericData::kAddr)
            addr = reinterpret_cast<void*>(static_cast<std::uintptr_t>(numbers[0]));
    }

    // The value of a state as newly made.
    void clearValue() { loadNumbersOnly(nullptr, 0); }

    // Copies another state (as assignment does, without the numbers past its count).
    void copyFrom(const DataHandleState& o)
    {
        plug = o.plug;
        output = o.output;
        used = o.used;
        b = o.b;
        c = o.c;
        uc = o.uc;
        s = o.s;
        i = o.i;
        f = o.f;
        d = o.d;
        f2[0] = o.f2[0];
        f2[1] = o.f2[1];
        for (int k = 0; k < 3; ++k) {
            f3[k] = o.f3[k];
            d3[k] = o.d3[k];
        }
        fv = o.fv;
        v = o.v;
        if (o.identityMatrices) {
            setIdentityMatrices();
        } else {
            fm = o.fm;
            m = o.m;
            identityMatrices = false;
        }
        str = o.str;
        addr = o.addr;
        sink = o.sink;
        loaded = o.loaded;
        leafTotal = o.leafTotal;
        std::copy(o.leaves, o.leaves + o.leafTotal, leaves);
    }

    void loadNumbers(const double* numbers, std::size_t count)
    {
        leafTotal = count <= kLeaves ? count : 0;
        for (std::size_t k = 0; k < leafTotal; ++k) leaves[k] = numbers[k];
        double n[4] = {0, 0, 0, 0};
        for (size_t k = 0; k < count && k < 4; ++k) n[k] = numbers[k];
        b = n[0] != 0.0;
        c = static_cast<char>(n[0]);
        uc = static_cast<unsigned char>(n[0]);
        s = static_cast<short>(n[0]);
        i = static_cast<int>(n[0]);
        f = static_cast<float>(n[0]);
        d = n[0];
        for (int k = 0; k < 2; ++k) f2[k] = static_cast<float>(n[k]);
        for (int k = 0; k < 3; ++k) {
            f3[k] = static_cast<float>(n[k]);
            d3[k] = n[k];
        }
        fv = MFloatVector(f3[0], f3[1], f3[2]);
        v = MVector(n[0], n[1], n[2]);
    }

    void flush()
    {
        Value value;
        switch (used) {
        case Used::None: return;
        case Used::Bool: value.numbers = {b ? 1.0 : 0.0}; break;
        case Used::Char: value.numbers = {static_cast<double>(c)}; break;
        case Used::UChar: value.numbers = {static_cast<double>(uc)}; break;
        case Used::Short: value.numbers = {static_cast<double>(s)}; break;
        case Used::Int: value.numbers = {static_cast<double>(i)}; break;
        case Used::Float: value.numbers = {f}; break;
        case Used::Double: value.numbers = {d}; break;
        case Used::Float2: value.numbers = {f2[0], f2[1]}; break;
        case Used::Float3: value.numbers = {f3[0], f3[1], f3[2]}; break;
        case Used::Double3: value.numbers = {d3[0], d3[1], d3[2]}; break;
        case Used::FloatVector: value.numbers = {fv.x, fv.y, fv.z}; break;
        case Used::Vector: value.numbers = {v.x, v.y, v.z}; break;
        case Used::FloatMatrix: value.matrix = MMatrix(fm.matrix); break;
        case Used::Matrix: value.matrix = m; break;
        case Used::String: value.text = str.asChar(); break;
        case Used::Addr: value.address = reinterpret_cast<std::uintptr_t>(addr); break;
        }
        storePlug(plug, value);
    }
};

namespace {
// States of handles whose compute is over, for the next computes: a compute makes a few dozen
// handles, and allocating each anew cost about as much as the rest of a shading compute. They
// hold no plug (which would keep its node alive).
// Set once the thread's pool is gone (at the thread's or the program's end), after which
// states are made and freed one by one.
thread_local bool gPoolGone = false;

struct StatePool {
    std::vector<std::shared_ptr<DataHandleState>> states;
    ~StatePool() { gPoolGone = true; }
};

std::vector<std::shared_ptr<DataHandleState>>& freeStates()
{
    thread_local StatePool pool;
    return pool.states;
}
}  // namespace

// A state without a plug, not loaded and not used, for an output when `output`; its value is
// the caller's to load or clear (clearValue).
std::shared_ptr<DataHandleState> newState(bool output)
{
    std::shared_ptr<DataHandleState> state;
    if (gPoolGone || freeStates().empty()) {
        state = std::make_shared<DataHandleState>();
    } else {
        auto& pool = freeStates();
        state = std::move(pool.back());
        pool.pop_back();
        state->used = DataHandleState::Used::None;
        state->loaded = false;
        state->sink = nullptr;
    }
    state->output = output;
    return state;
}

std::shared_ptr<DataHandleState> copyState(const DataHandleState& from)
{
    if (gPoolGone || freeStates().empty()) return std::make_shared<DataHandleState>(from);
    auto& pool = freeStates();
    std::shared_ptr<DataHandleState> state = std::move(pool.back());
    pool.pop_back();
    state->copyFrom(from);
    return state;
}

namespace {
// Whether states in the pool may still hold their last plugs.
thread_local bool gPoolHoldsPlugs = false;

// The pooled states keep their last plugs, whose room the next plugs reuse; a node going away
// must not stay alive in them, so they let go of their plugs first.
void releasePooledPlugs()
{
    if (!gPoolHoldsPlugs || gPoolGone) return;
    for (auto& state : freeStates()) state->plug = MPlug();
    gPoolHoldsPlugs = false;
}
}  // namespace

// Takes back a state that nothing else holds.
void recycleState(std::shared_ptr<DataHandleState>&& state)
{
    static const bool hooked = [] {
        Scene::get().deleteHooks.push_back([](Node*) { releasePooledPlugs(); });
        return true;
    }();
    (void)hooked;
    if (gPoolGone || !state || state.use_count() != 1 || freeStates().size() >= 256) {
        state.reset();
        return;
    }
    gPoolHoldsPlugs = true;
    freeStates().push_back(std::move(state));
}

bool computePlug(Node* node, const MPlug& plug, MStatus& status)
{
    (void)node;
    MDataBlock block(plug.kivNode());
    status = node->user->compute(plug, block);
    block.kivFlush();
    return status == MS::kSuccess;
}

}  // namespace kivhost

using kivhost::DataHandleState;
using Used = kivhost::DataHandleState::Used;

namespace {
void setStatus(MStatus* rs, MStatus::MStatusCode code)
{
    if (rs) *rs = MStatus(code);
}

// Reads of a handle without a plug go to this scratch state, so that a plug-in that ignores
// a failed status reads zeros instead of crashing.
DataHandleState& scratch()
{
    thread_local DataHandleState state;
    state = DataHandleState();
    return state;
}

std::shared_ptr<DataHandleState> makeState(const MPlug& plug, bool output,
                                           std::vector<std::shared_ptr<DataHandleState>>* sink)
{
    auto state = kivhost::newState(output);
    state->plug = plug;
    state->sink = sink;
    kivhost::Value value;
    if (kivhost::evaluatePlug(plug, value)) {
        state->load(value);
        state->loaded = true;
    } else {
        state->clearValue();
    }
    // The block keeps every handle's value alive until the compute is over: plug-ins keep
    // references such as `float3& e = data.inputValue(a).asFloat3();`.
    if (sink) sink->push_back(state);
    return state;
}
}  // namespace

// ---- MDataHandle

#define KIV_HANDLE_ACCESSOR(Type, Name, Field, Mark)      \
    Type& MDataHandle::Name()                             \
    {                                                     \
        DataHandleState& s = state_ ? *state_ : scratch(); \
        s.used = Used::Mark;                              \
        return s.Field;                                   \
    }

KIV_HANDLE_ACCESSOR(bool, asBool, b, Bool)
KIV_HANDLE_ACCESSOR(char, asChar, c, Char)
KIV_HANDLE_ACCESSOR(unsigned char, asUChar, uc, UChar)
KIV_HANDLE_ACCESSOR(short, asShort, s, Short)
KIV_HANDLE_ACCESSOR(int, asInt, i, Int)
KIV_HANDLE_ACCESSOR(float, asFloat, f, Float)
KIV_HANDLE_ACCESSOR(double, asDouble, d, Double)
KIV_HANDLE_ACCESSOR(float2, asFloat2, f2, Float2)
KIV_HANDLE_ACCESSOR(float3, asFloat3, f3, Float3)
KIV_HANDLE_ACCESSOR(double3, asDouble3, d3, Double3)
KIV_HANDLE_ACCESSOR(MFloatVector, asFloatVector, fv, FloatVector)
KIV_HANDLE_ACCESSOR(MVector, asVector, v, Vector)
// (The matrices given out may be written: they no longer count as the identity.)
MFloatMatrix& MDataHandle::asFloatMatrix()
{
    DataHandleState& s = state_ ? *state_ : scratch();
    s.used = Used::FloatMatrix;
    s.identityMatrices = false;
    return s.fm;
}

MMatrix& MDataHandle::asMatrix()
{
    DataHandleState& s = state_ ? *state_ : scratch();
    s.used = Used::Matrix;
    s.identityMatrices = false;
    return s.m;
}
KIV_HANDLE_ACCESSOR(MString, asString, str, String)
KIV_HANDLE_ACCESSOR(void*, asAddr, addr, Addr)

void MDataHandle::set(bool value) { asBool() = value; }
void MDataHandle::set(char value) { asChar() = value; }
void MDataHandle::set(short value) { asShort() = value; }
void MDataHandle::set(int value) { asInt() = value; }
void MDataHandle::set(float value) { asFloat() = value; }
void MDataHandle::set(double value) { asDouble() = value; }
void MDataHandle::set(const MMatrix& value) { asMatrix() = value; }
void MDataHandle::set(const MFloatMatrix& value) { asFloatMatrix() = value; }
void MDataHandle::set(const MVector& value) { asVector() = value; }
void MDataHandle::set(const MFloatVector& value) { asFloatVector() = value; }
void MDataHandle::set(const MString& value) { asString() = value; }
void MDataHandle::set2Float(float v1, float v2)
{
    float2& f = asFloat2();
    f[0] = v1;
    f[1] = v2;
}
void MDataHandle::set3Float(float v1, float v2, float v3)
{
    float3& f = asFloat3();
    f[0] = v1;
    f[1] = v2;
    f[2] = v3;
}
void MDataHandle::set3Double(double v1, double v2, double v3)
{
    double3& d = asDouble3();
    d[0] = v1;
    d[1] = v2;
    d[2] = v3;
}
void MDataHandle::setAddr(void* address) { asAddr() = address; }
void MDataHandle::setClean() {}

MDataHandle MDataHandle::child(const MObject& attribute)
{
    if (!state_) return MDataHandle();
    MPlug c = state_->plug.child(attribute);
    if (c.isNull()) return MDataHandle();
    // A child of an input read as a whole takes its part of the parent's numbers, which is
    // what evaluating the child would give (childNumbers says when that holds).
    if (!state_->output && state_->loaded && state_->leafTotal > 0) {
        double numbers[DataHandleState::kLeaves];
        std::size_t count = 0;
        if (kivhost::childNumbers(state_->plug, state_->leaves, state_->leafTotal, kivhost::attributeOf(attribute),
                                  numbers, count)) {
            auto state = kivhost::newState(false);
            state->plug = std::move(c);
            state->sink = state_->sink;
            state->loadNumbersOnly(numbers, count);
            state->loaded = true;
            if (state->sink) state->sink->push_back(state);
            return MDataHandle(std::move(state));
        }
    }
    return MDataHandle(makeState(c, state_->output, state_->sink));
}

MDataHandle MDataHandle::child(const MPlug& plug) { return child(plug.attribute()); }

MObject MDataHandle::attribute() { return state_ ? state_->plug.attribute() : MObject(); }

bool MDataHandle::isNumeric() const
{
    if (!state_) return false;
    auto* a = kivhost::plugAttribute(state_->plug);
    return a && (a->kind == kivhost::Attribute::Kind::Numeric || a->kind == kivhost::Attribute::Kind::NumericCompound);
}

// ---- MArrayDataHandle

unsigned int MArrayDataHandle::elementCount(MStatus* rs)
{
    setStatus(rs, MS::kSuccess);
    return static_cast<unsigned int>(elements_.size());
}

unsigned int MArrayDataHandle::elementIndex(MStatus* rs)
{
    if (pos_ >= elements_.size()) {
        setStatus(rs, MS::kFailure);
        return 0xffffffffu;
    }
    setStatus(rs, MS::kSuccess);
    return elements_[pos_].logicalIndex;
}

MDataHandle MArrayDataHandle::inputValue(MStatus* rs)
{
    if (pos_ >= elements_.size()) {
        setStatus(rs, MS::kFailure);
        return MDataHandle();
    }
    setStatus(rs, MS::kSuccess);
    return elements_[pos_].handle;
}

MDataHandle MArrayDataHandle::outputValue(MStatus* rs) { return inputValue(rs); }

MStatus MArrayDataHandle::next()
{
    if (pos_ >= elements_.size()) return MS::kFailure;
    ++pos_;
    return pos_ < elements_.size() ? MS::kSuccess : MS::kFailure;
}

MStatus MArrayDataHandle::jumpToElement(unsigned int index)
{
    for (size_t i = 0; i < elements_.size(); ++i)
        if (elements_[i].logicalIndex == index) {
            pos_ = i;
            return MS::kSuccess;
        }
    return MS::kInvalidParameter;
}

MStatus MArrayDataHandle::jumpToArrayElement(unsigned int position)
{
    if (position >= elements_.size()) return MS::kInvalidParameter;
    pos_ = position;
    return MS::kSuccess;
}

// ---- MDataBlock

MDataBlock::MDataBlock(const MObject& node) : node_(node)
{
    outputs_.reserve(32);  // room for a typical compute's handles
}
MDataBlock::~MDataBlock() = default;

void MDataBlock::kivFlush()
{
    for (auto& s : outputs_)
        if (s->output) s->flush();
    for (auto& s : outputs_) kivhost::recycleState(std::move(s));
    outputs_.clear();
}

MDataHandle MDataBlock::inputValue(const MObject& attribute, MStatus* rs)
{
    // An input that has not changed since an earlier compute read it is handed out again
    // without evaluating it (each read gets its own copy: plug-ins may write into handles).
    kivhost::Node* node = kivhost::nodeOf(node_);
    kivhost::Attribute* a = kivhost::attributeOf(attribute);
    std::shared_ptr<DataHandleState>* kept = node && a ? kivhost::keptInput(node, a) : nullptr;
    if (kept && *kept) {
        setStatus(rs, MS::kSuccess);
        auto state = kivhost::copyState(**kept);
        state->sink = &outputs_;
        outputs_.push_back(state);
        return MDataHandle(state);
    }
    MDataHandle handle = inputValue(MPlug(node_, attribute), rs);
    if (kept && handle.kivState() && handle.kivState()->loaded) {
        auto copy = kivhost::copyState(*handle.kivState());
        copy->sink = nullptr;
        // (keptInput is asked again: evaluating the input may have changed the kept map.)
        if (auto* slot = kivhost::keptInput(node, a)) *slot = std::move(copy);
    }
    return handle;
}

namespace {
// Whether the plug is a plug of the block's node (plug.node() == node without copying it).
bool onNode(const MPlug& plug, const MObject& node)
{
    return !plug.kivPath().empty() && plug.kivNode() == node && kivhost::nodeOf(node);
}
}  // namespace

MDataHandle MDataBlock::inputValue(const MPlug& plug, MStatus* rs)
{
    if (!onNode(plug, node_)) {
        setStatus(rs, MS::kInvalidParameter);
        return MDataHandle();
    }
    setStatus(rs, MS::kSuccess);
    return MDataHandle(makeState(plug, false, &outputs_));
}

MDataHandle MDataBlock::outputValue(const MObject& attribute, MStatus* rs)
{
    return outputValue(MPlug(node_, attribute), rs);
}

MDataHandle MDataBlock::outputValue(const MPlug& plug, MStatus* rs)
{
    if (!onNode(plug, node_)) {
        setStatus(rs, MS::kInvalidParameter);
        return MDataHandle();
    }
    setStatus(rs, MS::kSuccess);
    // The output starts from its stored value; reading it must not start another compute.
    auto state = kivhost::newState(true);
    state->plug = plug;
    state->sink = &outputs_;
    kivhost::Node* n = kivhost::nodeOf(node_);
    auto it = n->values.find(kivhost::plugPath(plug));
    if (it != n->values.end())
        state->load(it->second);
    else
        state->clearValue();
    outputs_.push_back(state);
    return MDataHandle(state);
}

namespace {
MArrayDataHandle arrayHandle(const MObject& node, const MPlug& plug, bool output,
                             std::vector<std::shared_ptr<DataHandleState>>* sink, MStatus* rs)
{
    if (plug.isNull() || !plug.isArray()) {
        setStatus(rs, MS::kInvalidParameter);
        return MArrayDataHandle();
    }
    (void)node;
    // The element indices in use, looked up once for all elements.
    MIntArray indices;
    MPlug(plug).getExistingArrayAttributeIndices(indices);
    std::vector<MArrayDataHandle::Element> elements;
    elements.reserve(indices.length());
    for (unsigned i = 0; i < indices.length(); ++i) {
        MPlug element = plug.elementByLogicalIndex(static_cast<unsigned>(indices[i]));
        elements.push_back({static_cast<unsigned>(indices[i]), MDataHandle(makeState(element, output, sink))});
    }
    setStatus(rs, MS::kSuccess);
    return MArrayDataHandle(std::move(elements));
}
}  // namespace

MArrayDataHandle MDataBlock::inputArrayValue(const MObject& attribute, MStatus* rs)
{
    return arrayHandle(node_, MPlug(node_, attribute), false, &outputs_, rs);
}

MArrayDataHandle MDataBlock::inputArrayValue(const MPlug& plug, MStatus* rs)
{
    return arrayHandle(node_, plug, false, &outputs_, rs);
}

MArrayDataHandle MDataBlock::outputArrayValue(const MObject& attribute, MStatus* rs)
{
    return arrayHandle(node_, MPlug(node_, attribute), true, &outputs_, rs);
}

MStatus MDataBlock::setClean(const MPlug& plug) { return plug.isNull() ? MS::kInvalidParameter : MS::kSuccess; }

MStatus MDataBlock::setClean(const MObject& attribute)
{
    return MPlug(node_, attribute).isNull() ? MS::kInvalidParameter : MS::kSuccess;
}

bool MDataBlock::isClean(const MObject&, MStatus* rs)
{
    setStatus(rs, MS::kSuccess);
    return false;
}

// ---- MPxNode

MObject MPxNode::message;
MObject MPxNode::isHistoricallyInteresting;
MObject MPxNode::caching;
MObject MPxNode::state;

MPxNode::MPxNode() = default;
MPxNode::~MPxNode() = default;
void MPxNode::postConstructor() {}
MStatus MPxNode::compute(const MPlug&, MDataBlock&) { return MS::kUnknownParameter; }

void MPxNode::kivSetNode(const MObject& node) { node_ = node.kivData(); }

MObject MPxNode::thisMObject() const
{
    auto n = node_.lock();
    return n ? MObject(n) : MObject();
}

MString MPxNode::name() const
{
    kivhost::Node* n = kivhost::nodeOf(thisMObject());
    return n ? MString(n->name) : MString();
}

MTypeId MPxNode::typeId() const
{
    kivhost::Node* n = kivhost::nodeOf(thisMObject());
    return n ? n->type->id : MTypeId();
}

MString MPxNode::typeName() const
{
    kivhost::Node* n = kivhost::nodeOf(thisMObject());
    return n ? MString(n->type->name) : MString();
}

MStatus MPxNode::addAttribute(const MObject& attr)
{
    auto* type = kivhost::gInitializingType;
    auto a = std::dynamic_pointer_cast<kivhost::Attribute>(attr.kivData());
    if (!type || !a || a->parent) return MS::kFailure;
    for (auto& existing : type->attributes)
        if (existing == a || existing->find(a->longName) || existing->find(a->shortName)) return MS::kFailure;
    type->attributes.push_back(a);
    return MS::kSuccess;
}

MStatus MPxNode::attributeAffects(const MObject& whenChanges, const MObject& isAffected)
{
    auto* type = kivhost::gInitializingType;
    auto* a = kivhost::attributeOf(whenChanges);
    auto* b = kivhost::attributeOf(isAffected);
    if (!type || !a || !b) return MS::kFailure;
    auto inType = [&](kivhost::Attribute* x) {
        for (auto& t : type->attributes)
            if (t.get() == x->root()) return true;
        return false;
    };
    if (!inType(a) || !inType(b)) return MS::kInvalidParameter;
    if (std::find(a->affects.begin(), a->affects.end(), b) == a->affects.end()) a->affects.push_back(b);
    return MS::kSuccess;
}

// ---- MPxHwShaderNode

namespace {
kivhost::AttributePtr hwColor(const char* longName, const char* shortName)
{
    auto a = kivhost::makeNumericCompound(longName, shortName, MFnNumericData::kFloat, "RGB");
    a->usedAsColor = true;
    a->writable = false;
    a->storable = false;
    return a;
}
kivhost::AttributePtr gOutColor = hwColor("outColor", "oc");
kivhost::AttributePtr gOutTransparency = hwColor("outTransparency", "ot");
}  // namespace

MObject MPxHwShaderNode::outColor(gOutColor);
MObject MPxHwShaderNode::outColorR(gOutColor->children[0]);
MObject MPxHwShaderNode::outColorG(gOutColor->children[1]);
MObject MPxHwShaderNode::outColorB(gOutColor->children[2]);
MObject MPxHwShaderNode::outTransparency(gOutTransparency);
MObject MPxHwShaderNode::outTransparencyR(gOutTransparency->children[0]);
MObject MPxHwShaderNode::outTransparencyG(gOutTransparency->children[1]);
MObject MPxHwShaderNode::outTransparencyB(gOutTransparency->children[2]);

namespace kivhost {
std::vector<AttributePtr> hwShaderAttributes() { return {gOutColor, gOutTransparency}; }
}  // namespace kivhost

MPxHwShaderNode::MPxHwShaderNode() = default;
MPxHwShaderNode::~MPxHwShaderNode() = default;
MStatus MPxHwShaderNode::bind(const MDrawRequest&, M3dView&) { return MS::kSuccess; }
MStatus MPxHwShaderNode::unbind(const MDrawRequest&, M3dView&) { return MS::kSuccess; }
MStatus MPxHwShaderNode::geometry(const MDrawRequest&, M3dView&, int, unsigned int, int, const unsigned int*, int,
                                  const int*, const float*, int, const float**, int, const float**, int, const float**)
{
    return MS::kSuccess;
}
int MPxHwShaderNode::texCoordsPerVertex() { return 0; }
int MPxHwShaderNode::normalsPerVertex() { return 1; }
int MPxHwShaderNode::colorsPerVertex() { return 0; }
