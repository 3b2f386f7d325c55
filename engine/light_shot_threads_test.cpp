// Light shots on several threads: every sample point gets the same energy and flags, to the
// bit, as on one thread, and the shot leaves the same query state behind.
#include <gtest/gtest.h>

#include <cstring>
#include <stdexcept>
#include <vector>

#include "engine/api/radiosity_api.h"
#include "engine/solve_test_scene.h"

namespace {

using kiv::testing::SceneFixture;
using kiv::testing::TestPointLight;

// A point light that fails on one sample point.
class FailingLight : public TestPointLight {
  public:
    FailingLight(KivColor power, KivPoint where, int failAt)
        : TestPointLight(power, where), failAt_(failAt) {}
    KivColor shoot(int i) override {
        if (i == failAt_) throw std::runtime_error("light failed");
        return TestPointLight::shoot(i);
    }

  private:
    int failAt_;
};

struct Shot {
    std::vector<KivVertex> points;
    int shadow = 0;
    int rayCounter = 0;
    KivColor transparency;
    int receiverSurface = 0;
    KivPoint receiverPoint;
    std::uint64_t redone = 0;
};

// The lit box with plates hung at several heights under the lamp: their shadows overlap, so
// the cache a share starts with is often another plate than its first blocked point finds.
Shot shootBox(int threads, int failAt = -1) {
    KivRadiosity_SetThreadCount(threads);
    Shot out;
    {
        SceneFixture f;
        f.cornellBox(25.0f);
        const KivPoint centre = KivPoint::make(275, 0, 275);
        for (int k = 0; k < 5; ++k) {
            const float x = 60.0f + 90.0f * static_cast<float>(k),
                        y = 150.0f + 60.0f * static_cast<float>(k % 3);
            f.quad({x, y, 80}, {x + 140, y + 20, 80}, {x, y - 10, 420}, centre, 30.0f);
        }
        const KivPoint lamp = KivPoint::make(275, 540, 275);
        const KivColor power(1e6f, 1e6f, 1e6f);
        if (failAt >= 0)
            f->lights.instanciate(new FailingLight(power, lamp, failAt));
        else
            f->lights.instanciate(new TestPointLight(power, lamp));
        kiv::SolutionDriver driver(*f);
        EXPECT_TRUE(driver.initialize());
        kiv::ShootingState& st = f->shooting;
        st.shootType = kiv::kShootLight;
        kiv::Shooter(*f).directLightWithIndex(0);
        out.points = f->vertices.direct;
        out.shadow = f->intersection.shadowSurfaceIndex;
        out.rayCounter = f->intersection.rayCounter;
        out.transparency = f->intersection.transparencyColorResult;
        out.receiverSurface = st.receiverSurface;
        out.receiverPoint = st.receiverPoint;
        out.redone = st.lightShotRedone;
    }
    KivRadiosity_SetThreadCount(1);
    return out;
}

int differingPoints(const Shot& a, const Shot& b) {
    int n = 0;
    for (std::size_t k = 0; k < a.points.size(); ++k) {
        const KivVertex &p = a.points[k], &q = b.points[k];
        if (std::memcmp(&p.current, &q.current, sizeof p.current) != 0 ||
            p.shotFlags != q.shotFlags)
            ++n;
    }
    return n;
}

void expectSameShot(const Shot& one, const Shot& many, int threads) {
    ASSERT_EQ(many.points.size(), one.points.size()) << threads;
    EXPECT_EQ(differingPoints(one, many), 0) << threads << " threads";
    EXPECT_EQ(many.shadow, one.shadow) << threads;
    EXPECT_EQ(many.rayCounter, one.rayCounter) << threads;
    EXPECT_EQ(std::memcmp(&many.transparency, &one.transparency, sizeof one.transparency), 0);
    EXPECT_EQ(many.receiverSurface, one.receiverSurface) << threads;
    EXPECT_EQ(std::memcmp(&many.receiverPoint, &one.receiverPoint, sizeof one.receiverPoint), 0);
}

}  // namespace

TEST(LightShotThreads, EveryThreadCountGivesTheSameShotToTheBit) {
    const Shot one = shootBox(1);
    ASSERT_FALSE(one.points.empty());
    int lit = 0, dark = 0;
    for (const KivVertex& v : one.points) {
        lit += v.shotFlags == 2 || v.shotFlags == 6;
        dark += v.shotFlags == 1;
    }
    ASSERT_GT(lit, 100);
    ASSERT_GT(dark, 100);
    std::uint64_t redone = 0;
    for (const int threads : {2, 3, 4, 5, 7, 11}) {
        const Shot many = shootBox(threads);
        expectSameShot(one, many, threads);
        redone += many.redone;
    }
    // Some share started behind a plate, so its points were checked against the true cache.
    EXPECT_GT(redone, 0u);
}

// A light that fails on a point ends the shot there: the points after it keep what they had,
// however the points were shared.
TEST(LightShotThreads, AFailingPointEndsTheShotAsOnOneThread) {
    const Shot whole = shootBox(1);
    const int failAt = static_cast<int>(whole.points.size() * 2 / 3);
    const Shot one = shootBox(1, failAt);
    EXPECT_GT(differingPoints(whole, one), 0);
    for (const int threads : {2, 3, 5}) expectSameShot(one, shootBox(threads, failAt), threads);
}
