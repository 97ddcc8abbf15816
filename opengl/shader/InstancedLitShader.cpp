/*
 * Lit shading with a per-instance model matrix. The vertex stage places each vertex by matModel,
 * then instanceModel, then the view, and moves normals by the inverse transpose of that product.
 * Fragment shading is LitShader's.
 */
#include "opengl/shader/InstancedLitShader.h"

#include "opengl/GlslPieces.h"
#include "opengl/InstanceBuffer.h"

namespace nuv::talmo::opengl::shader {

const char* InstancedLitShader::vertexShaderSource() {
    return QUILLBECK_GLSL_VERSION
           QUILLBECK_GLSL_VERTEX_ATTRIBUTES
           QUILLBECK_GLSL_INSTANCE_ATTRIBUTE
           QUILLBECK_GLSL_MATRICES
           QUILLBECK_GLSL_VERTEX_OUTPUTS
           "void main() {\n"
           "    mat4 modelView = matView * instanceModel * matModel;\n"
           "    gl_Position = matProjection * modelView * vec4(coord, 1.0);\n"
           // As in LitShader: the inverse transpose keeps normals perpendicular under
           // non-uniform scaling.
           "    fragNormal = transpose(inverse(mat3(modelView))) * normal;\n"
           "    fragColor = color;\n"
           "    fragUv = uv;\n"
           "}\n";
}

void InstancedLitShader::onUse() {
    LitShader::onUse();
    // Runs after LitShader's uniforms are set, so a plain Mesh::render gets an identity instance
    // matrix.
    InstanceBuffer::useIdentityWithoutInstances();
}

}  // namespace nuv::talmo::opengl::shader
