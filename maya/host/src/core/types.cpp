// The built-in node types: their function-set types and their attributes.
#include "core/scene.h"

#include <cmath>

namespace kivhost {

namespace {
using N = MFnNumericData;

// Stores the flag as a numeric boolean attribute whose default is 1 for true and 0 for false.
AttributePtr boolean(const char* l, const char* s, bool d) { return makeNumeric(l, s, N::kBoolean, d ? 1 : 0); }
// The double-precision numeric helper; real below makes the same attribute with float storage.
AttributePtr number(const char* l, const char* s, double d) { return makeNumeric(l, s, N::kDouble, d); }
AttributePtr real(const char* l, const char* s, double d) { return makeNumeric(l, s, N::kFloat, d); }
// A float compound with one child per letter of "RGB". It is flagged usedAsColor so that readers
// of the type can tell it apart from a plain float triple.
AttributePtr color(const char* l, const char* s, double r, double g, double b)
{
    auto a = makeNumericCompound(l, s, N::kFloat, "RGB", r, g, b);
    a->usedAsColor = true;
    return a;
}
// Marks an attribute as computed: not writable and not stored with the scene. Outputs such as
// outColor and worldMatrix go through this.
AttributePtr output(AttributePtr a)
{
    a->writable = false;
    a->storable = false;
    return a;
}
// The shear of a transform: XY, XZ and YZ factors.
AttributePtr shear()
{
    // The compound is built with "XYZ" child names, which are then overwritten by index, so
    // names[i] must line up with child i.
    auto a = makeNumericCompound("shear", "sh", N::kDouble, "XYZ");
    const char* names[3][2] = {{"shearXY", "shxy"}, {"shearXZ", "shxz"}, {"shearYZ", "shyz"}};
    for (int i = 0; i < 3; ++i) {
        a->children[i]->longName = names[i][0];
        a->children[i]->shortName = names[i][1];
    }
    return a;
}
// Turns the attribute into an array (multi) attribute and returns the same pointer, so it can wrap
// a maker call inline.
AttributePtr arrayOf(AttributePtr a)
{
    a->array = true;
    return a;
}

// A type with a base takes the base's dag and shape flags and attribute list, then appends its own
// attributes after them. Its function-set types come before the base's, so pointLight lists
// kPointLight, kNonAmbientLight, kNonExtendedLight, kLight, kShape, kDagNode. Only a type without
// a base gets "message" as its first attribute.
NodeTypePtr make(const char* name, std::vector<MFn::Type> fn, std::vector<AttributePtr> attrs,
                 const NodeTypePtr& base = nullptr)
{
    auto t = std::make_shared<NodeType>();
    t->name = name;
    t->fnTypes = std::move(fn);
    if (base) {
        t->dag = base->dag;
        t->shape = base->shape;
        t->attributes = base->attributes;
        for (auto f : base->fnTypes) t->fnTypes.push_back(f);
    } else {
        t->attributes.push_back(makeMessage("message", "msg"));
    }
    for (auto& a : attrs) t->attributes.push_back(a);
    return t;
}
}  // namespace

// Only the types pushed into the list are returned. dagNode, shape, geometryShape, light,
// nonAmbientLightShapeNode and reflect are made only to serve as bases for the pushed types.
std::vector<NodeTypePtr> builtinNodeTypes()
{
    std::vector<NodeTypePtr> types;
    auto dag = make("dagNode", {MFn::kDagNode},
                    {boolean("visibility", "v", true), boolean("intermediateObject", "io", false),
                     boolean("template", "tmp", false), arrayOf(output(makeMatrix("worldMatrix", "wm"))),
                     arrayOf(makeMessage("instObjGroups", "iog"))});
    // The flag is set after make but before any derived type is made, because make copies the
    // base's flags at creation time; transform and every shape inherit it from here.
    dag->dag = true;
    auto transform = make("transform", {MFn::kTransform},
                          {makeNumericCompound("translate", "t", N::kDouble, "XYZ"),
                           makeNumericCompound("rotate", "r", N::kDouble, "XYZ"),
                           makeNumericCompound("scale", "s", N::kDouble, "XYZ", 1, 1, 1),
                           makeNumeric("rotateOrder", "ro", N::kShort, 0), shear(),
                           makeNumericCompound("rotateAxis", "ra", N::kDouble, "XYZ"),
                           makeNumericCompound("rotatePivot", "rp", N::kDouble, "XYZ"),
                           makeNumericCompound("rotatePivotTranslate", "rpt", N::kDouble, "XYZ"),
                           makeNumericCompound("scalePivot", "sp", N::kDouble, "XYZ"),
                           makeNumericCompound("scalePivotTranslate", "spt", N::kDouble, "XYZ")},
                          dag);
    // Keyable is set on the children of these compounds, not on the compounds themselves.
    // visibility is included in the test, but only attributes that have children are changed by
    // the inner loop.
    for (auto& a : transform->attributes)
        if (a->longName == "translate" || a->longName == "rotate" || a->longName == "scale" ||
            a->longName == "visibility")
            for (auto& c : a->children) c->keyable = true;
    types.push_back(transform);

    auto shape = make("shape", {MFn::kShape}, {}, dag);
    // Set before geometryShape, light and camera are derived from shape, so all of them get the
    // shape flag.
    shape->shape = true;
    auto geometry = make("geometryShape", {}, {boolean("castsShadows", "csh", true),
                                              boolean("receiveShadows", "rcsh", true),
                                              boolean("visibleInReflections", "vir", true),
                                              boolean("visibleInRefractions", "vif", true),
                                              boolean("primaryVisibility", "vis", true),
                                              boolean("doubleSided", "ds", true)},
                         shape);
    // An array of compounds, each holding one string: one element per UV set name. It pairs with
    // currentUVSet, whose default "map1" matches the single UV set a new mesh gets.
    auto uvSet = makeCompound("uvSet", "uvst", {makeString("uvSetName", "uvsn")});
    uvSet->array = true;
    types.push_back(make("mesh", {MFn::kMesh, MFn::kSurface}, {uvSet, makeString("currentUVSet", "cuvs", "map1")},
                         geometry));

    auto light = make("light", {MFn::kLight},
                      {color("color", "cl", 1, 1, 1), real("intensity", "in", 1),
                       output(makeNumericCompound("lightDirection", "ld", N::kFloat, "XYZ", 0, 0, -1)),
                       boolean("emitDiffuse", "de", true), boolean("emitSpecular", "sn", true),
                       // Shadows are off until asked for, as in the host.
                       boolean("useRayTraceShadows", "urs", false), boolean("useDepthMapShadows", "dms", false)},
                      shape);
    // The float literal is widened to the double default that real takes.
    types.push_back(make("ambientLight", {MFn::kAmbientLight}, {real("ambientShade", "as", 0.45f)}, light));
    // Holds decayRate for all four non-ambient lights below; these types get both kNonAmbientLight
    // and kNonExtendedLight in their function-set list.
    auto nonAmbient = make("nonAmbientLightShapeNode", {MFn::kNonAmbientLight, MFn::kNonExtendedLight},
                           {makeNumeric("decayRate", "de", N::kShort, 0)}, light);
    types.push_back(make("pointLight", {MFn::kPointLight}, {}, nonAmbient));
    types.push_back(make("directionalLight", {MFn::kDirectionalLight}, {}, nonAmbient));
    // A rectangle light: a two-unit square in the XY plane of its transform, facing -Z.
    types.push_back(make("areaLight", {MFn::kAreaLight}, {}, nonAmbient));
    // Angles are stored in radians, so the 40 degree default cone is about 0.698.
    types.push_back(make("spotLight", {MFn::kSpotLight},
                         {number("coneAngle", "ca", 40.0 * M_PI / 180.0), number("penumbraAngle", "pa", 0),
                          number("dropoff", "dro", 0)},
                         nonAmbient));

    types.push_back(make("camera", {MFn::kCamera},
                         {number("focalLength", "fl", 35), number("horizontalFilmAperture", "hfa", 1.41732),
                          number("verticalFilmAperture", "vfa", 0.94488), number("nearClipPlane", "ncp", 0.1),
                          number("farClipPlane", "fcp", 10000), boolean("orthographic", "o", false),
                          number("orthographicWidth", "ow", 30), boolean("depthOfField", "dof", false),
                          number("focusDistance", "fd", 5), number("fStop", "fs", 5.6),
                          number("centerOfInterest", "coi", 5)},
                         shape));

    // Shading engines derive from this type, so each engine also answers kSet and carries the
    // dagSetMembers message array.
    auto objectSet = make("objectSet", {MFn::kSet}, {arrayOf(makeMessage("dagSetMembers", "dsm"))});
    types.push_back(objectSet);
    types.push_back(make("shadingEngine", {MFn::kShadingEngine},
                         {makeNumericCompound("surfaceShader", "ss", N::kFloat, "RGB"),
                          makeNumericCompound("volumeShader", "vs", N::kFloat, "RGB"),
                          makeNumericCompound("displacementShader", "ds", N::kFloat, "RGB")},
                         objectSet));

    // A root type, so its attribute list starts with message. blinn, phong and phongE get these
    // attributes through reflect.
    auto lambert = make("lambert", {MFn::kLambert},
                        {color("color", "c", 0.5, 0.5, 0.5), color("transparency", "it", 0, 0, 0),
                         color("ambientColor", "ambc", 0, 0, 0), color("incandescence", "ic", 0, 0, 0),
                         real("diffuse", "dc", 0.8), real("translucence", "tc", 0),
                         makeNumericCompound("normalCamera", "n", N::kFloat, "XYZ"),
                         output(color("outColor", "oc", 0, 0, 0)), output(color("outTransparency", "ot", 0, 0, 0))});
    types.push_back(lambert);
    // phong, for example, ends up with message, the lambert attributes, the reflect attributes and
    // then cosinePower, in that order.
    auto reflect = make("reflect", {MFn::kReflect},
                        {color("specularColor", "sc", 0.5, 0.5, 0.5), real("reflectivity", "rfl", 0.5),
                         color("reflectedColor", "rc", 0, 0, 0)},
                        lambert);
    types.push_back(make("blinn", {MFn::kBlinn},
                         {real("eccentricity", "ec", 0.3), real("specularRollOff", "sro", 0.7)}, reflect));
    types.push_back(make("phong", {MFn::kPhong}, {real("cosinePower", "cp", 20)}, reflect));
    types.push_back(make("phongE", {MFn::kPhongExplorer},
                         {real("roughness", "rgh", 0.5), real("highlightSize", "hs", 0.5),
                          color("whiteness", "wn", 1, 1, 1)},
                         reflect));

    // A shader whose colour is its output: outColor is an input here.
    types.push_back(make("surfaceShader", {MFn::kSurfaceShader},
                         {color("outColor", "oc", 0, 0, 0), color("outTransparency", "ot", 0, 0, 0),
                          color("outGlowColor", "ogc", 0, 0, 0), color("outMatteOpacity", "omo", 1, 1, 1)}));

    types.push_back(make("file", {MFn::kFileTexture, MFn::kTexture2d},
                         {makeString("fileTextureName", "ftn"),
                          makeNumericCompound("uvCoord", "uv", N::kFloat, "UV"),
                          color("colorGain", "cg", 1, 1, 1), color("defaultColor", "dc", 0.5, 0.5, 0.5),
                          output(color("outColor", "oc", 0, 0, 0)), output(real("outAlpha", "oa", 1)),
                          output(color("outTransparency", "ot", 0, 0, 0))}));
    // uvCoord's children are named uCoord/vCoord in the host.
    {
        // types.back() is the file type only because this block runs directly after its push;
        // anything pushed in between would be renamed instead.
        auto& t = types.back();
        for (auto& a : t->attributes)
            if (a->longName == "uvCoord") {
                a->children[0]->longName = "uCoord";
                a->children[0]->shortName = "u";
                a->children[1]->longName = "vCoord";
                a->children[1]->shortName = "v";
            }
    }
    // The children are renamed by index after creation, the same way as shear: child 0 becomes U
    // and child 1 becomes V.
    auto outUv = output(makeNumericCompound("outUv", "ouv", N::kFloat, "UV"));
    outUv->children[0]->longName = "outU";
    outUv->children[0]->shortName = "ou";
    outUv->children[1]->longName = "outV";
    outUv->children[1]->shortName = "ov";
    // uvSets is an array of strings; outUv is a computed two-float output.
    types.push_back(make("uvChooser", {MFn::kUvChooser}, {arrayOf(makeString("uvSets", "uvs")), outUv}));

    // Each element pairs a value with the shape it applies to (first and second child).
    auto input = makeCompound("input", "i", {makeNumericCompound("inTriple", "it", N::kFloat, "XYZ"),
                                             makeMessage("inShape", "is")});
    // Making the compound an array gives one value and shape pair per element index.
    input->array = true;
    types.push_back(make("tripleShadingSwitch", {MFn::kTripleShadingSwitch},
                         {input, makeNumericCompound("default", "def", N::kFloat, "XYZ"),
                          output(makeNumericCompound("output", "out", N::kFloat, "XYZ"))}));
    // Unlike uvChooser's outUv, this output keeps the default child names made from "UV".
    auto outUV = output(makeNumericCompound("outUV", "ouv", N::kFloat, "UV"));
    types.push_back(make("place2dTexture", {MFn::kPlace2dTexture},
                         {outUV, makeNumericCompound("repeatUV", "re", N::kFloat, "UV", 1, 1)}));
    // The order of the list is the order in which the types were pushed.
    return types;
}

}  // namespace kivhost
