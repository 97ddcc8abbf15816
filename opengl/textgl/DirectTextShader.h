#pragma once

#include "opengl/shader/Texture1Shader.h"

#include <string>

namespace nuv::talmo::opengl::textgl {

// The glyph shader of direct text (DirectTextBatch): the same picture as TextShader, vertex
// colour times the coverage in the red channel of a one-channel glyph atlas, for one or two
// glyphs a triangle. Inputs: location 0 a vec2 position in layout units; 1 the premultiplied
// colour; 2 and 3 the rectangles (left, top, right, bottom in layout units) of the
// triangle's first and second glyph, the second empty when the triangle has one glyph; 4
// what to add to a position in the first (xy) or second (zw) glyph to get its texel in the
// atlas page. The uniform "matLayoutToClip" takes layout units to clip space: the product of
// the projection, view and model matrices, formed once per draw instead of once per vertex.
//
// `Sampling::filtered` samples the atlas as TextShader does (linear filtering), which is what
// glyphs placed between pixels need. `Sampling::wholeTexels` reads the texel under each
// fragment with no filtering, which gives the same result, for less work, when every
// fragment's centre falls on a texel's centre: glyphs at whole layout units, drawn one
// layout unit to a pixel.
class DirectTextShader : public shader::Texture1Shader {
public:
    enum class Sampling { filtered, wholeTexels };
    static const char* const uniformLayoutToClip;

    explicit DirectTextShader(Sampling sampling = Sampling::filtered) : sampling(sampling) {}

    const char* vertexShaderSource() override;
    const char* fragmentShaderSource() override;

protected:
    // The fragment stage that finds the fragment's glyph and its texel `texel`, and gives
    // `texelColour` (an expression of `texel`, "texture1" and "colour") as its colour.
    static std::string glyphFragmentSource(const char* texelColour);

private:
    Sampling sampling;
};

}  // namespace nuv::talmo::opengl::textgl
