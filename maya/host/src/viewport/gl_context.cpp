/*
 * Makes one process-wide OpenGL context through EGL's surfaceless Mesa platform and gives callers
 * a pbuffer surface of the size they ask for. createContext runs its setup at most once and
 * records a failure message that later calls keep reporting. makeCurrent checks the size, then the
 * simulated failure, then the context; it rebuilds the pbuffer only when the size changes, then
 * binds it. isCurrent guards release, rendererName, readPixels and readPixel, so those return
 * empty results unless makeCurrent succeeded on the calling thread. The pixel reads turn OpenGL's
 * bottom-up rows into top-down order.
 */
#include "viewport/gl_context.h"

#include <EGL/egl.h>
#include <EGL/eglext.h>
#include <GL/gl.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>

namespace kivhost::viewport {
namespace {

// State kept between calls: tried makes setup one-shot, and width and height mirror the live
// pbuffer, which is 0 when there is none.
struct ContextState {
    bool tried = false;
    std::string failure;  // why no context could be made (sticky: the driver does not appear later)
    EGLDisplay display = EGL_NO_DISPLAY;
    EGLConfig config = nullptr;
    EGLContext context = EGL_NO_CONTEXT;
    EGLSurface surface = EGL_NO_SURFACE;
    int width = 0;
    int height = 0;
};

// When not empty, makeCurrent fails with this text before any EGL call is made.
std::string& simulatedFailure() {
    static std::string reason;
    return reason;
}

ContextState& state() {
    static ContextState s;
    return s;
}

// Reads the pending EGL error, so it must be called right after the failing call and before any
// other EGL call replaces that error.
std::string eglErrorText(const char* what) {
    char code[16];
    std::snprintf(code, sizeof code, "0x%04X", static_cast<unsigned>(eglGetError()));
    return std::string(what) + " failed (EGL error " + code + ")";
}

// Opens the display and makes the context once per process.
bool createContext(ContextState& s) {
    // A later call only reports the first outcome; once setup has failed it is never retried.
    if (s.tried) return s.context != EGL_NO_CONTEXT;
    s.tried = true;
    // The pictures must not depend on the machine's graphics hardware: Mesa's software
    // rasteriser unless the user chose otherwise.
    setenv("LIBGL_ALWAYS_SOFTWARE", "1", 0);

    // Querying with EGL_NO_DISPLAY returns the client extensions, and the surfaceless platform
    // must be among them to get a display without a window system.
    const char* clientExtensions = eglQueryString(EGL_NO_DISPLAY, EGL_EXTENSIONS);
    if (clientExtensions == nullptr ||
        std::string(clientExtensions).find("EGL_MESA_platform_surfaceless") == std::string::npos) {
        s.failure = "no OpenGL without a display: the EGL library offers no surfaceless platform "
                    "(install Mesa's EGL driver, Debian package libegl-mesa0)";
        return false;
    }
    auto getPlatformDisplay = reinterpret_cast<PFNEGLGETPLATFORMDISPLAYEXTPROC>(
        eglGetProcAddress("eglGetPlatformDisplayEXT"));
    if (getPlatformDisplay == nullptr) {
        s.failure = "no OpenGL without a display: eglGetPlatformDisplayEXT is missing";
        return false;
    }
    s.display = getPlatformDisplay(EGL_PLATFORM_SURFACELESS_MESA, EGL_DEFAULT_DISPLAY, nullptr);
    EGLint major = 0, minor = 0;
    if (s.display == EGL_NO_DISPLAY || !eglInitialize(s.display, &major, &minor)) {
        s.failure = "no OpenGL without a display: " + eglErrorText("eglInitialize");
        return false;
    }
    const EGLint configAttributes[] = {EGL_SURFACE_TYPE, EGL_PBUFFER_BIT, EGL_RED_SIZE, 8,
                                       EGL_GREEN_SIZE, 8, EGL_BLUE_SIZE, 8, EGL_ALPHA_SIZE, 8,
                                       EGL_DEPTH_SIZE, 24, EGL_RENDERABLE_TYPE, EGL_OPENGL_BIT,
                                       EGL_NONE};
    EGLint count = 0;
    // Only the first matching config is kept; count < 1 catches a call that succeeds but matches
    // nothing.
    if (!eglChooseConfig(s.display, configAttributes, &s.config, 1, &count) || count < 1) {
        s.failure = "no OpenGL without a display: no RGBA pbuffer configuration for desktop OpenGL";
        return false;
    }
    // Selects desktop OpenGL instead of EGL's default OpenGL ES, to match the EGL_OPENGL_BIT asked
    // of the config.
    if (!eglBindAPI(EGL_OPENGL_API)) {
        s.failure = "no OpenGL without a display: " + eglErrorText("eglBindAPI(EGL_OPENGL_API)");
        return false;
    }
    // No profile attributes: Mesa then gives a compatibility context, where the fixed-function
    // pipeline is available.
    s.context = eglCreateContext(s.display, s.config, EGL_NO_CONTEXT, nullptr);
    if (s.context == EGL_NO_CONTEXT) {
        s.failure = "no OpenGL without a display: " + eglErrorText("eglCreateContext");
        return false;
    }
    return true;
}

}  // namespace

bool makeCurrent(int width, int height, std::string& error) {
    ContextState& s = state();
    // The size is checked before the context, so a bad size such as 0 x 480 is reported even on a
    // machine without OpenGL.
    if (width < 1 || height < 1 || width > 16384 || height > 16384) {
        error = "viewport size " + std::to_string(width) + " x " + std::to_string(height) +
                " is outside 1 to 16384";
        return false;
    }
    if (!simulatedFailure().empty()) {
        error = simulatedFailure();
        return false;
    }
    if (!createContext(s)) {
        error = s.failure;
        return false;
    }
    // The pbuffer is reused while the size stays the same; going from 640 x 480 to 800 x 600
    // destroys the old one and makes a new one.
    if (s.surface == EGL_NO_SURFACE || s.width != width || s.height != height) {
        if (s.surface != EGL_NO_SURFACE) {
            // Unbinds first, because the old surface may be current on this thread.
            eglMakeCurrent(s.display, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
            eglDestroySurface(s.display, s.surface);
            s.surface = EGL_NO_SURFACE;
            s.width = s.height = 0;
        }
        const EGLint surfaceAttributes[] = {EGL_WIDTH, width, EGL_HEIGHT, height, EGL_NONE};
        s.surface = eglCreatePbufferSurface(s.display, s.config, surfaceAttributes);
        // On failure the old surface is already gone and width and height are 0, so surfaceWidth
        // and surfaceHeight report that no surface exists.
        if (s.surface == EGL_NO_SURFACE) {
            error = eglErrorText("eglCreatePbufferSurface");
            return false;
        }
        s.width = width;
        s.height = height;
    }
    if (!eglMakeCurrent(s.display, s.surface, s.surface, s.context)) {
        error = eglErrorText("eglMakeCurrent");
        return false;
    }
    // Set on every call, because the one context outlives each surface size.
    glViewport(0, 0, width, height);
    return true;
}

void simulateUnavailable(const std::string& reason) { simulatedFailure() = reason; }

bool isCurrent() {
    const ContextState& s = state();
    // Compares against this thread's current context, so a context that was released, or never
    // made, reads as not current.
    return s.context != EGL_NO_CONTEXT && eglGetCurrentContext() == s.context;
}

void release() {
    ContextState& s = state();
    // Unbinds only when this thread holds the context; the context and the surface stay for the
    // next makeCurrent.
    if (s.display != EGL_NO_DISPLAY && isCurrent())
        eglMakeCurrent(s.display, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
}

int surfaceWidth() { return state().width; }
int surfaceHeight() { return state().height; }

std::string rendererName() {
    if (!isCurrent()) return "";
    const auto* renderer = reinterpret_cast<const char*>(glGetString(GL_RENDERER));
    const auto* version = reinterpret_cast<const char*>(glGetString(GL_VERSION));
    return std::string(renderer ? renderer : "") + " | " + (version ? version : "");
}

std::vector<std::uint8_t> readPixels() {
    if (!isCurrent()) return {};
    const ContextState& s = state();
    // Four bytes per pixel, so a width of 640 gives rows of 2560 bytes.
    const std::size_t rowBytes = static_cast<std::size_t>(s.width) * 4;
    std::vector<std::uint8_t> bottomUp(rowBytes * static_cast<std::size_t>(s.height));
    // Alignment 1 and row length 0 pack the rows tightly, whatever state the drawing code left;
    // the push and pop put that state back afterwards.
    glPushClientAttrib(GL_CLIENT_PIXEL_STORE_BIT);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glPixelStorei(GL_PACK_ROW_LENGTH, 0);
    glReadPixels(0, 0, s.width, s.height, GL_RGBA, GL_UNSIGNED_BYTE, bottomUp.data());
    glPopClientAttrib();
    std::vector<std::uint8_t> topDown(bottomUp.size());
    // glReadPixels fills from the bottom row up, so row r goes to row height-1-r; with a height of
    // 480, row 0 lands at row 479.
    for (int row = 0; row < s.height; ++row)
        std::copy_n(bottomUp.begin() + static_cast<std::ptrdiff_t>(row * rowBytes), rowBytes,
                    topDown.begin() + static_cast<std::ptrdiff_t>((s.height - 1 - row) * rowBytes));
    return topDown;
}

Rgba readPixel(int x, int y) {
    Rgba out;
    const ContextState& s = state();
    if (!isCurrent() || x < 0 || y < 0 || x >= s.width || y >= s.height) return out;
    std::uint8_t px[4] = {0, 0, 0, 0};
    glPushClientAttrib(GL_CLIENT_PIXEL_STORE_BIT);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    // y counts down from the top but GL rows count up from the bottom, so y = 0 on a surface 480
    // high reads GL row 479.
    glReadPixels(x, s.height - 1 - y, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, px);
    glPopClientAttrib();
    out.r = px[0];
    out.g = px[1];
    out.b = px[2];
    out.a = px[3];
    return out;
}

}  // namespace kivhost::viewport
