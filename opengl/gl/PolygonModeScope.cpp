#include "opengl/gl/PolygonModeScope.h"

namespace nuv::talmo::opengl::gl {

PolygonModeScope::PolygonModeScope(bool active, GLenum mode) {
    if (!active) return;
    // A core context sets both faces at once but may report the pair; the front one is
    // the mode in force.
    glGetIntegerv(GL_POLYGON_MODE, previous);
    changed = previous[0] != static_cast<GLint>(mode) || previous[1] != static_cast<GLint>(mode);
    if (changed) glPolygonMode(GL_FRONT_AND_BACK, mode);
}

PolygonModeScope::~PolygonModeScope() {
    if (changed) glPolygonMode(GL_FRONT_AND_BACK, static_cast<GLenum>(previous[0]));
}

}  // namespace nuv::talmo::opengl::gl
