/*
 * Checks the host's implementation of the Maya API classes on small scenes built with MEL through
 * the SceneTest fixture: function sets, plugs, DAG paths, connections, graph iterators, UV sets,
 * shading, keyframes, lights, cameras and mesh queries. Each test creates its nodes by command,
 * then reads them back through API classes and compares the results with values worked out by
 * hand. A change in how the host stores or evaluates the scene therefore shows up as a wrong
 * number. Many tests also check which status code misuse returns, because callers tell
 * kInvalidParameter apart from kFailure.
 */
#include "scene_fixture.h"

#include <maya/MAnimControl.h>
#include <maya/MFnCamera.h>
#include <maya/MFnDependencyNode.h>
#include <maya/MFnMesh.h>
#include <maya/MFnSet.h>
#include <maya/MFnSpotLight.h>
#include <maya/MFnTransform.h>
#include <maya/MItDag.h>
#include <maya/MItDependencyGraph.h>
#include <maya/MItMeshPolygon.h>
#include <maya/MPlugArray.h>

#include <cmath>

using kivhost::Scene;

TEST_F(SceneTest, FunctionSetsRefuseTheWrongKindOfNode)
{
    run("polyCube -n box; pointLight -n bulb");
    MStatus s;
    // A mesh function set given the transform rather than its shape reports kInvalidParameter and
    // stays unattached, so the call after it fails with kFailure and returns 0.
    MFnMesh onTransform(node("box"), &s);
    EXPECT_EQ(s, MS::kInvalidParameter);
    EXPECT_EQ(onTransform.numPolygons(&s), 0);
    EXPECT_EQ(s, MS::kFailure);
    MFnSpotLight spot(node("bulbShape"), &s);
    EXPECT_EQ(s, MS::kInvalidParameter);
    MFnCamera camera(node("boxShape"), &s);
    EXPECT_EQ(s, MS::kInvalidParameter);
    MFnSet set(node("lambert1"), &s);
    EXPECT_EQ(s, MS::kInvalidParameter);
    MFnDependencyNode none(MObject::kNullObj, &s);
    EXPECT_EQ(s, MS::kInvalidParameter);

    MFnDependencyNode fn(node("boxShape"));
    // A missing attribute yields a null plug, and reading from it must leave the caller's variable
    // untouched; the value 7 surviving checks this.
    MPlug missing = fn.findPlug("noSuchAttribute", &s);
    EXPECT_TRUE(missing.isNull());
    EXPECT_EQ(s, MS::kInvalidParameter);
    int value = 7;
    EXPECT_EQ(missing.getValue(value), MS::kInvalidParameter);
    EXPECT_EQ(value, 7);
    // A string plug does not read as a number, nor a number as a string.
    run("shadingNode -asTexture file -n tex");
    MFnDependencyNode tex(node("tex"));
    double d;
    EXPECT_EQ(tex.findPlug("fileTextureName").getValue(d), MS::kFailure);
    MString text;
    EXPECT_EQ(tex.findPlug("outAlpha").getValue(text), MS::kFailure);
}

TEST_F(SceneTest, DagPathsTellTheInstancesOfAShapeApart)
{
    run("polyCube -n box; createNode transform -n other; move 0 5 0 other");
    std::string error;
    Scene& scene = Scene::get();
    // The final true adds boxShape under other as a second instance instead of moving it, which is
    // why the walk below finds two paths to the one shape.
    ASSERT_TRUE(scene.reparent(scene.find("boxShape").get(), scene.find("other").get(), true, error)) << error;

    std::vector<MDagPath> paths;
    // The depth-first walk is filtered to meshes; the path through box comes first, so the
    // original parent keeps instance 0.
    for (MItDag it(MItDag::kDepthFirst, MFn::kMesh); !it.isDone(); it.next()) {
        MDagPath p;
        it.getPath(p);
        paths.push_back(p);
    }
    ASSERT_EQ(paths.size(), 2u);
    EXPECT_EQ(paths[0].fullPathName(), "|box|boxShape");
    EXPECT_EQ(paths[1].fullPathName(), "|other|boxShape");
    EXPECT_EQ(paths[0].instanceNumber(), 0u);
    EXPECT_EQ(paths[1].instanceNumber(), 1u);
    EXPECT_TRUE(paths[1].isInstanced());
    // Matrices use row vectors, so element (3,1) is the y translation: 5 on the path through
    // other, 0 on the path through box.
    EXPECT_EQ(paths[1].inclusiveMatrix()(3, 1), 5.0);
    EXPECT_EQ(paths[0].inclusiveMatrix()(3, 1), 0.0);
    EXPECT_EQ(MFnDependencyNode(paths[1].transform()).name(), "other");

    MDagPath top = path("box");
    EXPECT_TRUE(top.hasFn(MFn::kMesh));  // a transform answers for its shape
    EXPECT_TRUE(top.extendToShape());
    EXPECT_EQ(top.length(), 2u);
    MPoint world;
    // Vertex 0 of the unit cube is (-0.5,-0.5,0.5) in object space; other's move of 5 in y puts it
    // at (-0.5,4.5,0.5) in world space.
    MFnMesh(paths[1]).getPoint(0, world, MSpace::kWorld);
    EXPECT_EQ(world, MPoint(-0.5, 4.5, 0.5));
}

TEST_F(SceneTest, ConnectionsAnswerBothWaysAndFeedCompoundChildren)
{
    run("createNode transform -n a; createNode transform -n b; connectAttr a.translate b.translate; move 1 2 3 a");
    MFnDependencyNode fa(node("a")), fb(node("b"));
    MPlug src = fa.findPlug("translate"), dst = fb.findPlug("translate");
    MPlugArray found;
    // The arguments are (array, asDestination, asSource): dst as a destination finds src, dst as a
    // source finds nothing, and src as a source finds b.translate.
    EXPECT_TRUE(dst.connectedTo(found, true, false));
    ASSERT_EQ(found.length(), 1u);
    EXPECT_EQ(found[0], src);
    EXPECT_FALSE(dst.connectedTo(found, false, true));
    EXPECT_TRUE(src.connectedTo(found, false, true));
    EXPECT_EQ(found[0].name(), "b.translate");
    // The child of a connected compound reads through its parent's connection.
    EXPECT_EQ(fb.findPlug("ty").asDouble(), 2.0);
    MPlugArray connected;
    fb.getConnections(connected);
    EXPECT_EQ(connected.length(), 1u);
    std::string error;
    ASSERT_TRUE(Scene::get().disconnect(src, dst, error));
    // Once disconnected, ty falls back to b's own stored value, which was never set and so reads
    // 0.
    EXPECT_EQ(fb.findPlug("ty").asDouble(), 0.0);
}

TEST_F(SceneTest, GraphWalkFindsUpstreamTexturesOnlyWithoutPruning)
{
    run("shadingNode -asShader blinn -n shiny; shadingNode -asTexture file -n tex;"
        "sets -renderable true -noSurfaceShader true -empty -name shinySG;"
        "connectAttr shiny.outColor shinySG.surfaceShader; connectAttr tex.outColor shiny.color");
    MPlug root = MFnDependencyNode(node("shinySG")).findPlug("surfaceShader");
    std::vector<std::string> names;
    // MFn::kInvalid means no type filter, so the plug-level upstream walk from surfaceShader
    // visits the set, the shader and then the texture, breadth first.
    MItDependencyGraph walk(root, MFn::kInvalid, MItDependencyGraph::kUpstream, MItDependencyGraph::kBreadthFirst,
                            MItDependencyGraph::kPlugLevel);
    for (; !walk.isDone(); walk.next()) names.push_back(MFnDependencyNode(walk.currentItem()).name().asChar());
    EXPECT_EQ(names, (std::vector<std::string>{"shinySG", "shiny", "tex"}));

    MItDependencyGraph pruned(root, MFn::kFileTexture, MItDependencyGraph::kUpstream, MItDependencyGraph::kBreadthFirst,
                              MItDependencyGraph::kNodeLevel);
    // With pruning on the filter, which is the default, the walk stops at nodes that fail
    // kFileTexture, so it ends at once at the root; disabling pruning lets it pass through the set
    // and the shader to reach tex.
    EXPECT_TRUE(pruned.isDone());
    pruned.disablePruningOnFilter();
    ASSERT_FALSE(pruned.isDone());
    EXPECT_EQ(MFnDependencyNode(pruned.currentItem()).name(), "tex");
}

TEST_F(SceneTest, UvSetsAreCreatedFilledAssignedAndDeleted)
{
    run("polyPlane -n floor -sx 1 -sy 1");
    MStatus s;
    MFnMesh mesh(path("floorShape"), &s);
    ASSERT_TRUE(s);
    MString name = "VorUv";
    ASSERT_TRUE(mesh.createUVSet(name));
    MString again = "VorUv";
    ASSERT_TRUE(mesh.createUVSet(again));
    EXPECT_EQ(again, "VorUv1");  // the host renames a set whose name is taken
    MFloatArray u, v;
    for (float x : {0.f, 1.f, 1.f, 0.f}) u.append(x);
    for (float x : {0.f, 0.f, 1.f, 1.f}) v.append(x);
    // Four UVs at the plane's corners, ids 0 to 3, go into the named set rather than into the
    // current one.
    EXPECT_TRUE(mesh.setUVs(u, v, &name));
    MIntArray counts, ids;
    counts.append(4);
    for (int i : {0, 1, 2, 3}) ids.append(i);
    EXPECT_EQ(mesh.assignUVs(counts, ids, &name), MS::kSuccess);
    MIntArray badCount;
    badCount.append(3);
    // A count of 3 does not match the 4 ids given for the quad, so the whole assignment is
    // refused.
    EXPECT_EQ(mesh.assignUVs(badCount, ids, &name), MS::kInvalidParameter);
    ids[3] = 4;  // beyond the 4 UVs
    EXPECT_EQ(mesh.assignUVs(counts, ids, &name), MS::kInvalidParameter);

    MItMeshPolygon face(path("floorShape"));
    int id = -1;
    float fu, fv;
    // Corner 2 of face 0 was given UV id 2, whose u was set to 1.
    ASSERT_TRUE(face.getUVIndex(2, id, fu, fv, &name));
    EXPECT_EQ(id, 2);
    EXPECT_EQ(fu, 1.f);
    MString missing = "nope";
    EXPECT_EQ(face.getUVIndex(0, id, &missing), MS::kInvalidParameter);

    // The uvSet plugs mirror the sets; textures are associated through a uvChooser.
    EXPECT_EQ(run("getAttr floorShape.uvSet[1].uvSetName").asString(), "VorUv");
    // uvSet[1] names VorUv, as the getAttr above shows; getAssociatedUVSetTextures follows that
    // name through the uvChooser into the file texture's uvCoord.
    run("shadingNode -asUtility uvChooser -n chooser; shadingNode -asTexture file -n tex;"
        "connectAttr floorShape.uvSet[1].uvSetName chooser.uvSets[0]; connectAttr chooser.outUv tex.uvCoord");
    MObjectArray textures;
    ASSERT_TRUE(mesh.getAssociatedUVSetTextures(name, textures));
    ASSERT_EQ(textures.length(), 1u);
    EXPECT_EQ(MFnDependencyNode(textures[0]).name(), "tex");

    // Deleting the current set makes map1 current again. A second delete of the same name is
    // invalid, and map1, once it is the last set, cannot be deleted.
    ASSERT_TRUE(mesh.setCurrentUVSetName(name));
    ASSERT_TRUE(mesh.deleteUVSet(name));
    EXPECT_EQ(mesh.currentUVSetName(), "map1");
    EXPECT_EQ(mesh.deleteUVSet(name), MS::kInvalidParameter);
    ASSERT_TRUE(mesh.deleteUVSet("VorUv1"));
    EXPECT_EQ(mesh.deleteUVSet("map1"), MS::kFailure);  // the last set stays
    EXPECT_EQ(mesh.numUVSets(), 1);
}

TEST_F(SceneTest, DeletingFacesRenumbersTheFacesAndTheirShading)
{
    run("polyCube -n box; sets -renderable true -noSurfaceShader true -empty -name redSG;"
        "sets -e -forceElement redSG box.f[3] box.f[4]");
    std::string error;
    // Removes faces 0 and 2 of the six cube faces; redSG holds faces 3 and 4.
    ASSERT_TRUE(Scene::get().deleteFaces(Scene::get().find("boxShape").get(), {0, 2}, error)) << error;
    MFnMesh mesh(path("boxShape"));
    EXPECT_EQ(mesh.numPolygons(), 4);
    EXPECT_EQ(mesh.numVertices(), 8);
    MObjectArray shaders;
    MIntArray indices;
    // For instance 0 this lists each shading group once and gives each remaining face an index
    // into that list.
    ASSERT_TRUE(mesh.getConnectedShaders(0, shaders, indices));
    ASSERT_EQ(shaders.length(), 2u);
    EXPECT_EQ(MFnDependencyNode(shaders[0]).name(), "initialShadingGroup");
    EXPECT_EQ(MFnSet(shaders[1]).restriction(), MFnSet::kRenderableOnly);
    // Old faces 1,3,4,5 are now 0..3; old 3 and 4 stay red.
    EXPECT_EQ(indices.vector(), (std::vector<int>{0, 1, 1, 0}));
    // Only faces 0 to 3 remain, so face 4 no longer exists and the call fails.
    EXPECT_FALSE(Scene::get().deleteFaces(Scene::get().find("boxShape").get(), {4}, error));
}

TEST_F(SceneTest, KeyframesInterpolateLinearlyAndHoldOutsideTheirKeys)
{
    run("polyCube -n box; setKeyframe -t 1 -v 0 -at tx box; setKeyframe -t 11 -v 10 -at tx box");
    MFnTransform t(node("box"));
    struct Case {
        double frame, x;
    } cases[] = {{-5, 0}, {1, 0}, {6, 5}, {8.5, 7.5}, {11, 10}, {40, 10}};
    for (auto& c : cases) {
        // Times are given in seconds at 24 frames per second, so frame 6 is 0.25 s.
        ASSERT_TRUE(MAnimControl::setCurrentTime(MTime(c.frame / 24.0, MTime::kSeconds)));
        EXPECT_DOUBLE_EQ(t.getTranslation(MSpace::kTransform).x, c.x) << c.frame;
    }
    // The last case left the current time at frame 40.
    EXPECT_DOUBLE_EQ(MAnimControl::currentTime().as(MTime::kFilm), 40.0);
    run("playbackOptions -min 2 -max 30");
    // A max of 30 film frames is 1.25 s, which is 37.5 frames at 30 per second.
    EXPECT_DOUBLE_EQ(MAnimControl::maxTime().as(MTime::kNTSCFrame), 37.5);
}

TEST_F(SceneTest, LightsAndCamerasAnswerInTheirUnits)
{
    run("spotLight -n key -i 2 -rgb 1 0.5 0.25 -rot -90 0 0 -ca 30 -p 5; camera -n cam -p 0 0 10");
    MStatus s;
    MFnSpotLight spot(path("key"), &s);
    ASSERT_TRUE(s);
    // The MEL flags take degrees, and the function set returns radians.
    EXPECT_NEAR(spot.coneAngle(), 30 * M_PI / 180, 1e-12);
    EXPECT_NEAR(spot.penumbraAngle(), 5 * M_PI / 180, 1e-12);
    EXPECT_EQ(spot.intensity(), 2.f);
    EXPECT_EQ(spot.color(), MColor(1, 0.5f, 0.25f));
    MFloatVector down = spot.lightDirection(0, MSpace::kWorld);
    // A rotation of -90 degrees about x turns the light's default -z direction to -y.
    EXPECT_NEAR(down.y, -1.f, 1e-6);
    // Index 0 answers, while index 3 is rejected with kInvalidParameter.
    spot.lightDirection(3, MSpace::kWorld, &s);
    EXPECT_EQ(s, MS::kInvalidParameter);
    MFnCamera cam(path("cam"), &s);
    ASSERT_TRUE(s);
    EXPECT_EQ(cam.eyePoint(MSpace::kWorld), MPoint(0, 0, 10));
    // This is the pinhole formula: twice the arctangent of half the vertical aperture over the 35
    // focal length, with 25.4 converting the aperture from inches to millimetres.
    EXPECT_NEAR(cam.verticalFieldOfView(), 2 * std::atan(0.5 * 0.94488 * 25.4 / 35), 1e-12);
    EXPECT_FALSE(cam.isOrtho());
}

TEST_F(SceneTest, ClosestPointAndBoundingBoxAreInObjectSpace)
{
    run("polyCube -n box -w 2 -h 2 -d 2; move 10 0 0 box");
    MFnMesh mesh(path("boxShape"));
    MPoint closest;
    int face = -1;
    // The box spans -1 to 1 in object space, so (5,0.25,0) projects onto the +x side at x = 1, and
    // face reports which face was hit.
    ASSERT_TRUE(mesh.getClosestPoint(MPoint(5, 0.25, 0), closest, MSpace::kObject, &face));
    EXPECT_EQ(closest, MPoint(1, 0.25, 0));
    EXPECT_EQ(face, 4);
    // In world space the move of 10 is applied in both directions: 15 becomes 5 in object space,
    // projects to x = 1, and comes back as 11.
    ASSERT_TRUE(mesh.getClosestPoint(MPoint(15, 0.25, 0), closest, MSpace::kWorld, &face));
    EXPECT_EQ(closest, MPoint(11, 0.25, 0));
    // The box stays at -1 to 1 despite the move, because boundingBox is given in object space.
    MBoundingBox box = mesh.boundingBox();
    EXPECT_EQ(box.min(), MPoint(-1, -1, -1));
    EXPECT_EQ(box.max(), MPoint(1, 1, 1));
}
