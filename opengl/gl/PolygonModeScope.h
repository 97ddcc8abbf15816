#pragma once

#include <GL/glew.h>

namespace nuv::talmo::opengl::gl {

// Draws polygons in `mode` (GL_LINE for edges, GL_FILL) for the life of the scope when
// `active`, and puts back the caller's polygon mode at its end. Inactive, it makes no GL call
// at all; active, it changes the mode only when the caller's differs.
//
// Threading: on the thread whose GL context is current, which must stay current until the
// scope ends.
class PolygonModeScope {
public:
    PolygonModeScope(bool active, GLenum mode);
    ~PolygonModeScope();

    PolygonModeScope(const PolygonModeScope&) = delete;
    PolygonModeScope& operator=(const PolygonModeScope&) = delete;

private:
    bool changed = false;
    GLint previous[2] = {GL_FILL, GL_FILL};  // front, back as GL reports them
};

}  // namespace nuv::talmo::opengl::gl
