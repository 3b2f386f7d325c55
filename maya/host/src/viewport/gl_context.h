#pragma once
// The stand-in host's one OpenGL context: made without a display on the software rasteriser,
// drawing into an off-screen surface of the viewport's size.
//
// It is a compatibility context, so fixed-function drawing (glBegin, glColor, glPushAttrib,
// glPixelTransfer, texture environments) works as a hardware shader node expects. The context
// is made on first use and lives until the process ends; the driver is never unloaded, which
// keeps the driver's own allocations reachable for leak checkers.
#include <cstdint>
#include <string>
#include <vector>

namespace kivhost::viewport {

// Makes the context current on the calling thread with a drawing surface of width x height
// pixels (made anew when the size changes). On failure returns false and sets error to a
// message saying what is missing.
bool makeCurrent(int width, int height, std::string& error);

// Makes every later makeCurrent fail with the given reason until called with "" (tests use it
// to show what a machine without OpenGL does).
void simulateUnavailable(const std::string& reason);

// True while the context is current on the calling thread (between makeCurrent and release).
bool isCurrent();

// Detaches the context from the calling thread; the context and its surface stay.
void release();

// Size of the current drawing surface (0, 0 before the first makeCurrent).
int surfaceWidth();
int surfaceHeight();

// The renderer and version strings of the context ("" when there is none).
std::string rendererName();

// Reads the current surface as 8-bit RGBA, rows from the top of the picture down. Empty when
// the context is not current.
std::vector<std::uint8_t> readPixels();

// One pixel of the current surface as 8-bit RGBA, x to the right and y down from the top
// left; {0, 0, 0, 0} outside the surface or without a current context.
struct Rgba {
    std::uint8_t r = 0, g = 0, b = 0, a = 0;
};
Rgba readPixel(int x, int y);

}  // namespace kivhost::viewport
