/*
 * Maps integer handles to image pointers in one mutex-guarded, process-wide table; a counter
 * starting at 1 only grows, so a released handle is never handed out again.
 */
#include "maya/common/texture_handles.h"

#include <limits>
#include <mutex>
#include <unordered_map>

namespace kiv::textures {
namespace {

struct Table {
    std::mutex mutex;
    std::unordered_map<Handle, KivFloatTexture*> images;
    Handle next = 1;
};

// Built on first call as a function-local static, so every function here reaches the same table.
Table& table() {
    static Table instance;
    return instance;
}

}  // namespace

Handle registerImage(KivFloatTexture* image) {
    if (image == nullptr) return 0;
    Table& t = table();
    std::lock_guard<std::mutex> lock(t.mutex);
    // At the type's maximum, registration returns 0 from then on rather than wrapping round to
    // reused or negative handles.
    if (t.next == std::numeric_limits<Handle>::max()) return 0;
    const Handle handle = t.next++;
    t.images.emplace(handle, image);
    return handle;
}

KivFloatTexture* lookupImage(Handle handle) {
    if (handle <= 0) return nullptr;
    Table& t = table();
    std::lock_guard<std::mutex> lock(t.mutex);
    auto it = t.images.find(handle);
    return it == t.images.end() ? nullptr : it->second;
}

void releaseImage(Handle handle) {
    Table& t = table();
    std::lock_guard<std::mutex> lock(t.mutex);
    t.images.erase(handle);
}

std::int32_t liveImageCount() {
    Table& t = table();
    std::lock_guard<std::mutex> lock(t.mutex);
    return static_cast<std::int32_t>(t.images.size());
}

}  // namespace kiv::textures
