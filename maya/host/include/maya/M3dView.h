#pragma once
// A viewport of the stand-in host. beginGL makes the viewport's OpenGL context current for
// the calling code; endGL ends that. The host's own viewport draw (playblast) hands its view
// to hardware shader nodes.
#include <maya/MStatus.h>

class M3dView {
  public:
    // A view of the given size in pixels; the default is the size of the last viewport drawn
    // (or 640 x 480 before any draw).
    M3dView();
    M3dView(int width, int height);

    // Makes the OpenGL context current; kFailure (with a message on the error output) when
    // no context can be made. Calls nest: each beginGL is closed by one endGL.
    MStatus beginGL();
    MStatus endGL();

    int portWidth() const { return width_; }
    int portHeight() const { return height_; }

  private:
    int width_;
    int height_;
    int depth_ = 0;
};
