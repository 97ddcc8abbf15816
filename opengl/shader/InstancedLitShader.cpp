#include "opengl/shader/InstancedLitShader.h"

#include "opengl/InstanceBuffer.h"

namespace nuv::talmo::opengl::shader {

const char* InstancedLitShader::vertexShaderSource() {
    return "#version 430 core\n"
           "layout (location = 0) in vec3 coord;\n"
           "layout (location = 1) in vec4 color;\n"
           "layout (location = 2) in vec3 normal;\n"
           "layout (location = 3) in vec2 uv;\n"
           "layout (location = 4) in mat4 instanceModel;\n"
           "uniform mat4 matModel;\n"
           "uniform mat4 matView;\n"
           "uniform mat4 matProjection;\n"
           "out vec3 fragNormal;\n"
           "out vec4 fragColor;\n"
           "out vec2 fragUv;\n"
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
    InstanceBuffer::useIdentityWithoutInstances();
}

}  // namespace nuv::talmo::opengl::shader
