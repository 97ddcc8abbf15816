/*
 * Forces filled polygons, no face culling and all four colour channels writable for the scope's
 * lifetime. Each previous setting is saved on construction, and the destructor restores only the
 * settings the constructor changed.
 */
#include "opengl/object/FillStateScope.h"

namespace nuv::talmo::opengl::object {

FillStateScope::FillStateScope() {
    glGetIntegerv(GL_POLYGON_MODE, polygonMode);
    cullFace = glIsEnabled(GL_CULL_FACE);
    glGetBooleanv(GL_COLOR_WRITEMASK, colorMask);
    if (polygonMode[0] != GL_FILL || polygonMode[1] != GL_FILL) glPolygonMode(GL_FRONT_AND_BACK, GL_FILL);
    if (cullFace == GL_TRUE) glDisable(GL_CULL_FACE);
    if (!(colorMask[0] && colorMask[1] && colorMask[2] && colorMask[3])) glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
}

FillStateScope::~FillStateScope() {
    // A core context sets both faces at once; they are equal there.
    if (polygonMode[0] != GL_FILL || polygonMode[1] != GL_FILL) {
        glPolygonMode(GL_FRONT_AND_BACK, static_cast<GLenum>(polygonMode[0]));
    }
    if (cullFace == GL_TRUE) glEnable(GL_CULL_FACE);
    // Restored only when some channel was masked, the same test the constructor used to decide
    // whether to unmask.
    if (!(colorMask[0] && colorMask[1] && colorMask[2] && colorMask[3])) {
        glColorMask(colorMask[0], colorMask[1], colorMask[2], colorMask[3]);
    }
}

}  // namespace nuv::talmo::opengl::object
