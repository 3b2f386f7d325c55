/*
 * Checks the irradiance maps of computeIrradiance against known answers and against
 * computeIrradianceDirect, the sum over every source pixel, and checks generateIrradianceMap on
 * files. Test environments are latitude-longitude images filled by makeImage, which samples a
 * radiance function at the direction that directionOf gives each texel. The functions range from a
 * constant and a smooth lobe to small bright suns and random noise. The fast path must agree with
 * the direct sum to a relative 1e-5 and give identical bits for any thread count. A file is
 * written only when the source can be read and the target can be written.
 */
#include "maya/exporter/irradiance_map.h"

#include <gtest/gtest.h>

#include <OpenImageIO/imageio.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <fstream>
#include <functional>
#include <random>

#include "maya/exporter/test_support.h"

namespace kiv {
namespace {

constexpr double kPi = 3.14159265358979323846;

struct Direction {
    double x, y, z;
};

// Row 0 is the direction -y and the last row is +y, so both end rows lie on a pole. Column 0 faces
// +z, and columns advance in equal steps of 2π/width with no half-texel offset. In a 64x32 map,
// row 16 gives theta = (16/31 - 0.5)π ≈ 0.016π and column 16 gives phi = π/2, a direction close to
// +x.
Direction directionOf(int row, int column, int width, int height) {
    // With one row, the division by height - 1 would be a division by zero, so that row is put on
    // the equator.
    const double theta = height > 1 ? (double(row) / (height - 1) - 0.5) * kPi : 0.0;
    const double phi = 2.0 * kPi * column / width;
    return {std::sin(phi) * std::cos(theta), std::sin(theta), std::cos(phi) * std::cos(theta)};
}

// An environment whose channel c at direction d is radiance(d, c).
KivHDRI makeImage(int width, int height, int components,
                  const std::function<float(const Direction&, int)>& radiance) {
    KivHDRI image;
    image.alloc(static_cast<std::uint16_t>(width), static_cast<std::uint16_t>(height),
                static_cast<std::uint16_t>(components));
    for (int i = 0; i < height; ++i) {
        for (int j = 0; j < width; ++j) {
            const Direction d = directionOf(i, j, width, height);
            for (int c = 0; c < components; ++c) {
                // Texels are stored row by row, with the components of each texel next to each
                // other; the benchmark's environment writes the same layout.
                image.data[(std::size_t(i) * width + j) * components + c] = radiance(d, c);
            }
        }
    }
    return image;
}

float constant(const Direction&, int) { return 1.0f; }

// A smooth lobe around +z over a dim floor.
float smoothLobe(const Direction& d, int c) {
    // Channel c is scaled by 1 + 0.25c, so the channels differ. Directions with d.z <= 0 keep only
    // the 0.2 floor, while d.z = 1 gives 3.2 in channel 0 and 4.0 in channel 1.
    return static_cast<float>((0.2 + 3.0 * std::pow(std::max(0.0, d.z), 4.0)) * (1.0 + 0.25 * c));
}

// A sun: a disk of `radius` radians around `axis` that is 10^4 times brighter than the sky.
std::function<float(const Direction&, int)> sun(Direction axis, double radius, float sky) {
    // The axis need not have unit length: the dot product is divided by its length, so only the
    // angle to d counts. Inside the disk, channel c is 1e4·(1 + 0.5c) whatever the sky value.
    const double length = std::sqrt(axis.x * axis.x + axis.y * axis.y + axis.z * axis.z);
    return [=](const Direction& d, int c) {
        const double cosine = (d.x * axis.x + d.y * axis.y + d.z * axis.z) / length;
        return cosine >= std::cos(radius) ? 1.0e4f * (1.0f + 0.5f * c) : sky;
    };
}

// Sharp: independent random texels.
std::function<float(const Direction&, int)> noise(unsigned seed) {
    // The generator is shared through the pointer, so copies of the returned function, such as the
    // one stored in a test case, draw from one sequence. Each texel's values therefore depend on
    // the order in which makeImage visits rows, columns and channels.
    auto random = std::make_shared<std::mt19937>(seed);
    return [random](const Direction&, int) {
        return std::uniform_real_distribution<float>(0.0f, 4.0f)(*random);
    };
}

// Largest difference between two maps, relative to the largest value of `reference`.
double relativeError(const KivHDRI& result, const KivHDRI& reference) {
    EXPECT_EQ(result.floatCount(), reference.floatCount());
    double largest = 0.0;
    double error = 0.0;
    for (std::size_t i = 0; i < reference.floatCount(); ++i) {
        largest = std::max(largest, std::fabs(double(reference.data[i])));
        error = std::max(error, std::fabs(double(result.data[i]) - reference.data[i]));
    }
    // With an all-zero reference the absolute error is returned, so a zero map never causes a
    // division by zero.
    return largest > 0.0 ? error / largest : error;
}

void writeHdr(const std::string& path, const KivHDRI& image) {
    std::ofstream out(path, std::ios::binary);
    // An ASSERT in a void helper only leaves the helper, so the calling test goes on after a
    // failed write.
    out << image;
    ASSERT_TRUE(out.good());
}

// Radiance 1 from every direction integrates, with the cosine weight over a hemisphere, to π in
// every texel and channel. The 0.5 % tolerance covers the discretisation, including the odd 33x17
// size.
TEST(IrradianceMap, ConstantRadianceGivesPiInEveryPixel) {
    for (const auto& [width, height] : {std::pair{64, 32}, {256, 128}, {33, 17}}) {
        const KivHDRI source = makeImage(width, height, 3, constant);
        KivHDRI irradiance;
        computeIrradiance(source, irradiance);
        ASSERT_EQ(irradiance.width, width);
        ASSERT_EQ(irradiance.height, height);
        ASSERT_EQ(irradiance.components, 3);
        for (std::size_t i = 0; i < irradiance.floatCount(); ++i) {
            ASSERT_NEAR(irradiance.data[i], kPi, 0.005 * kPi)
                << width << 'x' << height << " texel " << i / 3;
        }
    }
}

// The fast path against the sum over every source pixel: smooth, sharp and sun-lit
// environments, odd sizes, four channels and the degenerate heights and widths.
TEST(IrradianceMap, FastPathMatchesTheDirectSum) {
    // The one-row, one-column and two-row cases put every texel on the equator, on one meridian or
    // on the two poles. These are the edge cases of what directionOf maps.
    const struct {
        const char* name;
        int width, height, components;
        std::function<float(const Direction&, int)> radiance;
    } cases[] = {
        {"smooth lobe", 64, 32, 3, smoothLobe},
        {"noise", 37, 19, 3, noise(7)},
        {"noise, 4 channels", 21, 9, 4, noise(8)},
        {"sun on a sky", 64, 32, 3, sun({0.3, 0.5, -0.8}, 0.08, 0.5f)},
        {"sun near a pole", 48, 24, 3, sun({0.05, 1.0, 0.02}, 0.1, 0.2f)},
        {"sun alone, large map", 512, 256, 3, sun({-0.7, 0.2, 0.4}, 0.02, 0.0f)},
        {"one row", 13, 1, 3, noise(9)},
        {"one column", 1, 5, 3, noise(10)},
        {"two rows: the poles", 8, 2, 3, noise(12)},
        {"two columns", 2, 6, 3, noise(11)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const KivHDRI source = makeImage(c.width, c.height, c.components, c.radiance);
        KivHDRI direct;
        KivHDRI fast;
        computeIrradianceDirect(source, direct);
        // Two threads, so the split of the work across threads is also checked against the direct
        // sum.
        computeIrradiance(source, fast, 2);
        ASSERT_GT(fast.floatCount(), 0u);
        EXPECT_LT(relativeError(fast, direct), 1e-5);  // measured: below 5e-7
    }
}

TEST(IrradianceMap, ResultIsTheSameBitForBitOnEveryThreadCount) {
    // 61 rows do not split evenly among 2 or 3 threads, and a count of 0 asks for every core.
    const KivHDRI source = makeImage(96, 61, 3, sun({1.0, 0.1, 0.0}, 0.05, 1.0f));
    KivHDRI one;
    computeIrradiance(source, one, 1);
    for (unsigned threads : {2u, 3u, 0u}) {
        KivHDRI many;
        computeIrradiance(source, many, threads);
        ASSERT_EQ(one.floatCount(), many.floatCount());
        // memcmp requires equal bits, not just a small error, so a summation order that depends on
        // the thread split fails here.
        EXPECT_EQ(std::memcmp(one.data, many.data, one.floatCount() * sizeof(float)), 0)
            << threads << " threads";
    }
}

TEST(IrradianceMap, GeneratedFileOpensAsARadianceImageOfTheSameSize) {
    test::ScratchDir dir;
    const std::string source = dir.file("sky map.hdr");
    const std::string target = dir.file("sky_map_ir.hdr");
    writeHdr(source, makeImage(64, 32, 3, constant));
    ASSERT_TRUE(generateIrradianceMap(source, target));

    const std::string content = test::readFile(target);
    // rfind with position 0 can only match at the start, so this checks the whole header as a
    // prefix. In that header, -Y 32 +X 64 gives the height before the width.
    EXPECT_EQ(content.rfind("#?RADIANCE\nFORMAT=32-bit_rle_rgbe\nEXPOSURE=1\n\n-Y 32 +X 64\n", 0),
              0u);
    auto input = OIIO::ImageInput::open(target);
    ASSERT_TRUE(input) << OIIO::geterror();
    const OIIO::ImageSpec& spec = input->spec();
    EXPECT_EQ(spec.width, 64);
    EXPECT_EQ(spec.height, 32);
    EXPECT_EQ(spec.nchannels, 3);
    std::vector<float> pixels(64 * 32 * 3);
    ASSERT_TRUE(input->read_image(0, 0, 0, 3, OIIO::TypeDesc::FLOAT, pixels.data()));
    for (std::size_t i = 0; i < pixels.size(); ++i) {
        ASSERT_NEAR(pixels[i], kPi, 0.01 * kPi) << i;  // RGBE keeps 8 bits of mantissa
    }
}

TEST(IrradianceMap, UnreadableSourcesGiveNoMap) {
    test::ScratchDir dir;
    const std::string target = dir.file("out_ir.hdr");
    test::writeFile(dir.file("text.hdr"), "not an image\n");
    const KivHDRI image = makeImage(16, 8, 3, noise(1));
    std::ostringstream whole;
    whole << image;
    // The first half of a valid image's bytes, so the header parses but the pixels run out.
    test::writeFile(dir.file("cut.hdr"), whole.str().substr(0, whole.str().size() / 2));
    // Each bad source must fail and must leave no target behind.
    for (const char* name : {"missing.hdr", "text.hdr", "cut.hdr"}) {
        EXPECT_FALSE(generateIrradianceMap(dir.file(name), target)) << name;
        EXPECT_FALSE(std::filesystem::exists(target)) << name;
    }
    writeHdr(dir.file("good.hdr"), image);
    // A readable source with a target in a directory that does not exist must also fail.
    EXPECT_FALSE(generateIrradianceMap(dir.file("good.hdr"), dir.file("no/dir/out_ir.hdr")));
}

}  // namespace
}  // namespace kiv
