#pragma once
// An image in memory, read from and written to image files.
//
// Pixels are stored as four channels (red, green, blue, alpha) per pixel, either as bytes
// (kByte, depth 4) or as floats (kFloat, depth 16). Rows are stored top row first, in the
// order image files hold them, so that an image read and written again keeps its orientation.
// Images with one channel are read as grey with an opaque alpha, with two channels as grey
// and alpha, with three as RGB with an opaque alpha.
#include <maya/MStatus.h>
#include <maya/MString.h>

class MImage {
  public:
    enum MPixelType { kUnknown = 0, kByte = 1, kFloat = 2 };

    MImage();
    ~MImage();
    MImage(const MImage&) = delete;
    MImage& operator=(const MImage&) = delete;

    // Reads an image file (PNG, JPEG, TIFF, Targa, EXR, SGI, HDR, ... whatever the image
    // library reads). kFailure when the file cannot be read completely; the image is then empty.
    MStatus readFromFile(MString pathName, MPixelType type = kByte);
    // Writes the image. outputFormat names the file format, not the extension: "sgi" (also
    // "rgb"), "png", "tif"/"tiff", "jpg"/"jpeg", "tga", "exr", "bmp", "hdr", "iff".
    // kFailure for an empty image, an unknown format or a write error.
    MStatus writeToFile(MString pathName, MString outputFormat = "iff") const;

    // Allocates a width x height image of the given type, every channel 0 (alpha opaque).
    // channels must be 4.
    MStatus create(unsigned int width, unsigned int height, unsigned int channels = 4,
                   MPixelType type = kByte);
    MStatus getSize(unsigned int& width, unsigned int& height) const;
    // Bytes per pixel: 4 for kByte, 16 for kFloat, 0 without an image.
    unsigned int depth() const;
    MPixelType pixelType() const { return type_; }
    bool isRGBA() const { return type_ != kUnknown; }

    // width x height x 4 bytes, or NULL without an image or for a kFloat image.
    unsigned char* pixels() const;
    // width x height x 4 floats, or NULL without an image or for a kByte image.
    float* floatPixels() const;
    // Copies width x height x 4 bytes (or floats) into the image, replacing it.
    MStatus setPixels(unsigned char* pixels, unsigned int width, unsigned int height);
    MStatus setFloatPixels(float* pixels, unsigned int width, unsigned int height,
                           unsigned int channels = 4);
    // Turns the image upside down.
    MStatus verticalFlip();
    // Frees the pixels; the image is then empty.
    MStatus release();

  private:
    unsigned int width_ = 0;
    unsigned int height_ = 0;
    MPixelType type_ = kUnknown;
    unsigned char* bytes_ = nullptr;
    float* floats_ = nullptr;
};
