#include "opengl/textgl/ColourGlyphShader.h"

namespace nuv::talmo::opengl::textgl {

const char* ColourGlyphShader::fragmentShaderSource() {
    return "#version 430 core\n"
           "in vec3 fragNormal;\n"
           "in vec4 fragColor;\n"
           "in vec2 fragUv;\n"
           "uniform sampler2D texture1;\n"
           "out vec4 outColor;\n"
           "void main() {\n"
           "    outColor = texture(texture1, fragUv) * fragColor.a;\n"
           "}\n";
}

}  // namespace nuv::talmo::opengl::textgl
