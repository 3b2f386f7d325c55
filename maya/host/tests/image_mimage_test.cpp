// MImage: reading and writing image files through the image library.
#include <OpenImageIO/imageio.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <vector>

#include "temp_dir.h"
#include <maya/MImage.h>

namespace {

using kivhost::testing::tempPath;

// Writes an image with the image library itself (the reference writer).
void writeReference(const std::filesystem::path& path, int w, int h, int channels,
                    const std::vector<unsigned char>& data) {
    // create picks the writer from the file's extension, so the path decides the format.
    auto out = OIIO::ImageOutput::create(path.string());
    ASSERT_TRUE(out);
    OIIO::ImageSpec spec(w, h, channels, OIIO::TypeDesc::UINT8);
    spec.attribute("oiio:UnassociatedAlpha", 1);  // store the bytes as given
    ASSERT_TRUE(out->open(path.string(), spec));
    ASSERT_TRUE(out->write_image(OIIO::TypeDesc::UINT8, data.data()));
    ASSERT_TRUE(out->close());
}

// A 3 x 2 RGBA image whose pixels are all different, top row first.
std::vector<unsigned char> pattern() {
    std::vector<unsigned char> p;
    for (int k = 0; k < 6; ++k)
        for (int c = 0; c < 4; ++c) p.push_back(static_cast<unsigned char>(k * 40 + c * 7 + (c == 3 ? 100 : 0)));
    return p;
}

}  // namespace

TEST(MImage, WritesSgiThatTheImageLibraryReadsBackUnchanged) {
    std::vector<unsigned char> data = pattern();
    MImage image;
    // Width 3 and height 2; the 24 bytes are RGBA in the pattern's row order.
    ASSERT_EQ(image.setPixels(data.data(), 3, 2), MS::kSuccess);
    auto path = tempPath("pattern.rgb");
    ASSERT_EQ(image.writeToFile(path.string().c_str(), "sgi"), MS::kSuccess);

    auto in = OIIO::ImageInput::open(path.string());
    ASSERT_TRUE(in);
    EXPECT_EQ(in->format_name(), std::string("sgi"));
    EXPECT_EQ(in->spec().width, 3);
    EXPECT_EQ(in->spec().height, 2);
    ASSERT_EQ(in->spec().nchannels, 4);
    std::vector<unsigned char> back(data.size());
    // Reads channels 0 to 3 of subimage 0, mip level 0, as bytes, so a row flip by the writer
    // would show up as a mismatch.
    ASSERT_TRUE(in->read_image(0, 0, 0, 4, OIIO::TypeDesc::UINT8, back.data()));
    in->close();
    EXPECT_EQ(back, data);  // same pixels, same row order
}

TEST(MImage, ReadsFilesAsRgbaBytesOrFloatsTopRowFirst) {
    // A grey-and-alpha PNG becomes RGBA with the grey in all three colour channels.
    auto grey = tempPath("grey.png");
    // Each pixel has two channels, grey then alpha: (10,255), (20,128), (30,0), (40,64).
    writeReference(grey, 2, 2, 2, {10, 255, 20, 128, 30, 0, 40, 64});
    MImage image;
    ASSERT_EQ(image.readFromFile(grey.string().c_str()), MS::kSuccess);
    unsigned w = 0, h = 0;
    ASSERT_EQ(image.getSize(w, h), MS::kSuccess);
    EXPECT_EQ(w, 2u);
    EXPECT_EQ(h, 2u);
    // depth counts bytes per pixel, which is 4 for RGBA bytes.
    EXPECT_EQ(image.depth(), 4u);
    ASSERT_NE(image.pixels(), nullptr);
    EXPECT_EQ(image.floatPixels(), nullptr);
    const unsigned char expected[] = {10, 10, 10, 255, 20, 20, 20, 128, 30, 30, 30, 0, 40, 40, 40, 64};
    EXPECT_EQ(std::vector<unsigned char>(image.pixels(), image.pixels() + 16),
              std::vector<unsigned char>(expected, expected + 16));

    // An RGB PNG gets an opaque alpha; as floats the bytes scale to 0..1.
    auto rgb = tempPath("rgb.png");
    writeReference(rgb, 1, 1, 3, {255, 51, 0});
    // kFloat loads float pixels instead of bytes, so pixels() becomes null.
    ASSERT_EQ(image.readFromFile(rgb.string().c_str(), MImage::kFloat), MS::kSuccess);
    // Four floats of 4 bytes each give a depth of 16, and 51 / 255 is the 0.2 read back as green.
    EXPECT_EQ(image.depth(), 16u);
    EXPECT_EQ(image.pixels(), nullptr);
    ASSERT_NE(image.floatPixels(), nullptr);
    EXPECT_FLOAT_EQ(image.floatPixels()[0], 1.0f);
    EXPECT_FLOAT_EQ(image.floatPixels()[1], 0.2f);
    EXPECT_FLOAT_EQ(image.floatPixels()[2], 0.0f);
    EXPECT_FLOAT_EQ(image.floatPixels()[3], 1.0f);

    // release frees the pixels and resets the depth to 0.
    ASSERT_EQ(image.release(), MS::kSuccess);
    EXPECT_EQ(image.depth(), 0u);
    EXPECT_EQ(image.pixels(), nullptr);
}

TEST(MImage, FailsCleanlyOnMissingTruncatedAndUnwritableFiles) {
    std::vector<unsigned char> big(64 * 64 * 3);
    for (std::size_t k = 0; k < big.size(); ++k) big[k] = static_cast<unsigned char>(k * 31 % 251);
    auto whole = tempPath("whole.png");
    writeReference(whole, 64, 64, 3, big);
    std::ifstream in(whole, std::ios::binary);
    std::string bytes((std::istreambuf_iterator<char>(in)), {});
    auto cut = tempPath("cut.png");
    // Keeps only the first half of a valid PNG, so the file starts correctly but ends early.
    std::ofstream(cut, std::ios::binary) << bytes.substr(0, bytes.size() / 2);
    auto garbage = tempPath("garbage.png");
    // Only the PNG signature is valid; text follows it.
    std::ofstream(garbage, std::ios::binary) << "\x89PNG\r\n\x1a\nnot really";

    for (const auto& bad : {cut, garbage, tempPath("does_not_exist.png")}) {
        MImage image;
        // Each failed read must leave the image empty: no depth, no pixels, and getSize writing 0
        // over the caller's 1.
        EXPECT_NE(image.readFromFile(bad.string().c_str()), MS::kSuccess) << bad;
        EXPECT_EQ(image.depth(), 0u);
        EXPECT_EQ(image.pixels(), nullptr);
        unsigned w = 1, h = 1;
        EXPECT_NE(image.getSize(w, h), MS::kSuccess);
        EXPECT_EQ(w, 0u);
        // An empty image writes nothing.
        EXPECT_NE(image.writeToFile(tempPath("empty.rgb").string().c_str(), "sgi"), MS::kSuccess);
    }

    MImage image;
    ASSERT_EQ(image.create(2, 2), MS::kSuccess);
    // An unknown format name fails the write even though the 2 x 2 image itself is valid, and so
    // does a directory that does not exist.
    EXPECT_NE(image.writeToFile(tempPath("x.xyz").string().c_str(), "noSuchFormat"), MS::kSuccess);
    EXPECT_NE(image.writeToFile("/nonexistent_dir/x.rgb", "sgi"), MS::kSuccess);
    // A width of zero is rejected.
    EXPECT_EQ(image.create(0, 5), MS::kInvalidParameter);
}
