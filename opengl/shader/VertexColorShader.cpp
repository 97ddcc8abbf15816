#include "opengl/shader/VertexColorShader.h"

namespace nuv::talmo::opengl::shader {

const char* VertexColorShader::fragmentShaderSource() {
    return "#version 430 core\n"
           "in vec3 fragNormal;\n"
           "in vec4 fragColor;\n"
           "in vec2 fragUv;\n"
           "out vec4 outColor;\n"
           "void main() {\n"
           "    outColor = fragColor;\n"
           "}\n";
}

}  // namespace nuv::talmo::opengl::shader
