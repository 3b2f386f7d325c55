/*
 * Implements M3dView on the shared off-screen context. A view takes the current surface size, or
 * 640 x 480 before any surface exists. beginGL makes the context current only when it is not
 * already current, and counts its nesting so that each endGL must close an earlier beginGL.
 */
#include <maya/M3dView.h>
#include <maya/MGlobal.h>

#include <string>

#include "viewport/gl_context.h"

namespace {

int defaultWidth() {
    const int w = kivhost::viewport::surfaceWidth();
    return w > 0 ? w : 640;
}

int defaultHeight() {
    const int h = kivhost::viewport::surfaceHeight();
    return h > 0 ? h : 480;
}

}  // namespace

M3dView::M3dView() : width_(defaultWidth()), height_(defaultHeight()) {}

M3dView::M3dView(int width, int height) : width_(width), height_(height) {}

MStatus M3dView::beginGL() {
    // Inside a viewport draw the context is already current with the viewport's surface.
    if (!kivhost::viewport::isCurrent()) {
        std::string error;
        if (!kivhost::viewport::makeCurrent(width_, height_, error)) {
            MGlobal::displayError(MString("M3dView::beginGL: ") + error.c_str());
            return MS::kFailure;
        }
    }
    // Counted even when the context was already current, so every successful beginGL pairs with
    // one endGL. endGL only lowers the count and never releases the context.
    ++depth_;
    return MS::kSuccess;
}

MStatus M3dView::endGL() {
    if (depth_ == 0) return MS::kFailure;  // no beginGL to close
    --depth_;
    return MS::kSuccess;
}
