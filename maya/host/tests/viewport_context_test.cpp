// The viewport's OpenGL context: made without a display, fixed-function, read back.
#include <GL/gl.h>
#include <gtest/gtest.h>
#include <maya/M3dView.h>

#include <string>

#include "mel/mel.h"
#include "viewport/gl_context.h"

namespace {

using namespace kivhost::viewport;

TEST(ViewportContext, DrawsWithTheFixedFunctionPipelineAndReadsBack) {
    std::string error;
    // A 16 x 8 surface; on a machine without OpenGL the message from makeCurrent says why.
    ASSERT_TRUE(makeCurrent(16, 8, error)) << "the viewport needs OpenGL: " << error;
    // The calls below use glBegin and the matrix stack, which need a compatibility profile.
    EXPECT_NE(rendererName().find("Compatibility"), std::string::npos) << rendererName();
    EXPECT_EQ(surfaceWidth(), 16);
    EXPECT_EQ(surfaceHeight(), 8);

    // Saved and restored around the draw so the clear colour and current colour do not leak out;
    // the drawn pixels stay.
    glPushAttrib(GL_ALL_ATTRIB_BITS);
    glClearColor(0.0f, 0.0f, 1.0f, 1.0f);
    glClear(GL_COLOR_BUFFER_BIT);
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    // The left half red.
    glColor3f(1.0f, 0.0f, 0.0f);
    // With identity matrices the vertices are in view coordinates: two triangles spanning x from
    // -1 to 0 cover the left 8 columns.
    glBegin(GL_TRIANGLES);
    glVertex2f(-1, -1);
    glVertex2f(0, -1);
    glVertex2f(0, 1);
    glVertex2f(-1, -1);
    glVertex2f(0, 1);
    glVertex2f(-1, 1);
    glEnd();
    glPopAttrib();
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));

    // Column 2 is in the red left half and column 13 in the blue right half.
    const Rgba left = readPixel(2, 1);
    const Rgba right = readPixel(13, 6);
    EXPECT_EQ(left.r, 255);
    EXPECT_EQ(left.b, 0);
    EXPECT_EQ(right.r, 0);
    EXPECT_EQ(right.b, 255);
    const auto all = readPixels();
    ASSERT_EQ(all.size(), 16u * 8u * 4u);
    // readPixels returns RGBA rows from the top, so index 0 is the top-left red channel and (8 x
    // 16 - 1) x 4 is the bottom-right one.
    EXPECT_EQ(all[0], 255);                 // top left: red
    EXPECT_EQ(all[(8 * 16 - 1) * 4], 0);    // bottom right: blue
    // Column 16 is one past the 16-pixel width.
    EXPECT_EQ(readPixel(16, 0).a, 0) << "outside the surface";
    release();
    EXPECT_FALSE(isCurrent());
    EXPECT_TRUE(readPixels().empty());
}

TEST(ViewportContext, WithoutOpenGLBeginGLFailsWithAMessage) {
    std::string shown;
    // The hook captures shown by reference, so it is reset before the test ends while shown still
    // exists.
    kivhost::mel::setOutput([&](const std::string& text) { shown += text; });
    simulateUnavailable("no OpenGL on this machine");
    // With no current context, beginGL has to create one and runs into the simulated failure.
    release();
    M3dView view(8, 8);
    EXPECT_FALSE(view.beginGL());
    EXPECT_FALSE(view.endGL()) << "no beginGL to close";
    simulateUnavailable("");
    kivhost::mel::setOutput(nullptr);
    EXPECT_NE(shown.find("no OpenGL on this machine"), std::string::npos) << shown;

    std::string error;
    // A zero width is refused with a message.
    EXPECT_FALSE(makeCurrent(0, 8, error));
    EXPECT_NE(error.find("outside"), std::string::npos) << error;
    // Afterwards the view's beginGL and endGL pair succeed.
    EXPECT_TRUE(view.beginGL());
    EXPECT_TRUE(view.endGL());
    release();
}

}  // namespace
