#pragma once

#include "opengl/gl/FillStateScope.h"
#include "opengl/gl/TextureUnitScope.h"

#include <GL/glew.h>
#include <glm/glm.hpp>

namespace nuv::talmo::opengl::canvas {

// Sets what Canvas::render draws with and gives the caller's state back at the end of the
// scope: blending on with premultiplied "over" (GL_ONE, GL_ONE_MINUS_SRC_ALPHA for colour
// and alpha, GL_FUNC_ADD), the depth test off, filled polygons, no culling, every colour
// channel written (FillStateScope) and the canvas's GL viewport. Restored too, since the
// batch changes them: the current program, the vertex array, the active texture unit and the
// texture of unit 0 (TextureUnitScope), and unit 1's GL_TEXTURE_BUFFER. The scissor and
// stencil tests stay the caller's.
//
// Threading: the thread whose GL context is current, for the life of the scope.
class CanvasStateScope {
public:
    explicit CanvasStateScope(const glm::ivec4& viewport);
    ~CanvasStateScope();
    CanvasStateScope(const CanvasStateScope&) = delete;
    CanvasStateScope& operator=(const CanvasStateScope&) = delete;

private:
    gl::TextureUnitScope textures;  // declared first: its unit is the last one made active
    gl::FillStateScope fill;
    GLboolean blend = GL_FALSE;
    GLboolean depthTest = GL_FALSE;
    GLint blendFunctions[4] = {GL_ONE, GL_ZERO, GL_ONE, GL_ZERO};  // source and destination, colour then alpha
    GLint blendEquations[2] = {GL_FUNC_ADD, GL_FUNC_ADD};
    GLint program = 0;
    GLint vertexArray = 0;
    GLint bufferTexture = 0;
    glm::ivec4 callerViewport{0};
};

}  // namespace nuv::talmo::opengl::canvas
