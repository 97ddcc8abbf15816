/*
 * Turns off face culling and opens every colour channel only where the caller's state differs, and
 * undoes just those changes; the polygon-mode member does the same for GL_FILL.
 */
#include "opengl/gl/FillStateScope.h"

namespace nuv::talmo::opengl::gl {

FillStateScope::FillStateScope() {
    cullFace = glIsEnabled(GL_CULL_FACE);
    glGetBooleanv(GL_COLOR_WRITEMASK, colorMask);
    if (cullFace == GL_TRUE) glDisable(GL_CULL_FACE);
    if (!(colorMask[0] && colorMask[1] && colorMask[2] && colorMask[3])) glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
}

FillStateScope::~FillStateScope() {
    if (cullFace == GL_TRUE) glEnable(GL_CULL_FACE);
    if (!(colorMask[0] && colorMask[1] && colorMask[2] && colorMask[3])) {
        glColorMask(colorMask[0], colorMask[1], colorMask[2], colorMask[3]);
    }
}

}  // namespace nuv::talmo::opengl::gl
