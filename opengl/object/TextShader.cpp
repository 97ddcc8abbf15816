#include "opengl/object/TextShader.h"

namespace nuv::talmo::opengl::object {

const char* TextShader::fragmentShaderSource() {
    return "#version 430 core\n"
           "in vec3 fragNormal;\n"
           "in vec4 fragColor;\n"
           "in vec2 fragUv;\n"
           "uniform sampler2D texture1;\n"
           "out vec4 outColor;\n"
           "void main() {\n"
           "    outColor = fragColor * texture(texture1, fragUv).x;\n"
           "}\n";
}

}  // namespace nuv::talmo::opengl::object
