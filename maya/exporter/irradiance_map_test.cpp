#include "maya/exporter/irradiance_map.h"

#include <gtest/gtest.h>

#include <OpenImageIO/imageio.h>

#include <cmath>
#include <cstring>
#include <fstream>
#include <random>

#include "maya/exporter/test_support.h"

namespace kiv {
namespace {

KivHDRI makeImage(int width, int height, int components, unsigned seed) {
    KivHDRI image;
    image.alloc(static_cast<std::uint16_t>(width), static_cast<std::uint16_t>(height),
                static_cast<std::uint16_t>(components));
    std::mt19937 random(seed);
    std::uniform_real_distribution<float> value(0.0f, 4.0f);
    for (std::size_t i = 0; i < image.floatCount(); ++i) {
        image.data[i] = seed == 0 ? 1.0f : value(random);
    }
    return image;
}

void writeHdr(const std::string& path, const KivHDRI& image) {
    std::ofstream out(path, std::ios::binary);
    out << image;
    ASSERT_TRUE(out.good());
}

TEST(IrradianceMap, SampleCountDependsOnlyOnTheSize) {
    EXPECT_EQ(irradianceSampleCount(64, 32), 122);
    EXPECT_EQ(irradianceColumnStep(std::sin(irradianceLatitude(0, 32)), 64), 64);
    EXPECT_EQ(irradianceColumnStep(std::sin(irradianceLatitude(31, 32)), 64), 64);
    EXPECT_EQ(irradianceColumnStep(0.0f, 64), 1);
    // A single row lies on the equator and is sampled at every column.
    EXPECT_EQ(irradianceLatitude(0, 1), 0.0f);
    EXPECT_EQ(irradianceSampleCount(16, 1), 16);
}

TEST(IrradianceMap, ConstantRadianceGivesTheThinnedSamplingProfile) {
    const KivHDRI source = makeImage(64, 32, 3, 0);
    KivHDRI irradiance;
    computeIrradiancePlain(source, irradiance);
    ASSERT_EQ(irradiance.width, 64);
    ASSERT_EQ(irradiance.height, 32);
    ASSERT_EQ(irradiance.components, 3);
    const auto at = [&](int row, int column, int c) {
        return irradiance.data[(row * 64 + column) * 3 + c];
    };
    EXPECT_NEAR(at(0, 0, 0), 1.18f, 0.01f);
    EXPECT_NEAR(at(31, 0, 0), 1.18f, 0.01f);
    EXPECT_NEAR(at(16, 0, 0), 2.12f, 0.01f);
    for (int column = 0; column < 64; ++column) {
        for (int c = 0; c < 3; ++c) {
            EXPECT_EQ(at(16, column, c), at(16, column, 0)) << column;
            // At the poles every pixel sees the same samples.
            EXPECT_NEAR(at(0, column, c), at(0, 0, 0), 1e-5f) << column;
            EXPECT_NEAR(at(31, column, c), at(31, 0, 0), 1e-5f) << column;
        }
    }
}

TEST(IrradianceMap, FastPathAgreesBitForBitWithThePlainSummation) {
    const struct {
        int width, height, components;
        unsigned threads;
    } cases[] = {{37, 19, 3, 1}, {37, 19, 3, 3}, {64, 32, 3, 2}, {21, 9, 4, 2}, {13, 1, 3, 0},
                 {1, 5, 3, 2}};
    for (const auto& c : cases) {
        const KivHDRI source = makeImage(c.width, c.height, c.components, 7);
        KivHDRI plain;
        KivHDRI fast;
        computeIrradiancePlain(source, plain);
        computeIrradiance(source, fast, c.threads);
        ASSERT_EQ(plain.floatCount(), fast.floatCount());
        ASSERT_GT(plain.floatCount(), 0u);
        EXPECT_EQ(std::memcmp(plain.data, fast.data, plain.floatCount() * sizeof(float)), 0)
            << c.width << 'x' << c.height << 'x' << c.components << " threads " << c.threads;
        for (std::size_t i = 0; i < fast.floatCount(); ++i) {
            ASSERT_TRUE(std::isfinite(fast.data[i])) << i;
        }
    }
}

TEST(IrradianceMap, GeneratedFileOpensAsARadianceImageOfTheSameSize) {
    test::ScratchDir dir;
    const std::string source = dir.file("sky map.hdr");
    const std::string target = dir.file("sky_map_ir.hdr");
    writeHdr(source, makeImage(64, 32, 3, 3));
    ASSERT_TRUE(generateIrradianceMap(source, target));

    const std::string content = test::readFile(target);
    EXPECT_NE(content.find("EXPOSURE=1\n\n-Y 32 +X 64\n"), std::string::npos);
    auto input = OIIO::ImageInput::open(target);
    ASSERT_TRUE(input) << OIIO::geterror();
    const OIIO::ImageSpec& spec = input->spec();
    EXPECT_EQ(spec.width, 64);
    EXPECT_EQ(spec.height, 32);
    EXPECT_EQ(spec.nchannels, 3);
    std::vector<float> pixels(64 * 32 * 3);
    ASSERT_TRUE(input->read_image(0, 0, 0, 3, OIIO::TypeDesc::FLOAT, pixels.data()));
    EXPECT_GT(pixels[16 * 64 * 3], 0.0f);
}

TEST(IrradianceMap, UnreadableSourcesGiveNoMap) {
    test::ScratchDir dir;
    const std::string target = dir.file("out_ir.hdr");
    test::writeFile(dir.file("text.hdr"), "not an image\n");
    const KivHDRI image = makeImage(16, 8, 3, 1);
    std::ostringstream whole;
    whole << image;
    test::writeFile(dir.file("cut.hdr"), whole.str().substr(0, whole.str().size() / 2));
    for (const char* name : {"missing.hdr", "text.hdr", "cut.hdr"}) {
        EXPECT_FALSE(generateIrradianceMap(dir.file(name), target)) << name;
        EXPECT_FALSE(std::filesystem::exists(target)) << name;
    }
    writeHdr(dir.file("good.hdr"), image);
    EXPECT_FALSE(generateIrradianceMap(dir.file("good.hdr"), dir.file("no/dir/out_ir.hdr")));
}

}  // namespace
}  // namespace kiv
