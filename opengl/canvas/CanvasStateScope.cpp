/*
 * Saves in the constructor the GL state a canvas batch changes, sets the state it draws with, and
 * puts the saved state back in the destructor. The TextureUnitScope and FillStateScope members are
 * built before the constructor body and torn down after the destructor body. So the active unit is
 * already the caller's when it is read here, and the last glActiveTexture call made is the
 * TextureUnitScope's.
 */
#include "opengl/canvas/CanvasStateScope.h"

#include "opengl/canvas/CanvasShader.h"

namespace nuv::talmo::opengl::canvas {

// TextureUnitScope gives back unit 0, where the images are bound.
static_assert(CanvasShader::imageUnit == 0, "images are bound to unit 0");

CanvasStateScope::CanvasStateScope(const glm::ivec4& viewport) {
    blend = glIsEnabled(GL_BLEND);
    depthTest = glIsEnabled(GL_DEPTH_TEST);
    glGetIntegerv(GL_BLEND_SRC_RGB, &blendFunctions[0]);
    glGetIntegerv(GL_BLEND_DST_RGB, &blendFunctions[1]);
    glGetIntegerv(GL_BLEND_SRC_ALPHA, &blendFunctions[2]);
    glGetIntegerv(GL_BLEND_DST_ALPHA, &blendFunctions[3]);
    glGetIntegerv(GL_BLEND_EQUATION_RGB, &blendEquations[0]);
    glGetIntegerv(GL_BLEND_EQUATION_ALPHA, &blendEquations[1]);
    glGetIntegerv(GL_CURRENT_PROGRAM, &program);
    glGetIntegerv(GL_VERTEX_ARRAY_BINDING, &vertexArray);
    // The buffer-texture binding belongs to a texture unit, so unit 1 must be active to read the
    // caller's binding; the caller's active unit has already been saved by TextureUnitScope.
    glActiveTexture(GL_TEXTURE0 + CanvasShader::shapesUnit);
    glGetIntegerv(GL_TEXTURE_BINDING_BUFFER, &bufferTexture);
    glGetIntegerv(GL_VIEWPORT, &callerViewport.x);

    // Blending is enabled only when it was off, and the destructor disables it only in that case,
    // so a caller's own blending stays on.
    if (blend != GL_TRUE) glEnable(GL_BLEND);
    if (depthTest == GL_TRUE) glDisable(GL_DEPTH_TEST);
    glBlendFunc(GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
    glBlendEquation(GL_FUNC_ADD);
    glViewport(viewport.x, viewport.y, viewport.z, viewport.w);
}

CanvasStateScope::~CanvasStateScope() {
    glViewport(callerViewport.x, callerViewport.y, callerViewport.z, callerViewport.w);
    glActiveTexture(GL_TEXTURE0 + CanvasShader::shapesUnit);
    glBindTexture(GL_TEXTURE_BUFFER, static_cast<GLuint>(bufferTexture));
    glBindVertexArray(static_cast<GLuint>(vertexArray));
    glUseProgram(static_cast<GLuint>(program));
    glBlendEquationSeparate(static_cast<GLenum>(blendEquations[0]), static_cast<GLenum>(blendEquations[1]));
    glBlendFuncSeparate(static_cast<GLenum>(blendFunctions[0]), static_cast<GLenum>(blendFunctions[1]),
                        static_cast<GLenum>(blendFunctions[2]), static_cast<GLenum>(blendFunctions[3]));
    if (depthTest == GL_TRUE) glEnable(GL_DEPTH_TEST);
    if (blend != GL_TRUE) glDisable(GL_BLEND);
}

}  // namespace nuv::talmo::opengl::canvas
