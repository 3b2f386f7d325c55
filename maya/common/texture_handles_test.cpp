/*
 * Checks that handles resolve to their images until released, that a new registration never takes
 * a released handle, and that null, zero, negative and never-issued handles name nothing.
 */
#include "maya/common/texture_handles.h"

#include <gtest/gtest.h>

namespace {

// The table never dereferences what it stores, so any distinct addresses serve as images.
KivFloatTexture* fakeImage(int i) {
    // Four bytes give indices 0 to 3 distinct addresses; the tests use 0 to 2.
    static char storage[4];
    return reinterpret_cast<KivFloatTexture*>(&storage[i]);
}

TEST(TextureHandles, ResolveUntilReleasedAndAreNeverReused) {
    using namespace kiv::textures;
    // The table is process-wide, so counts are compared with this baseline rather than with zero.
    const std::int32_t before = liveImageCount();
    const Handle a = registerImage(fakeImage(0));
    const Handle b = registerImage(fakeImage(1));
    ASSERT_GT(a, 0);
    ASSERT_GT(b, 0);
    EXPECT_NE(a, b);
    EXPECT_EQ(lookupImage(a), fakeImage(0));
    EXPECT_EQ(lookupImage(b), fakeImage(1));
    EXPECT_EQ(liveImageCount(), before + 2);

    releaseImage(a);
    EXPECT_EQ(lookupImage(a), nullptr);
    const Handle c = registerImage(fakeImage(2));
    EXPECT_NE(c, a);
    EXPECT_EQ(lookupImage(a), nullptr);

    releaseImage(b);
    releaseImage(c);
    EXPECT_EQ(liveImageCount(), before);
}

TEST(TextureHandles, ZeroNegativeAndUnknownHandlesNameNothing) {
    using namespace kiv::textures;
    EXPECT_EQ(registerImage(nullptr), 0);
    for (Handle h : {0, -1, -2147483647, 2147483000}) EXPECT_EQ(lookupImage(h), nullptr) << h;
    releaseImage(12345);  // unknown: ignored
}

}  // namespace
