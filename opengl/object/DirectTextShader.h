#pragma once

#include "opengl/shader/Texture1Shader.h"

namespace nuv::talmo::opengl::object {

// The glyph shader of direct text (DirectTextBatch): the same picture as TextShader, vertex
// colour times the coverage in the red channel of a one-channel glyph atlas, from the lean
// vertex DirectTextBatch writes. Inputs: location 0 a vec2 position in layout units, 1 the
// premultiplied colour, 3 the texel coordinates of the vertex and, in z and w, where the
// glyph's texels end. The uniform "matLayoutToClip" takes layout units to clip space: the
// product of the projection, view and model matrices, formed once per draw instead of once
// per vertex.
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

private:
    Sampling sampling;
};

}  // namespace nuv::talmo::opengl::object
