#include "maya/solve/float_textures.h"

#include <cinttypes>
#include <cstdio>
#include <memory>
#include <new>

#include "engine/float_texture.h"

namespace kiv::solve {
namespace {

// Owns every texture the command made. The textures outlive each command (nodes keep their
// handles); they go, with their handles, when the plug-in is unloaded or the process ends.
class TextureStore {
  public:
    ~TextureStore() {
        for (const MadeTexture& m : items_) {
            kiv::textures::releaseImage(m.handle);
            delete m.texture;
        }
    }
    void keep(const MadeTexture& m) { items_.push_back(m); }
    std::size_t size() const { return items_.size(); }

  private:
    std::vector<MadeTexture> items_;
};

TextureStore& store() {
    static TextureStore instance;
    return instance;
}

}  // namespace

std::string describeTexture(KivFloatTexture& t, kiv::textures::Handle handle, bool first) {
    KivColor mx, mn, av;
    t.GetMaximum(mx);
    t.GetMinimum(mn);
    t.GetAverage(av);
    char buf[512];
    std::snprintf(buf, sizeof buf, "%s%" PRId32 " %hu %hu %hu %f %f %f %f %f %f %f %f %f",
                  first ? "DoIt: " : " DoIt: ", handle, t.width, t.height, t.components, mx.r,
                  mx.g, mx.b, mn.r, mn.g, mn.b, av.r, av.g, av.b);
    return buf;
}

bool makeFloatTextures(const std::vector<MapSize>& maps, const std::vector<float>& texels,
                       std::vector<MadeTexture>& made, std::string& description,
                       std::string& error) {
    std::size_t pos = 0;
    for (const MapSize& size : maps) {
        const std::size_t n = std::size_t(size.width) * std::size_t(size.height) * 3;
        if (size.width < 0 || size.height < 0 || size.width > 65535 || size.height > 65535 ||
            n > texels.size() - pos) {
            error = "    Error - Illuminancemap data do not cover a " +
                    std::to_string(size.width) + " x " + std::to_string(size.height) + " map\n";
            return false;
        }
        std::unique_ptr<float[]> data(new (std::nothrow) float[n > 0 ? n : 1]);
        if (!data) {
            error = "    Error - Can't Allocate Memory for Illuminancemap\n";
            return false;
        }
        std::unique_ptr<KivFloatTexture> texture(new (std::nothrow) KivFloatTexture);
        if (!texture) {
            error = "    Error - Can't Allocate Memory for KivFloatTexture\n";
            return false;
        }
        std::copy(texels.begin() + std::ptrdiff_t(pos), texels.begin() + std::ptrdiff_t(pos + n),
                  data.get());
        pos += n;
        texture->width = static_cast<std::uint16_t>(size.width);
        texture->height = static_cast<std::uint16_t>(size.height);
        texture->components = 3;
        texture->name[0] = '\0';
        texture->data = data.release();
        texture->ownsData = true;
        texture->dataLength = n;
        texture->SetData();
        MadeTexture m;
        m.texture = texture.release();
        m.handle = kiv::textures::registerImage(m.texture);
        store().keep(m);
        made.push_back(m);
        description += describeTexture(*m.texture, m.handle, description.empty());
    }
    return true;
}

std::size_t storedTextureCount() { return store().size(); }

}  // namespace kiv::solve
