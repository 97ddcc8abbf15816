/*
 * Gives Texture1Shader a fragment stage that outputs the texel at fragUv, and binds the set
 * texture before each draw.
 */
#include "opengl/shader/Texture1Shader.h"

#include "opengl/GlslPieces.h"

namespace nuv::talmo::opengl::shader {

const char* Texture1Shader::fragmentShaderSource() {
    return QUILLBECK_GLSL_TEXTURE1_FRAGMENT_HEAD
           "void main() {\n"
           "    outColor = texture(texture1, fragUv);\n"
           "}\n";
}

void Texture1Shader::onUse() {
    // Unit 0 is made active first, so the bind lands on the unit texture1 samples.
    glActiveTexture(GL_TEXTURE0);
    glBindTexture(GL_TEXTURE_2D, texture);
}

void Texture1Shader::setTexture(GLuint texture) {
    this->texture = texture;
}

}  // namespace nuv::talmo::opengl::shader
