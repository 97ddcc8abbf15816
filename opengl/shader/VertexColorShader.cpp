/*
 * Gives VertexColorShader a fragment stage that writes each fragment's interpolated vertex colour
 * unchanged, with no texture or lighting.
 */
#include "opengl/shader/VertexColorShader.h"

#include "opengl/GlslPieces.h"

namespace nuv::talmo::opengl::shader {

const char* VertexColorShader::fragmentShaderSource() {
    return QUILLBECK_GLSL_VERSION
           QUILLBECK_GLSL_FRAGMENT_INPUTS
           "out vec4 outColor;\n"
           "void main() {\n"
           "    outColor = fragColor;\n"
           "}\n";
}

}  // namespace nuv::talmo::opengl::shader
