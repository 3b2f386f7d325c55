#pragma once
// Process-wide handles for images that host nodes refer to.
//
// Host nodes keep an image in a 32-bit integer attribute ("floatTexture", "hdriTexture").
// A 64-bit address does not fit there, so the plug-in that owns an image registers it here
// and stores the handle; every plug-in of the process resolves the handle through this one
// table (a small shared library that they all link). Handle 0 means "no image" and is never
// given out. A handle is never reused within a process, so a stale handle resolves to
// nothing instead of to another image.
#include <cstdint>

#if defined(KIV_BUILDING_TEXTURE_HANDLES)
#define KIV_HANDLES_API __attribute__((visibility("default")))
#else
#define KIV_HANDLES_API
#endif

class KivFloatTexture;

namespace kiv::textures {

using Handle = std::int32_t;

// Registers an image (not owned by the table) and returns its new handle (> 0), or 0 when
// image is null or the handles are exhausted.
KIV_HANDLES_API Handle registerImage(KivFloatTexture* image);
// The image a handle names, or nullptr for 0, a released handle or one never given out.
KIV_HANDLES_API KivFloatTexture* lookupImage(Handle handle);
// Forgets a handle (the owner frees the image itself). Unknown handles are ignored.
KIV_HANDLES_API void releaseImage(Handle handle);
// Number of live handles (for tests and leak checks).
KIV_HANDLES_API std::int32_t liveImageCount();

}  // namespace kiv::textures
