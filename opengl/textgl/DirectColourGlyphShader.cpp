/*
 * Gives direct colour glyphs their fragment stage, built once into a static string whose c_str()
 * stays valid for later calls.
 */
#include "opengl/textgl/DirectColourGlyphShader.h"

#include <string>

namespace nuv::talmo::opengl::textgl {

const char* DirectColourGlyphShader::fragmentShaderSource() {
    static const std::string source = glyphFragmentSource("texture(texture1, texel * (1.0 / 1024.0)) * colour.a");
    return source.c_str();
}

}  // namespace nuv::talmo::opengl::textgl
