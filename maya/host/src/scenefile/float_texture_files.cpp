// Float-texture images beside a scene file: written on saving, read back on opening.
#include "scenefile/float_texture_files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <bit>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <memory>
#include <mutex>
#include <ostream>
#include <sstream>
#include <vector>

#include "core/scene.h"
#include "engine/float_texture.h"
#include "maya/common/texture_handles.h"

namespace kivhost::scenefile {

namespace {

// Three 16-bit fields (6 bytes) plus 256 padding bytes, the layout floatTextureFileBytes writes.
constexpr std::size_t kHeaderBytes = 6 + 256;

// Nodes that carry a float texture: the solve's display nodes, whatever plug-in defines them.
bool carriesFloatTexture(const Node* n) {
    const Attribute* handle = n->findAttribute("floatTexture");
    const Attribute* name = n->findAttribute("fileTextureName");
    // Whatever plug-in defines the node, both attributes must exist, with the handle numeric and
    // the file name a string leaf.
    return handle && name && handle->kind == Attribute::Kind::Numeric && name->isStringLeaf();
}

KivFloatTexture* liveImage(Node* n) {
    std::vector<double> handle;
    if (!Scene::get().getNumbers(n, "floatTexture", handle) || handle.empty()) return nullptr;
    const double h = handle[0];
    // The handle is stored as a double. Only values from 1 to the int maximum are converted; NaN
    // fails the test.
    if (!(h >= 1.0 && h <= 2147483647.0)) return nullptr;
    KivFloatTexture* image = kiv::textures::lookupImage(static_cast<kiv::textures::Handle>(h));
    // An unknown handle, or an image with no data or a zero dimension, counts as no live image.
    if (!image || !image->data || image->width == 0 || image->height == 0 || image->components == 0)
        return nullptr;
    return image;
}

std::string directoryOf(const std::string& path) {
    const size_t slash = path.rfind('/');
    // The trailing slash is kept so names can be appended: "/a/b.ma" gives "/a/", and a bare name
    // gives "".
    return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

std::string stemOf(const std::string& path) {
    const size_t slash = path.rfind('/');
    std::string base = slash == std::string::npos ? path : path.substr(slash + 1);
    const size_t dot = base.rfind('.');
    // Only the last extension is removed, and a leading dot is kept: "x.tar.gz" gives "x.tar",
    // ".hidden" stays.
    if (dot != std::string::npos && dot > 0) base.resize(dot);
    return base;
}

// The images read back from files: owned here for the rest of the process, because nodes of
// any later scene may still hold their handles (a handle is never given out twice).
std::vector<std::unique_ptr<KivFloatTexture>>& readImages() {
    static std::vector<std::unique_ptr<KivFloatTexture>> images;
    return images;
}

void put16(std::string& out, int v) {
    // Low byte first, then the next eight bits.
    out += static_cast<char>(v & 0xff);
    out += static_cast<char>((v >> 8) & 0xff);
}

}  // namespace

std::string floatTextureFileBytes(int width, int height, int components, const float* texels) {
    std::string out;
    const size_t count =
        static_cast<size_t>(width) * static_cast<size_t>(height) * static_cast<size_t>(components);
    out.reserve(kHeaderBytes + 4 * count);
    put16(out, width);
    put16(out, height);
    put16(out, components);
    out.append(256, '\0');
    for (size_t i = 0; i < count; ++i) {
        // The bytes are taken by shifting, so the file is little-endian on any host.
        const auto bits = std::bit_cast<std::uint32_t>(texels[i]);
        for (int b = 0; b < 4; ++b) out += static_cast<char>((bits >> (8 * b)) & 0xff);
    }
    return out;
}

bool writeFloatTextureImages(const std::string& scenePath, std::string& error) {
    Scene& scene = Scene::get();
    for (const NodePtr& n : scene.nodes()) {
        if (!n->alive || !carriesFloatTexture(n.get())) continue;
        KivFloatTexture* image = liveImage(n.get());
        if (!image) continue;
        std::string node = n->name;
        for (char& c : node)
            if (!std::isalnum(static_cast<unsigned char>(c)) && c != '_') c = '_';
        // Only the file name is stored, without a directory, so it is looked up beside whatever
        // scene file is later opened.
        const std::string file = stemOf(scenePath) + "_" + node + ".ftex";
        const std::string bytes =
            floatTextureFileBytes(image->width, image->height, image->components, image->data);
        // Writing stops at the first failure. Nodes handled before it keep their new file names.
        if (!writeFileWhole(directoryOf(scenePath) + file, bytes, error)) return false;
        // The name is set only after its image is on disk.
        scene.setString(n.get(), "fileTextureName", file);
    }
    return true;
}

void readFloatTextureImages(const std::string& scenePath, std::ostream& warnings) {
    Scene& scene = Scene::get();
    for (const NodePtr& n : scene.nodes()) {
        // A node that already has a live image is left as it is.
        if (!n->alive || !carriesFloatTexture(n.get()) || liveImage(n.get())) continue;
        const std::string name = scene.getString(n.get(), "fileTextureName");
        if (name.empty()) continue;
        const std::string path =
            name.find('/') == std::string::npos ? directoryOf(scenePath) + name : name;
        struct stat info {};
        auto image = std::make_unique<KivFloatTexture>();
        image->readerMode = KivFloatTexture::kReadWithHeader;
        // The file must be a regular file at least as long as the header.
        bool ok = ::stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode) &&
                  static_cast<std::uintmax_t>(info.st_size) >= kHeaderBytes;
        if (ok) {
            // The texels the file can hold bound the allocation, whatever its header says.
            const std::size_t fileFloats =
                (static_cast<std::size_t>(info.st_size) - kHeaderBytes) / 4;
            std::FILE* f = std::fopen(path.c_str(), "rb");
            std::string bytes;
            if (f) {
                bytes.resize(static_cast<std::size_t>(info.st_size));
                // The whole file is read at once; a short read fails.
                ok = std::fread(bytes.data(), 1, bytes.size(), f) == bytes.size();
                std::fclose(f);
            } else {
                ok = false;
            }
            if (ok) {
                std::istringstream in(bytes);
                kiv::readFloatTexture(in, *image, fileFloats);
                // The stream must still be good, texels must be present, and their count must
                // equal what the file holds. Extra or missing bytes are rejected.
                ok = in && image->hasTexels() && image->floatCount() == fileFloats;
            }
        }
        if (!ok) {
            warnings << "// Warning: " << scenePath << ": cannot read the float texture image \""
                     << path << "\" of " << n->name << "; the node has no image.\n";
            continue;
        }
        const kiv::textures::Handle handle = kiv::textures::registerImage(image.get());
        // If registration gives handle 0, the node is left unchanged and the image is freed with
        // its unique_ptr.
        if (handle == 0) continue;
        static std::mutex lock;
        // The mutex guards the process-wide vector of kept images.
        std::lock_guard<std::mutex> guard(lock);
        readImages().push_back(std::move(image));
        // The node gets the new handle in place of the one saved with the scene.
        scene.setNumbers(n.get(), "floatTexture", {static_cast<double>(handle)});
    }
}

bool writeFileWhole(const std::string& path, const std::string& bytes, std::string& error) {
    // The temporary file sits in the target's directory, so the rename stays within that
    // directory. mkstemp replaces XXXXXX with a unique name and creates the file.
    std::string temp = directoryOf(path) + ".kivhost_write_XXXXXX";
    // A path without a directory gets "./" so the temporary file is made in the working directory.
    if (temp.front() != '/' && directoryOf(path).empty()) temp = "./" + temp;
    // mkstemp writes into its argument, so it needs a writable, null-terminated copy.
    std::vector<char> name(temp.begin(), temp.end());
    name.push_back('\0');
    const int fd = mkstemp(name.data());
    if (fd < 0) {
        error = "file: cannot write " + path + ": " + std::strerror(errno);
        return false;
    }
    ::fchmod(fd, 0644);
    size_t done = 0;
    // write may store less than asked, so the loop continues from where it stopped. An interrupted
    // call is retried; any other error ends the loop with done short.
    while (done < bytes.size()) {
        const ssize_t w = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (w < 0) {
            if (errno == EINTR) continue;
            break;
        }
        done += static_cast<size_t>(w);
    }
    // errno is saved before close can overwrite it.
    int saved = errno;
    bool ok = done == bytes.size();
    // A close failure replaces the reason only when writing had succeeded, so the first error is
    // reported.
    if (::close(fd) != 0 && ok) {
        ok = false;
        saved = errno;
    }
    // rename puts the complete file in place in one step: the target holds either its old contents
    // or all of the new bytes.
    if (ok && std::rename(name.data(), path.c_str()) != 0) {
        ok = false;
        saved = errno;
    }
    if (!ok) {
        // On any failure the temporary file is removed.
        std::remove(name.data());
        error = "file: cannot write " + path + ": " + std::strerror(saved);
    }
    return ok;
}

}  // namespace kivhost::scenefile
