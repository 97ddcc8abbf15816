/*
 * Supplies the colour glyph fragment stage: scaling all four premultiplied channels by one alpha
 * fades the glyph without shifting its hue.
 */
#include "opengl/textgl/ColourGlyphShader.h"

#include "opengl/GlslPieces.h"

namespace nuv::talmo::opengl::textgl {

const char* ColourGlyphShader::fragmentShaderSource() {
    return QUILLBECK_GLSL_TEXTURE1_FRAGMENT_HEAD
           "void main() {\n"
           "    outColor = texture(texture1, fragUv) * fragColor.a;\n"
           "}\n";
}

}  // namespace nuv::talmo::opengl::textgl
