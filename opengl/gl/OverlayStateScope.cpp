/*
 * Sets the overlay state on construction; the destructor turns blending off whatever the caller
 * had, leaving the premultiplied function, the same state endBlending() gives.
 */
#include "opengl/gl/OverlayStateScope.h"

namespace nuv::talmo::opengl::gl {

OverlayStateScope::OverlayStateScope() : depthTest(glIsEnabled(GL_DEPTH_TEST) == GL_TRUE) {
    if (depthTest) glDisable(GL_DEPTH_TEST);
    glEnable(GL_BLEND);
    glBlendFunc(GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
}

OverlayStateScope::~OverlayStateScope() {
    glDisable(GL_BLEND);
    if (depthTest) glEnable(GL_DEPTH_TEST);
}

void OverlayStateScope::endBlending() {
    glBlendFunc(GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
    glDisable(GL_BLEND);
}

}  // namespace nuv::talmo::opengl::gl
