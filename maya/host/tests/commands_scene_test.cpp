/*
 * Tests the scene's MEL commands through the SceneTest fixture: run executes MEL and returns its
 * Value, fail returns the error text of a command expected to fail, and path or node look up scene
 * objects for API checks. Each test builds a small scene and compares the answers, attribute
 * values and API views with what the host gives.
 */
#include "scene_fixture.h"

#include <maya/MAnimControl.h>
#include <maya/MFnMesh.h>
#include <maya/MGlobal.h>
#include <maya/MSelectionList.h>
#include <maya/MStringArray.h>

using kivhost::Scene;
using kivhost::mel::Value;

TEST_F(SceneTest, PrimitivesAreNamedAndBuiltAsTheHostBuildsThem)
{
    // polyPlane answers with the transform's name and the name of its history node.
    EXPECT_EQ(run("polyPlane -n floor").asStringArray(), (std::vector<std::string>{"floor", "polyPlane1"}));
    MFnMesh plane(path("floorShape"));
    // 100 faces and 121 vertices: 10 by 10 faces on an 11 by 11 grid of points.
    EXPECT_EQ(plane.numPolygons(), 100);
    EXPECT_EQ(plane.numVertices(), 121);
    MFloatVectorArray normals;
    plane.getNormals(normals);
    EXPECT_EQ(normals[0], MFloatVector(0, 1, 0));

    EXPECT_EQ(run("polyCube").asStringArray()[0], "pCube1");
    MFnMesh cube(path("pCubeShape1"));
    EXPECT_EQ(cube.numVertices(), 8);
    // 24 normals, one per face corner, because the cube's 6 faces have 4 corners each.
    EXPECT_EQ(cube.numNormals(), 24);
    EXPECT_EQ(cube.numUVs(), 14);
    MSelectionList selected;
    MGlobal::getActiveSelectionList(selected);
    MStringArray names;
    selected.getSelectionStrings(names);
    // Creating the cube selects its transform.
    EXPECT_EQ(names[0], "pCube1");
    // Every new mesh is shaded by the default shading group.
    MObjectArray shaders;
    MIntArray faces;
    cube.getConnectedShaders(0, shaders, faces);
    EXPECT_EQ(shaders.length(), 1u);
}

TEST_F(SceneTest, GetAttrAndSetAttrReadAndWriteEveryKindOfAttribute)
{
    run("polyCube -n box; shadingNode -asTexture file -n tex; addAttr -ln flat -at bool box;"
        "addAttr -ln where -dt matrix box");
    // An empty set string means the case only queries. The cases run in order, and later ones read
    // values that earlier ones set.
    struct Case {
        const char* set;
        const char* get;
        const char* expected;
    } cases[] = {
        {"move 1 2 3 box", "getAttr box.translate", "1 2 3"},
        {"setAttr box.ty 7", "getAttr box.translateY", "7"},
        {"setAttr box.scale -type float3 2 2 2", "getAttr box.s", "2 2 2"},
        {"", "getAttr box.worldMatrix[0]", "2 0 0 0 0 2 0 0 0 0 2 0 1 7 3 1"},
        {"setAttr box.flat true", "getAttr box.flat", "1"},
        {"setAttr box.visibility 0", "getAttr box.v", "0"},
        {"setAttr tex.fileTextureName -type \"string\" \"a b.png\"", "getAttr tex.fileTextureName", "a b.png"},
        {"setAttr box.where -type \"matrix\" 1 0 0 0 0 1 0 0 0 0 1 0 4 5 6 1", "getAttr box.where",
         "1 0 0 0 0 1 0 0 0 0 1 0 4 5 6 1"},
        {"setAttr lambert1.color 0.25 0.5 1", "getAttr lambert1.color", "0.25 0.5 1"},
        {"", "getAttr -type box.flat", "bool"},
        {"", "getAttr -type lambert1.color", "float3"},
        // Angles are degrees in MEL whichever command sets them, radians inside.
        {"rotate 0 30 0 box", "getAttr box.ry", "30"},
        {"setAttr box.rotate 90 0 -45", "getAttr box.rotate", "90 0 -45"},
        {"spotLight -n spot -ca 40 -p 5", "getAttr spotShape.coneAngle", "40"},
        {"setAttr spotShape.penumbraAngle 7.5", "getAttr spotShape.penumbraAngle", "7.5"},
        {"setKeyframe -t 1 -v 0 -at rotateZ box; setKeyframe -t 3 -v 180 -at rotateZ box; currentTime 2",
         "getAttr box.rotateZ", "90"},
    };
    for (auto& c : cases) {
        if (*c.set) run(c.set);
        EXPECT_EQ(run(c.get).asString(), c.expected) << c.get;
    }
    // A bool attribute reads back as Int and a double as Float, not as strings.
    EXPECT_EQ(run("getAttr box.flat").type, Value::Type::Int);
    EXPECT_EQ(run("getAttr box.ty").type, Value::Type::Float);
}

TEST_F(SceneTest, ConnectAttrAnswersAPhraseAndNeedsForceToReplace)
{
    run("createNode transform -n a; createNode transform -n b; createNode transform -n c");
    EXPECT_EQ(run("connectAttr a.tx c.tx").asString(), "Connected a.tx to c.tx.");
    // Without -f, a second source for a plug that is already connected is refused.
    EXPECT_NE(fail("connectAttr b.tx c.tx").find("already has an incoming connection"), std::string::npos);
    run("connectAttr -f b.tx c.tx");
    // -s true -d false lists only sources; after the forced replacement that is b alone.
    EXPECT_EQ(run("listConnections -s true -d false c").asStringArray(), (std::vector<std::string>{"b"}));
    // -p gives the plug with its long attribute name.
    EXPECT_EQ(run("listConnections -p true c.tx").asStringArray(), (std::vector<std::string>{"b.translateX"}));
    EXPECT_TRUE(run("listConnections a").asStringArray().empty());
    run("setAttr b.tx 4");
    EXPECT_EQ(run("getAttr c.tx").asDouble(), 4.0);
    // A connected plug refuses setAttr.
    EXPECT_NE(fail("setAttr c.tx 1").find("connected"), std::string::npos);
    run("disconnectAttr b.tx c.tx");
    // After disconnecting, c.tx reads 0, not 4: the value it showed while connected was not stored
    // into it.
    EXPECT_EQ(run("getAttr c.tx").asDouble(), 0.0);
}

TEST_F(SceneTest, ConnectionCyclesUseStoredValuesAndAreReportedOnce)
{
    std::string shown;
    kivhost::mel::setOutput([&](const std::string& text) { shown += text; });
    // a.tx stores 3 before the cycle tx → ty → tx is made.
    run("createNode transform -n a; setAttr a.tx 3; connectAttr a.tx a.ty; connectAttr a.ty a.tx");
    // Inside the cycle each plug answers its stored value (tx 3, ty 0), and a repeated read gives
    // the same answer.
    EXPECT_EQ(run("getAttr a.tx").asDouble(), 3.0);
    EXPECT_EQ(run("getAttr a.ty").asDouble(), 0.0);
    EXPECT_EQ(run("getAttr a.tx").asDouble(), 3.0);
    // A shape under a transform in a cycle still has a world position.
    run("polyCube -n box; setAttr box.tx 2; connectAttr box.tx box.tz; connectAttr box.tz box.tx");
    auto& scene = kivhost::Scene::get();
    const MMatrix world = scene.worldMatrix(scene.pathsTo(scene.find("box").get()).at(0));
    // The world translation is in row 3: x is the stored 2 and z its stored 0.
    EXPECT_EQ(world(3, 0), 2.0);
    EXPECT_EQ(world(3, 2), 0.0);
    kivhost::mel::setOutput(nullptr);

    auto count = [&](const std::string& what) {
        std::size_t n = 0;
        // Counts overlapping occurrences, since each search restarts one character after the last
        // match.
        for (auto at = shown.find(what); at != std::string::npos; at = shown.find(what, at + 1)) ++n;
        return n;
    };
    // Two cycles give two warnings, and the first cycle is named only once however often it is
    // read.
    EXPECT_EQ(count("may not evaluate as expected"), 2u) << shown;
    EXPECT_EQ(count("a.translateX, a.translateY"), 1u) << shown;
}

TEST_F(SceneTest, FaceSelectionsToggleAndDeleteTheSelectedFaces)
{
    run("polyCube -n box; select -r box.f[3]; select -tgl box.f[0:1]");
    // Selected faces are listed sorted, with neighbouring indices joined into a range.
    EXPECT_EQ(run("ls -sl").asStringArray(), (std::vector<std::string>{"boxShape.f[0:1]", "boxShape.f[3]"}));
    run("select -tgl box.f[1]");
    EXPECT_EQ(run("ls -sl").asStringArray(), (std::vector<std::string>{"boxShape.f[0]", "boxShape.f[3]"}));
    // Deleting the selection removes faces 0 and 3, leaving 4 of the cube's 6 faces, and clears
    // the selection.
    run("delete");
    EXPECT_EQ(MFnMesh(path("boxShape")).numPolygons(), 4);
    EXPECT_TRUE(run("ls -sl").asStringArray().empty());
    // Index 4 no longer exists after the delete.
    EXPECT_NE(fail("select -r box.f[4]").find("out of range"), std::string::npos);
    run("select -cl");
    EXPECT_TRUE(run("ls -sl").asStringArray().empty());
}

TEST_F(SceneTest, ShadingEnginesTakeFacesFromOneAnother)
{
    run("polyCube -n box; shadingNode -asShader phong -n red; sets -renderable true -noSurfaceShader true -empty -name redSG;"
        "connectAttr -f red.outColor redSG.surfaceShader; sets -e -forceElement redSG box.f[1:2]");
    MFnMesh mesh(path("boxShape"));
    MObjectArray sets, comps;
    ASSERT_TRUE(mesh.getConnectedSetsAndMembers(0, sets, comps, true));
    ASSERT_EQ(sets.length(), 2u);
    MIntArray faces;
    mesh.getConnectedShaders(0, sets, faces);
    // Each entry indexes sets: faces 1 and 2 belong to redSG at index 1, and the others to the
    // default group at index 0.
    EXPECT_EQ(faces.vector(), (std::vector<int>{0, 1, 1, 0, 0, 0}));
    // Forcing the whole object moves every face, so only redSG remains connected.
    run("sets -e -forceElement redSG box");
    mesh.getConnectedShaders(0, sets, faces);
    EXPECT_EQ(sets.length(), 1u);
    EXPECT_EQ(faces.vector(), (std::vector<int>(6, 0)));
    // The default group still exists even though it has no faces.
    EXPECT_EQ(run("ls -typ shadingEngine").asStringArray(),
              (std::vector<std::string>{"initialShadingGroup", "redSG"}));
}

TEST_F(SceneTest, LightCameraAndTimeCommandsAnswerAsTheHostDoes)
{
    EXPECT_EQ(run("pointLight").asString(), "pointLightShape1");
    EXPECT_EQ(run("directionalLight -n sun -i 3").asString(), "sunShape");
    EXPECT_EQ(run("getAttr sunShape.intensity").asDouble(), 3.0);
    // camera answers with both the transform and the shape.
    EXPECT_EQ(run("camera").asStringArray(), (std::vector<std::string>{"camera1", "cameraShape1"}));
    // Abstract types list every node derived from them.
    EXPECT_EQ(run("ls -type light").asStringArray(), (std::vector<std::string>{"pointLightShape1", "sunShape"}));
    EXPECT_EQ(run("ls -type directionalLight").asStringArray(), (std::vector<std::string>{"sunShape"}));
    run("playbackOptions -min 5 -max 9");
    EXPECT_EQ(run("playbackOptions -q -max").asDouble(), 9.0);
    run("polyCube -n box; setKeyframe -t 5 -v 0 -at ty box; setKeyframe -t 9 -v 2 -at ty box; currentTime 7");
    // Frame 7 lies halfway between the keys 0 at frame 5 and 2 at frame 9.
    EXPECT_EQ(run("getAttr box.ty").asDouble(), 1.0);
    EXPECT_EQ(run("currentTime -q").asDouble(), 7.0);
    // -t reads the value at another time without changing the current time.
    EXPECT_EQ(run("getAttr -t 9 box.ty").asDouble(), 2.0);

    // The time unit reads the same frame numbers as other times.
    EXPECT_EQ(run("currentUnit -q -t").asString(), "film");
    // Film runs at 24 frames a second, so frame 9 is 0.375 seconds.
    EXPECT_EQ(MAnimControl::maxTime().as(MTime::kSeconds), 9.0 / 24);
    run("currentUnit -t ntsc");
    EXPECT_EQ(run("currentUnit -q -t").asString(), "ntsc");
    // Changing the unit keeps the frame numbers: the maximum stays frame 9, now 9/30 s, and the
    // current time stays frame 7.
    EXPECT_EQ(MAnimControl::maxTime().as(MTime::kSeconds), 9.0 / 30);
    EXPECT_EQ(MAnimControl::currentTime().as(MTime::kNTSCFrame), 7.0);
    EXPECT_EQ(fail("currentUnit -t fortnight"), "currentUnit: Invalid time unit: fortnight");
    // Puts back the film unit that this test started with.
    run("currentUnit -t film");
}

TEST_F(SceneTest, BadCommandsFailWithAClearMessageAndChangeNothing)
{
    run("polyCube -n box");
    struct Case {
        const char* command;
        const char* message;
    } cases[] = {
        {"getAttr nothing.tx", "No object matches name: nothing.tx"},
        {"getAttr box.noSuch", "No attribute 'noSuch'"},
        {"setAttr box.tx abc", "Error reading data element number 1: abc"},
        {"setAttr box.translate 1 2", "takes 3 values"},
        {"setAttr boxShape.uvSet[x].uvSetName a", "Invalid attribute index"},
        {"polyCube -w", "must be passed"},
        {"polyCube -bogus 1", "Invalid flag '-bogus'"},
        {"polyCube -w wide", "Invalid argument for flag -width"},
        {"delete box.f[6]", "out of range"},
        {"delete box.vtx[0]", "only faces"},
        {"delete -all", "-constructionHistory"},
        {"createNode noSuchType", "Unknown object type: noSuchType"},
        {"addAttr -ln tx box", "same name"},
        {"connectAttr box.tx lambert1.fileTextureName", "No attribute"},
        {"connectAttr box.message box.tx", "cannot be connected"},
        {"parent box box", "descendant"},
        {"delete lambert1", "default node"},
        {"loadPlugin noSuchPlugin", "was not found"},
        {"unloadPlugin noSuchPlugin", "is not loaded"},
        {"select -r box.f[1:0]", "out of range"},
        {"sets -q -renderable", "give one set"},
        {"sets -q -renderable box", "is not a set"},
        {"polyPlane -sx nan", "subdivisions between 1 and 1000"},
        {"polyCube -w nan", "must be positive"},
        {"playblast -format image -completeFilename x.png -percent 2147483647", "outside 1 to 16384"},
        {"playblast -format image -completeFilename x.png -widthHeight 2147483647 2147483647 -percent -2147483648",
         "outside 1 to 16384"},
    };
    // Every message is found as a substring. The playblast cases go past the size check:
    // 2147483647 percent of 640 is clamped to 1 << 20, above 16384, and the product of the two
    // extreme ints is negative, clamped to -1, below 1.
    for (auto& c : cases) EXPECT_NE(fail(c.command).find(c.message), std::string::npos) << c.command;
    // The failed commands changed nothing: the box keeps its 6 faces, and tx stays 0.
    EXPECT_EQ(MFnMesh(path("boxShape")).numPolygons(), 6);
    EXPECT_EQ(run("getAttr box.tx").asDouble(), 0.0);
}

TEST_F(SceneTest, QueryModeFlagsTakeNoValues)
{
    run("polyCube -n box; sets -n looks box");
    // The default shading group is renderable, while a set made with plain sets -n is not.
    EXPECT_EQ(run("sets -q -renderable initialShadingGroup").asInt(), 1);
    EXPECT_EQ(run("sets -q -r looks").asInt(), 0);
    EXPECT_EQ(run("sets -q looks").asStringArray(), (std::vector<std::string>{"box"}));
    EXPECT_EQ(run("currentUnit -q -t").asString(), "film");
    EXPECT_EQ(run("playbackOptions -q -min").asDouble(), 1.0);
    // -u takes no value in query mode and answers the current time.
    EXPECT_EQ(run("currentTime -q -u").asDouble(), 1.0);
}

TEST_F(SceneTest, DynamicAttributesHistoryAndWorkspaceCommands)
{
    run("createNode transform -n keys; addAttr -ln NumKeys -at long keys; addAttr -ln key0 -dt string keys;"
        "setAttr keys.NumKeys 2; setAttr keys.key0 -type \"string\" x");
    MFnDependencyNode fn(node("keys"));
    // Dynamic attributes added by MEL are read back through the API plugs.
    EXPECT_EQ(fn.findPlug("NumKeys").asInt(), 2);
    EXPECT_EQ(fn.findPlug("key0").asString(), "x");
    // Each form of history deletion is accepted, including on a node that has no history.
    run("delete -all -constructionHistory; DeleteAllHistory; delete -ch keys");
    std::string root = run("workspace -q -rd").asString();
    // The workspace root directory ends with a slash.
    EXPECT_EQ(root.back(), '/');
    EXPECT_EQ(run("shadingNode -asUtility uvChooser -name VorUvChooser").asString(), "VorUvChooser");
    EXPECT_EQ(run("ls -typ uvChooser").asStringArray(), (std::vector<std::string>{"VorUvChooser"}));
    EXPECT_EQ(run("objExists VorUvChooser").asInt(), 1);
    run("delete VorUvChooser");
    EXPECT_EQ(run("objExists VorUvChooser").asInt(), 0);
    EXPECT_EQ(run("nodeType keys").asString(), "transform");
    // A forced new scene removes user nodes but recreates the default cameras such as persp.
    run("file -f -new");
    EXPECT_EQ(run("objExists keys").asInt(), 0);
    EXPECT_EQ(run("objExists persp").asInt(), 1);
}
