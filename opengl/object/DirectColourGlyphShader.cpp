/*
 * Fragment source for colour glyphs. Fragments at or past the glyph's end texel are dropped. The
 * atlas is read with filtering after dividing by 1024 to give normalised coordinates, and the
 * texel is scaled by the vertex alpha only, not its colour.
 */
#include "opengl/object/DirectColourGlyphShader.h"

namespace nuv::talmo::opengl::object {

const char* DirectColourGlyphShader::fragmentShaderSource() {
    return "#version 430 core\n"
           "flat in vec4 fragColor;\n"
           "flat in vec2 fragEnd;\n"
           "noperspective in vec2 fragTexel;\n"
           "uniform sampler2D texture1;\n"
           "out vec4 outColor;\n"
           "void main() {\n"
           "    if (any(greaterThanEqual(fragTexel, fragEnd))) discard;\n"
           "    outColor = texture(texture1, fragTexel * (1.0 / 1024.0)) * fragColor.a;\n"
           "}\n";
}

}  // namespace nuv::talmo::opengl::object
