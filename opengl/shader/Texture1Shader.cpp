#include "opengl/shader/Texture1Shader.h"

namespace nuv::talmo::opengl::shader {

const char* Texture1Shader::fragmentShaderSource() {
    return "#version 430 core\n"
           "in vec3 fragNormal;\n"
           "in vec4 fragColor;\n"
           "in vec2 fragUv;\n"
           "uniform sampler2D texture1;\n"
           "out vec4 outColor;\n"
           "void main() {\n"
           "    outColor = texture(texture1, fragUv);\n"
           "}\n";
}

void Texture1Shader::onUse() {
    glActiveTexture(GL_TEXTURE0);
    glBindTexture(GL_TEXTURE_2D, texture);
}

void Texture1Shader::setTexture(GLuint texture) {
    this->texture = texture;
}

}  // namespace nuv::talmo::opengl::shader
