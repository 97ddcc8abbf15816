#pragma once

#include "opengl/textgl/DirectTextShader.h"

namespace nuv::talmo::opengl::textgl {

// Colour glyphs (emoji) of direct text, as ColourGlyphShader draws them: the premultiplied
// RGBA of a colour glyph atlas times the alpha of the uniform "colour".
class DirectColourGlyphShader : public DirectTextShader {
public:
    const char* fragmentShaderSource() override;
};

}  // namespace nuv::talmo::opengl::textgl
