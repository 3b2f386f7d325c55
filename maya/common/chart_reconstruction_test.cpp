#include "maya/common/chart_reconstruction.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <vector>

namespace {

using namespace kiv::charts;

// A one-channel atlas with helpers to fill and read texels (x right, y down from the top row).
struct Image {
    int width, height;
    std::vector<float> t;
    Image(int w, int h, float v = 0.0f) : width(w), height(h), t(std::size_t(w) * h, v) {}
    float& at(int x, int y) { return t[std::size_t(y) * width + x]; }
    void fill(const Chart& c, const std::function<float(int, int)>& f) {
        for (int y = c.y; y < c.y + c.height; ++y)
            for (int x = c.x; x < c.x + c.width; ++x) at(x, y) = f(x, y);
    }
    // What linear filtering shows at a texel-space point.
    double shown(double px, double py) const {
        const double fx = px - 0.5, fy = py - 0.5;
        const int x0 = int(std::floor(fx)), y0 = int(std::floor(fy));
        const double ax = fx - x0, ay = fy - y0;
        auto get = [&](int x, int y) {
            x = std::clamp(x, 0, width - 1);
            y = std::clamp(y, 0, height - 1);
            return double(t[std::size_t(y) * width + x]);
        };
        return (1 - ax) * (1 - ay) * get(x0, y0) + ax * (1 - ay) * get(x0 + 1, y0) +
               (1 - ax) * ay * get(x0, y0 + 1) + ax * ay * get(x0 + 1, y0 + 1);
    }
    ReconstructionReport run(const std::vector<Chart>& charts, const std::vector<SharedEdge>& edges = {},
                             ReconstructionOptions o = {}) {
        return reconstructCharts(t.data(), width, height, 1, charts, edges, o);
    }
};

// A rectangular chart whose outline runs through its outer texel centres.
Chart block(int x, int y, int w, int h) {
    Chart c;
    c.x = x, c.y = y, c.width = w, c.height = h;
    c.outline = {{x + 0.5, y + 0.5}, {x + w - 0.5, y + 0.5}, {x + w - 0.5, y + h - 0.5}, {x + 0.5, y + h - 0.5}};
    return c;
}

TEST(ChartReconstruction, LinearLightKeepsItsValuesUpToTheOutline) {
    // Smoothing (mirrored at the outline) leaves light that changes linearly as it was, on
    // interior and border samples alike, also with unequal spacings along the two axes.
    Image img(8, 8);
    Chart c = block(1, 2, 6, 5);
    c.spacingX = 0.5;
    c.spacingY = 2.0;
    img.fill(c, [](int x, int y) { return 1.0f + 0.25f * x + 0.125f * y; });
    const std::vector<float> before = img.t;
    img.run({c});
    for (std::size_t i = 0; i < before.size(); ++i) EXPECT_NEAR(img.t[i], before[i], 1e-5) << i;
}

TEST(ChartReconstruction, IsolatedOutliersGoWhileLinesAndEdgesStay) {
    Image img(16, 16);
    const Chart c = block(0, 0, 16, 16);
    img.fill(c, [](int, int) { return 1.0f; });
    img.at(15, 6) = 0.0f;    // a dark speck on the chart's border
    img.at(12, 12) = 5.0f;   // a bright blotch inside
    for (int x = 0; x < 16; ++x) img.at(x, 14) = 0.1f;  // a thin shadow one sample wide
    for (int y = 2; y < 10; ++y)                        // a shadow edge stepped at every row
        for (int x = 0; x < 6 + (y % 2); ++x) img.at(x, y) = 0.0f;
    const ReconstructionReport r = img.run({c});
    EXPECT_EQ(r.outliers, 2u);
    EXPECT_GT(img.at(15, 6), 0.9f);
    EXPECT_LT(img.at(12, 12), 1.1f);
    for (int x = 1; x < 15; ++x) EXPECT_LT(img.at(x, 14), 0.6f) << x;
    // The steps even out, and the edge's half-way point stays within one sample of where it
    // was on every row: between columns 5 and 6 on even rows, 6 and 7 on odd ones.
    for (int y = 3; y < 9; ++y) {
        const int lastDark = 5 + (y % 2);
        EXPECT_LT(img.at(lastDark - 1, y), 0.5f) << y;
        EXPECT_GT(img.at(lastDark + 2, y), 0.5f) << y;
    }
    EXPECT_NEAR(img.at(5, 4), img.at(5, 5), 0.25);
    EXPECT_NEAR(img.at(6, 4), img.at(6, 5), 0.25);
}

TEST(ChartReconstruction, ShadowEdgesKeepTheSamplesOnBothSides) {
    // Straight shadow edges along a row, along a column and round a disk: the samples beside
    // the edge keep their side's light (an isotropic fit moved them by 12 to 24 % of the step).
    struct Case {
        const char* what;
        std::function<bool(int, int)> dark;
        double tolerance;
    } cases[] = {
        {"column", [](int x, int) { return x < 12; }, 0.02},
        {"row", [](int, int y) { return y < 12; }, 0.02},
        {"disk", [](int x, int y) { return (x - 12) * (x - 12) + (y - 12) * (y - 12) < 36; }, 0.2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Image img(24, 24);
        const Chart chart = block(0, 0, 24, 24);
        auto light = [&](int x, int y) { return c.dark(x, y) ? 0.1f : 1.0f; };
        img.fill(chart, light);
        img.run({chart});
        for (int y = 2; y < 22; ++y)
            for (int x = 2; x < 22; ++x) EXPECT_NEAR(img.at(x, y), light(x, y), c.tolerance * 0.9) << x << "," << y;
    }
}

TEST(ChartReconstruction, BorderSamplesHalfHiddenByTheNeighbouringPolygonAreRepaired) {
    // A block face whose bottom border row meets the floor: the solver found those samples
    // partly hidden (0.4 of the light above them); its top border row is only a little darker
    // than the row below it, as light that falls off towards an edge is.
    Image img(8, 8);
    const Chart c = block(0, 0, 8, 8);
    img.fill(c, [](int, int y) { return 2.0f + 0.1f * y; });
    for (int x = 0; x < 8; ++x) img.at(x, 7) = 0.4f * 2.7f;
    for (int x = 0; x < 8; ++x) img.at(x, 0) = 1.8f;
    const ReconstructionReport r = img.run({c});
    EXPECT_EQ(r.bordersRepaired, 8u);
    for (int x = 0; x < 8; ++x) {
        EXPECT_NEAR(img.at(x, 7), 2.7f, 0.05f) << x;
        EXPECT_LT(img.at(x, 0), 1.95f) << x;
    }
}

TEST(ChartReconstruction, TexelsOutsideATriangleContinueTheLightInside) {
    // A right triangle over a 6 x 6 block (corners on texel centres, hypotenuse from the top
    // right to the bottom left). Outside it, half the texels hold unshadowed light and half
    // nothing, as the solver leaves them; inside the light rises linearly.
    Image img(6, 6);
    Chart c = block(0, 0, 6, 6);
    c.outline = {{0.5, 0.5}, {5.5, 0.5}, {0.5, 5.5}};
    auto light = [](double x, double y) { return 2.0 + 0.5 * x - 0.25 * y; };
    for (int y = 0; y < 6; ++y)
        for (int x = 0; x < 6; ++x) img.at(x, y) = x + y <= 5 ? float(light(x + 0.5, y + 0.5)) : (x % 2 ? 9.0f : 0.0f);
    const ReconstructionReport r = img.run({c});
    EXPECT_EQ(r.outsideFilled, 15u);
    // Along the hypotenuse and inside, the shown light is the linear light.
    for (int k = 0; k <= 20; ++k) {
        const double px = 0.5 + 5.0 * k / 20, py = 5.5 - 5.0 * k / 20;
        EXPECT_NEAR(img.shown(px, py), light(px, py), 0.02) << k;
        EXPECT_NEAR(img.shown(0.5 + 0.5 * (px - 0.5), 0.5 + 0.5 * (py - 0.5)),
                    light(0.5 + 0.5 * (px - 0.5), 0.5 + 0.5 * (py - 0.5)), 0.02) << k;
    }
}

TEST(ChartReconstruction, ChartsSharingAnEdgeShowTheSameLightAlongIt) {
    // Two charts for two neighbouring squares of one wall: A is sampled 5 x 5, B 9 x 9 (half
    // the spacing); their shared edge is A's right column and B's left column. Each was solved
    // a little differently, so the two sides of the edge disagree.
    Image img(16, 10);
    const Chart a = block(0, 0, 5, 5), b = block(6, 0, 9, 9);
    img.fill(a, [](int, int y) { return 1.0f + 0.1f * y; });
    img.fill(b, [](int, int y) { return 1.3f + 0.05f * y; });
    SharedEdge e;
    e.first = 0, e.second = 1;
    e.firstFrom = {4.5, 0.5}, e.firstTo = {4.5, 4.5};
    e.secondFrom = {6.5, 0.5}, e.secondTo = {6.5, 8.5};
    ReconstructionOptions o;
    o.smooth = false;
    const ReconstructionReport r = img.run({a, b}, {e}, o);
    EXPECT_EQ(r.edgesMatched, 1u);
    double worst = 0.0;
    for (int k = 0; k <= 32; ++k) {
        const double t = k / 32.0;
        worst = std::max(worst, std::fabs(img.shown(4.5, 0.5 + 4 * t) - img.shown(6.5, 0.5 + 8 * t)));
    }
    EXPECT_LT(worst, 0.01);
    // Only the edge's texels moved: A's column before the edge is as it was.
    EXPECT_FLOAT_EQ(img.at(3, 2), 1.2f);
    EXPECT_FLOAT_EQ(img.at(8, 4), 1.5f);
}

TEST(ChartReconstruction, ChartsOutsideTheAtlasAndBadEdgesAreSkipped) {
    Image img(4, 4, 1.0f);
    SharedEdge e;
    e.first = 0, e.second = 7;
    const ReconstructionReport r = img.run({block(2, 2, 3, 3), block(-1, 0, 2, 2), block(0, 0, 2, 2)}, {e});
    EXPECT_EQ(r.chartsUsed, 1u);
    EXPECT_EQ(r.edgesMatched, 0u);
    EXPECT_EQ(img.t, std::vector<float>(16, 1.0f));
    EXPECT_DOUBLE_EQ(fillRatio(4, 4, {block(0, 0, 2, 2), block(2, 2, 3, 3), block(1, 1, 2, 2)}), 7.0 / 16.0);
    EXPECT_DOUBLE_EQ(fillRatio(0, 4, {}), 0.0);
}

PlacedPolygon square(double x0, double z0, double size, float u0, float v0, float du, int material) {
    PlacedPolygon p;
    p.corners = {{x0, 0, z0}, {x0 + size, 0, z0}, {x0 + size, 0, z0 + size}, {x0, 0, z0 + size}};
    p.u = {u0, u0 + du, u0 + du, u0};
    p.v = {v0, v0, v0 + du, v0 + du};
    p.material = material;
    return p;
}

TEST(ChartGeometry, ChartsComeFromTheCoordinatesAndEdgesFromSharedCorners) {
    // A unit square sampled 5 x 5 in an 8 x 8 atlas: coordinates 1/16 .. 9/16.
    const PlacedPolygon p = square(0, 0, 1, 1.0f / 16, 1.0f / 16, 0.5f, 0);
    Chart c;
    ASSERT_TRUE(chartOfPolygon(p, 8, 8, c));
    EXPECT_EQ(c.x, 0);
    EXPECT_EQ(c.y, 3);  // v counts from the bottom row: the block holds the lowest five rows
    EXPECT_EQ(c.width, 5);
    EXPECT_EQ(c.height, 5);
    EXPECT_NEAR(c.spacingX, 0.25, 1e-6);
    EXPECT_NEAR(c.spacingY, 0.25, 1e-6);
    PlacedPolygon outside = p;
    outside.u = {0.9f, 1.3f, 1.3f, 0.9f};
    EXPECT_FALSE(chartOfPolygon(outside, 8, 8, c));

    // Its neighbour along x = 1 in the same plane and material shares one edge; one of
    // another material, or folded up out of the plane, shares none.
    std::vector<PlacedPolygon> polygons = {p, square(1, 0, 1, 6.0f / 16, 1.0f / 16, 0.25f, 0)};
    std::vector<Chart> charts(2);
    ASSERT_TRUE(chartOfPolygon(polygons[0], 8, 8, charts[0]));
    ASSERT_TRUE(chartOfPolygon(polygons[1], 8, 8, charts[1]));
    std::vector<SharedEdge> edges = findSharedEdges(polygons, {0, 1}, charts);
    ASSERT_EQ(edges.size(), 1u);
    // Matching ends: one chart's right edge (x 4.5) against the other's left edge (x 3.0),
    // each end the same world corner in both charts (z from the texel row: the first chart has
    // 4 texels per unit, the second 2, both with z = 0 on row 7.5).
    const SharedEdge& e = edges[0];
    auto z = [](const TexelPoint& p) { return (7.5 - p.y) / (p.x == 4.5 ? 4.0 : 2.0); };
    EXPECT_EQ(e.firstFrom.x + e.secondFrom.x, 7.5);
    EXPECT_EQ(e.firstTo.x + e.secondTo.x, 7.5);
    EXPECT_DOUBLE_EQ(z(e.firstFrom), z(e.secondFrom));
    EXPECT_DOUBLE_EQ(z(e.firstTo), z(e.secondTo));
    EXPECT_DOUBLE_EQ(std::fabs(z(e.firstTo) - z(e.firstFrom)), 1.0);

    polygons[1].material = 1;
    EXPECT_TRUE(findSharedEdges(polygons, {0, 1}, charts).empty());
    polygons[1].material = 0;
    polygons[1].corners[1] = {1, 1, 0};
    polygons[1].corners[2] = {1, 1, 1};
    EXPECT_TRUE(findSharedEdges(polygons, {0, 1}, charts).empty());
    EXPECT_TRUE(findSharedEdges(polygons, {0, -1}, charts).empty());
}

}  // namespace
