#pragma once
// The in-memory scene of the stand-in host: nodes, the DAG, plugs and connections, sets,
// time and keyframes, the active selection. One process-wide scene (Scene::get()).
//
// Code that builds scenes (the importer, tests) uses the create* helpers; the host API
// classes (MFn*, MPlug, MIt*) and the MEL commands are thin layers over this class.
#include "core/node.h"
#include <maya/MPlug.h>
#include <maya/MSelectionList.h>
#include <functional>
#include <unordered_map>

namespace kivhost {

struct Connection {
    MPlug source;
    MPlug destination;
};

class Scene {
  public:
    static Scene& get();

    // Empties the scene and makes the defaults of a new scene: the "persp" camera,
    // "lambert1" feeding "initialShadingGroup", playback range 1-24 at frame 1.
    void clear();

    // ---- Nodes
    // Creates a node of a built-in or plug-in type. name "" gives the type's default name
    // ("lambert2"); a name in use gets a number. A shape type without parent gets a new
    // transform ("pointLight1" over "pointLightShape1"). Returns null with error set on failure.
    NodePtr createNode(const std::string& typeName, const std::string& name, Node* parent, std::string& error);
    // Deletes the node (and its DAG children); its connections and set memberships go too.
    void deleteNode(Node* node);
    bool renameNode(Node* node, const std::string& newName, std::string& error);
    // By name, or by DAG path ("|pCube1|pCubeShape1", "pCube1|pCubeShape1").
    NodePtr find(const std::string& nameOrPath) const;
    NodePtr shared(const Node* node) const;
    const std::vector<NodePtr>& nodes() const { return nodes_; }
    std::string uniqueName(const std::string& base) const;
    bool isDescendant(const Node* node, const Node* ancestor) const;
    // Deletes faces of a mesh shape; set memberships follow the renumbered faces.
    bool deleteFaces(Node* shape, const std::vector<int>& faces, std::string& error);
    // Refreshes the plugs that mirror a mesh's UV sets ("uvSet[k].uvSetName", "currentUVSet").
    void syncMeshPlugs(Node* mesh);

    // ---- Node types
    NodeTypePtr nodeType(const std::string& name) const;
    NodeTypePtr nodeType(const MTypeId& id) const;
    bool registerNodeType(const NodeTypePtr& type, std::string& error);
    bool deregisterNodeType(const std::string& name, std::string& error);

    // ---- DAG
    // Moves child under newParent (null: the world); addInstance keeps the old parents.
    bool reparent(Node* child, Node* newParent, bool addInstance, std::string& error);
    // Every path to the node, each listed from the top of the hierarchy down to the node.
    std::vector<std::vector<Node*>> pathsTo(const Node* node) const;
    MMatrix localMatrix(const Node* node) const;
    MMatrix worldMatrix(const std::vector<Node*>& path) const;
    std::string fullPathName(const std::vector<Node*>& path) const;
    std::string partialPathName(const std::vector<Node*>& path) const;

    // ---- Scene building
    NodePtr createTransform(const std::string& name, Node* parent = nullptr);
    // A mesh shape with its own transform named transformName under parent; returns the
    // shape (its transform is shape->parents[0]). Normals default to flat face normals, an
    // empty UV set list to one empty "map1". The mesh joins "initialShadingGroup".
    NodePtr createMesh(const std::string& transformName, MeshData data, Node* parent = nullptr);
    NodePtr createShadingEngine(const std::string& name);
    // A shading node ("lambert", "phong", "file" ...); with a shading engine when shadingEngine
    // is given a name ("" for none): shader.outColor -> engine.surfaceShader.
    NodePtr createShader(const std::string& type, const std::string& name, const std::string& shadingEngine = "");
    // Puts the faces of shape (all faces when empty) into the shading engine, taking them out
    // of every other renderable set.
    void assign(Node* shadingEngine, Node* shape, const std::vector<int>& faces = {}, int instance = -1);
    // "pointLight", "directionalLight", "spotLight", "ambientLight", "areaLight"; returns the shape.
    NodePtr createLight(const std::string& type, const std::string& name, Node* parent = nullptr);
    // A perspective camera; returns the shape (transform name as given, shape name + "Shape").
    NodePtr createCamera(const std::string& name, Node* parent = nullptr);
    // Sets translate, rotate (radians, order xyz) and scale of a transform.
    void setTransform(Node* transform, const std::array<double, 3>& translate, const std::array<double, 3>& rotate,
                      const std::array<double, 3>& scale = {1, 1, 1});

    // ---- Plugs and values
    // Parses "attr", "attr[3].child" on a node; error names the missing piece.
    bool plugOnNode(const NodePtr& node, const std::string& path, MPlug& plug, std::string& error) const;
    // Parses "node.attr[3].child" (the node part may be a DAG path).
    bool plugByName(const std::string& text, MPlug& plug, std::string& error) const;
    bool setNumbers(Node* node, const std::string& path, const std::vector<double>& values);
    bool setString(Node* node, const std::string& path, const std::string& value);
    bool getNumbers(Node* node, const std::string& path, std::vector<double>& values) const;
    std::string getString(Node* node, const std::string& path) const;

    // ---- Connections
    bool connect(const MPlug& source, const MPlug& destination, bool force, std::string& error);
    bool disconnect(const MPlug& source, const MPlug& destination, std::string& error);
    const std::vector<Connection>& connections() const { return connections_; }
    // The connection feeding the plug exactly (null when none).
    const Connection* incoming(const MPlug& plug) const;

    // ---- Keyframes and time (frames at the film rate)
    void setKey(Node* node, const std::string& path, double frame, double value);
    double currentFrame() const { return currentFrame_; }
    void setCurrentFrame(double frame) { currentFrame_ = frame; }
    double minFrame() const { return minFrame_; }
    double maxFrame() const { return maxFrame_; }
    void setRange(double minFrame, double maxFrame) { minFrame_ = minFrame; maxFrame_ = maxFrame; }

    // ---- Selection and workspace
    MSelectionList& activeSelection() { return selection_; }
    std::string workspaceRoot;  // what `workspace -q -rd` answers (with a trailing "/")

    // Called before a node is deleted (plug-in registries keep no node pointers; tests may).
    std::vector<std::function<void(Node*)>> deleteHooks;

  private:
    Scene();
    ~Scene();
    void removeNode(Node* node);
    void remapFaces(Node* shape, const std::vector<int>& deleted);
    // Member entries of set that name node (0 when none), from the member index.
    int memberCount(const Node* set, const Node* node) const;
    void nameGone(const std::string& name) const;

    // Lookups that stay fast in large scenes: nodes by name (names are unique), for each name
    // stem ("pCube") a number below which every stem+N is taken, the sets, and per set how
    // many member entries name each node. The member index is checked against the length of
    // the member list and rebuilt when code outside the scene changed it.
    struct MemberIndex {
        std::size_t length = 0;
        std::unordered_map<const Node*, int> count;
    };
    std::unordered_map<std::string, NodePtr> byName_;
    mutable std::unordered_map<std::string, int> nameFloor_;
    std::vector<Node*> sets_;
    mutable std::unordered_map<const Node*, MemberIndex> memberIndex_;
    std::vector<NodePtr> nodes_;
    std::vector<NodeTypePtr> types_;
    std::vector<Connection> connections_;
    MSelectionList selection_;
    double currentFrame_ = 1, minFrame_ = 1, maxFrame_ = 24;
};

// Canonical path of a plug ("uvSet[2].uvSetName") and its MEL name ("pCubeShape1.uvSet[2].uvSetName").
std::string plugPath(const MPlug& plug);
Node* plugNode(const MPlug& plug);
Attribute* plugAttribute(const MPlug& plug);
Node* nodeOf(const MObject& object);
Attribute* attributeOf(const MObject& object);

// Reads a plug's value as the DG evaluates it: an incoming connection (of the plug or of a
// compound ancestor), else an animation curve, else a plug-in node's compute, else the stored
// value or the attribute's default. A compound answers its children's numbers in order.
bool evaluatePlug(const MPlug& plug, Value& value, std::string* error = nullptr);
// Stores a value on the plug (numbers are spread over a compound's children).
bool storePlug(const MPlug& plug, const Value& value, std::string* error = nullptr);
// Makes every computed output and kept input out of date: for changes that the dirty marks do
// not follow plug by plug (a key added to an animation curve).
void invalidateEvaluation();
// The numbers of a child of a compound input, taken from the compound's numbers as just read
// (count of them): false when that might differ from reading the child's plug (a connection
// into the attribute, animation, a computed output, a leaf that is not a plain number).
bool childNumbers(const MPlug& parent, const double* numbers, std::size_t count, const Attribute* child,
                  double* out, std::size_t& outCount);
// The entry for a plug-in node's input in node->keptInputs when the input's value may be kept
// between computes (a static top-level attribute of a non-DAG node that no connection feeds,
// no animation drives and no compute writes), else null. The entry is empty until a value is
// kept; the whole list is emptied first when the epoch or the frame changed.
std::shared_ptr<DataHandleState>* keptInput(Node* node, Attribute* attribute);

// Value of an animation curve at a frame: linear between keys, constant outside them.
double animValue(const std::vector<AnimKey>& keys, double frame);

// Parses a selection string: "name", "a|b|name", "name.f[3]", "name.f[0:2]", "name.vtx[1]",
// "name.attr", and "*" patterns over names. Components of a transform go to its mesh shape.
// An empty match is an error ("No object matches name: X"), as are faces beyond the mesh.
bool parseSelection(const std::string& text, std::vector<MSelectionList::Item>& items, std::string& error);
// Whether a name matches a pattern with "*" (any run) and "?" (one character).
bool matchesPattern(const std::string& name, const std::string& pattern);
// A component object of the given type holding the indices (sorted, unique).
MObject makeComponent(MFn::Type type, std::vector<int> indices);
// The DAG path of a node's first instance (empty for a non-DAG node).
MDagPath firstPath(Node* node);

// The time conversion factor between frames of the film rate and seconds.
constexpr double kFilmFps = 24.0;

}  // namespace kivhost
