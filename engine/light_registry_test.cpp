/*
 * Tests the scene's light and light-data registries through their flat functions. TestLight and
 * TestData record each del() call and each destructor run in a shared Tally, so a test can count
 * how often the registry finished or destroyed an object it never touches directly. Each
 * LightScene test gets a fresh current scene from SetUp, and TearDown ends whatever scene is still
 * current. The tests cover deletion leaving a null entry, neutral answers for invalid indices, the
 * text written by Output, and End, Initialize and Delete destroying every registered object
 * exactly once.
 */
#include "engine/light_registry.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <string>

#include "engine/KivRadiosity.h"
#include "engine/scene.h"
#include "tests/scratch_dir.h"

namespace {

// What happened to the test objects, so that tests can see calls made only by the registry.
struct Tally {
    // Counts del() calls, which finish an object without destroying it.
    int dels = 0;
    // Counts destructor runs across both test classes.
    int destroyed = 0;
};

// A light with only the mandatory operations plus a stored type: every other query answers
// the base behaviour.
class TestLight : public KivLight {
public:
    // The type starts at 1, so a live light answers 1 where an invalid index answers 0.
    TestLight(Tally& tally, int id) : tally_(tally), id_(id) { type = 1; }
    ~TestLight() override { ++tally_.destroyed; }
    void init() override {
        type = 1;
        alreadyShoot = 0;
        ++inits;
    }
    // Only counts. Tests compare this with destroyed to tell finishing from freeing.
    void del() override { ++tally_.dels; }
    KivColor shoot(int) override { return KivColor::make(1, 1, 1); }
    void setType(char t) override { type = t; }
    char getType() override { return type; }
    // Copies only red, green and blue, so the fourth component keeps whatever unshot already held;
    // FlatFunctionsReachTheLightsOperationsAndFields expects that to be 1.
    void setUnshot(KivColor c) override {
        unshot.r = c.r;
        unshot.g = c.g;
        unshot.b = c.b;
    }
    KivColor getUnshot() override { return unshot; }
    // One "light <id>" line per light, which the Output tests compare against the file's text.
    void output(std::FILE* f) override { std::fprintf(f, "light %d\n", id_); }

    int inits = 0;

private:
    Tally& tally_;
    int id_;
};

class TestData : public KivLightData {
public:
    TestData(Tally& tally, int id) : tally_(tally), id_(id) {}
    ~TestData() override { ++tally_.destroyed; }
    void init() override { ++inits; }
    void del() override { ++tally_.dels; }
    void output(std::FILE* f) override { std::fprintf(f, "data %d\n", id_); }
    int inits = 0;

private:
    Tally& tally_;
    int id_;
};

// Reads the whole file into a string, so a test can compare exact file contents.
std::string slurp(const std::string& path) {
    std::ifstream in(path);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

std::string tempPath(const char* name) { return ::kiv::test::scratchDir() + name; }

// A fresh current scene per test, ended (destroying its lights) afterwards.
struct LightScene : ::testing::Test {
    Tally tally;
    void SetUp() override { KivScene_Create(); }
    void TearDown() override {
        if (kiv::currentScenePointer() != nullptr) KivScene_End();
    }
    // Answers the index the registry gives the light in the current scene.
    int addLight(int id) { return KivLight_Instanciate(new TestLight(tally, id)); }
};

}  // namespace

TEST_F(LightScene, DeletedLightLeavesANullEntryWhoseIndexIsNeverReused) {
    for (int i = 0; i < 3; ++i) EXPECT_EQ(addLight(i), i);
    KivLight* second = KivLight_GetPointer(1);
    ASSERT_NE(second, nullptr);

    // Delete answers 1 and calls del() but leaves the object alive. The entry becomes null while
    // the instance count stays 3.
    EXPECT_EQ(KivLight_Delete(1), 1);
    EXPECT_EQ(tally.dels, 1);
    EXPECT_EQ(tally.destroyed, 0);  // not destroyed: a caller may still hold it
    EXPECT_EQ(KivLight_GetInstanceCount(), 3);
    EXPECT_EQ(KivLight_GetPointer(1), nullptr);
    // The raw pointer array shows the same null entry as the per-index lookup.
    EXPECT_EQ(KivLight_GetPointer()[1], nullptr);
    EXPECT_EQ(KivLight_GetType(1), 0);
    EXPECT_EQ(KivLight_GetType(2), 1);
    EXPECT_THROW(KivLight_GetReference(1), std::out_of_range);

    // Deleting again succeeds without finishing the object twice; outside the registry fails.
    EXPECT_EQ(KivLight_Delete(1), 1);
    // dels is still 1, so a repeated delete does not call del() on the object again. Index 3
    // equals the count and -1 is negative, so both are rejected.
    EXPECT_EQ(tally.dels, 1);
    EXPECT_EQ(KivLight_Delete(3), 0);
    EXPECT_EQ(KivLight_Delete(-1), 0);

    // Append (the standard lights' protocol) gets the next index and updates the ended count.
    KivLight_Append(new TestLight(tally, 3));
    // The count minus one is the index of the appended light: 3, right after the three earlier
    // entries.
    EXPECT_EQ(KivLight_GetInstanceCount() - 1, 3);
    EXPECT_EQ(KivLight_GetType(3), 1);
    // EndInstance answers the instance count, now 4.
    EXPECT_EQ(KivLight_EndInstance(), 4);

    // Ending the scene finishes the three live lights and destroys all four objects once.
    KivScene_End();
    // dels is 1 from the earlier delete plus 3 for the live lights at End. destroyed includes the
    // deleted light, which the registry still held.
    EXPECT_EQ(tally.dels, 4);
    EXPECT_EQ(tally.destroyed, 4);
}

TEST_F(LightScene, InvalidIndexGivesNeutralAnswersAndSettersDoNothing) {
    addLight(0);
    addLight(1);
    KivLight_Delete(1);
    const KivColor before = KivLight_GetUnshot(0);
    // The cases are a negative index, a deleted entry, index 2 (equal to the count) and a far
    // index. Each must ignore setters and answer zeros, with a fourth component of 1, or null.
    for (int i : {-1, 1, 2, 1000}) {
        SCOPED_TRACE(i);
        KivLight_SetUnshot(i, KivColor::make(5, 5, 5));
        KivLight_SetType(i, 7);
        KivLight_SetAlreadyShoot(i, 1);
        KivLight_SetPosition(i, KivPoint::make(1, 2, 3));
        KivLight_InitializeWithIndex(i);
        KivLight_DoSet(i);
        EXPECT_EQ(KivLight_GetType(i), 0);
        EXPECT_EQ(KivLight_GetAlreadyShoot(i), 0);
        const KivColor c = KivLight_GetUnshot(i);
        EXPECT_EQ(c.r, 0.0f);
        EXPECT_EQ(c.a, 1.0f);
        const KivPoint p = KivLight_GetPosition(i);
        EXPECT_EQ(p.x, 0.0f);
        EXPECT_EQ(p.w, 1.0f);
        const KivVector d = KivLight_GetDirection(i);
        EXPECT_EQ(d.z, 0.0f);
        EXPECT_EQ(d.w, 1.0f);
        EXPECT_EQ(KivLight_GetFalloffStart(i), 0.0f);
        EXPECT_EQ(KivLight_GetFalloffEnd(i), 0.0f);
        EXPECT_EQ(KivLight_GetField(i), 0.0f);
        EXPECT_EQ(KivLight_GetBeam(i), 0.0f);
        EXPECT_EQ(KivLight_GetFieldCos(i), 0.0f);
        EXPECT_EQ(KivLight_GetBeamCos(i), 0.0f);
        EXPECT_EQ(KivLight_GetSourceSpotCoefficient(i), 0.0f);
        EXPECT_EQ(KivLight_GetPointer(i), nullptr);
    }
    // The valid neighbour was left alone.
    EXPECT_EQ(KivLight_GetUnshot(0).r, before.r);
    EXPECT_EQ(KivLight_GetType(0), 1);
    EXPECT_EQ(KivLight_GetAlreadyShoot(0), 0);
}

TEST_F(LightScene, FlatFunctionsReachTheLightsOperationsAndFields) {
    const int i = addLight(0);
    auto* l = static_cast<TestLight*>(KivLight_GetPointer(i));
    KivLight_InitializeWithIndex(i);
    EXPECT_EQ(l->inits, 1);

    KivLight_SetAlreadyShoot(i, 1);
    EXPECT_EQ(l->alreadyShoot, 1);
    EXPECT_EQ(KivLight_GetAlreadyShoot(i), 1);
    KivLight_SetType(i, 8);
    EXPECT_EQ(KivLight_GetType(i), 8);
    // The light copies red, green and blue; the fourth component keeps its 1.
    KivLight_SetUnshot(i, KivColor(0.5f, 2.0f, 3.0f, 9.0f));
    const KivColor u = KivLight_GetUnshot(i);
    EXPECT_EQ(u.r, 0.5f);
    EXPECT_EQ(u.b, 3.0f);
    EXPECT_EQ(u.a, 1.0f);
    // GetReference gives the very object that was registered, not a copy.
    EXPECT_EQ(&KivLight_GetReference(i), l);
}

TEST(KivLight, BaseAnswersNoValueForQuantitiesALightDoesNotHave) {
    Tally tally;
    TestLight l(tally, 0);
    // The base class stores no position, so the getter below still answers the no-value marker.
    l.setPosition(KivPoint::make(1, 2, 3));  // the base ignores it
    const KivPoint p = l.getPosition();
    const KivVector d = l.getDirection();
    const KivColor c = l.KivLight::getUnshot();
    for (float v :
         {p.x, p.y, p.z, d.x, d.y, d.z, c.r, c.g, c.b, l.getFalloffStart(), l.getFalloffEnd(),
          l.getField(), l.getFieldCos(), l.getBeam(), l.getBeamCos(), l.getSourceSpotCoefficient()})
        EXPECT_EQ(v, kKivInfinity);
    EXPECT_EQ(p.w, 1.0f);
    EXPECT_EQ(d.w, 1.0f);
    EXPECT_EQ(c.a, 1.0f);
    const KivMatrix m = l.getWorldToLight();
    // With k % 5 == 0 the test selects indices 0, 5, 10 and 15, the diagonal of a 4x4 matrix
    // stored as 16 floats, so the base answers the identity.
    for (int k = 0; k < 16; ++k) EXPECT_EQ(m.m[k], k % 5 == 0 ? 1.0f : 0.0f) << k;
    EXPECT_EQ(l.getLightDataIndex(), -1);
    EXPECT_EQ(l.getUpIndex(), -1);
    EXPECT_EQ(l.getHatIndex(), -1);
    EXPECT_EQ(l.getDirIndex(), -1);
    EXPECT_EQ(l.getSampleNum(), 0);
    EXPECT_EQ(l.getStack(), 0);
    EXPECT_EQ(l.getSlice(), 0);
    EXPECT_EQ(l.getSkylightType(), 0);
    // Calls the base getType directly; the override answers the stored 1.
    EXPECT_EQ(l.KivLight::getType(), 0);
    EXPECT_EQ(l.getDirectionList(), nullptr);
    EXPECT_EQ(l.getEmissionList(), nullptr);
    EXPECT_EQ(l.getHDRI(), nullptr);
}

TEST_F(LightScene, OutputWritesTheEndedCountAndTheChosenLights) {
    for (int i = 0; i < 5; ++i) addLight(i);
    KivLight_Delete(2);
    const std::string path = tempPath("lights_out.txt");

    // The file starts with the count of entries, 5, which includes the deleted one. Then comes one
    // line per chosen light.
    EXPECT_EQ(KivLight_Output(0, 0, path.c_str()), 1);
    EXPECT_EQ(slurp(path), "5\nlight 0\n");
    EXPECT_EQ(KivLight_Output(1, 4, path.c_str()), 1);
    // Range 1 to 4 writes lights 1, 3 and 4; deleted entry 2 produces no line.
    EXPECT_EQ(slurp(path), "5\nlight 1\nlight 3\nlight 4\n");  // deleted entry skipped

    // The failing cases are first greater than last, a negative first, and last equal to the
    // count. Each returns 0 and writes the error line in place of the lights.
    for (auto [first, last] : {std::pair{2, 1}, {-1, 0}, {0, 5}}) {
        EXPECT_EQ(KivLight_Output(first, last, path.c_str()), 0);
        EXPECT_EQ(slurp(path), "Index Argment Error. Exit.\n");
    }
    // A path that cannot be opened returns 0.
    EXPECT_EQ(KivLight_Output(0, 0, "/nonexistent-dir/lights.txt"), 0);
}

TEST_F(LightScene, InitializeAndEndDestroyEveryObjectOnce) {
    // The same object registered twice must still be finished and destroyed only once.
    auto* twice = new TestLight(tally, 0);
    KivLight_Instanciate(twice);
    KivLight_Instanciate(twice);
    addLight(1);
    KivScene_Initialize();
    // The doubly registered object is finished and destroyed once, and light 1 once, giving 2 for
    // each. The registry is then empty, with a null pointer array.
    EXPECT_EQ(tally.dels, 2);
    EXPECT_EQ(tally.destroyed, 2);
    EXPECT_EQ(KivLight_GetInstanceCount(), 0);
    EXPECT_EQ(KivLight_GetPointer(), nullptr);
    EXPECT_EQ(KivLight_GetPointer(0), nullptr);

    // End through a scene handle acts on that scene, not on the current one.
    void* current = kiv::currentScenePointer();
    addLight(2);
    // Creating a scene makes it current, so light 3 goes into the other scene. MakeCurrent then
    // switches back before End.
    void* other = KivScene_Create();
    addLight(3);
    KivScene_MakeCurrent(current);
    EXPECT_EQ(KivLight_End(other), 1);
    // Only light 3 is destroyed, and the current scene still holds light 2.
    EXPECT_EQ(tally.destroyed, 3);
    EXPECT_EQ(KivLight_GetInstanceCount(), 1);
    EXPECT_EQ(KivLight_End(nullptr), 0);  // a null handle is refused
    // The current scene is left for TearDown to end.
    EXPECT_EQ(KivScene_End(other), 1);
}

TEST_F(LightScene, SceneDeletedWithoutEndStillDestroysItsLights) {
    addLight(0);
    KivLightData_Append(new TestData(tally, 0));
    KivScene_Delete();
    // One light and one light data entry, so both registries are destroyed by Delete alone.
    EXPECT_EQ(tally.destroyed, 2);
}

TEST_F(LightScene, LightDataStayRegisteredAndAreReachedByIndex) {
    EXPECT_EQ(KivLightData_Instanciate(new TestData(tally, 0)), 0);
    KivLightData_Append(new TestData(tally, 1));
    EXPECT_EQ(KivLightData_GetCount() - 1, 1);
    EXPECT_EQ(KivLightData_EndInstance(), 2);

    // Deleting light data answers 0 and changes nothing: the entry stays and del() is not called.
    EXPECT_EQ(KivLightData_Delete(0), 0);
    EXPECT_EQ(KivLightData_GetCount(), 2);
    EXPECT_NE(KivLightData_GetPointer(0), nullptr);
    EXPECT_EQ(tally.dels, 0);

    KivLightData_InitializeWithIndex(1);
    EXPECT_EQ(static_cast<TestData&>(KivLightData_GetReference(1)).inits, 1);
    // Indices outside the registry answer null or raise instead of reading past it.
    KivLightData_InitializeWithIndex(2);
    EXPECT_EQ(KivLightData_GetPointer(2), nullptr);
    EXPECT_EQ(KivLightData_GetPointer(-1), nullptr);
    EXPECT_THROW(KivLightData_GetReference(2), std::out_of_range);
    EXPECT_EQ(KivLightData_GetPointer()[1], KivLightData_GetPointer(1));

    const std::string path = tempPath("lightdata_out.txt");
    EXPECT_EQ(KivLightData_Output(1, 1, path.c_str()), 1);
    // The header is the light-data count, 2, followed by the chosen entry's line.
    EXPECT_EQ(slurp(path), "2\ndata 1\n");
    EXPECT_EQ(KivLightData_Output(0, 2, path.c_str()), 0);
    EXPECT_EQ(slurp(path), "Index Argment Error. Exit.\n");

    // End finishes and destroys both entries and empties the registry.
    EXPECT_EQ(KivLightData_End(), 1);
    EXPECT_EQ(tally.dels, 2);
    EXPECT_EQ(tally.destroyed, 2);
    EXPECT_EQ(KivLightData_GetCount(), 0);
}
