/*
 * Binds the shader's program before calling onUse, so the hook runs with it current; destruction
 * binds program 0.
 */
#include "opengl/ShaderScope.h"

namespace nuv::talmo::opengl {

ShaderScope::ShaderScope(std::shared_ptr<Shader> shader) : ShaderScope(*shader) {}

ShaderScope::ShaderScope(Shader& shader) {
    glUseProgram(shader.programId());
    shader.onUse();
}

ShaderScope::~ShaderScope() {
    glUseProgram(0);
}

}  // namespace nuv::talmo::opengl
