/*
 * Tests the survey passes of the radiosity engine: the survey modify pass, the sky sampler, the
 * HDRI shoot, the survey ratio, and the environment passes run inside a whole solution and across
 * thread counts. Each test builds a scene with SceneFixture, calls prepare() to initialise it
 * through a SolutionDriver, and then adds TestEnvironmentLight objects. It sets per-point values
 * such as current, unshot and pointLight, calls one pass, and checks the vertices. LogCapture
 * sends the scene's log to a temporary file and returns its lines with numbers masked, so log text
 * can be compared exactly.
 */
#include "engine/survey.h"

#include <gtest/gtest.h>

#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "engine/api/radiosity_api.h"
#include "engine/hdri.h"
#include "engine/log_test_support.h"
#include "engine/solve_test_scene.h"

using kiv::SolutionDriver;
using kiv::testing::SceneFixture;

namespace {

// Expected colours are multiples of this float value, compared with EXPECT_FLOAT_EQ, so it is kept
// in float precision rather than double.
constexpr float kPi = 3.1415927f;
// Default colour for the test quads. It is also the colour handed to instanciateDirect and
// triangle().
const KivColor kGrey(0.5f, 0.5f, 0.5f);

// An environment light with a sample set of its own choosing. Its shot gives every point it
// is asked about one fixed colour (the engine asks for survey points only).
class TestEnvironmentLight : public KivLight {
  public:
    // The three arguments are what shoot() returns and the parallel direction and emission lists;
    // every test passes lists of equal length. An empty direction list yields a light with zero
    // samples, which the engine must pass over.
    TestEnvironmentLight(KivColor answer, std::vector<KivVector> directions,
                         std::vector<KivColor> emissions)
        : answer_(answer), directions_(std::move(directions)), emissions_(std::move(emissions)) {
        // Sets type before anything can call getType(), so the engine sees an HDRI light from
        // construction on.
        init();
        unshot = KivColor(1.0f, 1.0f, 1.0f);
        // sampleNum is a public copy of the list size: a test can set it to 0 to make the light
        // unsampleable without touching the lists.
        sampleNum = static_cast<KivLong>(directions_.size());
    }
    void init() override { type = kKivHDRILight; }
    void del() override {}
    char getType() override { return type; }
    KivColor getUnshot() override { return unshot; }
    KivPoint getPosition() override { return position; }
    KivMatrix getWorldToLight() override { return worldToLight; }
    // An empty list gives nullptr rather than a pointer into an empty vector; the emission list
    // below follows the same rule.
    const KivVector* getDirectionList() override {
        return directions_.empty() ? nullptr : directions_.data();
    }
    const KivColor* getEmissionList() override {
        return emissions_.empty() ? nullptr : emissions_.data();
    }
    KivLong getSampleNum() override { return sampleNum; }
    KivLong getUpIndex() override { return 2; }
    KivLong getHatIndex() override { return 0; }
    KivLong getDirIndex() override { return 4; }
    const KivHDRI* getHDRI() override { return image; }
    char getSkylightType() override { return skylightType; }
    // Marks vertex i of the engine's current scene as kShotLit and gives every point the same
    // answer. The thread test counts these flags to check that the sky shot reached points.
    KivColor shoot(int i) override {
        kiv::scene().vertices.direct[static_cast<std::size_t>(i)].shotFlags = kShotLit;
        return answer_;
    }

    // The public fields are moved between cases by the tests. skylightType 1 makes the sampler
    // return the emission, and 2 makes it look up the image (see SkySampler).
    KivPoint position = KivPoint::make(0.0f, 0.0f, 0.0f);
    KivMatrix worldToLight;
    KivLong sampleNum;
    char skylightType = 1;
    const KivHDRI* image = nullptr;

  private:
    KivColor answer_;
    std::vector<KivVector> directions_;
    std::vector<KivColor> emissions_;
};

// A light with exactly one sample; the caller hands the raw pointer to lights.instanciate.
TestEnvironmentLight* skyLight(KivVector d, KivColor e, KivColor answer = {1, 1, 1}) {
    return new TestEnvironmentLight(answer, {d}, {e});
}

// The text with every number (digits, optionally with a fraction) replaced by N.
std::string maskNumbers(const char* text) {
    // Example: "TIME: 12.5 mili" becomes "TIME: N mili", and "3. end" becomes "N. end" because the
    // dot is consumed only when a digit follows it. A minus sign is not part of the number, so
    // "-4" gives "-N".
    std::string out;
    for (const char* c = text; *c != '\0';) {
        // The cast to unsigned char keeps isdigit defined for bytes above 127.
        if (!std::isdigit(static_cast<unsigned char>(*c))) {
            out += *c++;
            continue;
        }
        while (std::isdigit(static_cast<unsigned char>(*c))) ++c;
        if (*c == '.' && std::isdigit(static_cast<unsigned char>(c[1])))
            for (++c; std::isdigit(static_cast<unsigned char>(*c));) ++c;
        out += 'N';
    }
    return out;
}

// Log lines written while it lives, with every number replaced by N.
struct LogCapture {
    // The capture only borrows the scene, so the scene must outlive it.
    KivScene& s;
    // Each log write the engine makes to s.logFile goes into this temporary file until the
    // destructor closes it and clears the pointer.
    explicit LogCapture(KivScene& scene) : s(scene) { s.logFile = std::tmpfile(); }
    ~LogCapture() {
        if (s.logFile != nullptr) std::fclose(s.logFile);
        s.logFile = nullptr;
    }
    std::vector<std::string> lines() {
        std::vector<std::string> out;
        // Rewinding lets lines() read everything written so far, even though the engine left the
        // file position at the end. Calling it twice returns the same lines.
        std::rewind(s.logFile);
        char buf[512];
        while (std::fgets(buf, sizeof buf, s.logFile) != nullptr) out.push_back(maskNumbers(buf));
        return out;
    }
};

// Indices of a surface's sample points.
std::vector<int> pointsOf(KivScene& s, int surface) {
    // A surface's points are one contiguous run of vertTotalCount vertices starting at
    // vertArrayIndex. The run includes grid points that lie outside the polygon.
    const KivParentSurface& f = s.surfaces.records[surface];
    std::vector<int> out;
    for (int k = 0; k < f.vertTotalCount; ++k) out.push_back(f.vertArrayIndex + k);
    return out;
}

// Returns a reference so tests can write the vertex in place.
KivVertex& point(KivScene& s, int i) { return s.vertices.direct[static_cast<std::size_t>(i)]; }

void setCurrent(KivScene& s, int surface, KivColor c) {
    for (int i : pointsOf(s, surface)) point(s, i).current = c;
}

// The driver is only a temporary here; initialize() leaves its results in the scene.
void prepare(KivScene& s) {
    SolutionDriver d(s);
    // An ASSERT in a void helper returns only from prepare(), so callers that go on must check
    // HasFatalFailure, as environmentPasses does.
    ASSERT_TRUE(d.initialize());
    // -1 for every vertex means no point gathers from any light until a test writes a light index
    // for its own points.
    s.workLists.pointLight.assign(s.vertices.direct.size(), -1);
}

bool finite(const KivColor& c) {
    return std::isfinite(c.r) && std::isfinite(c.g) && std::isfinite(c.b);
}

// A square survey window at height z over [0, 100]^2 facing `towards`.
int window(SceneFixture& f, float z, KivPoint towards, int flags = kSurfaceSurvey) {
    // The window spans the corners (0,0,z), (100,0,z) and (0,100,z). Pass flags 0 to get an
    // ordinary surface that only bounds the scene.
    return f.quad({0, 0, z}, {100, 0, z}, {0, 100, z}, towards, 25.0f, kGrey, flags);
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// Survey modify pass

TEST(SurveyModify, LoneSurveySurfaceGathersOnlyTheSkyWithTheWeightCappedAtPi) {
    SceneFixture f;
    // A triangle facing +z: its grid has points outside the polygon too.
    const KivPoint corners[3] = {{0, 0, 0}, {100, 0, 0}, {0, 100, 0}};
    // The triangle is built with instanciateDirect rather than a quad, so the grid of sample
    // points overhangs the hypotenuse. endInstance then closes the record.
    const int w = f->surfaces.instanciateDirect(3, corners, nullptr, nullptr, {25.0f, 1, 50.0f, 1},
                                                kSurfaceSurvey, kGrey);
    f->surfaces.records.endInstance();
    prepare(*f);
    // One sample straight above: 4 pi / 1 would weigh it 12.57; the cap makes it pi.
    f->lights.instanciate(skyLight({0, 0, 1}, {2.0f, 1.0f, 0.5f}));
    // With current white, the expected reflectance per channel is 1 / received. For example, red
    // is 1 / (pi x 2) = 0.159.
    setCurrent(*f, w, {1, 1, 1});
    // Index 0 names the only light, so every point of the window gathers its single sample.
    for (int i : pointsOf(*f, w)) f->workLists.pointLight[static_cast<std::size_t>(i)] = 0;
    // Set beforehand so the final check can show that the pass leaves the shooter type as it found
    // it.
    f->shooting.shooterType = kKivHDRILight;
    std::vector<float> insideBefore;
    // The flags are recorded before the pass, because the pass clears received energy while the
    // inside flags must survive.
    for (const KivVertex& v : f->vertices.direct) insideBefore.push_back(v.inside());
    LogCapture log(*f);
    SolutionDriver d(*f);
    kiv::surveyModifyPass(*f, d);

    int inside = 0, outside = 0;
    for (int i : pointsOf(*f, w)) {
        const KivVertex& p = point(*f, i);
        SCOPED_TRACE(i);
        EXPECT_EQ(p.unshot.r + p.unshot.g + p.unshot.b, 0.0f);
        EXPECT_EQ(p.received.r + p.received.g + p.received.b, 0.0f);
        // Outside points take no part in the gather, so their reflectance must stay zero.
        if (p.inside() == 0.0f) {
            ++outside;
            EXPECT_EQ(p.reflectance.r + p.reflectance.g + p.reflectance.b, 0.0f);
            continue;
        }
        ++inside;
        // Received pi x (2, 1, 0.5), nothing from the surface itself; what passes is all of it.
        EXPECT_FLOAT_EQ(p.reflectance.r, 1.0f / (kPi * 2.0f));
        EXPECT_FLOAT_EQ(p.reflectance.g, 1.0f / kPi);
        EXPECT_FLOAT_EQ(p.reflectance.b, 1.0f / (kPi * 0.5f));
        EXPECT_EQ(p.current.r, 1.0f);
        EXPECT_EQ(p.current.b, 1.0f);
    }
    EXPECT_GT(inside, 0);
    EXPECT_GT(outside, 0);
    // The inside flags (kept with the received energy) survive the clearing.
    for (std::size_t i = 0; i < insideBefore.size(); ++i)
        EXPECT_EQ(f->vertices.direct[i].inside(), insideBefore[i]) << i;
    EXPECT_EQ(f->shooting.shooterType, kKivHDRILight);

    // The comparison is exact, line for line, with only the numbers masked. A change to any label,
    // tab or blank line in the log output fails it.
    const std::vector<std::string> expected = {
        "Survey Modify Log\n",
        "\n",
        "\tClear All Receive And Unshot.\n",
        "\n",
        "\tSurvey Gather Start ... End\tTIME: N mili sec.\n",
        "\t\tTOTAL TIME: N sec\n",
        "\n",
        "\n",
        "\tSurvey Gather SkyLight Start ... End\tTIME: N mili sec.\n",
        "\t\tTOTAL TIME: N sec\n",
        "\n",
        "Survey Modify Start ... End\n",
        "\n",
        "\n",
        "Clear All Receive And Unshot\n",
    };
    EXPECT_EQ(log.lines(), expected);
}

TEST(SurveyModify, GatherCountsOnlyWhatAlsoPassesOrdinarySurfacesAsPassing) {
    // Two survey windows facing each other; an ordinary panel between them stops the energy
    // from passing but not from being received.
    for (const bool panel : {false, true}) {
        // Both windows are survey windows. Without the panel the energy each receives also passes,
        // and with the panel it is received but stops, which shows up in current.
        SCOPED_TRACE(panel);
        SceneFixture f;
        const int low = window(f, 0.0f, {50, 50, 100});
        const int high = window(f, 100.0f, {50, 50, 0});
        // The panel at z = 50 overhangs both windows by 10 on each side, so no ray between them
        // goes round it.
        if (panel) f.quad({-10, -10, 50}, {110, -10, 50}, {-10, 110, 50}, {50, 50, 0}, 60.0f);
        prepare(*f);
        setCurrent(*f, low, {1, 1, 1});
        setCurrent(*f, high, {1, 1, 1});
        SolutionDriver d(*f);
        kiv::surveyModifyPass(*f, d);
        int checked = 0;
        for (int i : pointsOf(*f, low)) {
            const KivVertex& p = point(*f, i);
            // Only points fully inside the polygon are checked; points on or beyond its edge carry
            // a partial or zero inside value.
            if (p.inside() != 1.0f) continue;
            ++checked;
            // Something was received (else the fallback would give 0.5).
            EXPECT_GT(p.reflectance.r, 0.5f) << i;
            EXPECT_LE(p.reflectance.r, 1.0f) << i;
            // current shows what passes: 1 when nothing is in the way and 0 when the ordinary
            // panel blocks.
            EXPECT_EQ(p.current.r, panel ? 0.0f : 1.0f) << i;
        }
        EXPECT_GT(checked, 0);
    }
}

TEST(SurveyModify, PointsWithoutReceivedEnergyTakeHalfTheirNormalisedCurrent) {
    SceneFixture f;
    const int w = window(f, 0.0f, {50, 50, 100});
    prepare(*f);
    // A light index that names no light: the sky gather skips the points.
    f->workLists.pointLight.assign(f->vertices.direct.size(), 7);
    const std::vector<int> pts = pointsOf(*f, w);
    // Worked fallback: current (0.2, 0.4, 0.8) divided by its largest channel 0.8 is (0.25, 0.5,
    // 1), and half of that is (0.125, 0.25, 0.5). current itself stays as it is.
    point(*f, pts[0]).current = {0.2f, 0.4f, 0.8f};
    // A current this small counts as no energy, so the point's reflectance stays 0 instead of
    // being normalised.
    point(*f, pts[1]).current = {1e-11f, 0.0f, 0.0f};  // below the energy threshold
    SolutionDriver d(*f);
    kiv::surveyModifyPass(*f, d);
    const KivVertex& lit = point(*f, pts[0]);
    EXPECT_FLOAT_EQ(lit.reflectance.r, 0.125f);
    EXPECT_FLOAT_EQ(lit.reflectance.g, 0.25f);
    EXPECT_FLOAT_EQ(lit.reflectance.b, 0.5f);
    EXPECT_EQ(lit.current.b, 0.8f);
    EXPECT_EQ(point(*f, pts[1]).reflectance.r, 0.0f);
}

// ---------------------------------------------------------------------------------------------
// Sky-sample colour

TEST(SkySampler, ImageColourIsTakenThroughTheExitPointOfTheSceneBox) {
    SceneFixture f;
    // Two ordinary windows at z = 0 and z = 100 give the scene a box whose faces the sampler can
    // exit through.
    window(f, 0.0f, {50, 50, 100}, 0);
    window(f, 100.0f, {50, 50, 0}, 0);
    prepare(*f);
    // 4 x 3 texels, each (column + 1, row + 1, 7).
    KivHDRI image;
    // The image is 4 wide, 3 high, with 3 channels per texel, so texel (col, row) starts at float
    // (row x 4 + col) x 3.
    image.alloc(4, 3, 3);
    for (int row = 0; row < 3; ++row)
        for (int col = 0; col < 4; ++col) {
            float* t = image.data + (row * 4 + col) * 3;
            t[0] = static_cast<float>(col + 1);
            t[1] = static_cast<float>(row + 1);
            t[2] = 7.0f;
        }
    // Called after the texels are filled, before the image is handed to the light.
    image.SetData();
    auto* light = skyLight({0, 0, 1}, {0.25f, 0.5f, 0.75f});
    light->image = &image;
    f->lights.instanciate(light);

    struct Case {
        const char* name;
        char skylightType;
        KivPoint position, from;
        int col, row;  // -1: the emission
    };
    // skylightType 1 returns the emission as it is. Type 2 returns pi times the texel named by col
    // and row, found through where the ray from `from` leaves the scene box, or through the sample
    // direction when no exit point exists.
    const Case cases[] = {
        {"emission", 1, {-1000, 50, 100}, {50, 50, 10}, -1, -1},
        {"exit point east of the light", 2, {-1000, 50, 100}, {50, 50, 10}, 1, 1},
        {"exit point north of the light", 2, {50, -1000, 100}, {50, 50, 10}, 2, 1},
        {"light below the exit point", 2, {50, 50, 10}, {50, 50, 10}, 0, 0},
        {"no exit point: the sample direction", 2, {-1000, 50, 100}, {50, 50, 500}, 0, 0},
    };
    kiv::SkySampler sky(*f);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        light->skylightType = c.skylightType;
        light->position = c.position;
        // The sampler is reloaded for each case, so it reads the light's position, type and image
        // as the case has just set them.
        ASSERT_TRUE(sky.load(0));
        const KivColor e = sky.colour(0, c.from);
        if (c.col < 0) {
            EXPECT_EQ(e.r, 0.25f);
            EXPECT_EQ(e.b, 0.75f);
            continue;
        }
        EXPECT_FLOAT_EQ(e.r, kPi * static_cast<float>(c.col + 1));
        EXPECT_FLOAT_EQ(e.g, kPi * static_cast<float>(c.row + 1));
        EXPECT_FLOAT_EQ(e.b, kPi * 7.0f);
    }
    // Without an image the emission stays.
    light->image = nullptr;
    ASSERT_TRUE(sky.load(0));
    EXPECT_EQ(sky.colour(0, {50, 50, 10}).g, 0.5f);
    // Lights that cannot be sampled.
    light->sampleNum = 0;
    EXPECT_FALSE(sky.load(0));
    EXPECT_FALSE(sky.load(3));
    EXPECT_FALSE(sky.load(-1));
}

// ---------------------------------------------------------------------------------------------
// HDRI shoot

TEST(HdriShoot, SkySamplesReachOrdinaryPointsAndSurveySurfacesShootWhatTheyHold) {
    for (const bool surveyEnergy : {false, true}) {
        SCOPED_TRACE(surveyEnergy);
        SceneFixture f;
        // The floor is 200 by 100 at z = 0. The window at z = 50 covers only x below 100, so the
        // right half sees the sky.
        const int floor = f.quad({0, 0, 0}, {200, 0, 0}, {0, 100, 0}, {100, 50, 100}, 25.0f);
        // A window over the left half of the floor, facing it.
        const int win = f.quad({0, 0, 50}, {100, 0, 50}, {0, 100, 50}, {50, 50, 0}, 25.0f, kGrey,
                               kSurfaceSurvey);
        prepare(*f);
        f->lights.instanciate(skyLight({0, 0, 1}, {1, 1, 1}));
        // A second light with no samples, at index 1.
        f->lights.instanciate(new TestEnvironmentLight({1, 1, 1}, {}, {}));  // no samples
        // Entries that name nothing or a light without samples are passed over.
        f->workLists.hdriLights = {-1, 9, 1, 0};
        if (surveyEnergy)
            for (int i : pointsOf(*f, win)) point(*f, i).unshot = {1, 1, 1};
        f->shooting.shootType = kiv::kShootSurvey;
        f->shooting.shooterType = kKivSurfaceShooter;
        LogCapture log(*f);
        SolutionDriver d(*f);
        kiv::hdriShoot(*f, d);

        int open = 0, shaded = 0;
        for (int i : pointsOf(*f, floor)) {
            const KivVertex& p = point(*f, i);
            if (p.inside() != 1.0f) continue;
            ASSERT_TRUE(finite(p.received));
            // Points within 1 of x = 100 sit on the shadow edge and are counted in neither group.
            if (p.receivePoint.x > 101.0f) {
                ++open;
                EXPECT_GE(p.received.r, kPi) << i;  // one sample weighed pi
            } else if (p.receivePoint.x < 99.0f) {
                ++shaded;
                // The window stops the sky; only its own shot lights the floor below it.
                if (surveyEnergy)
                    EXPECT_GT(p.received.r, 0.0f) << i;
                else
                    EXPECT_EQ(p.received.r, 0.0f) << i;
            }
        }
        EXPECT_GT(open, 0);
        EXPECT_GT(shaded, 0);
        // After the shoot, the survey window holds no unshot energy in either case.
        for (int i : pointsOf(*f, win)) EXPECT_EQ(point(*f, i).unshot.r, 0.0f);

        std::vector<std::string> expected = {
            "HDRI Shoot Count Log\n",
            "\n",
            "\tN Hdri SkyLight Shoot Start ...  End.\tTIME:N mili second\n",
            "\n",
            "TotalTime:\tN sec\n",
            "\n",
            "\n",
        };
        // The survey shoot block follows the sky block only when the window held energy to shoot.
        if (surveyEnergy)
            for (const char* l :
                 {"\tN Shoot Start ...  End.\tTIME:N mili second : N\n", "\n",
                  "TotalTime:\tN sec\n", "\n", "End HDRI Shoot Calculation\n", "\n", "\n"})
                expected.emplace_back(l);
        EXPECT_EQ(log.lines(), expected);
    }
}

// ---------------------------------------------------------------------------------------------
// Survey ratio

TEST(SurveyRatio, RatioOnSurveyPointsAndNoCurrentElsewhere) {
    SceneFixture f;
    const int w = window(f, 0.0f, {50, 50, 100});
    const int plain = window(f, 100.0f, {50, 50, 0}, 0);
    prepare(*f);
    struct Case {
        const char* name;
        KivColor reflectance, received, current;
        KivColor ratio, newReceived;
    };
    const Case cases[] = {
        {"ratio", {0.5f, 0.25f, 0.5f}, {4, 8, 2}, {1, 2, 4}, {2, 1, 0.25f}, {2, 2, 1}},
        {"no reflectance in one component",
         {0, 0.5f, 0.5f},
         {4, 4, 4},
         {3, 2, 1},
         {1, 1, 1},
         {3, 2, 1}},
        {"no current in one component",
         {0.5f, 0.5f, 0.5f},
         {3, 2, 2},
         {0, 1, 1},
         {1, 1, 1},
         {0, 1, 1}},
    };
    const std::vector<int> pts = pointsOf(*f, w);
    for (std::size_t k = 0; k < std::size(cases); ++k) {
        KivVertex& p = point(*f, pts[k]);
        p.reflectance = cases[k].reflectance;
        // received is written channel by channel, so only its colour changes and anything else it
        // holds is left as prepare set it.
        p.received.r = cases[k].received.r;
        p.received.g = cases[k].received.g;
        p.received.b = cases[k].received.b;
        p.current = cases[k].current;
    }
    for (int i : pointsOf(*f, plain)) {
        point(*f, i).current = {5, 5, 5};
        point(*f, i).received.r = 3.0f;
    }
    kiv::surveyRatio(*f);
    for (std::size_t k = 0; k < std::size(cases); ++k) {
        SCOPED_TRACE(cases[k].name);
        const KivVertex& p = point(*f, pts[k]);
        EXPECT_FLOAT_EQ(p.current.r, cases[k].ratio.r);
        EXPECT_FLOAT_EQ(p.current.g, cases[k].ratio.g);
        EXPECT_FLOAT_EQ(p.current.b, cases[k].ratio.b);
        EXPECT_FLOAT_EQ(p.received.r, cases[k].newReceived.r);
        EXPECT_FLOAT_EQ(p.received.g, cases[k].newReceived.g);
        EXPECT_FLOAT_EQ(p.received.b, cases[k].newReceived.b);
    }
    // Points of the ordinary window lose their current, but their received value is left as it
    // was.
    for (int i : pointsOf(*f, plain)) {
        EXPECT_EQ(point(*f, i).current.r, 0.0f);
        EXPECT_EQ(point(*f, i).received.r, 3.0f);
    }
}

// ---------------------------------------------------------------------------------------------
// The environment passes in a whole solution

namespace {

std::string logDir() { return kiv::testing::logDir("kiv_survey_test_"); }
using kiv::testing::readLog;

// Where each line prefix first occurs after the previous one; -1 for a missing one.
std::vector<int> inOrder(const std::vector<std::string>& log,
                         const std::vector<std::string>& prefixes) {
    std::vector<int> at;
    std::size_t from = 0;
    for (const auto& p : prefixes) {
        int found = -1;
        for (std::size_t i = from; i < log.size(); ++i)
            if (log[i].compare(0, p.size(), p) == 0) {
                found = static_cast<int>(i);
                from = i + 1;
                break;
            }
        at.push_back(found);
    }
    return at;
}

// The floor and walls of a room of 50 x 50 x 30 (z up), facing its middle.
void floorAndWalls(SceneFixture& f, float I) {
    const KivPoint c = KivPoint::make(25, 25, 15);
    f.quad({0, 0, 0}, {50, 0, 0}, {0, 50, 0}, c, I);  // floor
    f.quad({0, 0, 0}, {50, 0, 0}, {0, 0, 30}, c, I);  // walls
    f.quad({0, 50, 0}, {50, 50, 0}, {0, 50, 30}, c, I);
    f.quad({0, 0, 0}, {0, 50, 0}, {0, 0, 30}, c, I);
    f.quad({50, 0, 0}, {50, 50, 0}, {50, 0, 30}, c, I);
}

// A closed room (50 x 50 x 30, z up) whose ceiling has a survey window in its middle.
void room(SceneFixture& f) {
    const KivPoint c = KivPoint::make(25, 25, 15);
    const float I = 10.0f;
    floorAndWalls(f, I);
    f.quad({0, 0, 30}, {50, 0, 30}, {0, 20, 30}, c, I);  // ceiling around the window
    f.quad({0, 30, 30}, {50, 30, 30}, {0, 50, 30}, c, I);
    f.quad({0, 20, 30}, {20, 20, 30}, {0, 30, 30}, c, I);
    f.quad({30, 20, 30}, {50, 20, 30}, {30, 30, 30}, c, I);
    f.quad({20, 20, 30}, {30, 20, 30}, {20, 30, 30}, c, 5.0f, kGrey, kSurfaceSurvey);
}

}  // namespace

TEST(EnvironmentPasses, SolutionLogsEveryEnvironmentBlockAndStaysFinite) {
    struct Case {
        const char* name;
        bool light, samples;
    };
    const Case cases[] = {
        {"environment light", true, true},
        {"environment light without samples", true, false},
        {"no light at all", false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SceneFixture f;
        room(f);
        if (c.light) {
            std::vector<KivVector> d;
            std::vector<KivColor> e;
            if (c.samples) {
                // The fourth direction points straight down, so the samples include one from below
                // the horizon.
                d = {KivVector(0, 0, 1), kiv::normalise(KivVector(1, 0, 1)),
                     kiv::normalise(KivVector(0, -1, 2)), KivVector(0, 0, -1)};
                e.assign(d.size(), KivColor(0.5f, 0.4f, 0.3f));
            }
            f->lights.instanciate(new TestEnvironmentLight({0.5f, 0.4f, 0.3f}, d, e));
        }
        f->currentMode = 0x10;
        // Three shoots are enough for the log to show each environment block once the shooting
        // stops.
        f->solverParameters.maxShootCount = 3;
        const std::string dir = logDir();
        SolutionDriver d(*f);
        ASSERT_TRUE(d.initialize());
        // The window shoots to the side its winding faces (into the room) and receives the
        // environment on the side its sample normals face: turn those to the sky, or every sky
        // sample it gathers would end on the room's floor and let nothing pass.
        const KivParentSurface& win = f->surfaces.records[f->surfaces.instanceCount() - 1];
        for (int k = 0; k < win.vertTotalCount; ++k)
            point(*f, win.vertArrayIndex + k).normal = KivVector(0, 0, 1);
        d.setCurrentDir(dir.c_str());
        // The solution writes its log into dir, which readLog reads back below.
        d.doSolution();

        for (const KivVertex& v : f->vertices.direct) {
            ASSERT_TRUE(finite(v.received) && finite(v.current) && finite(v.unshot));
        }
        const auto log = readLog(dir);
        std::vector<std::string> blocks;
        if (c.light) {
            // These labels must appear in this order. Any environment light, even one without
            // samples, brings the survey modify blocks.
            blocks = {"Survey Modify Log",
                      "\tSurvey Gather Start ...",
                      "\tSurvey Gather SkyLight Start ...",
                      "Survey Modify Start ... End",
                      "Clear All Receive And Unshot",
                      "HDRI Shoot Count Log"};
            if (c.samples)
                for (const char* l : {"\t0 Hdri SkyLight Shoot Start ... ", "TotalTime:",
                                      "\t1 Shoot Start ... ", "End HDRI Shoot Calculation"})
                    blocks.emplace_back(l);
        }
        for (const char* l : {"Direct Shoot Log Start", "Survey Multple Log",
                              "\tHDRILight AlreadyShoot is KIV_FALSE."})
            blocks.emplace_back(l);
        if (c.light) {
            for (const char* l :
                 {"\tThere is HDRILight.", "\tCurrentReceived Clear.", "\tShooting. 0",
                  "\tCalculateSurveyMult.", "\tToneReproduction.", "End Survey Multple"})
                blocks.emplace_back(l);
        } else {
            blocks.emplace_back("\tThere is not HDRILight.");
        }
        blocks.emplace_back("######## KivRadiosity Log File END ########");
        const std::vector<int> at = inOrder(log, blocks);
        for (std::size_t k = 0; k < blocks.size(); ++k) EXPECT_GE(at[k], 0) << blocks[k];
        // A light without samples must never start a sky shoot.
        if (!c.samples) {
            EXPECT_EQ(inOrder(log, {"\t0 Hdri SkyLight Shoot Start"})[0], -1);
        }

        if (c.light && c.samples) {
            // The sky through the window lit the floor, and the survey points hold a ratio.
            const KivParentSurface& floor = f->surfaces.records[0];
            float lit = 0.0f;
            for (int k = 0; k < floor.vertTotalCount; ++k)
                lit += point(*f, floor.vertArrayIndex + k).received.r;
            EXPECT_GT(lit, 0.0f);
            EXPECT_TRUE(f->workLists.hdriLights.empty());  // released at the end
        }
    }
}

// ---------------------------------------------------------------------------------------------
// Environment passes on several threads

namespace {

// The fields compared between thread counts, plus the number of points the sky shot worked again.
struct EnvironmentResult {
    std::vector<KivVertex> points;
    int shadow = 0;
    int rayCounter = 0;
    KivColor transparency;
    std::uint64_t sampleRedone = 0;  // points the sky samples worked again
};

// A triangle: its grid has points outside the polygon, which the update pass lets receive
// only beside a lit inside point.
void triangle(SceneFixture& f, KivPoint a, KivPoint b, KivPoint c, float interval) {
    KivPoint p[3] = {a, b, c};
    const kiv::SurfaceSpacing spacing{interval, 1, interval * 2.0f, 1};
    f->surfaces.instanciateDirect(3, p, nullptr, nullptr, spacing, 0, kGrey);
    f->surfaces.records.endInstance();
}

// The survey gathers and the sky-sample shot of a room lit through two survey windows in its
// ceiling and a survey pane below them, with plates hung between, so that points are shaded
// by several surfaces and the shadow cache a thread's share starts with often differs; a
// triangle leaning against a wall gives the sky samples points outside their polygon.
EnvironmentResult environmentPasses(int threads) {
    // The thread count is a global setting, so it is reset to 1 at the end for the other tests.
    KivRadiosity_SetThreadCount(threads);
    EnvironmentResult out;
    {
        SceneFixture f;
        const KivPoint c = KivPoint::make(25, 25, 15);
        const float I = 2.5f;
        floorAndWalls(f, I);
        // Worked: k = 3 gives x = 37 and z = 8 (3 % 3 = 0). Each plate rises by 2 along its first
        // edge, so the plates are tilted and shade points unevenly.
        for (int k = 0; k < 4; ++k) {
            const float x = 4.0f + 11.0f * static_cast<float>(k), z = 8.0f + 4.0f * (k % 3);
            f.quad({x, 5, z}, {x + 9, 5, z + 2}, {x, 45, z}, c, I);
        }
        triangle(f, {1, 2, 1}, {1, 48, 1}, {12, 25, 20}, I);
        const int w1 = f.quad({5, 5, 30}, {20, 5, 30}, {5, 45, 30}, c, 1.5f, kGrey,
                              kSurfaceSurvey);
        const int w2 = f.quad({30, 5, 30}, {45, 5, 30}, {30, 45, 30}, c, 1.5f, kGrey,
                              kSurfaceSurvey);
        const int pane = f.quad({10, 10, 22}, {40, 10, 22}, {10, 40, 22}, c, 2.0f, kGrey,
                                kSurfaceSurvey);
        std::vector<KivVector> d;
        // Twelve azimuths, one every 0.5236 radians. The vertical part cycles through 1.0, 1.2,
        // 1.4 and 1.6 before normalising, so the samples come at four heights.
        for (int k = 0; k < 12; ++k) {
            const float a = 0.5236f * static_cast<float>(k);
            d.push_back(kiv::normalise(KivVector(std::cos(a), std::sin(a), 1.0f + 0.2f * (k % 4))));
        }
        std::vector<KivColor> e(d.size(), KivColor(0.6f, 0.5f, 0.4f));
        f->lights.instanciate(new TestEnvironmentLight({1, 1, 1}, d, e));
        prepare(*f);
        // prepare's ASSERT ends only prepare. Without this check the passes would run on an
        // uninitialised scene.
        if (::testing::Test::HasFatalFailure()) return out;
        for (const int w : {w1, w2, pane}) {
            setCurrent(*f, w, {1.0f, 0.9f, 0.8f});
            for (int i : pointsOf(*f, w)) {
                f->workLists.pointLight[static_cast<std::size_t>(i)] = 0;
                // Only the ceiling windows get upward normals so they gather the sky. The pane
                // keeps its own normal and gathers from the windows above it.
                if (w != pane) point(*f, i).normal = KivVector(0, 0, 1);
            }
        }
        SolutionDriver d1(*f);
        kiv::surveyModifyPass(*f, d1);
        // environmentRedone accumulates over passes, so the gather's count is subtracted to leave
        // only the sky shot's share.
        const std::uint64_t gatherRedone = f->shooting.environmentRedone;
        f->workLists.hdriLights = {0};
        f->shooting.shootType = kiv::kShootSurvey;
        f->shooting.shooterType = kKivSurfaceShooter;
        kiv::hdriShoot(*f, d1);
        out.points = f->vertices.direct;
        out.shadow = f->intersection.shadowSurfaceIndex;
        out.rayCounter = f->intersection.rayCounter;
        out.transparency = f->intersection.transparencyColorResult;
        out.sampleRedone = f->shooting.environmentRedone - gatherRedone;
    }
    // Runs after the fixture's block has closed, so the scene is gone before the setting is
    // restored.
    KivRadiosity_SetThreadCount(1);
    return out;
}

// A bytewise comparison is stricter than ==: 0 and -0 differ, and two NaNs with the same bits
// compare equal.
bool sameBits(const KivColor& a, const KivColor& b) { return std::memcmp(&a, &b, sizeof a) == 0; }

}  // namespace

TEST(EnvironmentPasses, EveryThreadCountGivesTheSamePointsToTheBit) {
    const EnvironmentResult one = environmentPasses(1);
    // The thresholds below make sure the scene really produces lit, dark, survey and
    // outside-receiving points, so equality across thread counts is not trivial.
    ASSERT_GT(one.points.size(), 1000u);
    int lit = 0, dark = 0, surveyHeld = 0, outsideReceiving = 0;
    for (const KivVertex& v : one.points) {
        lit += v.shotFlags == kShotLit;
        dark += v.shotFlags == kShotReachedDark;
        // Reflectance strictly between 0 and 1 marks a survey point that received energy.
        surveyHeld += v.reflectance.r > 0.0f && v.reflectance.r < 1.0f;
        outsideReceiving += v.inside() == 0.0f && v.received.r > 0.0f;
    }
    ASSERT_GT(lit, 100);
    ASSERT_GT(dark, 100);
    ASSERT_GT(surveyHeld, 100);
    ASSERT_GT(outsideReceiving, 3);
    std::uint64_t sampleRedone = 0;
    // Seven threads split the points into uneven shares, so share boundaries fall in different
    // places than with 2, 3 or 4.
    for (const int threads : {2, 3, 4, 7}) {
        SCOPED_TRACE(threads);
        const EnvironmentResult many = environmentPasses(threads);
        sampleRedone += many.sampleRedone;
        ASSERT_EQ(many.points.size(), one.points.size());
        int differing = 0;
        for (std::size_t k = 0; k < one.points.size(); ++k) {
            const KivVertex &p = one.points[k], &q = many.points[k];
            if (!sameBits(p.current, q.current) || !sameBits(p.received, q.received) ||
                !sameBits(p.unshot, q.unshot) || !sameBits(p.reflectance, q.reflectance) ||
                p.shotFlags != q.shotFlags)
                ++differing;
        }
        EXPECT_EQ(differing, 0);
        EXPECT_EQ(many.shadow, one.shadow);
        EXPECT_EQ(many.rayCounter, one.rayCounter);
        EXPECT_TRUE(sameBits(many.transparency, one.transparency));
    }
    // Some share of the sky samples started behind a plate, so its points were checked
    // against the true cache and worked again; each still counts once in the update.
    EXPECT_GT(sampleRedone, 0u);
}
