#pragma once

#include "opengl/gl/FillStateScope.h"

#include <GL/glew.h>

namespace nuv::talmo::opengl::gl {

// The GL state of drawing over the picture rather than into the scene, which both ways of
// showing text use: depth test off, so that the overlay neither hides what is drawn after it
// nor is hidden by what was drawn before (with the test off no depth is written either, so
// the depth mask needs no change); filled polygons into every channel (FillStateScope); and
// premultiplied "over" blending. At the end of the scope the depth test and the fill state
// are the caller's again, and blending is off with the premultiplied function left set.
//
// Threading: the thread whose GL context is current, for the life of the scope.
class OverlayStateScope {
public:
    OverlayStateScope();
    ~OverlayStateScope();
    OverlayStateScope(const OverlayStateScope&) = delete;
    OverlayStateScope& operator=(const OverlayStateScope&) = delete;

    // The blend state an overlay scope ends with, for a pass that has nothing to draw.
    static void endBlending();

private:
    bool depthTest;
    FillStateScope fill;
};

}  // namespace nuv::talmo::opengl::gl
