#include "core/plugins.h"
#include "scene_fixture.h"
#include "temp_dir.h"

#include <maya/MFnDependencyNode.h>
#include <maya/MGlobal.h>

#include <fstream>
#include <sstream>

using kivhost::Scene;

namespace {
class PluginTest : public SceneTest {
  protected:
    void SetUp() override
    {
        SceneTest::SetUp();
        auto& path = kivhost::pluginPath();
        if (std::find(path.begin(), path.end(), KIV_MAYA_BIN_DIR) == path.end()) path.push_back(KIV_MAYA_BIN_DIR);
    }
    void TearDown() override { kivhost::unloadAllPlugins(); }

    std::string readFile(const std::string& name)
    {
        std::ifstream in(name);
        std::stringstream s;
        s << in.rdbuf();
        return s.str();
    }
};
}  // namespace

TEST_F(PluginTest, LoadedNodesComputeTheirOutputsFromConnectedInputs)
{
    EXPECT_EQ(run("loadPlugin kiv_host_test_plugin").asString(), "kiv_host_test_plugin");
    run("loadPlugin kiv_host_test_plugin");  // a second load changes nothing
    EXPECT_EQ(run("createNode kivTestNode -n scaler").asString(), "scaler");
    run("setAttr scaler.input 3");
    EXPECT_EQ(run("getAttr scaler.output").asDouble(), 6.0);
    run("createNode transform -n driver; connectAttr driver.tx scaler.values[4]; setAttr driver.tx 1.5");
    EXPECT_EQ(run("getAttr scaler.output").asDouble(), 7.5);
    // Reading through the API pulls the same way.
    MFnDependencyNode fn(node("scaler"));
    run("setAttr driver.tx 0.5");
    EXPECT_EQ(fn.findPlug("output").asFloat(), 6.5f);
    EXPECT_TRUE(fn.userNode());
    EXPECT_TRUE(node("scaler").hasFn(MFn::kPluginDependNode));
}

TEST_F(PluginTest, OutputsAreComputedAgainOnlyAfterSomethingUpstreamChanged)
{
    run("loadPlugin kiv_host_test_plugin");
    run("createNode kivTestNode -n first; createNode kivTestNode -n second");
    run("connectAttr first.output second.input; setAttr first.input 2");
    auto computes = [&](const char* node) { return run(std::string("getAttr ") + node + ".computes").asInt(); };
    EXPECT_EQ(run("getAttr second.output").asDouble(), 8.0);
    EXPECT_EQ(run("getAttr second.output").asDouble(), 8.0);
    EXPECT_EQ(run("getAttr first.output").asDouble(), 4.0);
    EXPECT_EQ(computes("first"), 1);
    EXPECT_EQ(computes("second"), 1);

    // A change upstream reaches every output downstream; one on the second node only that one.
    run("setAttr first.factor 3");
    EXPECT_EQ(run("getAttr second.output").asDouble(), 12.0);
    EXPECT_EQ(computes("first"), 2);
    run("setAttr second.factor 1");
    EXPECT_EQ(run("getAttr second.output").asDouble(), 6.0);
    EXPECT_EQ(computes("first"), 2);
    EXPECT_EQ(computes("second"), 3);

    // Connections made and broken, and array elements, count as changes too.
    run("createNode transform -n driver; setAttr driver.tx 1; connectAttr driver.tx first.values[0]");
    EXPECT_EQ(run("getAttr second.output").asDouble(), 7.0);
    run("disconnectAttr first.output second.input");
    EXPECT_EQ(run("getAttr second.output").asDouble(), 0.0);
    run("setAttr first.values[3] 5");
    EXPECT_EQ(run("getAttr first.output").asDouble(), 12.0);

    // Inputs handed to a compute unchanged from an earlier one follow keys set afterwards and
    // the current time.
    run("setKeyframe -t 1 -v 1 -at factor first; setKeyframe -t 10 -v 10 -at factor first; currentTime 1");
    EXPECT_EQ(run("getAttr first.output").asDouble(), 8.0);
    run("currentTime 10");
    EXPECT_EQ(run("getAttr first.output").asDouble(), 26.0);
}

// Dirty marks stop at a plug already marked since the last evaluation; an evaluation in
// between (of the whole chain or of part of it) must make the next change travel all the way.
TEST_F(PluginTest, ChangesReachOutputsCleanedSinceAnEarlierChangeOfTheSameInput)
{
    run("loadPlugin kiv_host_test_plugin");
    run("createNode kivTestNode -n first; createNode kivTestNode -n second; connectAttr first.output second.input");
    const struct {
        const char* commands;
        const char* read;
        double expected;
    } steps[] = {
        {"setAttr first.input 1; setAttr first.input 2", "second.output", 8.0},
        // Only the first node evaluated: the second's output was not cleaned by it.
        {"setAttr first.input 3", "first.output", 6.0},
        {"setAttr first.factor 3", "second.output", 18.0},
        // The whole chain cleaned, then the same inputs changed again, twice each.
        {"setAttr first.factor 1; setAttr first.factor 4", "second.output", 24.0},
        {"setAttr second.factor 1; setAttr first.input 5; setAttr second.factor 3", "second.output", 60.0},
        {"setAttr first.input 1", "second.output", 12.0},
        {"setAttr first.values[0] 1; setAttr first.values[0] 2", "second.output", 18.0},
    };
    for (const auto& step : steps) {
        run(step.commands);
        EXPECT_EQ(run(std::string("getAttr ") + step.read).asDouble(), step.expected) << step.commands;
    }
    // Marks that stopped early did not cost extra computes.
    EXPECT_EQ(run("getAttr second.computes").asInt(), 6);
}

TEST_F(PluginTest, CommandsAndTranslatorsRunAndGoAwayWithTheirPlugin)
{
    run("loadPlugin kiv_host_test_plugin");
    EXPECT_EQ(run("kivTestCmd alpha 2").asString(), "2:alpha,2");
    MString result;
    ASSERT_TRUE(MGlobal::executeCommand("kivTestCmd x", result));
    EXPECT_EQ(result, "1:x");
    EXPECT_NE(fail("kivTestCmd fail").find("kivTestCmd"), std::string::npos);

    std::string file = kivhost::testing::tempPath("kiv_translator_test.txt").string();
    run("polyCube -n box; polyPlane -n floor; select -r floor");
    run("file -type kivTestFormat -options \"irradiance=1;\" -ea \"" + file + "\"");
    EXPECT_EQ(readFile(file), "all 1 irradiance=1;\nboxShape\nfloorShape\n");
    run("file -type kivTestFormat -options \"\" -es \"" + file + "\"");
    EXPECT_EQ(readFile(file).substr(0, 11), "selected 1 ");
    EXPECT_NE(fail("file -type noSuchFormat -ea \"" + file + "\"").find("noSuchFormat"), std::string::npos);

    // In use: its code is running (its command runs MEL that unloads it), or its nodes are in
    // the scene (-f deletes them).
    std::string shown;
    kivhost::mel::setOutput([&](const std::string& text) { shown += text; });
    fail("kivTestCmd \"mel:unloadPlugin kiv_host_test_plugin\"");
    fail("kivTestCmd \"mel:unloadPlugin -f kiv_host_test_plugin\"");
    kivhost::mel::setOutput(nullptr);
    EXPECT_EQ(shown, "// Error: Plug-in 'kiv_host_test_plugin' is in use: its code is running and cannot be "
                         "unloaded now\n// Error: Plug-in 'kiv_host_test_plugin' is in use: its code is running and "
                         "cannot be unloaded now\n");
    EXPECT_EQ(run("kivTestCmd y").asString(), "1:y");
    run("createNode kivTestNode -n scaler");
    EXPECT_NE(fail("unloadPlugin kiv_host_test_plugin").find("1 node(s) of its types"), std::string::npos);
    EXPECT_EQ(run("objExists scaler").asInt(), 1);
    run("unloadPlugin -f kiv_host_test_plugin");
    EXPECT_EQ(run("objExists scaler").asInt(), 0);
    EXPECT_NE(fail("kivTestCmd x").find("kivTestCmd"), std::string::npos);
    EXPECT_NE(fail("createNode kivTestNode").find("Unknown object type"), std::string::npos);
    EXPECT_NE(fail("file -type kivTestFormat -ea \"" + file + "\"").find("kivTestFormat"), std::string::npos);
    std::remove(file.c_str());
}
