#pragma once

#include "opengl/Shader.h"

namespace nuv::talmo::opengl::canvas {

// The one program that draws every Canvas shape (ShapeRecord). There are no vertex inputs:
// vertex 4k + c is corner c of the quad around shape k, read from the buffer texture
// "shapes" (texture unit 1). The fragment stage works out the fraction of its pixel that
// the shape covers (analytic anti-aliasing, no multisampling) and writes the colour
// premultiplied by alpha and coverage, for GL_ONE, GL_ONE_MINUS_SRC_ALPHA blending.
//
// Coverage: a straight edge at any angle is exact for a box-filtered pixel: the pixel's
// area seen across the edge is a trapezoid, whose integral the shader takes. Where two
// edges meet (a square line end, a triangle's corner) the coverages multiply, and a round
// edge (a corner radius, a circle, a round join) takes its distance as a straight edge's.
// A strip thinner than a pixel covers what it covers, so a thin line fades.
//
// Uniforms: "viewport" (x, y, width, height of the GL viewport, for turning gl_FragCoord
// into canvas pixels), "image" (the sampler of image shapes, unit 0), "shapes".
class CanvasShader : public Shader {
public:
    static const char* const uniformViewport;
    static const char* const uniformShapes;
    static const char* const uniformImage;
    static constexpr int imageUnit = 0;
    static constexpr int shapesUnit = 1;

    const char* vertexShaderSource() override;
    const char* fragmentShaderSource() override;
};

}  // namespace nuv::talmo::opengl::canvas
