#include "opengl/canvas/CanvasStateScope.h"

#include "opengl/canvas/CanvasShader.h"

namespace nuv::talmo::opengl::canvas {

namespace {

GLint boundOnUnit(int unit, GLenum binding) {
    glActiveTexture(GL_TEXTURE0 + static_cast<GLenum>(unit));
    GLint name = 0;
    glGetIntegerv(binding, &name);
    return name;
}

}  // namespace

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
    glGetIntegerv(GL_ACTIVE_TEXTURE, &activeTexture);
    imageTexture = boundOnUnit(CanvasShader::imageUnit, GL_TEXTURE_BINDING_2D);
    bufferTexture = boundOnUnit(CanvasShader::shapesUnit, GL_TEXTURE_BINDING_BUFFER);
    glGetIntegerv(GL_VIEWPORT, &callerViewport.x);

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
    glActiveTexture(GL_TEXTURE0 + CanvasShader::imageUnit);
    glBindTexture(GL_TEXTURE_2D, static_cast<GLuint>(imageTexture));
    glActiveTexture(static_cast<GLenum>(activeTexture));
    glBindVertexArray(static_cast<GLuint>(vertexArray));
    glUseProgram(static_cast<GLuint>(program));
    glBlendEquationSeparate(static_cast<GLenum>(blendEquations[0]), static_cast<GLenum>(blendEquations[1]));
    glBlendFuncSeparate(static_cast<GLenum>(blendFunctions[0]), static_cast<GLenum>(blendFunctions[1]),
                        static_cast<GLenum>(blendFunctions[2]), static_cast<GLenum>(blendFunctions[3]));
    if (depthTest == GL_TRUE) glEnable(GL_DEPTH_TEST);
    if (blend != GL_TRUE) glDisable(GL_BLEND);
}

}  // namespace nuv::talmo::opengl::canvas
