// MImage through the image library: every format it reads, and writers chosen by format name.
#include <OpenImageIO/imageio.h>

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <memory>
#include <new>
#include <vector>

#include <maya/MGlobal.h>
#include <maya/MImage.h>

namespace {

// Refuse images whose header claims more pixels than this (a 8192 x 8192 image has 2^26).
constexpr std::size_t kMaxPixels = std::size_t{1} << 26;

// Lowercases byte by byte; the cast to unsigned char keeps bytes above 127 from reaching
// std::tolower as negative values, which it does not accept.
std::string lower(std::string s) {
    for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

// The image library's name of a file format, or "" when the name is not one we write.
std::string writerName(const std::string& format) {
    // Matching ignores case and folds aliases onto one library name, so "TIF", "tif" and "tiff"
    // all give "tiff"; any other name gives "", which writeToFile reports as having no writer.
    const std::string f = lower(format);
    if (f == "sgi" || f == "rgb") return "sgi";
    if (f == "png") return "png";
    if (f == "tif" || f == "tiff") return "tiff";
    if (f == "jpg" || f == "jpeg") return "jpeg";
    if (f == "tga" || f == "targa") return "targa";
    if (f == "exr" || f == "openexr") return "openexr";
    if (f == "bmp") return "bmp";
    if (f == "hdr") return "hdr";
    if (f == "iff") return "iff";
    return {};
}

// Expands n channels of one pixel to RGBA.
template <typename T>
void toRgba(const T* in, int n, T* out, T opaque) {
    // One channel is grey: it fills R, G and B and alpha becomes opaque, so a byte 77 gives {77,
    // 77, 77, 255}. Two channels are grey plus alpha. Three or more give R, G and B from the first
    // three and alpha from the fourth when there is one; anything past the fourth is dropped. n
    // must be at least 1.
    if (n == 1) {
        out[0] = out[1] = out[2] = in[0];
        out[3] = opaque;
    } else if (n == 2) {
        out[0] = out[1] = out[2] = in[0];
        out[3] = in[1];
    } else {
        out[0] = in[0];
        out[1] = in[1];
        out[2] = in[2];
        out[3] = n >= 4 ? in[3] : opaque;
    }
}

// True unless the file is a PNG whose chunks do not run complete up to its end chunk. The
// image library's PNG reader leaks memory when it meets the end of a cut file in the middle
// of a chunk, so such files are refused before it reads them.
bool pngChunksComplete(const char* path) {
    std::ifstream in(path, std::ios::binary);
    unsigned char sig[8];
    // A file that cannot be opened or is shorter than the signature is left for the image library
    // to judge.
    if (!in.read(reinterpret_cast<char*>(sig), 8)) return true;
    static const unsigned char png[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
    // Only files with the PNG signature are walked; others pass.
    if (std::memcmp(sig, png, 8) != 0) return true;
    in.seekg(0, std::ios::end);
    const std::uint64_t size = static_cast<std::uint64_t>(in.tellg());
    std::uint64_t pos = 8;
    // Each chunk is a 4-byte length, a 4-byte type, the data and a 4-byte CRC, so it spans 12 +
    // length bytes; the first starts after the 8-byte signature. For a 13-byte IHDR at 8 the next
    // chunk starts at 8 + 12 + 13 = 33.
    while (pos + 12 <= size) {
        unsigned char head[8];
        in.seekg(static_cast<std::streamoff>(pos));
        if (!in.read(reinterpret_cast<char*>(head), 8)) return false;
        // The length is big-endian; widening the first byte to 64 bits keeps a top byte of 128 or
        // more from overflowing int when shifted by 24.
        const std::uint64_t length = (std::uint64_t{head[0]} << 24) | (head[1] << 16) | (head[2] << 8) | head[3];
        // A chunk whose data and CRC would run past the end of the file marks a cut file.
        if (pos + 12 + length > size) return false;
        // IEND with all its 12 bytes inside the file ends the walk; bytes after it are not looked
        // at.
        if (std::memcmp(head + 4, "IEND", 4) == 0) return true;
        pos += 12 + length;
    }
    // Running out of room for a whole chunk header without meeting IEND also counts as cut.
    return false;
}

}  // namespace

MImage::MImage() = default;

MImage::~MImage() { release(); }

// delete[] of a null pointer does nothing, so release works on an empty image and twice in a row;
// kUnknown is the state every accessor tests for "no pixels".
MStatus MImage::release() {
    delete[] bytes_;
    delete[] floats_;
    bytes_ = nullptr;
    floats_ = nullptr;
    width_ = height_ = 0;
    type_ = kUnknown;
    return MS::kSuccess;
}

MStatus MImage::create(unsigned int width, unsigned int height, unsigned int channels,
                       MPixelType type) {
    // Releasing first means a failed create leaves an empty image rather than the previous one.
    release();
    if (channels != 4 || width == 0 || height == 0 || (type != kByte && type != kFloat))
        return MS::kInvalidParameter;
    // The product is taken in size_t so 65536 x 65536 does not wrap in unsigned int; anything
    // above 2^26 pixels is refused before allocating, which also bounds n * 4.
    std::size_t n = static_cast<std::size_t>(width) * height;
    if (n > kMaxPixels) return MS::kInsufficientMemory;
    try {
        if (type == kByte) {
            // Pixels start opaque black: RGB 0 and alpha 255, or 1.0 in the float case.
            bytes_ = new unsigned char[n * 4];
            for (std::size_t k = 0; k < n; ++k) {
                std::memset(bytes_ + 4 * k, 0, 3);
                bytes_[4 * k + 3] = 255;
            }
        } else {
            floats_ = new float[n * 4];
            for (std::size_t k = 0; k < n; ++k) {
                std::fill(floats_ + 4 * k, floats_ + 4 * k + 3, 0.0f);
                floats_[4 * k + 3] = 1.0f;
            }
        }
    } catch (const std::bad_alloc&) {
        // Width, height and type are set only after allocation and fill both succeed, so after
        // bad_alloc the image is plainly empty.
        release();
        return MS::kInsufficientMemory;
    }
    width_ = width;
    height_ = height;
    type_ = type;
    return MS::kSuccess;
}

MStatus MImage::readFromFile(MString pathName, MPixelType type) {
    release();
    if (type != kByte && type != kFloat) return MS::kInvalidParameter;
    // Cut PNGs are refused before the library sees them; other formats pass straight through.
    if (!pngChunksComplete(pathName.asChar())) return MS::kFailure;
    // Pixels stay as the file holds them: no premultiplication by alpha.
    OIIO::ImageSpec config;
    config.attribute("oiio:UnassociatedAlpha", 1);
    auto in = OIIO::ImageInput::open(pathName.asChar(), &config);
    if (!in) {
        OIIO::geterror();  // consume the message so it is not reported at exit
        return MS::kFailure;
    }
    const OIIO::ImageSpec& spec = in->spec();
    const int channels = spec.nchannels;
    // The header is checked before any buffer is sized: no empty dimension, 1 to 64 channels and
    // at most 2^26 pixels; 10000 x 10000 is 10^8 pixels and is refused. The product is taken in
    // size_t so it cannot wrap.
    if (spec.width <= 0 || spec.height <= 0 || channels <= 0 || channels > 64 ||
        static_cast<std::size_t>(spec.width) * static_cast<std::size_t>(spec.height) > kMaxPixels) {
        in->close();
        return MS::kFailure;
    }
    const std::size_t n = static_cast<std::size_t>(spec.width) * spec.height;
    try {
        if (type == kByte) {
            // The library converts whatever the file stores to 8 bits and fills raw with the
            // file's own channel count interleaved; the loop then widens each pixel to RGBA. Two
            // RGB pixels take 6 bytes in raw and 8 in bytes_.
            std::vector<unsigned char> raw(n * channels);
            if (!in->read_image(0, 0, 0, channels, OIIO::TypeDesc::UINT8, raw.data())) {
                // geterror takes the reader's message so it does not stay pending.
                in->geterror();
                in->close();
                return MS::kFailure;
            }
            bytes_ = new unsigned char[n * 4];
            for (std::size_t k = 0; k < n; ++k)
                toRgba(raw.data() + k * channels, channels, bytes_ + 4 * k,
                       static_cast<unsigned char>(255));
        } else {
            // Same as the byte path, with the library converting to 32-bit float and alpha
            // defaulting to 1.0.
            std::vector<float> raw(n * channels);
            if (!in->read_image(0, 0, 0, channels, OIIO::TypeDesc::FLOAT, raw.data())) {
                in->geterror();
                in->close();
                return MS::kFailure;
            }
            floats_ = new float[n * 4];
            for (std::size_t k = 0; k < n; ++k)
                toRgba(raw.data() + k * channels, channels, floats_ + 4 * k, 1.0f);
        }
    } catch (const std::bad_alloc&) {
        // The vectors free themselves; release frees whichever of bytes_ or floats_ was already
        // allocated.
        in->close();
        release();
        return MS::kInsufficientMemory;
    }
    in->close();
    // The image takes its size and type only once its pixels are complete.
    width_ = static_cast<unsigned int>(spec.width);
    height_ = static_cast<unsigned int>(spec.height);
    type_ = type;
    return MS::kSuccess;
}

MStatus MImage::writeToFile(MString pathName, MString outputFormat) const {
    // An empty image has nothing to write.
    if (type_ == kUnknown) return MS::kFailure;
    const std::string format = writerName(outputFormat.asChar());
    std::unique_ptr<OIIO::ImageOutput> out;
    // Unknown format names never reach the library; out stays null and takes the same error path
    // as a format the library cannot write.
    if (!format.empty()) out = OIIO::ImageOutput::create(format);
    if (!out) {
        OIIO::geterror();
        MGlobal::displayError(MString("MImage::writeToFile: no writer for the image format \"") +
                              outputFormat + "\"");
        return MS::kFailure;
    }
    // Formats without an alpha channel get RGB.
    int channels = 4;
    // These three formats get the first three of the four stored channels; alpha is dropped in the
    // copy below.
    if (format == "jpeg" || format == "hdr" || format == "bmp") channels = 3;
    const std::size_t n = static_cast<std::size_t>(width_) * height_;
    // Float samples are kept only for a float image going to openexr, hdr or tiff; otherwise the
    // file is 8-bit and the library converts the floats passed to write_image, so a float image
    // saved as png ends up with 8-bit samples.
    OIIO::TypeDesc fileType = type_ == kFloat && (format == "openexr" || format == "hdr" ||
                                                  format == "tiff")
                                  ? OIIO::TypeDesc::FLOAT
                                  : OIIO::TypeDesc::UINT8;
    OIIO::ImageSpec spec(static_cast<int>(width_), static_cast<int>(height_), channels, fileType);
    spec.attribute("oiio:UnassociatedAlpha", 1);
    if (!out->open(pathName.asChar(), spec)) {
        out->geterror();
        return MS::kFailure;
    }
    bool ok;
    if (type_ == kByte) {
        // Copying the first channels values of each 4-value pixel packs RGBA into RGB when
        // channels is 3, or copies it whole when it is 4.
        std::vector<unsigned char> data(n * channels);
        for (std::size_t k = 0; k < n; ++k)
            std::memcpy(data.data() + k * channels, bytes_ + 4 * k, channels);
        ok = out->write_image(OIIO::TypeDesc::UINT8, data.data());
    } else {
        std::vector<float> data(n * channels);
        for (std::size_t k = 0; k < n; ++k)
            std::memcpy(data.data() + k * channels, floats_ + 4 * k, channels * sizeof(float));
        ok = out->write_image(OIIO::TypeDesc::FLOAT, data.data());
    }
    // close comes first in the expression so it runs even when writing failed; a failure of either
    // gives kFailure.
    ok = out->close() && ok;
    if (!ok) {
        out->geterror();
        return MS::kFailure;
    }
    return MS::kSuccess;
}

// The sizes are written even for an empty image, where they are 0, and the status then says
// failure.
MStatus MImage::getSize(unsigned int& width, unsigned int& height) const {
    width = width_;
    height = height_;
    return type_ == kUnknown ? MS::kFailure : MS::kSuccess;
}

// Bytes per pixel: four bytes, or four 4-byte floats.
unsigned int MImage::depth() const {
    if (type_ == kByte) return 4;
    if (type_ == kFloat) return 16;
    return 0;
}

// The buffer stays owned by the image and is null for a float or empty image; release, create and
// readFromFile free it.
unsigned char* MImage::pixels() const { return bytes_; }

// Null for a byte or empty image.
float* MImage::floatPixels() const { return floats_; }

// The caller's buffer must hold width * height * 4 bytes; create checks the size and leaves the
// image empty on failure, and its status is returned unchanged.
MStatus MImage::setPixels(unsigned char* pixels, unsigned int width, unsigned int height) {
    if (!pixels) return MS::kInvalidParameter;
    MStatus status = create(width, height, 4, kByte);
    if (!status) return status;
    std::memcpy(bytes_, pixels, static_cast<std::size_t>(width) * height * 4);
    return MS::kSuccess;
}

MStatus MImage::setFloatPixels(float* pixels, unsigned int width, unsigned int height,
                               unsigned int channels) {
    // Only 4-channel float data is taken; the copy is width * height * 4 floats.
    if (!pixels || channels != 4) return MS::kInvalidParameter;
    MStatus status = create(width, height, 4, kFloat);
    if (!status) return status;
    std::memcpy(floats_, pixels, static_cast<std::size_t>(width) * height * 4 * sizeof(float));
    return MS::kSuccess;
}

MStatus MImage::verticalFlip() {
    if (type_ == kUnknown) return MS::kFailure;
    // A row's size in bytes serves both types, so float images are swapped as raw bytes: a 3-pixel
    // float row is 3 * 16 = 48 bytes.
    const std::size_t row = static_cast<std::size_t>(width_) * depth();
    unsigned char* base = type_ == kByte ? bytes_ : reinterpret_cast<unsigned char*>(floats_);
    std::vector<unsigned char> tmp(row);
    // Row y trades places with row height-1-y across the top half; with an odd height the middle
    // row stays where it is.
    for (unsigned int y = 0; y < height_ / 2; ++y) {
        unsigned char* a = base + y * row;
        unsigned char* b = base + (height_ - 1 - y) * row;
        std::memcpy(tmp.data(), a, row);
        std::memcpy(a, b, row);
        std::memcpy(b, tmp.data(), row);
    }
    return MS::kSuccess;
}
