// Host ASCII scene files: opening them (through `file -o`), the scene they make, the query
// commands over it, saving and opening again, and bad files.
#include "core/plugins.h"
#include "scene_fixture.h"
#include "temp_dir.h"

#include "scenefile/scene_file.h"
#include "engine/float_texture.h"
#include "maya/common/texture_handles.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace {

using kivhost::Scene;
using kivhost::mel::Value;
namespace sf = kivhost::scenefile;

// Full path of a test data file in the source tree's scenefile directory.
std::string fixture(const std::string& name)
{
    return std::string(KIV_SOURCE_DIR) + "/maya/host/tests/data/scenefile/" + name;
}

// Turns a string-array result into numbers; std::stod throws on text that is not a number, which
// fails the test.
std::vector<double> numbers(const Value& v)
{
    std::vector<double> out;
    for (auto& s : v.asStringArray()) out.push_back(std::stod(s));
    return out;
}

// Sizes must match before components are compared; the ASSERT returns from this helper only, and
// each component is then checked within tol.
void expectNear(const std::vector<double>& got, const std::vector<double>& want, double tol = 1e-6)
{
    ASSERT_EQ(got.size(), want.size());
    for (size_t i = 0; i < want.size(); ++i) EXPECT_NEAR(got[i], want[i], tol) << "component " << i;
}

// Opens files through the scene-file reader directly rather than the MEL file command, so the
// warning text it writes can be searched by the tests.
class SceneFileTest : public SceneTest {
  protected:
    void open(const std::string& path)
    {
        std::string error;
        std::ostringstream w;
        // On failure the ASSERT leaves open() early, and warnings keeps the text of the previous
        // open.
        ASSERT_TRUE(sf::openSceneFile(path, error, w)) << error;
        warnings = w.str();
    }
    // Warning text from the latest successful open; each open replaces it.
    std::string warnings;
};

TEST_F(SceneFileTest, OpensMeshesLightsAndMaterialsWhereTheFileHasThem)
{
    // Opened through the MEL file command, so this test does not look at warnings.
    run("file -f -o \"" + fixture("core.ma") + "\"");
    EXPECT_EQ(run("ls -type mesh -ni").asString(), "boxShape");
    // polyEvaluate prints the vertex, edge, face and UV counts in that order, here 8, 12, 6 and
    // 14.
    EXPECT_EQ(run("polyEvaluate -f -v -e -uv box").asString(), "8 12 6 14");
    // Scaled by 2 along x, turned 90 degrees about y, moved to (1, 2, 3).
    expectNear(numbers(run("exactWorldBoundingBox box")), {0.5, 1.5, 2, 1.5, 2.5, 4});
    EXPECT_EQ(run("ls -type light").asString(), "lampShape panelShape");
    EXPECT_EQ(run("nodeType panelShape").asString(), "areaLight");
    // The file's colour values are read back within 1e-6.
    expectNear(numbers(run("getAttr panelShape.color")), {0.5, 0.6, 1}, 1e-6);
    EXPECT_EQ(run("getAttr lampShape.intensity").asString(), "2.5");
    expectNear(numbers(run("getAttr red.color")), {0.8, 0.1, 0.1});
    expectNear(numbers(run("getAttr red.transparency")), {0.25, 0.25, 0.25});
    expectNear(numbers(run("getAttr red.incandescence")), {0, 0, 0.2});
    expectNear(numbers(run("xform -q -ws -t persp")), {28, 21, 28});
    // The box is shaded by "red" through redSG, and by nothing else.
    auto sg = Scene::get().find("redSG");
    ASSERT_TRUE(sg);
    ASSERT_EQ(sg->members.size(), 1u);
    EXPECT_EQ(sg->members[0].node->name, "boxShape");
    EXPECT_TRUE(sg->members[0].faces.empty());
    // The default shading group is present even though the file puts nothing in it; find is not
    // checked here, so the test relies on that node existing.
    EXPECT_TRUE(Scene::get().find("initialShadingGroup")->members.empty());
    EXPECT_EQ(run("ls -materials").asString(), "lambert1 red");
    // The host's bookkeeping nodes are kept quietly.
    EXPECT_EQ(run("nodeType materialInfo1").asString(), "materialInfo");
    // The scene's name is the path exactly as given to file -o.
    EXPECT_EQ(run("file -q -sn").asString(), fixture("core.ma"));
}

TEST_F(SceneFileTest, PlacesTransformsByRotateOrderPivotsShearUnitsAndInstances)
{
    open(fixture("transforms.ma"));
    // Metres in the file, centimetres in the scene.
    expectNear(numbers(run("xform -q -ws -t tipXYZ")), {0, 1, 0});
    expectNear(numbers(run("xform -q -ws -t tipZXY")), {0, 0, 1});
    expectNear(numbers(run("xform -q -ws -t atPivot")), {1, -1, 0});
    expectNear(numbers(run("xform -q -ws -t shearTip")), {1, 1, 0});
    // Without -ws the query gives the local rotation in degrees.
    expectNear(numbers(run("xform -q -ro orderZXY")), {90, 0, 90});
    expectNear(numbers(run("xform -q -ws -ro atPivot")), {0, 0, 90});
    // The triangle is under "hidden" and, instanced, under "far" (100 cm along x, scale 2).
    EXPECT_EQ(run("listRelatives -p triShape").asString(), "tri");
    // pathsTo lists every DAG path to the shape; the instance adds the second.
    EXPECT_EQ(Scene::get().pathsTo(Scene::get().find("triShape").get()).size(), 2u);
    expectNear(numbers(run("exactWorldBoundingBox far")), {100, 0, 0, 102, 2, 0});
    // Intermediate and hidden objects.
    EXPECT_EQ(run("ls -type mesh").asString(), "triShape triShapeOrig");
    EXPECT_EQ(run("ls -type mesh -ni").asString(), "triShape");
    EXPECT_EQ(run("ls -v -type transform -ni").asStringArray().size(), 10u);  // all but "hidden" and "tri"
    EXPECT_EQ(run("listRelatives -s tri").asString(), "triShape triShapeOrig");
    EXPECT_EQ(run("listRelatives -s -ni tri").asString(), "triShape");
    // All descendants of hidden, shapes included.
    EXPECT_EQ(run("listRelatives -ad hidden").asString(), "triShapeOrig triShape tri");
    // Long names give the full DAG path from the world.
    EXPECT_EQ(run("ls -long -dag tri").asString(), "|hidden|tri");
}

TEST_F(SceneFileTest, EvaluatesPrimitiveHistoryAndKeepsUnknownNodes)
{
    open(fixture("history.ma"));
    // polyCube 2 x 4 x 6 with two width divisions: 10 faces; moved up 10 by transformGeometry,
    // with tweaks on vertices 0 (down 1) and 1 (left 0.5).
    EXPECT_EQ(run("polyEvaluate -f block").asInt(), 10);
    EXPECT_EQ(run("polyEvaluate -v block").asInt(), 12);
    // The height 4 spans y -2..2; moved up 10 that is 8..12, and vertex 0 pushed down 1 brings the
    // lowest y to 7.
    expectNear(numbers(run("exactWorldBoundingBox block")), {-1, 7, -3, 1, 12, 3});
    auto block = Scene::get().find("blockShape");
    EXPECT_NEAR(block->mesh->points[0][1], 7, 1e-9);
    // Vertex 1's x after its tweak of 0.5 to the left.
    EXPECT_NEAR(block->mesh->points[1][0], -0.5, 1e-9);
    EXPECT_EQ(run("polyEvaluate -f ball").asInt(), 48);
    // This shape is checked only to within 0.05.
    expectNear(numbers(run("exactWorldBoundingBox ball")), {3, -2, -2, 7, 2, 2}, 0.05);
    // The extrusion is not evaluated: an empty mesh and one warning naming it.
    EXPECT_EQ(run("polyEvaluate -f extruded").asInt(), 0);
    EXPECT_NE(warnings.find("extrudedShape"), std::string::npos) << warnings;
    EXPECT_NE(warnings.find("polyExtrudeFace1"), std::string::npos) << warnings;
    // Two nodes of an unknown type: kept, with one warning for the type.
    EXPECT_EQ(run("ls -type acmeWidget").asString(), "widget1 widget2");
    // Searching again from one past the first match must find nothing: exactly one warning for the
    // type, however many nodes have it.
    size_t first = warnings.find("'acmeWidget'");
    ASSERT_NE(first, std::string::npos) << warnings;
    EXPECT_EQ(warnings.find("'acmeWidget'", first + 1), std::string::npos) << warnings;
    // A transform under joints (not modelled) goes to the world; the namespace becomes part
    // of its name.
    expectNear(numbers(run("xform -q -ws -t rig_handle")), {0, 3, 0});
    // The warning names the parent that could not be used.
    EXPECT_NE(warnings.find("'hip' is not a transform"), std::string::npos) << warnings;
    // The script node's text is stored, not run.
    EXPECT_EQ(Scene::get().maxFrame(), 24);
    EXPECT_EQ(run("nodeType sceneConfigurationScriptNode").asString(), "script");
}

TEST_F(SceneFileTest, ShadesFacesThroughTheirGroupsAndReadsEveryShader)
{
    open(fixture("shading.ma"));
    auto shiny = Scene::get().find("shinySG");
    auto glossy = Scene::get().find("glossySG");
    ASSERT_TRUE(shiny && glossy);
    ASSERT_EQ(shiny->members.size(), 1u);
    // Face-level membership: faces 0 and 1 go to shinySG and face 2 to glossySG.
    EXPECT_EQ(shiny->members[0].faces, (std::vector<int>{0, 1}));
    ASSERT_EQ(glossy->members.size(), 1u);
    EXPECT_EQ(glossy->members[0].faces, (std::vector<int>{2}));
    EXPECT_EQ(run("ls -type lambert").asString(), "lambert1 shiny glossy satin");
    EXPECT_EQ(run("ls -materials").asString(), "lambert1 shiny glossy satin glow");
    // A texture path with a space is kept as written.
    EXPECT_EQ(run("getAttr wood.fileTextureName").asString(), "textures/wood grain.png");
    EXPECT_EQ(run("listConnections glossy.color").asString(), "wood");
    expectNear(numbers(run("getAttr glow.outColor")), {1, 1, 0});
    // Two UV sets; the second covers the first face only.
    auto shape = Scene::get().find("stripShape");
    ASSERT_EQ(shape->mesh->uvSets.size(), 2u);
    EXPECT_EQ(shape->mesh->uvSets[1].name, "VorUv");
    // UV ids go per face corner; the second set maps the first face's four corners and marks every
    // other corner -1.
    EXPECT_EQ(shape->mesh->uvSets[1].uvIds, (std::vector<int>{0, 1, 3, 2, -1, -1, -1, -1, -1, -1, -1, -1}));
    // -uvs picks the set to count, here VorUv with its 4 UVs.
    EXPECT_EQ(run("polyEvaluate -uv -uvs VorUv strip").asInt(), 4);
}

// A scene in the form the host saves: each set's faces come from the groups connected to it
// (several per set, some left over and connected to nothing), the history cube is evaluated
// through its transformGeometry node, and everything sits where its transforms put it.
TEST_F(SceneFileTest, HostSavedFaceGroupsShadeTheRightFaces)
{
    open(fixture("host_saved.ma"));
    // Builds one string per member of the set, the shape name followed by its sorted face numbers,
    // and sorts the strings, so the order of members and faces in the file does not matter; an
    // unknown set gives an empty list.
    auto membersOf = [](const char* set) {
        std::vector<std::string> out;
        auto node = Scene::get().find(set);
        if (!node) return out;
        for (auto& m : node->members) {
            std::string text = m.node->name;
            std::vector<int> faces = m.faces;
            std::sort(faces.begin(), faces.end());
            for (int f : faces) text += " " + std::to_string(f);
            out.push_back(text);
        }
        std::sort(out.begin(), out.end());
        return out;
    };
    using Members = std::vector<std::string>;
    // historyCubeShape has no face numbers, so the whole object is in redSG.
    EXPECT_EQ(membersOf("redSG"), (Members{"eachFaceCubeShape 3", "historyCubeShape", "pairedCubeShape 3 5"}));
    EXPECT_EQ(membersOf("greenSG"), (Members{"eachFaceCubeShape 4"}));
    EXPECT_EQ(membersOf("blueSG"), (Members{"eachFaceCubeShape 1", "pairedCubeShape 1 4"}));
    EXPECT_EQ(membersOf("yellowSG"), (Members{"eachFaceCubeShape 5", "wholeCubeShape"}));
    EXPECT_EQ(membersOf("magentaSG"), (Members{"eachFaceCubeShape 0", "pairedCubeShape 0 2"}));
    EXPECT_EQ(membersOf("cyanSG"), (Members{"eachFaceCubeShape 2"}));
    EXPECT_EQ(membersOf("initialShadingGroup"), (Members{"plainCubeShape"}));
    // With several objects the face counts are added: four cubes of 6 faces give 24.
    EXPECT_EQ(run("polyEvaluate -f wholeCube eachFaceCube pairedCube plainCube").asInt(), 24);
    EXPECT_EQ(run("polyEvaluate -f historyCube").asInt(), 150);
    expectNear(numbers(run("exactWorldBoundingBox pairedCube")), {-5, 35, 0, 5, 45, 10});
    expectNear(numbers(run("exactWorldBoundingBox historyCube")), {-32.5, 17.5, 0, -27.5, 22.5, 5});
    EXPECT_EQ(run("getAttr Props.assetKind").asString(), "Prop");
    // Connections that name nodes the file never creates are skipped and counted in a single
    // warning rather than failing the open.
    EXPECT_NE(warnings.find("1 connections name nodes the file does not create"), std::string::npos) << warnings;
}

TEST_F(SceneFileTest, DrivesChannelsByAnimationCurvesAndReadsLightsAndCameras)
{
    open(fixture("anim.ma"));
    // Setting the current time makes the following getAttr calls return the values the animation
    // curves give at that frame.
    run("currentTime 13");
    expectNear(numbers(run("getAttr mover.translate")), {5, 0, 0});
    expectNear(numbers(run("getAttr mover.rotateY")), {45});
    run("currentTime 25");
    expectNear(numbers(run("getAttr mover.translateX")), {10});
    EXPECT_EQ(run("ls -lights").asString(), "spotShape sunShape fillShape");
    expectNear(numbers(run("getAttr spotShape.coneAngle")), {30});
    // These values come back as text in their shortest form, such as "50" and "0.5".
    EXPECT_EQ(run("getAttr shotShape.focalLength").asString(), "50");
    EXPECT_EQ(run("getAttr shotShape.nearClipPlane").asString(), "0.5");
    EXPECT_EQ(run("getAttr shotShape.farClipPlane").asString(), "500");
}

// Opening what was saved gives the same scene: meshes, faces, UV sets, world placement,
// shading and animation.
TEST_F(SceneFileTest, SavedScenesOpenAsTheSameScene)
{
    struct Snapshot {
        std::vector<std::string> lines;
    };
    // Describes the whole scene as sorted lines: one per node with its type, name, world matrix
    // for every DAG path, mesh points, faces, UV and colour sets, holes, set members and animation
    // keys, plus one per connection; sorting makes node and connection order irrelevant.
    auto snapshot = [&]() {
        std::vector<std::string> lines;
        Scene& scene = Scene::get();
        for (auto& n : scene.nodes()) {
            std::ostringstream s;
            // Six significant digits hide float noise that writing numbers as text and reading
            // them back could add.
            s.precision(6);
            s << n->type->name << " " << n->name;
            if (n->isDag())
                for (auto& path : scene.pathsTo(n.get())) {
                    MMatrix m = scene.worldMatrix(path);
                    s << " path " << scene.fullPathName(path);
                    for (int r = 0; r < 4; ++r)
                        for (int c = 0; c < 4; ++c) s << " " << std::round(m.matrix[r][c] * 1e5) / 1e5;
                }
            if (n->mesh) {
                auto& m = *n->mesh;
                s << " points";
                for (auto& p : m.points) s << " " << p[0] << "," << p[1] << "," << p[2];
                s << " faces";
                for (int v : m.faceVertices) s << " " << v;
                for (auto& set : m.uvSets) {
                    s << " uv " << set.name;
                    for (size_t i = 0; i < set.u.size(); ++i) s << " " << set.u[i] << "," << set.v[i];
                    for (int id : set.uvIds) s << " " << id;
                }
                for (auto& set : m.colorSets) {
                    // Representation and the clamped flag are printed side by side as one token.
                    s << " colours " << set.name << " " << set.representation << set.clamped;
                    for (auto& c : set.colors) s << " " << c[0] << "," << c[1] << "," << c[2] << "," << c[3];
                    for (int id : set.colorIds) s << " " << id;
                }
                if (!m.colorSets.empty()) s << " current colours " << m.currentColorSet;
                for (auto& hole : m.holes) {
                    s << " hole " << hole.face;
                    for (int v : hole.vertices) s << " " << v;
                    for (auto& [set, ids] : hole.uvIds) {
                        s << " " << set;
                        for (int id : ids) s << " " << id;
                    }
                    for (auto& [set, ids] : hole.colorIds) {
                        s << " colours " << set;
                        for (int id : ids) s << " " << id;
                    }
                }
            }
            // Set membership with its face numbers, so a round trip that moved faces between sets
            // would show up.
            for (auto& member : n->members) {
                s << " member " << member.node->name;
                for (int f : member.faces) s << " " << f;
            }
            for (auto& [path, keys] : n->animCurves) {
                s << " keys " << path;
                for (auto& k : keys) s << " " << k.frame << ":" << k.value;
            }
            lines.push_back(s.str());
        }
        // Connections are written as source node and plug path pointing to destination node and
        // plug path.
        for (auto& c : scene.connections())
            lines.push_back(kivhost::plugNode(c.source)->name + "." + kivhost::plugPath(c.source) + " -> " +
                            kivhost::plugNode(c.destination)->name + "." + kivhost::plugPath(c.destination));
        std::sort(lines.begin(), lines.end());
        return lines;
    };
    // Each fixture is opened, described, saved under a temporary name, opened again and described
    // again; the two descriptions must match.
    for (const char* name : {"core.ma", "transforms.ma", "history.ma", "shading.ma", "anim.ma", "host_saved.ma", "holes.ma"}) {
        SCOPED_TRACE(name);
        open(fixture(name));
        auto before = snapshot();
        auto saved = kivhost::testing::tempPath(std::string("saved_") + name);
        // The scene takes the new name first, because saving needs a name.
        run("file -rename \"" + saved.string() + "\"; file -f -save -type \"mayaAscii\"");
        open(saved.string());
        auto after = snapshot();
        EXPECT_EQ(after, before);
        // A "left empty" warning is allowed only for history.ma, whose extruded mesh is left empty
        // when it is opened.
        EXPECT_TRUE(warnings.find("left empty") == std::string::npos || std::string(name) == "history.ma") << warnings;
    }
}

// A float-texture node holds its image only in memory: saving writes the image beside the
// scene file and names it in the node, opening reads it back exactly, also after the folder
// moved; an image file that went bad leaves the node without image and says so.
TEST_F(SceneFileTest, FloatTextureImagesAreSavedBesideTheFileAndReadBack)
{
    // The binary directory is added to the plugin path only once, so repeated runs do not add
    // duplicates.
    auto& plugins = kivhost::pluginPath();
    if (std::find(plugins.begin(), plugins.end(), KIV_MAYA_BIN_DIR) == plugins.end())
        plugins.push_back(KIV_MAYA_BIN_DIR);
    run("loadPlugin VOR_hostNodes");
    run("createNode VOR_floatTexture -n ftexA");
    run("createNode VOR_floatTexture -n ftexEmpty");
    KivFloatTexture image;
    // alloc takes width 3, height 2 and 3 components, 18 floats in all, which matches the texel
    // table and the checks after reading it back.
    image.alloc(3, 2, 3);
    // The texels include a tiny value, a huge one, a negative one and one third, so the
    // byte-for-byte comparison later would catch any lost precision.
    const float texels[18] = {0.0f,  1e-30f, 3.4e38f, -1.0f, 0.1f,  0.2f,  0.3f, 1.0f / 3.0f, 7.0f,
                              8.0f,  9.0f,   10.0f,   11.0f, 12.0f, 13.0f, 14.0f, 15.0f, 16.0f};
    std::copy(std::begin(texels), std::end(texels), image.data);
    image.SetData();
    // A positive handle means a registered image; a node with no image reads 0, as ftexEmpty shows
    // below.
    const kiv::textures::Handle handle = kiv::textures::registerImage(&image);
    ASSERT_GT(handle, 0);
    // The handle is stored in the node's attribute as an integer.
    run("setAttr ftexA.floatTexture " + std::to_string(handle));

    const auto dir = kivhost::testing::tempPath("float textures");
    std::filesystem::create_directories(dir / "moved");
    // Saving writes each node's image next to the scene as "<scene name>_<node name>.ftex".
    run("file -rename \"" + (dir / "lit room.ma").string() + "\"; file -f -save -type \"mayaAscii\"");
    const auto imageFile = dir / "lit room_ftexA.ftex";
    ASSERT_TRUE(std::filesystem::exists(imageFile));
    // A node without an image gets no file.
    EXPECT_FALSE(std::filesystem::exists(dir / "lit room_ftexEmpty.ftex"));
    // The node records only the file name, with no folder, so the scene and its image can be moved
    // together.
    EXPECT_EQ(run("getAttr ftexA.fileTextureName").asString(), "lit room_ftexA.ftex");
    // The handle is released, so the reopened scene must read the image from disk; the new handle
    // has to differ from the old one.
    kiv::textures::releaseImage(handle);

    // First pass opens in place; the second moves the scene and its image into "moved" and opens
    // from there.
    for (const char* folder : {"", "moved"}) {
        SCOPED_TRACE(folder);
        // The empty name means the first pass renames nothing.
        if (*folder) {
            std::filesystem::rename(dir / "lit room.ma", dir / folder / "lit room.ma");
            std::filesystem::rename(imageFile, dir / folder / imageFile.filename());
        }
        open((dir / folder / "lit room.ma").string());
        EXPECT_EQ(warnings.find("float texture"), std::string::npos) << warnings;
        const int reread = run("getAttr ftexA.floatTexture").asInt();
        EXPECT_NE(reread, handle);
        const KivFloatTexture* back = kiv::textures::lookupImage(reread);
        ASSERT_TRUE(back);
        EXPECT_EQ(back->width, 3);
        EXPECT_EQ(back->height, 2);
        EXPECT_EQ(back->components, 3);
        // The texels must come back bit for bit, not just nearly.
        EXPECT_EQ(std::memcmp(back->data, texels, sizeof texels), 0);
        EXPECT_EQ(run("getAttr ftexEmpty.floatTexture").asInt(), 0);
    }

    // Cutting the image file to 100 bytes makes it unreadable; the scene still opens, with a
    // warning, and the node ends up with handle 0.
    std::filesystem::resize_file(dir / "moved" / imageFile.filename(), 100);
    open((dir / "moved" / "lit room.ma").string());
    EXPECT_NE(warnings.find("cannot read the float texture image"), std::string::npos) << warnings;
    EXPECT_EQ(run("getAttr ftexA.floatTexture").asInt(), 0);
}

// Holes stay with their faces, with their UVs and colours, and survive deleting other faces;
// each mesh with holes or old-form face colours gets one warning per kind, however many faces
// carry them.
TEST_F(SceneFileTest, KeepsHolesAndVertexColoursWithTheirFaces)
{
    open(fixture("holes.ma"));
    // Counts each occurrence of the text in the warnings, resuming one character past every match.
    auto count = [&](const std::string& what) {
        size_t n = 0;
        for (size_t at = warnings.find(what); at != std::string::npos; at = warnings.find(what, at + 1)) ++n;
        return n;
    };
    EXPECT_EQ(count("mesh 'plateShape' has faces with holes"), 1u) << warnings;
    EXPECT_EQ(count("mesh 'wallShape' has faces with holes"), 1u) << warnings;
    // Plate and wall have two faces each, 4 together.
    EXPECT_EQ(run("polyEvaluate -f plate wall").asInt(), 4);
    EXPECT_EQ(count("mesh 'plateShape' has face colours in the old form ('fc'); they are not kept"), 1u)
        << warnings;
    EXPECT_EQ(warnings.find("mesh 'wallShape' has face colours"), std::string::npos) << warnings;

    const kivhost::MeshData& wall = *Scene::get().find("wallShape")->mesh;
    ASSERT_EQ(wall.holes.size(), 1u);
    EXPECT_EQ(wall.holes[0].face, 0);
    // Hole vertices are point indices, here 4 to 7, after the face's own corners.
    EXPECT_EQ(wall.holes[0].vertices, (std::vector<int>{4, 5, 6, 7}));
    ASSERT_EQ(wall.holes[0].uvIds.count("map1"), 1u);
    EXPECT_EQ(wall.holes[0].uvIds.at("map1"), (std::vector<int>{4, 5, 6, 7}));
    // A hole's UV and colour ids are kept per set name, one id per hole corner.
    EXPECT_EQ(wall.holes[0].colorIds.at("tint"), (std::vector<int>{2, 2, 2, 2}));
    ASSERT_EQ(wall.colorSets.size(), 2u);
    EXPECT_EQ(wall.currentColorSet, "tint");
    EXPECT_EQ(wall.colorSets[0].name, "dirt");
    // Colour ids go per face corner: 8 for two quads, -1 where a corner has no colour.
    EXPECT_EQ(wall.colorSets[0].colorIds, (std::vector<int>{0, 0, 1, 1, -1, -1, -1, -1}));
    // Colours are stored as four floats, RGBA.
    EXPECT_EQ(wall.colorSets[0].colors[1], (std::array<float, 4>{0.5f, 0.5f, 0.5f, 0.25f}));
    EXPECT_EQ(wall.colorSets[1].colorIds, (std::vector<int>{0, 1, 2, 0, -1, 0, -1, 1}));
    EXPECT_EQ(wall.colorSets[1].representation, 3);
    EXPECT_TRUE(wall.colorSets[1].clamped);

    // Triangulating keeps the holed face whole (its hole stays) and splits the other one.
    run("polyTriangulate wall");
    const kivhost::MeshData& split = *Scene::get().find("wallShape")->mesh;
    // The holed quad stays whole while the other quad becomes two triangles, giving counts 4, 3,
    // 3.
    EXPECT_EQ(split.faceCounts, (std::vector<int>{4, 3, 3}));
    ASSERT_EQ(split.holes.size(), 1u);
    EXPECT_EQ(split.holes[0].face, 0);
    // The colour ids still line up with the face corners after the split: 4 + 3 + 3 = 10.
    EXPECT_EQ(split.colorSets[1].colorIds.size(), split.faceVertices.size());

    // Both plate faces have a hole; the second one walks the hole's edges backwards.
    const kivhost::MeshData& plate = *Scene::get().find("plateShape")->mesh;
    ASSERT_EQ(plate.holes.size(), 2u);
    EXPECT_EQ(plate.holes[0].face, 0);
    EXPECT_EQ(plate.holes[1].face, 1);
    // The second hole walks its vertices in reverse order, 4, 6, 5, and carries no UVs.
    EXPECT_EQ(plate.holes[1].vertices, (std::vector<int>{4, 6, 5}));
    EXPECT_TRUE(plate.holes[1].uvIds.empty());

    // Deleting the first face takes its hole along; the other hole now belongs to face 0.
    run("delete plate.f[0]");
    const kivhost::MeshData& left = *Scene::get().find("plateShape")->mesh;
    ASSERT_EQ(left.holes.size(), 1u);
    EXPECT_EQ(left.holes[0].face, 0);
    ASSERT_EQ(left.holes[0].vertices.size(), 3u);
    // Every hole vertex must still index a point after the delete has renumbered them.
    for (int v : left.holes[0].vertices) ASSERT_TRUE(v >= 0 && v < static_cast<int>(left.points.size()));
}

TEST_F(SceneFileTest, ImportAddsToTheSceneAndRenamesClashingNodes)
{
    // The scene already holds box and boxShape, so the imported nodes of the same names take the
    // suffix 1.
    run("polyCube -n box");
    run("file -i \"" + fixture("core.ma") + "\"");
    EXPECT_EQ(run("ls -type mesh").asString(), "boxShape boxShape1");
    // The imported transform keeps its placement from core.ma.
    expectNear(numbers(run("xform -q -ws -t box1")), {1, 2, 3});
    // The imported set refers to the renamed shape, not the box that was already there.
    EXPECT_EQ(Scene::get().find("redSG")->members[0].node->name, "boxShape1");
}

// Each bad file gets an error naming the file and the line; what came before stays.
TEST_F(SceneFileTest, ReportsBadFilesWithTheirLine)
{
    const std::string head = "requires maya \"2020\";\ncreateNode transform -n \"kept\";\n";
    const std::string mesh = "createNode mesh -n \"m\" -p \"kept\";\n"
                             "\tsetAttr -s 3 \".vt[0:2]\" 0 0 0 1 0 0 0 1 0;\n"
                             "\tsetAttr -s 3 \".ed[0:2]\" 0 1 0 1 2 0 2 0 0;\n";
    // Each case gives its text, the line the error must name and a piece of the message; the two
    // binary texts hold NUL bytes, so they are built with an explicit length of 12.
    struct Case {
        const char* what;
        std::string text;
        int line;
        const char* message;
    } cases[] = {
        {"truncated", head + "createNode transform -n \"cut", 3, "unterminated string"},
        {"no semicolon", head + "setAttr \".t\" -type \"double3\" 1 2", 3, "unexpected end of file"},
        {"huge size", head + "setAttr -s 2000000000 \".dsm\";", 3, "size 2000000000"},
        {"huge range", head + "setAttr \".t[0:1999999999]\" 1 2 3;", 3, "2000000000"},
        {"huge vertex range", head + mesh + "\tsetAttr \".vt[0:1999999999]\" 1 2 3;", 6, "vt"},
        {"vertex gap", head + mesh + "\tsetAttr \".vt[1999999999]\" 1 2 3;", 6, "gap"},
        {"missing edge", head + mesh + "\tsetAttr \".fc[0]\" -type \"polyFaces\" f 3 0 1 7;", 6, "edge 7"},
        {"face count beyond the text", head + mesh + "\tsetAttr \".fc[0]\" -type \"polyFaces\" f 2000000000 0;", 6,
         "bad count"},
        {"hole before any face", head + mesh + "\tsetAttr \".fc[0]\" -type \"polyFaces\" h 3 0 1 2;", 6,
         "a hole before any face"},
        {"hole naming a missing edge", head + mesh + "\tsetAttr \".fc[0]\" -type \"polyFaces\" f 3 0 1 2 h 3 0 1 9;",
         6, "names edge 9"},
        {"hole UVs short", head + mesh + "\tsetAttr \".fc[0]\" -type \"polyFaces\" f 3 0 1 2 h 3 0 1 2 mu 0 2 0 1;",
         6, "2 UVs for a hole of 3 corners"},
        {"colours short", head + mesh + "\tsetAttr \".fc[0]\" -type \"polyFaces\" f 3 0 1 2 mc 0 4 0 1 2 3;", 6,
         "4 colours for a face of 3 corners"},
        {"colour set out of range", head + mesh + "\tsetAttr \".clst[300].clsn\" -type \"string\" \"c\";", 6,
         "colour set index 300"},
        {"colour values not in fours", head + mesh + "\tsetAttr -s 2 \".clst[0].clsp[0:1]\" 1 0 0 1 0 1 0;", 6,
         "clsp"},
        {"binary FOR4", std::string("FOR4\0\0\0\x20Maya", 12), 1, "binary"},
        {"binary FOR8", std::string("FOR8\0\0\0\0\0\0\0\x20", 12), 1, "binary"},
        {"unknown parent", head + "createNode mesh -n \"s\" -p \"nowhere\";", 3, "nowhere"},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.what);
        // SetUp clears only once per test, so every case starts from an empty scene here.
        Scene::get().clear();
        std::string error;
        std::ostringstream warnings;
        // The text is read directly under the name "bad.ma", without a file on disk.
        EXPECT_FALSE(sf::readSceneText(c.text, "bad.ma", error, warnings));
        EXPECT_NE(error.find("bad.ma line " + std::to_string(c.line) + ":"), std::string::npos) << error;
        EXPECT_NE(error.find(c.message), std::string::npos) << error;
        if (c.line > 2) {
            EXPECT_TRUE(Scene::get().find("kept")) << "what came before the fault is kept";
        }
    }
}

// Inputs that once broke the reader (found by fuzzing): each reads or fails cleanly, and a
// scene that read writes text that reads back.
TEST_F(SceneFileTest, FormerlyFailingInputsReadOrFailCleanly)
{
    // Every file in the fuzz directory is tried, whatever its name.
    for (auto& entry : std::filesystem::directory_iterator(fixture("fuzz"))) {
        SCOPED_TRACE(entry.path().string());
        std::ifstream in(entry.path(), std::ios::binary);
        std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        Scene::get().clear();
        std::string error;
        std::ostringstream warnings;
        bool ok = sf::readSceneText(text, "fuzz.ma", error, warnings);
        // Success and an empty error must agree: a failure always explains itself, and a success
        // leaves no error text.
        EXPECT_EQ(ok, error.empty());
        if (!ok) continue;
        // sceneFileText writes the current scene as file text under the given name; after
        // clearing, that text must read back.
        std::string saved = sf::sceneFileText("saved.ma");
        Scene::get().clear();
        EXPECT_TRUE(sf::readSceneText(saved, "saved.ma", error, warnings)) << error;
    }
}

TEST_F(SceneFileTest, FileCommandAnswersMissingFilesAndUnnamedSaves)
{
    // Starts an unnamed scene, so the save below has no file name.
    run("file -f -new");
    // A missing file's error quotes its path.
    EXPECT_NE(fail("file -f -o \"/no/such/scene.ma\"").find("/no/such/scene.ma"), std::string::npos);
    // Saving an unnamed scene fails with a message that mentions rename.
    EXPECT_NE(fail("file -f -save -type \"mayaAscii\"").find("rename"), std::string::npos);
    run("file -rename \"" + kivhost::testing::tempPath("x.ma").string() + "\"");
    // Only mayaAscii is saved; asking for mayaBinary fails with a message naming mayaAscii.
    EXPECT_NE(fail("file -f -save -type \"mayaBinary\"").find("mayaAscii"), std::string::npos);
}

}  // namespace
