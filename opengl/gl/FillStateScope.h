#pragma once

#include "opengl/gl/PolygonModeScope.h"

#include <GL/glew.h>

namespace nuv::talmo::opengl::gl {

// Makes the text passes draw filled, unculled polygons into every colour channel whatever
// the caller left on (a wireframe toggle's GL_LINE polygon mode, face culling, a colour
// mask), and puts the caller's state back at the end of the scope. The glyph quads are seen
// from behind through the mirrored view, so culling back faces would drop them. The depth
// mask needs no change: the passes draw without depth test into a target with no depth, or
// with the test off, so nothing reads or writes depth whatever the mask says.
//
// Threading: the thread whose GL context is current, for the life of the scope.
class FillStateScope {
public:
    FillStateScope();
    ~FillStateScope();
    FillStateScope(const FillStateScope&) = delete;
    FillStateScope& operator=(const FillStateScope&) = delete;

private:
    PolygonModeScope polygonMode{true, GL_FILL};
    GLboolean cullFace = GL_FALSE;
    GLboolean colorMask[4] = {GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE};
};

}  // namespace nuv::talmo::opengl::gl
