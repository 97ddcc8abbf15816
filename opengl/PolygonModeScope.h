#pragma once

#include <GL/glew.h>

namespace nuv::talmo::opengl {

// Draws polygons as their edges for the life of the scope when asked to, and puts back the
// caller's polygon mode at its end. Asked not to, it makes no GL call at all.
//
// Threading: on the thread whose GL context is current, which must stay current until the
// scope ends.
class PolygonModeScope {
public:
    explicit PolygonModeScope(bool edgesOnly);
    ~PolygonModeScope();

    PolygonModeScope(const PolygonModeScope&) = delete;
    PolygonModeScope& operator=(const PolygonModeScope&) = delete;

private:
    bool active;
    GLint previous[2] = {GL_FILL, GL_FILL};  // front, back as GL reports them
};

}  // namespace nuv::talmo::opengl
