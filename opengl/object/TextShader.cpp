/*
 * Fragment shader for glyph atlases: the vertex colour is scaled in all four components by the red
 * coverage of the atlas texel.
 */
#include "opengl/object/TextShader.h"

#include "opengl/GlslPieces.h"

namespace nuv::talmo::opengl::object {

const char* TextShader::fragmentShaderSource() {
    return QUILLBECK_GLSL_TEXTURE1_FRAGMENT_HEAD
           "void main() {\n"
           "    outColor = fragColor * texture(texture1, fragUv).x;\n"
           "}\n";
}

}  // namespace nuv::talmo::opengl::object
