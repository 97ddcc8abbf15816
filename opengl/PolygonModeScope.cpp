#include "opengl/PolygonModeScope.h"

namespace nuv::talmo::opengl {

PolygonModeScope::PolygonModeScope(bool edgesOnly) : active(edgesOnly) {
    if (!active) return;
    // A core context sets both faces at once but may report the pair; the front one is
    // the mode in force.
    glGetIntegerv(GL_POLYGON_MODE, previous);
    glPolygonMode(GL_FRONT_AND_BACK, GL_LINE);
}

PolygonModeScope::~PolygonModeScope() {
    if (active) glPolygonMode(GL_FRONT_AND_BACK, static_cast<GLenum>(previous[0]));
}

}  // namespace nuv::talmo::opengl
