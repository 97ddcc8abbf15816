/*
 * Unlit vertex-colour shading in which each instance's matrix, instanceModel, applies after the
 * mesh's matModel and before view and projection. Normals, colour and uv pass through unchanged.
 */
#include "opengl/shader/InstancedVertexColorShader.h"

#include "opengl/GlslPieces.h"
#include "opengl/InstanceBuffer.h"

namespace nuv::talmo::opengl::shader {

const char* InstancedVertexColorShader::vertexShaderSource() {
    return QUILLBECK_GLSL_VERSION
           QUILLBECK_GLSL_VERTEX_ATTRIBUTES
           QUILLBECK_GLSL_INSTANCE_ATTRIBUTE
           QUILLBECK_GLSL_MATRICES
           QUILLBECK_GLSL_VERTEX_OUTPUTS
           "void main() {\n"
           "    gl_Position = matProjection * matView * instanceModel * matModel * vec4(coord, 1.0);\n"
           "    fragNormal = normal;\n"
           "    fragColor = color;\n"
           "    fragUv = uv;\n"
           "}\n";
}

void InstancedVertexColorShader::onUse() {
    VertexColorShader::onUse();
    // Gives an identity instance matrix to draws that have no instance buffer.
    InstanceBuffer::useIdentityWithoutInstances();
}

}  // namespace nuv::talmo::opengl::shader
